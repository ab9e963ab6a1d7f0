#!/usr/bin/env bash
# Full screen and the image area's context menu in a real X session: a double-click on the
# picture shows it alone on black over the whole screen, fitted to it; Escape brings the maximised
# window back, fitted again; a right click opens the context menu, which copies the picture for
# another program to paste, and whose first item enters full screen again; a double-click leaves
# it.
# Usage: modes.sh PROGRAM SAMPLE-GENERATOR
source "$(dirname "$0")/x_session.sh"
program=$1
make_samples=$2
pics=$E2E_WORK/pictures
"$make_samples" "$pics"
caption="Лумикадр 1.6"

# The window fills the screen exactly.
covers_screen() {
    window_geometry "$window"
    ((WIN_X == 0 && WIN_Y == 0 && WIN_W == SCREEN_WIDTH && WIN_H == SCREEN_HEIGHT))
}
maximised() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
# "R G B" of the screen at x y.
screen_pixel() {
    screenshot "$E2E_WORK/screen.png"
    pixel "$E2E_WORK/screen.png" "$1" "$2"
}
corner_is_black() { [[ $(screen_pixel 3 3) == "0 0 0" ]]; }

step "open a picture"
start_x_session 1280 1024
start_app "$program" "$pics/aurora.png"
window=$(wait_window "^Лумикадр 1\\.6 — ")
expect_title "$window" "$caption — aurora.png (1/6)"
wait_until 20 maximised || fail "not maximised: $(xprop -id "$window" _NET_WM_STATE)"
wait_log_line 0 '^✓ Галерея построена: 6 файлов$' >/dev/null
window_geometry "$window"
read -r win_x win_y win_w win_h <<<"$WIN_X $WIN_Y $WIN_W $WIN_H"
area_x=$((win_x + 125 + (win_w - 125) / 2))
area_y=$((win_y + win_h / 2))
window_fit=$(log_messages | grep '^CalculateFitZoom: Image=1600x1000, ' | tail -n 1)
activate "$window"
alone=$(visible_windows)

# Right-clicks the image area once an earlier menu is gone, and clicks again when a busy machine
# lost the click (no menu after 10 s).
open_context_menu() {
    local attempt
    wait_until 20 eval '(($(visible_windows) <= alone))' || fail "an earlier menu is still open"
    for attempt in 1 2; do
        xdotool mousemove "$area_x" "$area_y" click 3
        wait_until 10 more_windows_than "$alone" && return 0
    done
    fail "no context menu"
}

step "double-click: full screen"
n=$(log_count)
xdotool mousemove "$area_x" "$area_y" click --repeat 2 --delay 80 1
wait_until 20 covers_screen || fail "the window is at $WIN_X,$WIN_Y ${WIN_W}x$WIN_H"
# 1600 × 1000 on 1280 × 1024: 80 %, 1280 × 800, black above and below.
wait_log_line "$n" '^CalculateFitZoom: Image=1600x1000, Available=1280x1024, MinZoom=0.80$' >/dev/null
wait_log_line "$n" '^DisplayZoomedImage: Zoom=80.0%, Size=1280x800$' >/dev/null
wait_until 20 corner_is_black || fail "the screen's corner is $(screen_pixel 3 3), not black"
title_is "$window" "$caption — aurora.png (1/6)" || fail "title changed to $(title_of "$window")"

step "Escape: the window as it was"
n=$(log_count)
xdotool key Escape
wait_until 20 maximised || fail "not maximised again: $(xprop -id "$window" _NET_WM_STATE)"
wait_until 20 eval '[[ $(log_since "$n" | grep "^CalculateFitZoom: ") == "$window_fit" ]]' \
    || fail "no fit to the window's area again: $(log_since "$n" | tr '\n' '|')"
window_geometry "$window"
[[ "$WIN_X $WIN_Y $WIN_W $WIN_H" == "$win_x $win_y $win_w $win_h" ]] \
    || fail "the window is at $WIN_X,$WIN_Y ${WIN_W}x$WIN_H, was $win_x,$win_y ${win_w}x$win_h"
wait_until 20 eval '! corner_is_black' || fail "the screen's corner is still black"

step "right click: copy the picture"
open_context_menu
# The fifth item: "Копировать изображение". Another program pastes the picture as displayed.
xdotool key Down Down Down Down Down Return
pasted_size() { xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%wx%h' - 2>/dev/null; }
displayed=$(log_messages | sed -n 's/^DisplayZoomedImage: Zoom=.*, Size=//p' | tail -n 1)
wait_until 20 eval '[[ $(pasted_size) == "$displayed" ]]' \
    || fail "the clipboard holds '$(pasted_size)', displayed $displayed"

step "right click: the context menu, its first item"
open_context_menu
n=$(log_count)
xdotool key Down Return
wait_until 20 covers_screen || fail "the menu's item did not enter full screen"
wait_log_line "$n" '^DisplayZoomedImage: Zoom=80.0%, Size=1280x800$' >/dev/null

step "double-click: back"
xdotool mousemove 640 512 click --repeat 2 --delay 80 1
wait_until 20 maximised || fail "the double-click did not leave full screen"
xdotool key Right
expect_title "$window" "$caption — circles.jpg (2/6)"
echo "PASS"
