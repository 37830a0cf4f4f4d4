#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program in a real X window under Xvfb, started as a user starts it: in a folder
# with a base, where a draw, a close and "Да" shrink the base and save the quiz, and a close
# with nothing drawn and "Нет" leaves the base as it was; a draw of forty undone with Ctrl+Z,
# which gives its questions back; two windows on one base, whose quizzes share no question and
# whose draws are all gone from the base; and in a folder without one, where it says so and ends.
# Usage: real_window.sh QUIZGEN XCLOSE SAMPLE_BASE QUIZBASE
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 1280x800 "$0" "$@"

quizgen=$1
xclose=$2
sample=$3
quizbase=$4
enter_scratch_home

# The questions a base holds, readable and sorted, to compare bases whatever their order.
questions_in() {
    "$quizbase" decode --to cp1251 "$1" | LC_ALL=C sort
}

echo "-- with a base: draw one question, close, save the quiz as quiz"
mkdir "$scratch/with base"
cp "$sample" "$scratch/with base/quorbase.txt"
lines_before=$(line_count "$scratch/with base/quorbase.txt")
(cd "$scratch/with base" && exec "$quizgen") &
pid=$!
main=$(window_named 'Генератор вопросов для викторины')
xprop -id "$main" _NET_WM_STATE | grep _NET_WM_STATE_MAXIMIZED_HORZ >/dev/null || fail "window not maximized"
expected_draws=1
# "Правка", then "Добавить 1 вопрос".
keys_to "$main" alt Right Down Return
sleep 0.5
"$xclose" "$main"
question=$(window_named 'Выход из программы')
keys_to "$question" Return
# Qt's own save dialog, titled in Russian, starts in the current folder with the focus on the
# file name.
save=$(window_named '^Сохранить')
keys_to "$save" q u i z Return
wait_exit "$pid"
lines_after=$(line_count "$scratch/with base/quorbase.txt")
drawn=$(( lines_before - lines_after ))
[ "$drawn" -eq "$expected_draws" ] || fail "expected $expected_draws questions drawn, the base lost $drawn lines"
[ "$(ls -A "$scratch/with base" | tr "\n" " ")" = "quiz.txt quorbase.txt quorbase.txt.history " ] ||
    fail "expected quiz.txt beside the base, found: $(ls -A "$scratch/with base")"
quiz_lines=$(line_count "$scratch/with base/quiz.txt")
[ "$quiz_lines" -eq "$expected_draws" ] || fail "the quiz holds $quiz_lines lines"
LC_ALL=C grep -q $'\\[.*\\]\r$' "$scratch/with base/quiz.txt" || fail "the quiz holds no readable question"

echo "-- with a base: close at once, answer no"
(cd "$scratch/with base" && exec "$quizgen") &
pid=$!
main=$(window_named 'Генератор вопросов для викторины')
before=$(md5sum < "$scratch/with base/quorbase.txt")
"$xclose" "$main"
question=$(window_named 'Выход из программы')
keys_to "$question" Tab Return
wait_exit "$pid"
[ "$(md5sum < "$scratch/with base/quorbase.txt")" = "$before" ] || fail "the base changed with nothing drawn"

echo "-- with a base: draw forty questions, undo it with Ctrl+Z, close: the base holds them all again"
mkdir "$scratch/undo"
cp "$sample" "$scratch/undo/quorbase.txt"
questions_in "$scratch/undo/quorbase.txt" > "$scratch/undo before.txt"
(cd "$scratch/undo" && exec "$quizgen") &
pid=$!
main=$(window_of "$pid" 'Генератор вопросов для викторины')
keys_to "$main" alt Right Down Down Down Down Down Return
forty_on_disk() {
    local drawn=$(( lines_before - $(line_count "$scratch/undo/quorbase.txt") ))
    seen="$drawn lines gone"
    [ "$drawn" -eq 40 ]
}
wait_until "the draw of forty is not on disk" forty_on_disk
# A click into the quiz pane, as a user makes before undoing there.
xdotool mousemove --window "$main" 300 300 click 1
keys_to "$main" ctrl+z
sleep 0.5
"$xclose" "$main"
keys_to "$(window_of "$pid" 'Выход из программы')" Tab Return
wait_exit "$pid"
questions_in "$scratch/undo/quorbase.txt" | cmp -s - "$scratch/undo before.txt" ||
    fail "after the undo, the base does not hold all its questions again"

echo "-- two windows on one base: draws in both by turns, both closed and their quizzes saved"
mkdir "$scratch/two windows"
cp "$sample" "$scratch/two windows/quorbase.txt"
questions_in "$scratch/two windows/quorbase.txt" > "$scratch/before.txt"
(cd "$scratch/two windows" && exec "$quizgen") &
first=$!
first_window=$(window_of "$first" 'Генератор вопросов для викторины')
(cd "$scratch/two windows" && exec "$quizgen") &
second=$!
second_window=$(window_of "$second" 'Генератор вопросов для викторины')
# "Добавить 5 вопросов" in the first, "Добавить 1 вопрос" in the second, one more in the first.
keys_to "$first_window" alt Right Down Down Return
sleep 0.5
keys_to "$second_window" alt Right Down Return
sleep 0.5
keys_to "$first_window" alt Right Down Return
sleep 0.5
for pair in "$first:first" "$second:second"; do
    pid=${pair%%:*}
    name=${pair#*:}
    "$xclose" "$(window_of "$pid" 'Генератор вопросов для викторины')"
    keys_to "$(window_of "$pid" 'Выход из программы')" Return
    save=$(window_of "$pid" '^Сохранить')
    # shellcheck disable=SC2046 # one key a letter
    keys_to "$save" $(echo "$name" | sed 's/./& /g') Return
    wait_exit "$pid"
done
[ "$(line_count "$scratch/two windows/first.txt")" -eq 6 ] || fail "the first quiz does not hold 6 questions"
[ "$(line_count "$scratch/two windows/second.txt")" -eq 1 ] || fail "the second quiz does not hold 1 question"
[ -z "$(LC_ALL=C comm -12 <(LC_ALL=C sort "$scratch/two windows/first.txt") <(LC_ALL=C sort "$scratch/two windows/second.txt"))" ] ||
    fail "a question went to both quizzes"
questions_in "$scratch/two windows/quorbase.txt" > "$scratch/after.txt"
LC_ALL=C comm -23 "$scratch/before.txt" "$scratch/after.txt" > "$scratch/gone.txt"
cat "$scratch/two windows/first.txt" "$scratch/two windows/second.txt" | LC_ALL=C sort | cmp -s - "$scratch/gone.txt" ||
    fail "the base did not lose exactly the questions of the two quizzes"

echo "-- without a base: the message, then the end"
mkdir "$scratch/no base"
(cd "$scratch/no base" && exec "$quizgen") &
pid=$!
message=$(window_named '^quizgen$')
keys_to "$message" Return
wait_exit "$pid"
[ -z "$(ls -A "$scratch/no base")" ] || fail "the program wrote into a folder without a base"

echo "real window: all passed"
