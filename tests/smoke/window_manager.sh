#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program under a real window manager, Debian's openbox, in Xvfb. Started on a base
# named by PATH: the window opens maximized; the title bar's close button runs the closing
# sequence; the yes/no dialog stands centred over the window, asks the window manager for a
# title bar without buttons, comes back when openbox's minimize button (which openbox keeps
# whatever a window asks) hides it, and stays through the window manager's close request (Alt+F4,
# WM_DELETE_WINDOW). Started as the menu starts it: the open dialog, a base chosen there, and the
# dialog cancelled. Started on a readable text: asked about, cancelled with nothing written, and
# opened all the same.
# Usage: window_manager.sh QUIZGEN SAMPLE_BASE [XCLOSE]
# XCLOSE defaults to the one built beside QUIZGEN, in tests/.
# With QUIZGEN_SCREENSHOT=FILE, it also takes the README's picture: forty questions drawn and the
# "Правка" menu open.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
restart_under_xvfb 1024x640 "$0" "$@"

quizgen=$(realpath "$1")
sample=$2
xclose=${3:-$(dirname "$quizgen")/tests/xclose}
[ -x "$xclose" ] || fail "no xclose at $xclose"
enter_scratch_home
start_openbox
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

echo "-- on a base named by PATH: maximized, closed by the title bar's button"
folder="$scratch/Викторина по пятницам"
mkdir "$folder"
base="$folder/база вопросов.txt"
cp "$sample" "$base"
lines_before=$(line_count "$base")
"$quizgen" "$base" &
pid=$!
main=$(window_named 'Генератор вопросов для викторины')
fills_the_screen() {
    local state frame
    state=$(xprop -id "$main" _NET_WM_STATE)
    frame=$(frame_geometry "$main")
    seen="$state, its frame $frame"
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] &&
        [ "$frame" = "0 0 $screen_width $screen_height" ]
}
wait_until "the window does not fill the screen maximized" fills_the_screen
read -r main_x main_y main_width main_height < <(frame_geometry "$main")

if [ -n "${QUIZGEN_SCREENSHOT:-}" ]; then
    # "Правка", "Добавить 40 вопросов", then the menu open over them.
    keys_to "$main" alt Right Down Down Down Down Down Return
    sleep 0.5
    keys_to "$main" alt Right Down
    sleep 1
    import -window root "$QUIZGEN_SCREENSHOT"
    xdotool key Escape Escape
    expected_draws=41
else
    expected_draws=1
fi
# "Правка", then "Добавить 1 вопрос".
keys_to "$main" alt Right Down Return
sleep 0.5

# The close button is the right-most of the title bar (openbox's layout NLIMC).
top_extent=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | cut -d, -f3 | tr -d ' ')
xdotool mousemove $((main_x + main_width - 11)) $((main_y + top_extent / 2)) click 1
question=$(window_named 'Выход из программы')
sleep 0.5

type=$(xprop -id "$question" _NET_WM_WINDOW_TYPE)
[[ $type == *"= _NET_WM_WINDOW_TYPE_DIALOG"* ]] || fail "the yes/no dialog is not a dialog: $type"
motif=$(xprop -id "$question" _MOTIF_WM_HINTS | sed -n 's/.*= *//p')
# Functions and decorations given: move only; a border and a title, no menu or buttons.
[ "$motif" = "0x3, 0x4, 0xa, 0x0, 0x0" ] || fail "the yes/no dialog's Motif hints are $motif"
allowed=$(xprop -id "$question" _NET_WM_ALLOWED_ACTIONS)
[[ $allowed != *MAXIMIZE* && $allowed != *_NET_WM_ACTION_RESIZE* ]] ||
    fail "openbox lets the fixed dialog grow: $allowed"
read -r x y width height < <(frame_geometry "$question")
dx=$(( (2 * x + width) - (2 * main_x + main_width) ))
dy=$(( (2 * y + height) - (2 * main_y + main_height) ))
# Twice the distance between the centres, so odd sizes round the same way.
(( dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 )) ||
    fail "the yes/no dialog's frame $x $y $width $height is not centred over $main_x $main_y $main_width $main_height"

# openbox's minimize button, third from the right.
xdotool mousemove $((x + width - 43)) $((y + top_extent / 2)) click 1
# Not at once: the question is first hidden, then comes back.
sleep 1
shown_with_focus() {
    local state active
    state=$(xprop -id "$question" WM_STATE | sed -n 's/.*window state: *//p')
    active=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p')
    seen="its state $state, the active window $active"
    [ "$state" = Normal ] && [ "$((active))" -eq "$question" ]
}
wait_until "the minimized question did not come back with the focus" shown_with_focus

