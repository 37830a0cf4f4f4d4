#!/usr/bin/env bash
# The built program in a real X window under Xvfb, started as a user starts it: in a folder
# with a base, where a draw, a close and "Да" shrink the base and save the quiz, and a close
# with nothing drawn and "Нет" leaves the base as it was; two windows on one base, whose quizzes
# share no question and whose draws are all gone from the base; and in a folder without one,
# where it says so and ends. Usage: real_window.sh QUIZGEN XCLOSE SAMPLE_BASE QUIZBASE
# With QUIZGEN_SCREENSHOT=FILE, it also draws forty questions and takes the README's picture.
set -euo pipefail

if [ -z "${QUIZGEN_SMOKE_INNER:-}" ]; then
    exec env QUIZGEN_SMOKE_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi

quizgen=$1
xclose=$2
sample=$3
quizbase=$4
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM

fail() { echo "FAIL: $*" >&2; [ -n "${QUIZGEN_FAIL_SHOT:-}" ] && import -window root "$QUIZGEN_FAIL_SHOT"; exit 1; }

# The window whose name matches, once it is mapped; fails after 20 seconds.
window_named() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window named '$1'"
    echo "$id"
}

# The window of that process whose name matches; both windows on one base have the same name.
window_of() {
    local id
    id=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$1" --name "$2" | head -n 1) ||
        fail "no window named '$2' of process $1"
    echo "$id"
}

# Without a window manager, focus falls back to the root window: give it to the program.
keys_to() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool key --delay 150 "$@"
}

wait_exit() {
    local pid=$1 code=0
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    wait "$pid" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code"
}

echo "-- with a base: draw one question, close, save the quiz as quiz"
mkdir "$scratch/with base"
cp "$sample" "$scratch/with base/quorbase.txt"
lines_before=$(tr -cd '\n' < "$scratch/with base/quorbase.txt" | wc -c)
(cd "$scratch/with base" && exec "$quizgen") &
pid=$!
main=$(window_named 'Генератор вопросов для викторины')
xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ || fail "window not maximized"
expected_draws=1
if [ -n "${QUIZGEN_SCREENSHOT:-}" ]; then
    # Forty questions, then the "Правка" menu open over them.
    keys_to "$main" alt Right Down Down Down Down Down Return
    sleep 0.5
    keys_to "$main" alt Right Down
    sleep 1
    import -window root -crop 548x379+201+142 +repage "$QUIZGEN_SCREENSHOT"
    xdotool key Escape Escape Escape
    expected_draws=41
fi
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
lines_after=$(tr -cd '\n' < "$scratch/with base/quorbase.txt" | wc -c)
drawn=$(( lines_before - lines_after ))
[ "$drawn" -eq "$expected_draws" ] || fail "expected $expected_draws questions drawn, the base lost $drawn lines"
[ "$(ls -A "$scratch/with base" | tr '\n' ' ')" = "quiz.txt quorbase.txt " ] ||
    fail "expected quiz.txt beside the base, found: $(ls -A "$scratch/with base")"
quiz_lines=$(tr -cd '\n' < "$scratch/with base/quiz.txt" | wc -c)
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
"$quizbase" decode --to cp1251 "$scratch/undo/quorbase.txt" | LC_ALL=C sort > "$scratch/undo before.txt"
(cd "$scratch/undo" && exec "$quizgen") &
pid=$!
main=$(window_of "$pid" 'Генератор вопросов для викторины')
keys_to "$main" alt Right Down Down Down Down Down Return
sleep 0.5
lines_drawn=$(tr -cd '\n' < "$scratch/undo/quorbase.txt" | wc -c)
[ $(( lines_before - lines_drawn )) -eq 40 ] || fail "the draw of forty is not on disk"
# A click into the quiz pane, as a user makes before undoing there.
xdotool mousemove --window "$main" 300 300 click 1
keys_to "$main" ctrl+z
sleep 0.5
"$xclose" "$main"
keys_to "$(window_of "$pid" 'Выход из программы')" Tab Return
wait_exit "$pid"
"$quizbase" decode --to cp1251 "$scratch/undo/quorbase.txt" | LC_ALL=C sort | cmp -s - "$scratch/undo before.txt" ||
    fail "after the undo, the base does not hold all its questions again"

echo "-- two windows on one base: draws in both by turns, both closed and their quizzes saved"
mkdir "$scratch/two windows"
cp "$sample" "$scratch/two windows/quorbase.txt"
"$quizbase" decode --to cp1251 "$scratch/two windows/quorbase.txt" | LC_ALL=C sort > "$scratch/before.txt"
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
    save=$(window_of "$pid" 'Save')
    # shellcheck disable=SC2046 # one key a letter
    keys_to "$save" $(echo "$name" | sed 's/./& /g') Return
    wait_exit "$pid"
done
[ "$(tr -cd '\n' < "$scratch/two windows/first.txt" | wc -c)" -eq 6 ] || fail "the first quiz does not hold 6 questions"
[ "$(tr -cd '\n' < "$scratch/two windows/second.txt" | wc -c)" -eq 1 ] || fail "the second quiz does not hold 1 question"
[ -z "$(LC_ALL=C comm -12 <(LC_ALL=C sort "$scratch/two windows/first.txt") <(LC_ALL=C sort "$scratch/two windows/second.txt"))" ] ||
    fail "a question went to both quizzes"
"$quizbase" decode --to cp1251 "$scratch/two windows/quorbase.txt" | LC_ALL=C sort > "$scratch/after.txt"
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
