#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 30)
# from a copy of its committed corpus, so a run never changes what is committed. Prints how many
# inputs each target ran; exits non-zero if any target crashed or found a mismatch, with the
# input kept under build-fuzz/crashes/.
#
#   tools/run-fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS_PER_TARGET]" >&2
    exit 2
fi

build=build-fuzz
targets=(fuzz_textformat fuzz_linelist fuzz_transform fuzz_sorts
         fuzz_import_lines fuzz_import_chgk fuzz_import_4s fuzz_import_csv fuzz_import_gift)

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

# Every mismatch the fuzzers report is measured against the plain model, so the model must first
# hold to the table of line-list cases itself.
if [[ -x $build/reference_text_test ]]; then
    "$build/reference_text_test" --gtest_brief=1
else
    echo "GoogleTest not found: the model is not checked against the table of cases" >&2
fi

mkdir -p "$build/crashes" "$build/logs"
failed=0
for target in "${targets[@]}"; do
    scratch=$build/corpus/$target
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp tests/fuzz/corpus/"$target"/* "$scratch"/
    log=$build/logs/$target.log
    options=(-max_total_time="$seconds" -timeout=25 -artifact_prefix="$build/crashes/$target-")
    # The plain sorts read every later line for every position: long panes would spend the run
    # on a few inputs, while the exchanges that can go wrong show up in short ones.
    [[ $target == fuzz_sorts ]] && options+=(-max_len=512)

    if "$build/$target" "${options[@]}" "$scratch" >"$log" 2>&1; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
        printf '%-16s %s executions in %ss\n' "$target" "${runs:-?}" "$seconds"
    else
        failed=1
        found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        printf '%-16s FAILED, input: %s (log: %s)\n' "$target" "${found:-none written}" "$log"
        if grep -q '^MISMATCH' "$log"; then
            grep -E -A2 '^(AFTER|MISMATCH)' "$log" | grep -v '^--$' | head -n 20 | sed 's/^/    /'
        else
            grep -E -m1 -A12 'ERROR: |runtime error|Assertion' "$log" | sed 's/^/    /'
        fi
        [[ -n $found ]] && echo "    replay: $build/$target $found"
    fi
done
exit "$failed"
