#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds quizgen for users in build-pkg/ and makes its Debian package
# there. Install it with: sudo apt install ./build-pkg/quizgen_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh package
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIZGEN_TESTS=OFF >/dev/null
cmake --build build-pkg
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/quizgen_*.deb
