# Shared by the real-window tests (source it): a private X session (Xvfb on a free display,
# openbox as window manager), a temporary HOME, the viewer started and driven like a user
# would with xdotool, screenshots read with ImageMagick. Everything started here is ended at
# exit, and every wait has a time limit.
# shellcheck shell=bash

set -euo pipefail

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/lumikadr-e2e.XXXXXX")
export HOME=$E2E_WORK/home
mkdir -p "$HOME"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER
# No session bus: the viewer needs none, and none is started behind the test's back.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR=$E2E_WORK/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
APP_PID=
APP_STATUS=
E2E_PIDS=()
E2E_STEP="start"

fail() {
    echo "FAIL [$E2E_STEP]: $*" >&2
    if [[ -f $HOME/image_editor.log ]]; then
        echo "--- event log:" >&2
        tr -d '\r' <"$HOME/image_editor.log" | tail -n 40 >&2
    fi
    if [[ -s $E2E_WORK/app.out ]]; then
        echo "--- program output:" >&2
        tail -n 40 "$E2E_WORK/app.out" >&2
    fi
    exit 1
}

step() {
    E2E_STEP=$*
    echo "-- $*"
}

e2e_cleanup() {
    local status=$?
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [[ $status -eq 0 || -z ${E2E_KEEP:-} ]]; then
        rm -rf "$E2E_WORK"
    else
        echo "kept $E2E_WORK" >&2
    fi
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; false on time-out.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# Starts Xvfb on a display it picks itself, then openbox; exports DISPLAY.
start_x_session() {
    local width=${1:-1280} height=${2:-1024}
    local fifo=$E2E_WORK/displayfd
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
        3>"$fifo" >"$E2E_WORK/xvfb.out" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 20 test -s "$fifo" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.out")"
    export DISPLAY=:$(head -n 1 "$fifo")
    SCREEN_WIDTH=$width
    SCREEN_HEIGHT=$height
    openbox --sm-disable >"$E2E_WORK/openbox.out" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 20 window_manager_ready || fail "openbox did not start"
}

# start_app PROGRAM [ARGUMENTS...]: starts the viewer in the session (output to app.out).
start_app() {
    "$@" >"$E2E_WORK/app.out" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
}

# The visible top-level window of the viewer whose title matches the regular expression.
app_window() {
    xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n 1
}

# wait_window REGEX [SECONDS]: prints the id of the viewer's window titled REGEX.
wait_window() {
    local regex=$1 limit=${2:-30} window=
    local deadline=$((SECONDS + limit))
    while [[ -z $window ]]; do
        window=$(app_window "$regex")
        [[ -n $window ]] && break
        kill -0 "$APP_PID" 2>/dev/null || fail "the viewer ended while waiting for '$regex'"
        ((SECONDS < deadline)) || fail "no window titled '$regex' within ${limit}s"
        sleep 0.1
    done
    echo "$window"
}

title_of() { xdotool getwindowname "$1" 2>/dev/null; }

title_is() { [[ $(title_of "$1") == "$2" ]]; }

# expect_title WINDOW TITLE: waits until the window shows TITLE.
expect_title() {
    wait_until 15 title_is "$1" "$2" || fail "title is '$(title_of "$1")', expected '$2'"
}

# wait_app_exit [SECONDS]: waits for the viewer to end and sets APP_STATUS.
wait_app_exit() {
    local limit=${1:-20}
    wait_until "$limit" bash -c "! kill -0 $APP_PID" || fail "the viewer did not end"
    APP_STATUS=0
    wait "$APP_PID" || APP_STATUS=$?
}

# The messages of the event log (without the time stamps), one a line.
log_messages() {
    tr -d '\r' <"$HOME/image_editor.log" | sed -E 's/^\[[0-9]{2}.[0-9]{2}.[0-9]{2}\.[0-9]{3}\] //'
}

log_count() { if [[ -f $HOME/image_editor.log ]]; then log_messages | wc -l; else echo 0; fi; }

# Log messages after the first N.
log_since() { log_messages | tail -n "+$(($1 + 1))"; }

# wait_log_line N REGEX: waits until a log message after the first N matches REGEX; prints the
# last such message.
wait_log_line() {
    local since=$1 regex=$2 found=
    local deadline=$((SECONDS + 15))
    while :; do
        found=$(log_since "$since" | grep -E -- "$regex" | tail -n 1 || true)
        [[ -n $found ]] && break
        ((SECONDS < deadline)) || fail "no log line matching '$regex'; new lines: $(log_since "$since" | tr '\n' '|')"
        sleep 0.1
    done
    echo "$found"
}

# screenshot FILE: the whole screen.
screenshot() { import -window root "$1"; }

# pixel FILE X Y: "R G B" of one pixel, 0-255.
pixel() {
    convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:
}

# Window geometry in root coordinates: sets WIN_X WIN_Y WIN_W WIN_H.
window_geometry() {
    local info
    info=$(xwininfo -id "$1")
    WIN_X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    WIN_Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIN_W=$(sed -n 's/^ *Width: *//p' <<<"$info")
    WIN_H=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# activate WINDOW: gives it the keyboard focus.
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }

# How many windows of the viewer are on screen (its window, dialogs, open menus).
visible_windows() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null | wc -l; }

more_windows_than() { (($(visible_windows) > $1)); }

# menu_command WINDOW TOP ITEM: runs the ITEM-th command (from 0, separators not counted) of the
# TOP-th menu (from 0) with the keyboard, as a user without a mouse would: Alt, arrows, Return.
# Waits for the menu to open, and tries again when a busy machine lost the Alt.
menu_command() {
    local window=$1 top=$2 item=$3 attempt i before
    for attempt in 1 2 3; do
        activate "$window"
        before=$(visible_windows)
        xdotool key --clearmodifiers alt
        sleep 0.2
        for ((i = 0; i < top; i++)); do xdotool key Right; done
        xdotool key Down
        if wait_until 5 more_windows_than "$before"; then
            for ((i = 0; i < item; i++)); do xdotool key Down; done
            xdotool key Return
            return 0
        fi
        xdotool key Escape Escape
        sleep 0.5
    done
    fail "menu $top did not open (tried $attempt times)"
}

no_message_box() { [[ -z $(app_window '^Лумикадр$') ]]; }

# close_message_box: waits for the viewer's message box, presses Return in it, waits until it is
# gone.
close_message_box() {
    local box
    box=$(wait_window '^Лумикадр$' 15)
    activate "$box"
    xdotool key Return
    wait_until 10 no_message_box || fail "the message box did not close"
}
