#!/usr/bin/env bash
# The built program in a real X window under Xvfb, started as a user starts it: in a folder
# with a base, where a draw, a close and "Да" shrink the base and save the quiz, and a close
# with nothing drawn and "Нет" leaves the base as it was; and in a folder without one, where it
# says so and ends. Usage: real_window.sh QUIZGEN XCLOSE SAMPLE_BASE
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 1280x800 "$0" "$@"

quizgen=$1
xclose=$2
sample=$3
enter_scratch_home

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
# Qt's own save dialog starts in the current folder with the focus on the file name.
save=$(window_named 'Save')
keys_to "$save" q u i z Return
wait_exit "$pid"
lines_after=$(line_count "$scratch/with base/quorbase.txt")
drawn=$(( lines_before - lines_after ))
[ "$drawn" -eq "$expected_draws" ] || fail "expected $expected_draws questions drawn, the base lost $drawn lines"
[ "$(ls -A "$scratch/with base" | tr '\n' ' ')" = "quiz.txt quorbase.txt " ] ||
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

echo "-- without a base: the message, then the end"
mkdir "$scratch/no base"
(cd "$scratch/no base" && exec "$quizgen") &
pid=$!
message=$(window_named '^quizgen$')
keys_to "$message" Return
wait_exit "$pid"
[ -z "$(ls -A "$scratch/no base")" ] || fail "the program wrote into a folder without a base"

echo "real window: all passed"
