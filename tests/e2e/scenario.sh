#!/usr/bin/env bash
# A user's road through the viewer in a real X session: open a folder's first picture, step
# with the arrow keys, zoom with the wheel over the picture and drag it, click gallery entries, rotate and
# turn grey from the menus, save through the save dialog, hide and show the gallery, and quit
# with "Выход". Checks read the title, the event log, the screen and the saved file.
# Usage: scenario.sh PROGRAM SAMPLE-GENERATOR   (E2E_SCREENSHOT=FILE keeps a screenshot)
source "$(dirname "$0")/x_session.sh"
program=$1
make_samples=$2
pics=$E2E_WORK/pictures
"$make_samples" "$pics"
caption="Лумикадр 1.6"

# The gallery column's yellow (highlighted) rows on a screenshot: prints "FIRST LAST" in screen
# coordinates, or nothing.
yellow_rows() {
    convert "$1" -crop "100x${WIN_H}+$((WIN_X + 2))+${WIN_Y}" +repage -fuzz 8% -fill black \
        +opaque yellow -scale "1x${WIN_H}!" txt:- \
        | awk -v top="$WIN_Y" -F'[,:( ]+' 'NR > 1 && $4 > 40 { if (first == "") first = $2; last = $2 }
            END { if (first != "") print first + top, last + top }'
}

# The colour at the middle of the image area: "R G B".
centre_colour() {
    screenshot "$E2E_WORK/centre.png"
    pixel "$E2E_WORK/centre.png" "$AREA_X" "$AREA_Y"
}

is_grey() { local r g b; read -r r g b <<<"$1"; ((r == g && g == b)); }

centre_is_grey() { is_grey "$(centre_colour)"; }

# gallery_band_is "FIRST LAST": the highlighted rows on screen now, or "" for none.
gallery_band_is() {
    screenshot "$E2E_WORK/gallery-now.png"
    [[ $(yellow_rows "$E2E_WORK/gallery-now.png") == "$1" ]]
}

# The zoom of the newest render line, e.g. "47.3".
last_zoom() { log_messages | sed -n 's/^DisplayZoomedImage: Zoom=\([0-9.]*\)%, Size=.*/\1/p' | tail -n 1; }
last_size() { log_messages | sed -n 's/^DisplayZoomedImage: Zoom=.*, Size=\([0-9]*x[0-9]*\)$/\1/p' | tail -n 1; }

step "open the first picture of the folder"
start_x_session 1280 1024
start_app "$program" "$pics/aurora.png"
window=$(wait_window "^Лумикадр 1\\.6 — ")
expect_title "$window" "$caption — aurora.png (1/6)"
wait_log_line 0 '^✓ Галерея построена: 6 файлов$' >/dev/null
window_geometry "$window"
# The image area lies right of the 120 px gallery and its 5 px bar.
AREA_X=$((WIN_X + 125 + (WIN_W - 125) / 2))
AREA_Y=$((WIN_Y + WIN_H / 2))
activate "$window"

step "Right, Right, Left"
xdotool key Right
expect_title "$window" "$caption — circles.jpg (2/6)"
xdotool key Right
expect_title "$window" "$caption — mountains at dusk.jpg (3/6)"
if [[ -n ${E2E_SCREENSHOT:-} ]]; then
    sleep 1
    screenshot "$E2E_SCREENSHOT"
fi
xdotool key Left
expect_title "$window" "$caption — circles.jpg (2/6)"
grep -qxF "LoadImageFromFile: $pics/circles.jpg" <(log_messages) || fail "no load line for circles.jpg"

step "wheel up and down over the picture"
fit=$(last_zoom)
[[ -n $fit ]] || fail "no render line"
xdotool mousemove "$AREA_X" "$AREA_Y"
n=$(log_count)
xdotool click 4
wait_log_line "$n" '^DisplayZoomedImage: Zoom=' >/dev/null
up=$(last_zoom)
awk -v f="$fit" -v u="$up" 'BEGIN { d = u - f * 1.1; exit !(d < 0.11 && d > -0.11) }' \
    || fail "wheel up: zoom $up after $fit"
n=$(log_count)
xdotool click 5
wait_log_line "$n" '^DisplayZoomedImage: Zoom=' >/dev/null
[[ $(last_zoom) == "$fit" ]] || fail "wheel down: zoom $(last_zoom), expected $fit"

step "drag the zoomed picture"
n=$(log_count)
for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; done
wait_until 10 eval '(($(log_count) >= n + 8))' || fail "wheel up: no render lines"
sleep 0.5 # the last render reaches the screen
screenshot "$E2E_WORK/before-drag.png"
# A patch of the picture at the middle of the area; after a drag by (-150, -90) it lies that much
# up and to the left.
convert "$E2E_WORK/before-drag.png" -crop "80x80+$((AREA_X - 40))+$((AREA_Y - 40))" +repage "$E2E_WORK/patch.png"
convert "$E2E_WORK/before-drag.png" -crop "80x80+$((AREA_X - 190))+$((AREA_Y - 130))" +repage \
    "$E2E_WORK/there-before.png"
[[ $(compare -metric AE -fuzz 1% "$E2E_WORK/patch.png" "$E2E_WORK/there-before.png" null: 2>&1) != 0 ]] \
    || fail "the picture is too plain here to show a drag"
