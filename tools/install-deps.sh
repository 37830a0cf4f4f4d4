#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, whatever of the build, run and test needs is missing.
# Usage: install-deps.sh run|package|test
set -euo pipefail

# Building and running the window; the icons and manual pages are made while building.
# Qt's own dialogs speak Russian with qt6-translations-l10n; imports tell Windows-1251 from KOI8-R
# with uchardet; the history's checksum is xxHash's XXH3; a base on a PostgreSQL server is reached
# through libpq, and a question's key there is its MD5, made on this side with OpenSSL; the game's
# timer sounds its signals through Qt Multimedia.
run_packages=(cmake ninja-build g++ qt6-base-dev libgl-dev libx11-dev fonts-liberation2
              scdoc librsvg2-bin qt6-translations-l10n pkg-config libuchardet-dev
              libxxhash-dev libpq-dev libssl-dev qt6-multimedia-dev)
# Making the Debian package: dpkg-shlibdeps computes its dependencies.
package_packages=("${run_packages[@]}" dpkg-dev file)
# The tests, including those of what is installed and of the window under openbox; the server
# base's tests run a private PostgreSQL cluster of their own (tools/pg-test-cluster.sh); xrandr
# splits the test display into two monitors for the game's windows, and tesseract reads the
# teams' screen off it.
test_packages=("${package_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool x11-utils clang libclang-rt-14-dev
               desktop-file-utils appstream man-db openbox imagemagick poppler-utils
               lintian xdg-utils shared-mime-info libfile-mimeinfo-perl postgresql
               x11-xserver-utils tesseract-ocr tesseract-ocr-rus)

case "${1:-}" in
    run) wanted=("${run_packages[@]}") ;;
    package) wanted=("${package_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    *) echo "usage: $0 run|package|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
