#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test headless: first as built for users,
# then the fuzzers for a bounded time, then every test again built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
export QT_QPA_PLATFORM=offscreen

# The server base's tests run against a private PostgreSQL cluster that CTest starts before
# them and stops after them (a fixture, tests/CMakeLists.txt). Should this script end early (a
# failed build, an interrupt), whatever cluster a build folder's tests left is stopped and
# removed here all the same: the folder CTest gives it, named after the build folder, and those
# a test makes of its own.
stop_test_clusters() {
    for build in build-test build-sanitize; do
        tag=$(printf '%s' "$PWD/$build" | sha1sum | cut -c1-12)
        [ -f "/tmp/quizgen-pg-$tag/quizgen-test-cluster" ] &&
            tools/pg-test-cluster.sh stop "/tmp/quizgen-pg-$tag" || true
    done
    for own in /tmp/quizgen-pg-own-*; do
        [ -f "$own/quizgen-test-cluster" ] && tools/pg-test-cluster.sh stop "$own" || true
    done
}
trap stop_test_clusters EXIT

echo "== Tests"
# Release, as the run command builds, so a warning only -O3 raises fails here first.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j 2

echo "== Fuzzing, ${QUIZGEN_FUZZ_SECONDS:-30} seconds a target"
tools/run-fuzz.sh "${QUIZGEN_FUZZ_SECONDS:-30}"

echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIZGEN_SANITIZE=ON >/dev/null
cmake --build build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -j 2