moved_patch_matches() {
    screenshot "$E2E_WORK/after-drag.png"
    convert "$E2E_WORK/after-drag.png" -crop "80x80+$((AREA_X - 190))+$((AREA_Y - 130))" +repage \
        "$E2E_WORK/moved.png"
    [[ $(compare -metric AE -fuzz 1% "$E2E_WORK/patch.png" "$E2E_WORK/moved.png" null: 2>&1) == 0 ]]
}
n=$(log_count)
xdotool mousedown 1
xdotool mousemove $((AREA_X - 60)) $((AREA_Y - 30))
xdotool mousemove $((AREA_X - 150)) $((AREA_Y - 90))
xdotool mouseup 1
wait_until 5 moved_patch_matches \
    || fail "the picture did not follow the drag ($(compare -metric AE -fuzz 1% "$E2E_WORK/patch.png" "$E2E_WORK/moved.png" null: 2>&1) pixels differ)"
(($(log_count) == n)) || fail "the drag wrote to the log"
# Back to the fit, which centres the picture again.
xdotool mousemove "$AREA_X" "$AREA_Y"
n=$(log_count)
for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; done
wait_until 10 eval '(($(log_count) >= n + 8))' || fail "wheel down after the drag: no render lines"
# Keep the pointer off the picture for the screen checks.
xdotool mousemove $((WIN_X + WIN_W - 2)) $((WIN_Y + WIN_H - 2))

step "click gallery entries"
screenshot "$E2E_WORK/gallery.png"
read -r band_first band_last <<<"$(yellow_rows "$E2E_WORK/gallery.png")"
[[ -n ${band_last:-} ]] || fail "no highlighted gallery entry on screen"
row=$((band_last - band_first + 1))
((row >= 10 && row <= 60)) || fail "highlighted row is $row px high"
entry_y() { echo $((band_first + ($1 - 2) * row + row / 2)); } # entry 2 is highlighted now
xdotool mousemove $((WIN_X + 40)) "$(entry_y 3)" click 1
expect_title "$window" "$caption — mountains at dusk.jpg (3/6)"
xdotool mousemove $((WIN_X + 40)) "$(entry_y 2)" click 1
expect_title "$window" "$caption — circles.jpg (2/6)"
xdotool mousemove $((WIN_X + WIN_W - 2)) $((WIN_Y + WIN_H - 2))
wait_until 5 gallery_band_is "$band_first $band_last" \
    || fail "entry 2 is not the highlighted one: $(yellow_rows "$E2E_WORK/gallery-now.png")"

step "Редактирование → Вращать (90° вправо)"
size=$(last_size)
n=$(log_count)
menu_command "$window" 1 0
close_message_box
turned="${size#*x}x${size%x*}"
wait_log_line "$n" "^CalculateFitZoom: Image=${turned}, " >/dev/null

step "Редактирование → Оттенки серого"
colour=$(centre_colour)
! is_grey "$colour" || fail "the picture is grey before the command: $colour"
menu_command "$window" 1 2
close_message_box
wait_until 5 centre_is_grey || fail "the picture is not grey on screen: $(centre_colour)"

step "Файл → Сохранить"
saved=$E2E_WORK/saved/grey.png
mkdir -p "${saved%/*}"
menu_command "$window" 0 1
dialog=$(wait_window '^Сохранить$' 15)
activate "$dialog"
sleep 0.3
xdotool type --delay 5 "$saved"
xdotool key Return
close_message_box
[[ -s $saved ]] || fail "nothing saved at $saved"
[[ $(identify -format '%m %wx%h' "$saved") == "PNG $(last_size)" ]] \
    || fail "saved $(identify -format '%m %wx%h' "$saved"), displayed $(last_size)"
# Grey: no pixel with any saturation, that is R = G = B everywhere.
saturation=$(convert "$saved" -colorspace HSL -channel G -separate +channel -format '%[fx:maxima]' info:)
[[ $saturation == 0 ]] || fail "saved picture is not grey (saturation up to $saturation)"

step "Вид → hide and show the gallery"
n=$(log_count)
menu_command "$window" 2 0
wait_log_line "$n" '^Галерея скрыта$' >/dev/null
wait_until 5 gallery_band_is "" || fail "the gallery is still on screen"
n=$(log_count)
menu_command "$window" 2 0
wait_log_line "$n" '^Галерея показана$' >/dev/null
wait_until 5 gallery_band_is "$band_first $band_last" || fail "the gallery did not come back as it was"
title_is "$window" "$caption — circles.jpg (2/6)" || fail "title changed to $(title_of "$window")"

step "Файл → Выход"
menu_command "$window" 0 3
wait_app_exit 20
((APP_STATUS == 0)) || fail "the viewer ended with status $APP_STATUS"
[[ $(log_messages | tail -n 1) == "=== ВЫХОД ===" ]] || fail "the log ends with '$(log_messages | tail -n 1)'"
# The save dialog kept what it remembers in memory: no settings file of Qt's.
settings=$(find "$HOME" -name 'QtProject.conf*')
[[ -z $settings ]] || fail "the viewer wrote $settings"
echo "PASS"
