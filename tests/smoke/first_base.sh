#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A host's first base, made and filled in a real X window under Xvfb, with keys only: started as
# the menu starts it, in a folder without a base, a new name typed in the open dialog and "Да"
# to "Создать новую базу …?" make an empty base and its history; "База" → "Добавить вопросы из
# файла…" on a source of the database's export in Windows-1251, cancelled in its preview, adds
# nothing; added, it adds each question once in its one-line form, recorded as one import. The
# same source a second time previews nothing to add: "Добавить" stays off, and the base and its
# history keep their bytes.
# Usage: first_base.sh QUIZGEN XCLOSE QUIZBASE
# With QUIZGEN_PREVIEW_SCREENSHOT=PREFIX, the three previews are also taken, as PREFIX-1.png to
# PREFIX-3.png.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 1024x768 "$0" "$@"

quizgen=$(realpath "$1")
xclose=$(realpath "$2")
quizbase=$(realpath "$3")
enter_scratch_home

main_title='Генератор вопросов для викторины'
folder=$scratch/club
mkdir "$folder"
# Not quorbase.txt: a base of any name keeps its history beside it under that name.
base=$folder/club.txt
history=$base.history

# A package as the database exports it, saved on Windows: headed fields, one run over two lines
# with a run of spaces, brackets inside a field, an accepted answer, fields the base leaves out,
# a question without an answer (a problem, skipped), and the first question again (added once).
source_file=$scratch/tour.txt
cat <<'EOF' | sed 's/$/\r/' | iconv -f UTF-8 -t WINDOWS-1251 > "$source_file"
Чемпионат:
Пробный турнир клуба

Тур:
1 тур

Вопрос 1:
Какая река течёт
через   Москву?

Ответ:
Москва-река.

Зачёт:
Москва.

Комментарий:
Комментарий в базу не идёт.

Источник:
Придумано для проверки.

Автор:
Иван Петров

Вопрос 2:
Сколько дней в [високосном] году?

Ответ:
366

Вопрос 3:
Вопрос, на который забыли ответить.

Вопрос 4:
Какая река течёт через Москву?

Ответ:
Москва-река.

Зачёт:
Москва.
EOF
expected_questions='Какая река течёт через Москву? [Москва-река.] Зачёт: Москва.
Сколько дней в (високосном) году? [366]'

# "База", its third item "Добавить вопросы из файла…", then the source's path in Qt's own file
# dialog, whose file name field has the focus. The path is plain ASCII, which xdotool types
# reliably. Prints the preview's window once it is there.
open_preview() {
    local pid=$1 main dialog
    main=$(window_of "$pid" "$main_title")
    keys_to "$main" alt Right Right Down Down Down Return
    dialog=$(window_of "$pid" 'Добавить вопросы из файла')
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 50 "$source_file"
    xdotool key Return
    window_of "$pid" '^Добавить вопросы$'
}

# The preview reads the source off the window's thread; its counts are shown within moments.
let_the_preview_read() {
    sleep 1
    [ -z "${QUIZGEN_PREVIEW_SCREENSHOT:-}" ] || import -window root "$QUIZGEN_PREVIEW_SCREENSHOT-$1.png"
}

# Closes the main window and answers "Нет" to "Выход из программы": no quiz is saved.
close_without_quiz() {
    local pid=$1
    "$xclose" "$(window_of "$pid" "$main_title")"
    keys_to "$(window_of "$pid" 'Выход из программы')" Tab Return
    wait_exit "$pid"
}

# The history as quizbase tells it: each event's line (time, who, what), then its questions
# indented, in UTF-8.
history_of_base() {
    "$quizbase" history "$base" || fail "quizbase cannot read the history: exit code $?"
}
events_in() {
    history_of_base | sed '/^    /d'
}
questions_recorded() {
    history_of_base | sed -n 's/^    //p'
}

