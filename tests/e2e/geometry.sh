#!/usr/bin/env bash
# The character at the pointer on the screen layouts people have: a font DPI other than 96, a
# screen split into monitors GDK does not list, and two monitors side by side.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1
BODY='#f4f5f7'

# body_tip SHOT X Y: "x y" of the top-left corner of the body's pixels in the 200 x 200 box
# whose top-left is 60 px above and left of (X, Y); the arrow's tip is that corner.
body_tip() {
  local x0=$(($2 - 60)) y0=$(($3 - 60)) geometry
  geometry=$(convert "$ARTIFACTS/$1.png" -crop "200x200+$x0+$y0" +repage -fuzz 12% -fill black +opaque "$BODY" \
    -fill white -opaque "$BODY" -format '%@' info:)
  [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [ "${BASH_REMATCH[1]}" -gt 5 ] || return 1
  echo "$((x0 + BASH_REMATCH[3])) $((y0 + BASH_REMATCH[4]))"
}
# tip_near NAME X Y: a fresh shot has the body's tip within 8 px of the point (the character sways
# a little; a page zoomed by the font DPI puts it 25 px off at 144 dpi).
tip_near() {
  local tx ty
  shot "$1"
  read -r tx ty < <(body_tip "$1" "$2" "$3") || return 1
  tip="$tx,$ty"
  [ $((tx - $2)) -le 8 ] && [ $(($2 - tx)) -le 8 ] && [ $((ty - $3)) -le 8 ] && [ $(($3 - ty)) -le 8 ]
}
body_pixels() { shot "$1"; count_colour "$1" $(($2 - 10)) $(($3 - 10)) 120 140 "$BODY"; }

# --- font DPI: the pages are laid out in the windows' own pixels ------------------------------
for dpi in 96 144 192; do
  start_session_bus
  start_display 1440x900 yes
  echo "Xft.dpi: $dpi" | xrdb -merge
  start_glimra "$exe"
  settings_window_shown "the settings window at $dpi dpi"
  xdotool mousemove 200 300
  tip=none
  wait_until 20 tip_near "dpi-$dpi" 200 300 || fail "at $dpi dpi the character's tip is at $tip, not at 200,300"
  # Quit where it is at 96 dpi, with nothing scrolled: the page fits its window.
  click_settings 200 531
  glimra_wait_exit 10 || fail "at $dpi dpi Quit is not where it belongs in the settings window"
  [ "$GLIMRA_STATUS" = 0 ] || fail "at $dpi dpi Quit ended with $GLIMRA_STATUS"
  pass "at $dpi dpi the tip is at the pointer ($tip) and Quit is in its place"
  stop_helpers
done

# --- one 2880 x 900 screen split in two halves ---------------------------------------------
# seen_at NAME X Y: the user sees a pointer there: the character's tip, or the system pointer.
seen_at() {
  xdotool mousemove "$2" "$3"
  tip=none
  wait_until 3 tip_near "$1" "$2" "$3" && return 0
  [ "$(pointer_pixels "$2" "$3")" -ge "$POINTER_SHOWN" ]
}
# Each row: the two halves made with `xrandr --setmonitor`. With the screen's output in the
# left half GDK lists that half alone; with the output in neither, a monitor for the whole screen.
splits=(
  "the output in the left half|screen|none"
  "the output in neither half|none|none"
)
for row in "${splits[@]}"; do
  IFS='|' read -r name left right <<<"$row"
  start_session_bus
  framebuffer_file
  start_display 2880x900 yes
  xrandr --setmonitor glimra-left 1440/381x900/238+0+0 "$left" >/dev/null
  xrandr --setmonitor glimra-right 1440/381x900/238+1440+0 "$right" >/dev/null
  start_glimra "$exe"
  settings_window_shown "the settings window on a split screen"
  # Closed, so that none of its white is taken for the character.
  settings=$(window_of_size 400x620)
  xdotool windowactivate --sync "$settings" key alt+F4
  wait_until 20 not_viewable "$settings" || fail "the settings window did not close"
  for point in "700 450" "2100 450" "1500 200" "300 800"; do
    read -r x y <<<"$point"
    wait_until 20 seen_at "split-$x-$y" "$x" "$y" || fail "$name: neither the character nor the pointer at $x,$y"
  done
  pass "$name: on each half the user sees a pointer"

  # The halves have one scale: at the seam the window reaches across it and the character is whole.
  xdotool mousemove 700 450
  wait_until 20 tip_near seam-away 700 450 || fail "$name: no character at 700,450 ($tip)"
  away=$(body_pixels seam-away 700 450)
  xdotool mousemove 1436 450
  whole() { at=$(body_pixels seam 1436 450); [ "$at" -ge $((away * 9 / 10)) ]; }
  wait_until 20 whole || fail "$name: the character is cut at the seam ($away px away from it, $at px at it)"
  pass "$name: the character is whole at the seam ($at px, $away px away from it)"
  stop_helpers
done
