#!/usr/bin/env bash
# The window manager asks the viewer's window to close (as its close button does) while the viewer
# is busy: while the box "Конец списка" is up over the window, and while a turn at 500 % works.
# Each time the program ends, and the log's last line is the exit line.
# Usage: close_requests.sh PROGRAM SEND-CLOSE
source "$(dirname "$0")/x_session.sh"
program=$1
send_close=$2
pics=$E2E_WORK/pictures
mkdir -p "$pics"
convert -size 40x30 xc:red "$pics/a.png"
convert -size 1600x1200 gradient:red-blue "$pics/b.png"
caption="Лумикадр 1.6"

# expect_exit_line SINCE: the viewer has ended well and its last log line (after the first SINCE)
# is the exit line.
expect_exit_line() {
    wait_app_exit 30
    ((APP_STATUS == 0)) || fail "the viewer ended with status $APP_STATUS"
    [[ $(log_since "$1" | tail -n 1) == "=== ВЫХОД ===" ]] \
        || fail "last log line: $(log_since "$1" | tail -n 1)"
}

start_x_session 1280 1024

step "close while the box 'Конец списка' is up"
n=$(log_count)
start_app "$program" "$pics/a.png"
window=$(wait_window "^Лумикадр 1\\.6 — ")
expect_title "$window" "$caption — a.png (1/2)"
activate "$window"
xdotool key Left
box=$(wait_window '^Лумикадр$' 15)
[[ -n $box ]] || fail "no message box"
"$send_close" "$window"
expect_exit_line "$n"

step "close while a turn at 500 % works"
n=$(log_count)
start_app "$program" "$pics/b.png"
window=$(wait_window "^Лумикадр 1\\.6 — ")
expect_title "$window" "$caption — b.png (2/2)"
window_geometry "$window"
xdotool mousemove $((WIN_X + 125 + (WIN_W - 125) / 2)) $((WIN_Y + WIN_H / 2))
xdotool click --repeat 30 --delay 20 4
wait_log_line "$n" '^DisplayZoomedImage: Zoom=500\.0%' >/dev/null
# The close comes right behind the menu's Return, while the turn works: the turn stops, so the
# turned picture is never fitted or shown.
menu_command "$window" 1 0
"$send_close" "$window"
expect_exit_line "$n"
! log_since "$n" | grep -q '^CalculateFitZoom: Image=6000x8000' \
    || fail "the turn went on to its end"
echo "PASS"
