#!/usr/bin/env bash
# The viewer in a real X session: started without a picture it shows its maximised window
# titled "Лумикадр 1.6"; the window's close button (openbox's Alt+F4, which asks the window to
# close like a click on its close button) ends it, and the log holds the start and exit lines.
# Usage: foundation.sh PROGRAM
source "$(dirname "$0")/x_session.sh"
program=$1

step "start without a picture"
start_x_session 1280 1024
start_app "$program"
window=$(wait_window '^Лумикадр 1\.6$')
title_is "$window" "Лумикадр 1.6" || fail "title '$(title_of "$window")'"

step "maximised to the screen"
wait_until 10 bash -c "xprop -id $window _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ" \
    || fail "not maximised: $(xprop -id "$window" _NET_WM_STATE)"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT \
    || fail "not maximised vertically: $(xprop -id "$window" _NET_WM_STATE)"
window_geometry "$window"
# The window fills the screen but for openbox's title bar above it.
((WIN_X == 0 && WIN_W == SCREEN_WIDTH)) || fail "window spans x $WIN_X+$WIN_W of $SCREEN_WIDTH"
((WIN_Y + WIN_H == SCREEN_HEIGHT && WIN_Y < 60)) \
    || fail "window spans y $WIN_Y+$WIN_H of $SCREEN_HEIGHT"

step "close with the window's close command"
activate "$window"
xdotool key --clearmodifiers alt+F4
wait_app_exit 20
((APP_STATUS == 0)) || fail "the viewer ended with status $APP_STATUS"

step "event log"
expected=$'=== ЗАПУСК ПРОГРАММЫ ===\nOriginalCaption сохранён: Лумикадр 1.6\n=== ВЫХОД ==='
[[ $(log_messages) == "$expected" ]] || fail "log is: $(log_messages)"
# Every line ends with CR LF.
(($(grep -c $'\r$' "$HOME/image_editor.log") == 3)) || fail "log lines do not end with CR LF"
echo "PASS"
