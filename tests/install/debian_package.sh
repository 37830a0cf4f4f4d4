#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder, as the README says, and checks it: lintian
# finds no error or warning; the dependencies dpkg-shlibdeps computed from the programs plus the
# font and Qt's translations; its version is the programs'; the same files as the staged install;
# a dependency list apt can satisfy here; its MIME type names a base by its file name; and,
# unpacked into a scratch folder, its quizgen in a real window under Xvfb, started on a base
# named by PATH, draws a question and writes that base back.
# Usage: debian_package.sh BUILD_DIR XCLOSE SAMPLE_BASE
set -euo pipefail
source "$(dirname "$0")/../smoke/xsession.sh"
restart_under_xvfb 1024x640 "$0" "$@"

build=$(realpath "$1")
xclose=$2
sample=$3
enter_scratch_home

for tool in cpack dpkg-deb dpkg-shlibdeps apt-get lintian update-mime-database xdg-mime mimetype; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run tools/install-deps.sh test"
done

echo "-- building the package"
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
packages=("$scratch"/package/quizgen_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one quizgen_*.deb, found: ${packages[*]}"
package=${packages[0]}

echo "-- lintian"
# Errors and warnings fail; infos are shown. (Run as root, lintian says so on standard error.)
lintian --fail-on error,warning --display-info "$package" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$scratch/lintian.log")"
! grep -E '^[EW]: ' "$scratch/lintian.log" || fail "lintian: $(cat "$scratch/lintian.log")"
cat "$scratch/lintian.log"

echo "-- its dependencies"
depends=$(dpkg-deb --field "$package" Depends)
echo "Depends: $depends"
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
# Computed from the programs, with the versions only dpkg-shlibdeps writes (quizbase links the
# encoding detection library for its imports, the game's timer Qt Multimedia for its tones).
for package_name in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libuchardet0 fonts-liberation2 \
                    qt6-translations-l10n libqt6multimedia6; do
    grep -qxF "$package_name" <<<"$names" || fail "the package does not depend on $package_name"
done
grep -Eq '(^|, )libqt6widgets6 \(>= [0-9.]+\)' <<<"$depends" || fail "the Qt dependency carries no version: not computed"
[ "$(dpkg-deb --field "$package" Section)" = education ] || fail "the package is not in the education section"
# apt resolves them on this Debian (a simulation: nothing is installed).
apt-get install --simulate --no-install-recommends "$package" >"$scratch/apt.log" 2>&1 ||
    fail "apt cannot install the package: $(cat "$scratch/apt.log")"

echo "-- its files"
DESTDIR=$scratch/stage cmake --install "$build" --prefix /usr >/dev/null
(cd "$scratch/stage" && find . -type f | sed 's|^\./|/|' | sort) >"$scratch/staged"
dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort >"$scratch/packaged"
diff -u "$scratch/staged" "$scratch/packaged" >"$scratch/files.diff" ||
    fail "the package's files differ from the staged install: $(cat "$scratch/files.diff")"

dpkg-deb --extract "$package" "$scratch/root"

echo "-- its version, the programs' own"
version=$(dpkg-deb --field "$package" Version)
for program in quizgen quizbase; do
    said=$(env -u DISPLAY "$scratch/root/usr/bin/$program" --version)
    [ "$version" = "${said#"$program "}-1" ] || fail "the package's version $version, $program's: $said"
done

echo "-- its MIME type"
# What the package's installation does through shared-mime-info's trigger, here in the
# unpacked tree, which is searched first.
update-mime-database "$scratch/root/usr/share/mime"
mkdir "$scratch/mime"
cp "$sample" "$scratch/mime/quorbase.txt"
cp "$sample" "$scratch/mime/friday.txt"
in_package() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$scratch/no-data" \
        XDG_DATA_DIRS="$scratch/root/usr/share:/usr/share" "$@"
}
type=$(in_package xdg-mime query filetype "$scratch/mime/quorbase.txt")
[ "$type" = text/x-quizgen-base ] || fail "xdg-mime takes an installed quorbase.txt for $type"
type=$(in_package xdg-mime query filetype "$scratch/mime/friday.txt")
[ "$type" = text/plain ] || fail "xdg-mime takes another text file for $type"
grep -qx 'MimeType=text/x-quizgen-base;' "$scratch"/root/usr/share/applications/*.desktop ||
    fail "the menu entry offers quizgen for: $(grep -h '^MimeType=' "$scratch"/root/usr/share/applications/*.desktop)"

echo "-- its quizgen, unpacked, on a base named by PATH"
mkdir "$scratch/bases"
base="$scratch/bases/friday.txt"
cp "$sample" "$base"
lines_before=$(line_count "$base")
(cd "$scratch" && exec "$scratch/root/usr/bin/quizgen" "$base") &
pid=$!
main=$(window_named 'Генератор вопросов для викторины')
# "Правка", then "Добавить 1 вопрос".
keys_to "$main" alt Right Down Return
sleep 0.5
"$xclose" "$main"
question=$(window_named 'Выход из программы')
keys_to "$question" Tab Return
wait_exit "$pid"
drawn=$(( lines_before - $(line_count "$base") ))
[ "$drawn" -eq 1 ] || fail "expected one question drawn, the base lost $drawn lines"
[ "$(ls -A "$scratch/bases" | tr '\n' ' ')" = "friday.txt friday.txt.history " ] ||
    fail "the base's folder holds: $(ls -A "$scratch/bases")"

echo "Debian package: all passed"
