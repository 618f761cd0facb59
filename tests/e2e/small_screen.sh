#!/usr/bin/env bash
# The fixed-size settings window on screens of every height: where it does not fit the work area
# (a 1440 x 900 screen at scale 2) it is as tall as the screen allows and its page scrolls down to
# Quit; where it fits it keeps its size exactly.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

DANGER='#ff6b6b'  # Quit's words

# settings_of_width W: our managed window that is W pixels wide.
settings_of_width() { our_window "*Width: $1"$'\n'"*Override Redirect State: no*"; }
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print y, w, h}'
}
# quit_box SHOT X Y W H: "x y" of the middle of Quit's words, if they are in the box's middle half
# across (the red dot of "Red", near that colour, is left of it).
quit_box() {
  local geometry left=$(($2 + $4 / 4))
  geometry=$(convert "$ARTIFACTS/$1.png" -crop "$(($4 / 2))x$5+$left+$3" +repage -fuzz 6% -fill black \
    +opaque "$DANGER" -fill white -opaque "$DANGER" -format '%@' info: 2>/dev/null)
  [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [ "${BASH_REMATCH[1]}" -gt 40 ] || return 1
  echo "$((left + BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $(($3 + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))"
}

# Each row: screen, GDK_SCALE, the window's size where it fits (none: it does not).
rows=(
  "1440x900|1|400x620"
  "1600x1400|2|800x1240"
  "1440x900|2|none"
)
for row in "${rows[@]}"; do
  IFS='|' read -r screen scale fitted <<<"$row"
  start_session_bus
  start_display "$screen" yes
  export GDK_SCALE=$scale
  start_glimra "$exe"
  if [ "$fitted" != none ]; then
    wait_until 20 window_of_size "$fitted" || fail "on $screen at scale $scale the settings window is not $fitted"
    pass "on $screen at scale $scale the settings window is $fitted, as it fits"
  else
    width=$((400 * scale)) screen_height=${screen#*x}
    wait_until 20 settings_of_width "$width" || fail "on $screen at scale $scale no settings window appeared"
    settings=$(settings_of_width "$width")
    within() { read -r y w h < <(geometry_of "$settings"); [ "$h" -lt $((620 * scale)) ] && [ $((y + h)) -le "$screen_height" ]; }
    wait_until 10 within || fail "on $screen at scale $scale the settings window (y $y, height $h) runs off the screen"
    pass "on $screen at scale $scale the settings window is ${h} px high and ends on the screen"
    read -r sx sy < <(origin "$settings")
    shot "unscrolled-$scale"
    ! quit_box "unscrolled-$scale" "$sx" "$sy" "$w" "$h" >/dev/null || fail "Quit is in view without scrolling: nothing to test"
    # The wheel over the page until Quit comes into view.
    xdotool mousemove $((sx + w / 2)) $((sy + h / 2))
    scrolled_to_quit() { xdotool click 5; shot "scrolled-$scale"; quit_box "scrolled-$scale" "$sx" "$sy" "$w" "$h"; }
    wait_until 20 scrolled_to_quit || fail "on $screen at scale $scale the page does not scroll down to Quit"
    read -r qx qy < <(quit_box "scrolled-$scale" "$sx" "$sy" "$w" "$h")
    xdotool mousemove "$qx" "$qy" click 1
    glimra_wait_exit 10 || fail "Quit, scrolled to, did not end the program"
    [ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with $GLIMRA_STATUS"
    pass "on $screen at scale $scale the page scrolls down to Quit, which works"
  fi
  stop_helpers
done
