# Shared by the real-window tests: start under Xvfb in a scratch home, find windows, send them
# keys, read their frames, wait for the program to end.

# Runs the test again inside a fresh Xvfb display of this size, unless it already runs in one.
# Usage: restart_under_xvfb WIDTHxHEIGHT "$0" "$@"
restart_under_xvfb() {
    local size=$1
    shift
    [ -n "${QUIZGEN_SMOKE_INNER:-}" ] && return 0
    exec env QUIZGEN_SMOKE_INNER=1 xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$@"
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

# The window whose name matches, once it is mapped; fails after 20 seconds.
window_named() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window named '$1'"
    echo "$id"
}

# The window of that process whose name matches: two windows of the program have the same name.
window_of() {
    local id
    id=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$1" --name "$2" | head -n 1) ||
        fail "no window named '$2' of process $1"
    echo "$id"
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
    fail "openbox did not start: $(cat "${TMPDIR:-/tmp}/openbox.$$.log")"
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
