#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window on a scratch copy of the sample base,
# so the bundled base is never consumed.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIZGEN_TESTS=OFF >/dev/null
cmake --build build-run

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to open the window on: run this from a desktop session (DISPLAY is not set)." >&2
    exit 1
fi
scratch=$(mktemp -d -t quizgen.XXXXXX)
cp sample/quorbase.txt "$scratch/"
echo "Working on a copy of the sample base in $scratch"
cd "$scratch"
exec "$OLDPWD/build-run/quizgen"
