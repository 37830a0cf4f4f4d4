#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A game in real X windows under Xvfb with two monitors, started as a host starts it from a
# terminal (quizgen --present): the teams' window is full-screen on the second monitor and the
# host's panel on the first; the teams' screen, read back with OCR, shows question 1 without its
# answer, the answer after Enter, and a timer that runs after Space. Then teams are typed in,
# marks given, the program is killed, and the game started again on the same quiz offers
# "Продолжить игру" and comes back with its question and its scores.
# With QUIZGEN_SCREENSHOTS=FOLDER, it also takes the README's pictures of both windows there
# (game-teams.png, game-panel.png), with the answer shown and the timer running.
# Usage: game_screens.sh QUIZGEN
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 2304x800 "$0" "$@"

quizgen=$1
enter_scratch_home
for tool in xrandr xmodmap tesseract; do
    command -v "$tool" >/dev/null || fail "$tool is missing: tools/install-deps.sh test installs it"
done
tesseract --list-langs 2>/dev/null | grep -qx rus || fail "tesseract has no Russian: tesseract-ocr-rus"

# Two monitors on the one screen, as RandR 1.5 reports them to Qt: the host's on the left, the
# projector's on the right.
xrandr --setmonitor host 1280/338x800/211+0+0 screen >/dev/null
xrandr --setmonitor projector 1024/270x768/203+1280+0 none >/dev/null
# The teams' names and the mnemonic of "Команды…" are Cyrillic: their keys are bound first.
bind_cyrillic

printf '%s\r\n' "1. Какой город является столицей Франции? [Париж]" \
    "2. Сколько ног у паука? [Восемь] Зачёт: 8" "3. Самая длинная река Европы? [Волга]" |
    iconv -f UTF-8 -t WINDOWS-1251 > "$scratch/quiz.txt"
cp "$scratch/quiz.txt" "$scratch/quiz before.txt"
games=$scratch/.local/state/quizgen/games

# The teams' monitor as the room reads it: its pixels, through OCR, every run of blanks one space.
teams_text() {
    import -window root -crop 1024x768+1280+0 +repage "$scratch/teams.png"
    tesseract "$scratch/teams.png" - -l rus 2>/dev/null | tr -s ' \n' '  '
}
shows() {
    seen=$(teams_text)
    [[ $seen == *"$1"* ]]
}

echo "-- the windows on their monitors"
"$quizgen" --present "$scratch/quiz.txt" --title "Финал" 2>"$scratch/stderr" &
pid=$!
teams=$(window_named 'Викторина — экран для команд')
panel=$(window_named 'Ведение игры')
screen_is_second() {
    seen="$(frame_geometry "$teams"), $(xprop -id "$teams" _NET_WM_STATE)"
    [[ $seen == "1280 0 1024 768, "*_NET_WM_STATE_FULLSCREEN* ]]
}
wait_until "the teams' window is not full-screen on the second monitor" screen_is_second
read -r x _ w _ < <(frame_geometry "$panel")
[ $((x + w)) -le 1280 ] || fail "the panel is not on the first monitor: x $x, width $w"
wait_until "no title card" shows "Финал"

echo "-- question 1, no answer; the answer after Enter; the timer after Space"
keys_to "$panel" Right
wait_until "question 1 is not shown" shows "Вопрос 1 из 3"
[[ $seen == *"столицей Франции"* ]] || fail "the question is not shown: $seen"
[[ $seen != *"Париж"* ]] || fail "the answer shows before Enter: $seen"
keys_to "$panel" Return
wait_until "the answer does not show after Enter" shows "Париж"
keys_to "$panel" space
# Seconds left, as read off the screen: the last number of two digits or fewer.
seconds_left() {
    teams_text | grep -oE '\b[0-9]{1,2}\b' | tail -n 1
}
timer_runs() {
    local first second
    first=$(seconds_left)
    sleep 2
    second=$(seconds_left)
    seen="$first, then $second"
    [ -n "$first" ] && [ -n "$second" ] && [ "$first" -le 59 ] && [ "$second" -lt "$first" ]
}
# Each look takes seconds: a few are enough.
for _ in 1 2 3 4 5; do
    timer_runs && break
done
timer_runs || fail "the timer does not run: $seen"

echo "-- teams and marks, then the program killed"
# "Команды…" by Alt and its letter; two teams typed in, each ended with Enter.
keys_to "$panel" alt+Cyrillic_ka
dialog=$(window_named '^Команды$')
type_text "$dialog" "Знатоки"
keys_to "$dialog" Return
type_text "$dialog" "Эрудиты"
keys_to "$dialog" Return Escape
# Question 1: both right; question 2: Эрудиты.
keys_to "$panel" 1 2 Right 2
marks_saved() {
    seen=$(cat "$games"/*.game 2>/dev/null | grep '^team' | tr '\t\n' ' |') || true
    [ "$seen" = "team +.. Знатоки|team ++. Эрудиты|" ]
}
wait_until "the marks are not those given" marks_saved
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true

echo "-- started again: \"Продолжить игру\" brings the question and the scores back"
"$quizgen" --present "$scratch/quiz.txt" 2>>"$scratch/stderr" &
pid=$!
question=$(window_named '^Продолжить игру$')
keys_to "$question" Return
panel=$(window_named 'Ведение игры')
wait_until "the game did not come back at question 2" shows "Вопрос 2 из 3"
[[ $seen == *"Финал"* ]] && fail "the title card instead of the question: $seen"
# One more mark on question 2, for Знатоки: the file holds it beside the marks of before.
keys_to "$panel" 1
marks_kept() {
    seen=$(grep '^team' "$games"/*.game | tr '\t\n' ' |')
    [ "$seen" = "team ++. Знатоки|team ++. Эрудиты|" ]
}
wait_until "the scores did not come back" marks_kept

if [ -n "${QUIZGEN_SCREENSHOTS:-}" ]; then
    echo "-- the pictures, into $QUIZGEN_SCREENSHOTS"
    keys_to "$panel" Return space
    sleep 3.5
    import -window root -crop 1024x768+1280+0 +repage "$QUIZGEN_SCREENSHOTS/game-teams.png"
    read -r x y w h < <(frame_geometry "$panel")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$QUIZGEN_SCREENSHOTS/game-panel.png"
fi

echo "-- Escape and \"Да\" end the game and the program"
keys_to "$panel" Escape
keys_to "$(window_named '^Завершение игры$')" Return
wait_exit "$pid"
cmp -s "$scratch/quiz.txt" "$scratch/quiz before.txt" || fail "the quiz file changed"
[ "$(ls "$games" | wc -l)" -eq 1 ] || fail "more than one game file: $(ls "$games")"

echo "game screens: all passed"