# The window manager's close, by openbox's Alt+F4 and by a WM_DELETE_WINDOW message: no answer,
# the question stays (taken for "Нет", it would end the program without the quiz).
question_stays() {
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended at the close request $1"
    local state
    state=$(xprop -id "$question" WM_STATE 2>/dev/null | sed -n 's/.*window state: *//p') || true
    [ "$state" = Normal ] || fail "the question went at the close request $1 (its state: ${state:-none})"
}
xdotool key alt+F4
question_stays "by Alt+F4"
"$xclose" "$question"
question_stays "by WM_DELETE_WINDOW"
xdotool windowfocus --sync "$question"
sleep 0.3
# "Нет": the program ends; the base, written back, lost the questions drawn.
xdotool key --delay 150 Tab Return
wait_exit "$pid"
drawn=$(( lines_before - $(line_count "$base") ))
[ "$drawn" -eq "$expected_draws" ] || fail "expected $expected_draws questions drawn, the base lost $drawn lines"
# Beside the base, only its history.
[ "$(ls -A "$folder" | tr '\n' ' ')" = "база вопросов.txt база вопросов.txt.history " ] ||
    fail "the base's folder holds: $(ls -A "$folder")"
[ -z "${QUIZGEN_SCREENSHOT:-}" ] || exit 0

echo "-- started as the menu starts it: the base chosen in the open dialog"
mkdir "$scratch/club"
cp "$sample" "$scratch/club/quorbase.txt"
before=$(md5sum < "$scratch/club/quorbase.txt")
(cd "$scratch" && exec "$quizgen" --ask-for-base) &
pid=$!
dialog=$(window_named 'Открыть базу вопросов')
# The file name field has the focus; the path is plain ASCII, which xdotool types reliably.
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 50 "$scratch/club/quorbase.txt"
xdotool key Return
main=$(window_named 'Генератор вопросов для викторины')
sleep 0.5
xdotool mousemove $((screen_width - 11)) $((top_extent / 2)) click 1
question=$(window_named 'Выход из программы')
xdotool key --delay 150 Tab Return
wait_exit "$pid"
[ "$(md5sum < "$scratch/club/quorbase.txt")" = "$before" ] || fail "the chosen base changed with nothing drawn"
grep -qx "lastBaseFolder=$scratch/club" "$XDG_CONFIG_HOME/quizgen/quizgen.conf" ||
    fail "the chosen base's folder was not remembered"

echo "-- started as the menu starts it: the open dialog cancelled"
(cd "$scratch" && exec "$quizgen" --ask-for-base) &
pid=$!
dialog=$(window_named 'Открыть базу вопросов')
keys_to "$dialog" Escape
wait_exit "$pid"

echo "-- started on a readable text: asked about, cancelled"
mkdir "$scratch/texts"
cp "$(dirname "$sample")/questions.txt" "$scratch/texts/вопросы.txt"
before=$(md5sum < "$scratch/texts/вопросы.txt")
"$quizgen" "$scratch/texts/вопросы.txt" &
pid=$!
question=$(window_of "$pid" '^quizgen$')
sleep 0.5
[ -z "${QUIZGEN_LOOKALIKE_SCREENSHOT:-}" ] || import -window root "$QUIZGEN_LOOKALIKE_SCREENSHOT"
# Escape is "Отмена": the program ends, exit code 0.
keys_to "$question" Escape
wait_exit "$pid"
[ "$(md5sum < "$scratch/texts/вопросы.txt")" = "$before" ] || fail "the text changed"
[ "$(ls -A "$scratch/texts")" = "вопросы.txt" ] || fail "the text's folder holds: $(ls -A "$scratch/texts")"

echo "-- started on a readable text: asked about, opened all the same"
"$quizgen" "$scratch/texts/вопросы.txt" &
pid=$!
question=$(window_of "$pid" '^quizgen$')
# "Открыть" is the button before "Отмена", which has the focus.
keys_to "$question" shift+Tab space
main=$(window_of "$pid" 'Генератор вопросов для викторины')
"$xclose" "$main"
question=$(window_named 'Выход из программы')
keys_to "$question" Tab Return
wait_exit "$pid"
# Taken as a base, with its history beside it; nothing drawn, so nothing written.
[ "$(md5sum < "$scratch/texts/вопросы.txt")" = "$before" ] || fail "the opened text changed"
[ "$(ls -A "$scratch/texts" | tr '\n' ' ')" = "вопросы.txt вопросы.txt.history " ] ||
    fail "the text's folder holds: $(ls -A "$scratch/texts")"

echo "window manager: all passed"
