#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program in a real X window under Xvfb on a base kept on the private PostgreSQL
# cluster CTest started: named by a URI on the command line, the window's title names the base
# user@host/database without its password; a draw of five is on the server at once, Ctrl+Z
# returns it there; a draw of one, a close and "Да" save that question as the quiz and leave it
# asked. Started as the menu starts it, the URI typed into the open dialog opens the same base.
# Usage: server_window.sh QUIZGEN XCLOSE SAMPLE_BASE QUIZBASE (PGHOST: the cluster's folder)
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 1280x800 "$0" "$@"

quizgen=$(realpath "$1")
xclose=$(realpath "$2")
sample=$(realpath "$3")
quizbase=$(realpath "$4")
[ -n "${PGHOST:-}" ] || fail "PGHOST is not set: run this through ctest, which starts the cluster"
enter_scratch_home
database=smoke_window_$$
export PGPORT=${PGPORT:-5432} PGUSER=${PGUSER:-quizgen_test}
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch";
      psql -qX -d postgres -c "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true' EXIT

sql() {
    psql -qXAt -d "$database" -c "$1"
}
left() {
    sql "SELECT count(*) FROM quizgen.questions WHERE in_base"
}

psql -qX -d postgres -c "CREATE DATABASE $database" >/dev/null
uri="postgresql://$PGUSER:not-to-be-shown@/$database?host=$PGHOST&port=$PGPORT"
"$quizbase" copy "$sample" "$uri" >/dev/null
total=$(left)
[ "$total" -gt 40 ] || fail "the sample copied holds $total questions"

echo "-- named on the command line: the title, a draw of five and its undo"
(cd "$scratch" && exec "$quizgen" "$uri") &
pid=$!
main=$(window_of "$pid" "^Генератор вопросов для викторины .* — $PGUSER@.*/$database\$")
title=$(xdotool getwindowname "$main")
case $title in *not-to-be-shown*) fail "the title shows the password: $title" ;; esac
# "Правка", then "Добавить 5 вопросов".
keys_to "$main" alt Right Down Down Return
five_drawn() {
    seen="$(left) left"
    [ "$(left)" -eq $((total - 5)) ]
}
wait_until "the draw of five is not on the server" five_drawn
xdotool mousemove --window "$main" 300 300 click 1
keys_to "$main" ctrl+z
all_back() {
    seen="$(left) left"
    [ "$(left)" -eq "$total" ]
}
wait_until "the undo did not return the draw" all_back
[ "$(sql "SELECT count(*) FROM quizgen.events WHERE kind = 'return'")" -eq 1 ] ||
    fail "the undo is not one return in the history"

echo "-- a draw of one, closed with \"Да\": the quiz saved holds it, the server keeps it asked"
keys_to "$main" alt Right Down Return
wait_until "the draw of one is not on the server" test "$(left)" -eq $((total - 1))
"$xclose" "$main"
keys_to "$(window_of "$pid" 'Выход из программы')" Return
keys_to "$(window_of "$pid" '^Сохранить')" q u i z Return
wait_exit "$pid"
[ "$(line_count "$scratch/quiz.txt")" -eq 1 ] || fail "the quiz holds $(line_count "$scratch/quiz.txt") lines"
[ "$(left)" -eq $((total - 1)) ] || fail "closing changed the base: $(left) left"
drawn=$("$quizbase" history "$uri" | tail -n 1)
[ -n "$drawn" ] || fail "the server's history is empty"
[ ! -e "$scratch/postgresql:" ] || fail "the URI was taken for a file name"

echo "-- as the menu starts it: the URI typed into the open dialog"
(cd "$scratch" && exec "$quizgen" --ask-for-base) &
pid=$!
dialog=$(window_of "$pid" 'Открыть базу вопросов')
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 50 "$uri"
xdotool key Return
main=$(window_of "$pid" "^Генератор вопросов для викторины .* — $PGUSER@.*/$database\$")
"$xclose" "$main"
keys_to "$(window_of "$pid" 'Выход из программы')" Tab Return
wait_exit "$pid"
[ "$(left)" -eq $((total - 1)) ] || fail "opening and closing changed the base: $(left) left"
echo "ok"
