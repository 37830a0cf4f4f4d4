#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging folder, as a package build does, and checks what a desktop
# gets from it: a valid menu entry and AppStream metadata, the icon at every size the entry
# names, manual pages that render, and programs that run from where they were installed.
# Usage: installed_tree.sh BUILD_DIR APP_ID VERSION
set -euo pipefail

build=$1
app_id=$2
version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in desktop-file-validate appstreamcli man file; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run tools/install-deps.sh test"
done

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/usr

echo "-- menu entry"
desktop=$usr/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "no menu entry at ${desktop#"$stage"}"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the menu entry"
# Started from the menu it asks for the base; a file from the file manager comes as %f.
grep -qx 'Exec=quizgen --ask-for-base %f' "$desktop" || fail "the entry's Exec line: $(grep '^Exec=' "$desktop")"
grep -qx "Icon=$app_id" "$desktop" || fail "the entry names another icon: $(grep '^Icon=' "$desktop")"
grep -q '^Name\[ru\]=' "$desktop" || fail "the entry has no Russian name"
grep -q '^Categories=.*Education;' "$desktop" || fail "the entry is not in the education category"
# Offered for bases alone: a text file opened with quizgen would lose lines at the first draw.
grep -qx 'MimeType=text/x-quizgen-base;' "$desktop" || fail "the entry's MIME types: $(grep '^MimeType=' "$desktop")"

echo "-- the base's MIME type"
mime=$usr/share/mime/packages/quizgen.xml
[ -f "$mime" ] || fail "no MIME type at ${mime#"$stage"}"
grep -q '<mime-type type="text/x-quizgen-base">' "$mime" || fail "the MIME package does not define text/x-quizgen-base"
grep -q '<sub-class-of type="text/plain"/>' "$mime" || fail "a base is not a kind of text/plain"
grep -q '<glob pattern="quorbase.txt"' "$mime" || fail "the MIME type does not know quorbase.txt"

echo "-- AppStream metadata"
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metadata"
for wanted in "<binary>quizgen</binary>" "<binary>quizbase</binary>" "<release version=\"$version\"" \
              "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "docs/window.png</image>" \
              "<project_license>GPL-3.0-or-later</project_license>"; do
    grep -qF "$wanted" "$metainfo" || fail "the metadata lacks $wanted"
done

echo "-- licence"
copyright=$usr/share/doc/quizgen/copyright
grep -q '^License: GPL-3+$' "$copyright" || fail "the copyright file does not give the GPL, version 3 or later"
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point at the licence's text"

echo "-- icons"
icons=$usr/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/$app_id.svg" || fail "no scalable icon"
for size in 16 22 24 32 36 48 64 72 96 128 192 256 512; do
    png=$icons/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    file -b "$png" | grep "^PNG image data, $size x $size," >/dev/null || fail "the ${size}x${size} icon is $(file -b "$png")"
done

echo "-- manual pages"
for page in quizgen quizbase; do
    man_file=$usr/share/man/man1/$page.1.gz
    [ -f "$man_file" ] || fail "no manual page $page(1)"
    rendered=$(MANWIDTH=80 man --warnings -l "$man_file" 2>"$stage/man-warnings")
    [ ! -s "$stage/man-warnings" ] || fail "$page(1) renders with warnings: $(cat "$stage/man-warnings")"
    grep -q "^NAME" <<<"$rendered" || fail "$page(1) renders without a NAME section"
    grep -q "^       $page - " <<<"$rendered" || fail "$page(1) does not name $page"
    grep -q "^EXIT STATUS" <<<"$rendered" || fail "$page(1) says nothing of its exit status"
done

echo "-- the installed programs"
# Without a display: the version needs none.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/quizgen" --version)" = "quizgen $version" ] ||
    fail "the installed quizgen --version answers otherwise"
[ "$("$usr/bin/quizbase" --version)" = "quizbase $version" ] || fail "the installed quizbase --version answers otherwise"
[ -f "$usr/share/doc/quizgen/examples/quorbase.txt" ] || fail "no sample base"

echo "installed tree: all passed"
