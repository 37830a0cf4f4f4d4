#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What tools/run-window.sh brings back from its scratch folder when the window closes: what the
# user saved there (a quiz, a PDF), never the copy of the sample base or the history the window
# kept beside it, and never over a file of the user's; what cannot be moved stays, and says so.
# Usage: bring_back_saved.sh BRING_BACK_SAVED
set -euo pipefail
bring_back=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "-- a quiz, a PDF and a name the user has already"
scratch=$work/scratch
home=$work/home
mkdir "$scratch" "$home"
printf 'base' >"$scratch/quorbase.txt"
printf 'quizgen history 1\n' >"$scratch/quorbase.txt.history"
printf 'the quiz' >"$scratch/quiz.txt"
printf 'the pdf' >"$scratch/tour.pdf"
printf 'mine' >"$home/quiz.txt"
"$bring_back" "$scratch" "$home" >"$work/out" || fail "exit code $? with everything movable"
[ "$(ls "$scratch" | tr '\n' ' ')" = "quorbase.txt quorbase.txt.history " ] ||
    fail "the scratch folder holds: $(ls "$scratch")"
[ "$(cat "$home/quiz.txt")" = mine ] || fail "the user's quiz.txt was written over"
[ "$(cat "$home/tour.pdf")" = "the pdf" ] || fail "the PDF was not brought back"
moved=$(ls "$home" | grep -E '^quiz\.......\.txt$') || fail "no quiz.XXXXXX.txt beside the user's: $(ls "$home")"
[ "$(cat "$home/$moved")" = "the quiz" ] || fail "$moved holds: $(cat "$home/$moved")"
[ "$(ls "$home" | wc -l)" -eq 3 ] || fail "the user's folder holds: $(ls "$home")"
grep -q "moved out: $home/$moved" "$work/out" || fail "not said where the quiz went: $(cat "$work/out")"

echo "-- a folder to bring back to that is gone: the quiz stays, exit code 1"
printf 'the quiz' >"$scratch/quiz.txt"
code=0
"$bring_back" "$scratch" "$work/gone" 2>"$work/err" || code=$?
[ "$code" -eq 1 ] || fail "exit code $code where nothing could be moved"
[ "$(cat "$scratch/quiz.txt")" = "the quiz" ] || fail "the quiz left the scratch folder"
grep -q "stays in $scratch/quiz.txt" "$work/err" || fail "not said where the quiz stays: $(cat "$work/err")"

echo "bring back saved: all passed"