echo "-- started as the menu starts it, a new name typed and \"Да\": an empty base and its history"
(cd "$scratch" && exec "$quizgen" --ask-for-base) &
pid=$!
dialog=$(window_of "$pid" 'Открыть базу вопросов')
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 50 "$base"
xdotool key Return
# "Да" has the focus.
keys_to "$(window_of "$pid" 'Новая база вопросов')" Return
window_of "$pid" "$main_title" >/dev/null
[ -f "$base" ] || fail "no base at $base once the window opened"
[ ! -s "$base" ] || fail "the new base is not empty: $(od -c "$base" | head -n 3)"
printf 'quizgen history 2\n' | cmp -s - "$history" ||
    fail "the new base's history is not a bare header: $(od -c "$history" | head -n 3)"
[ "$(ls -A "$folder" | tr '\n' ' ')" = "club.txt club.txt.history " ] ||
    fail "the base's folder holds: $(ls -A "$folder")"

echo "-- the source previewed, then \"Отмена\": nothing added"
preview=$(open_preview "$pid")
let_the_preview_read 1
# The focus is on the format, the first of the preview's fields; "Отмена" is the last in the
# focus chain, one step back from there.
keys_to "$preview" shift+Tab space
wait_until "the preview stayed after \"Отмена\"" \
    sh -c '! xdotool search --onlyvisible --name "^Добавить вопросы\$" >/dev/null 2>&1'
[ ! -s "$base" ] || fail "the base changed after \"Отмена\": $(od -c "$base" | head -n 3)"
events=$(events_in)
[ -z "$events" ] || fail "the history records an event after \"Отмена\": $events"

echo "-- the source previewed again, then \"Добавить\": each question once, one import"
preview=$(open_preview "$pid")
let_the_preview_read 2
# "Добавить" is the preview's default button.
keys_to "$preview" Return
# "Добавлено вопросов: 2", under the program's name.
keys_to "$(window_of "$pid" '^quizgen$')" Return
# The import is one transaction: on disk before the window closes.
held=$("$quizbase" decode "$base")
[ "$held" = "$expected_questions" ] || fail "the base holds, after the import: $held"
close_without_quiz "$pid"
held=$("$quizbase" decode "$base")
[ "$held" = "$expected_questions" ] || fail "the base holds, after the window closed: $held"
events=$(events_in)
[ "$(printf '%s\n' "$events" | wc -l)" -eq 1 ] && [[ $events == *"  imported 2 questions" ]] ||
    fail "the history does not record one import of 2 questions: $events"
recorded=$(questions_recorded)
[ "$recorded" = "$expected_questions" ] || fail "the import records the questions: $recorded"
base_bytes=$(md5sum < "$base")
history_bytes=$(md5sum < "$history")

echo "-- the same source a second time: nothing to add, the base and its history unchanged"
(cd "$folder" && exec "$quizgen" club.txt) &
pid=$!
preview=$(open_preview "$pid")
let_the_preview_read 3
# Every question is in the base already: "Добавить" is off, so Return does nothing and the
# preview stays, without a message.
keys_to "$preview" Return
sleep 1
xdotool search --onlyvisible --name '^Добавить вопросы$' >/dev/null 2>&1 ||
    fail "the preview closed at Return with nothing to add"
[ -z "$(xdotool search --onlyvisible --all --pid "$pid" --name '^quizgen$' 2>/dev/null)" ] ||
    fail "a message came at Return with nothing to add"
keys_to "$preview" Escape
close_without_quiz "$pid"
[ "$(md5sum < "$base")" = "$base_bytes" ] || fail "the second import changed the base"
[ "$(md5sum < "$history")" = "$history_bytes" ] || fail "the second import changed the history"
[ "$(ls -A "$folder" | tr '\n' ' ')" = "club.txt club.txt.history " ] ||
    fail "the base's folder holds: $(ls -A "$folder")"

echo "first base: all passed"
