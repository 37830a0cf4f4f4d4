# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the real-window tests: start under Xvfb in a scratch home, find windows, send them
# keys, read their frames, wait for the program to end.

# Runs the test again inside a fresh Xvfb display of this size, unless it already runs in one.
# The server picks a free display number itself (-displayfd): xvfb-run -a guesses one from the
# lock files in /tmp, and two tests that start at once can guess the same one.
# Usage: restart_under_xvfb WIDTHxHEIGHT "$0" "$@"
restart_under_xvfb() {
    [ -n "${QUIZGEN_SMOKE_INNER:-}" ] && return 0
    local size=$1 cookie display code=0
    shift
    xvfb_folder=$(mktemp -d)
    trap 'kill $xvfb 2>/dev/null || true; rm -rf "$xvfb_folder"' EXIT
    cookie=$(mcookie)
    touch "$xvfb_folder/server" "$xvfb_folder/client"
    # The server takes every cookie of its file, whatever display number the entry names.
    xauth -f "$xvfb_folder/server" add :0 . "$cookie"
    # -noreset: a server that resets when its last client leaves refuses the program started
    # next while it does.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -auth "$xvfb_folder/server" \
        3>"$xvfb_folder/display" 2>"$xvfb_folder/log" &
    xvfb=$!
    # The number is written once the server accepts connections.
    for _ in $(seq 200); do
        [ -s "$xvfb_folder/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$xvfb_folder/display" ] || fail "Xvfb did not start: $(cat "$xvfb_folder/log")"
    display=:$(tr -d '\n' <"$xvfb_folder/display")
    xauth -f "$xvfb_folder/client" add "$display" . "$cookie"
    QUIZGEN_SMOKE_INNER=1 DISPLAY=$display XAUTHORITY=$xvfb_folder/client "$@" || code=$?
    exit "$code"
}

# A scratch home in $scratch, removed at the end with every process the test started. Qt uses
# its own file dialogs there, which know nothing of the user's folders.
enter_scratch_home() {
    scratch=$(mktemp -d)
    trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT
    export HOME=$scratch XDG_CONFIG_HOME=$scratch/config
    unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The first visible window that xdotool's search finds, searched again until one is there; fails
# after 20 seconds. Not --sync: a window destroyed while xdotool walks the tree (a dialog
# closing) ends xdotool with BadWindow, which one search of a loop may do.
find_window() {
    local description=$1 id
    shift
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.2
    done
    fail "no $description"
}

# The window whose name matches, once it is mapped.
window_named() {
    find_window "window named '$1'" --name "$1"
}

# The window of that process whose name matches: two windows of the program have the same name.
window_of() {
    find_window "window named '$2' of process $1" --all --pid "$1" --name "$2"
}

# Runs the command until it succeeds, for up to 20 seconds, then fails with the message and what
# the command last put in $seen: the program and the window manager answer X events in their own
# time, later still under load.
# Usage: wait_until MESSAGE COMMAND [ARG...]
wait_until() {
    local message=$1
    shift
    seen=
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.2
    done
    fail "$message${seen:+: $seen}"
}

# Gives the window the focus first: without a window manager it falls back to the root window.
keys_to() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool key --delay 150 "$@"
}

# Waits up to 20 seconds for the process to end, and fails unless it ended with exit code 0.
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

line_count() {
    tr -cd '\n' < "$1" | wc -c
}

# Starts openbox, as installed by Debian, and waits until it manages the screen.
start_openbox() {
    openbox --sm-disable >"${TMPDIR:-/tmp}/openbox.$$.log" 2>&1 &
    for _ in $(seq 100); do
        # Not grep -q: stopping at the first match could cut xprop off (SIGPIPE under pipefail).
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && return 0
        sleep 0.1
    done
    fail "openbox did not start on $DISPLAY ($(xdpyinfo 2>&1 | head -n 1)): $(cat "${TMPDIR:-/tmp}/openbox.$$.log")"
}

# "x y width height" of the window with the frame its window manager drew around it.
frame_geometry() {
    local window=$1 x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$window" |
        awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
             /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}')
    # A window without a frame (the root, or any without a window manager) has no extents.
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *//p' | tr -d ',') || true
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

# The Russian alphabet's keysyms, lower case, in order; upper case is the same name in capitals.
cyrillic_letters=(а б в г д е ё ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я)
cyrillic_keysyms=(a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha tse che
                  sha shcha hardsign yeru softsign e yu ya)

# Binds every Cyrillic letter to a key of its own (keycodes 160 to 192, media keys nobody presses
# here), before the program starts: xdotool's own rebinding while Qt reads the keymap drops
# letters now and then.
bind_cyrillic() {
    local i
    for i in "${!cyrillic_keysyms[@]}"; do
        xmodmap -e "keycode $((160 + i)) = Cyrillic_${cyrillic_keysyms[$i]} Cyrillic_${cyrillic_keysyms[$i]^^}"
    done
}

# Types Cyrillic and Latin letters, digits and blanks as keys (after bind_cyrillic).
# Usage: type_text WINDOW TEXT
type_text() {
    # Characters, not bytes, and their case, whatever the test's own locale.
    local LC_ALL=C.UTF-8
    local window=$1 text=$2 keys=() char i
    while IFS= read -r -n 1 char; do
        [ -z "$char" ] && { keys+=(space); continue; }
        for i in "${!cyrillic_letters[@]}"; do
            [ "${cyrillic_letters[$i]}" = "${char,,}" ] || continue
            if [ "${cyrillic_letters[$i]}" = "$char" ]; then
                keys+=("Cyrillic_${cyrillic_keysyms[$i]}")
            else
                keys+=("Cyrillic_${cyrillic_keysyms[$i]^^}")
            fi
            continue 2
        done
        keys+=("$char")
    done < <(printf '%s' "$text")
    keys_to "$window" "${keys[@]}"
}
