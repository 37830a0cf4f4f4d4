#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and opens the window on a scratch copy of the sample base,
# so the bundled base is never consumed. When the window closes, what was saved in the scratch
# folder (where the save dialog opens) is moved to the folder this was started from, and the
# scratch folder is removed.
set -euo pipefail
started_in=$PWD
cd "$(dirname "$0")/.."
source_tree=$PWD

# Said before building: that takes a while, and without a display it would be for nothing.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to open the window on: run this from a desktop session (DISPLAY is not set)." >&2
    exit 1
fi

tools/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIZGEN_TESTS=OFF >/dev/null
cmake --build build-run

scratch=$(mktemp -d -t quizgen.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp sample/quorbase.txt "$scratch/"
echo "Working on a copy of the sample base in $scratch"
code=0
(cd "$scratch" && exec "$source_tree/build-run/quizgen") || code=$?

tools/bring-back-saved.sh "$scratch" "$started_in" || trap - EXIT
exit "$code"
