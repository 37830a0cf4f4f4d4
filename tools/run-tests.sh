#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test headless: first as built for users,
# then the fuzzers for a bounded time, then every test again built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
export QT_QPA_PLATFORM=offscreen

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
