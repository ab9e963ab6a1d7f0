#!/usr/bin/env bash
# Right held for two seconds over pictures that take longer to open than the X server repeats the
# key: the repeats that came while a picture opened are dropped, so after the release at most one
# more step follows; the title names the picture as many steps on as there were loads, and every
# load wrote all its lines.
# Usage: held_key.sh PROGRAM
source "$(dirname "$0")/x_session.sh"
program=$1
pics=$E2E_WORK/pictures
mkdir -p "$pics"
convert -size 3000x2000 plasma:fractal -depth 8 "$pics/p00.png"
for i in $(seq -w 1 80); do ln "$pics/p00.png" "$pics/p$i.png"; done
caption="Лумикадр 1.6"

loads() { log_since "$1" | grep -c '^LoadImageFromFile: ' || true; }

step "open the first picture"
start_x_session 1280 1024
start_app "$program" "$pics/p00.png"
window=$(wait_window "^Лумикадр 1\\.6 — ")
expect_title "$window" "$caption — p00.png (1/81)"
activate "$window"

step "hold Right, let go"
n=$(log_count)
xdotool keydown Right
sleep 2
xdotool keyup Right
at_release=$(loads "$n")
sleep 3
steps=$(loads "$n")
echo "($steps steps, $((steps - at_release)) after the release)"
((steps >= 2)) || fail "the held key did not repeat: $steps steps"
((steps - at_release <= 1)) || fail "$((steps - at_release)) steps after the release"
expect_title "$window" "$caption — p$(printf %02d "$steps").png ($((steps + 1))/81)"
(($(log_since "$n" | grep -c '^DisplayZoomedImage: ') == steps)) \
    || fail "not every step was a whole load: $(log_since "$n" | tr '\n' '|')"
echo "PASS"
