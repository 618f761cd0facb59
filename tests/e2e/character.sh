#!/usr/bin/env bash
# The whole program as a user meets it: the character at the pointer, following
# it, the shortcut, a size chosen in the settings window, and Quit.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
pass "the settings window is shown at start"

BODY='#f4f5f7'
IRIS='#3a7afe'
# character_pixels SHOT X Y: body and iris pixels in the box right of and below the tip.
character_pixels() {
  local body iris
  body=$(count_colour "$1" "$2" "$3" 90 110 "$BODY")
  iris=$(count_colour "$1" "$2" "$3" 90 110 "$IRIS")
  echo "$body $iris"
}

# character_at NAME X Y: a fresh shot shows the body and an open eye in the box
# (a blink may hide the iris for a moment, so callers poll; the irises are a few
# pixels only, their edges blended into the lids).
character_at() {
  shot "$1"
  read -r body iris < <(character_pixels "$1" "$2" "$3")
  [ "$body" -gt 60 ] && [ "$iris" -gt 2 ]
}
# body_at NAME X Y TEST N: a fresh shot's body pixels in the box pass `[ count TEST N ]`.
body_at() {
  shot "$1"
  read -r body _ < <(character_pixels "$1" "$2" "$3")
  [ "$body" "$4" "$5" ]
}

xdotool mousemove 200 300
wait_until 20 character_at at-200-300 195 295 || fail "no character at the pointer (body ${body:-?}, iris ${iris:-?})"
pass "the character is drawn at the pointer (body $body px, iris $iris px)"
wait_until 10 overlay_at 200 300 || fail "the overlay is not a small window at the pointer"
pass "the overlay is a small window at the pointer"

xdotool mousemove 1100 250
wait_until 20 character_at at-1100-250 1095 245 || fail "the character did not follow the pointer"
wait_until 20 body_at left-behind 195 295 -lt 10 || fail "the character stayed behind ($body px)"
overlay_at 1100 250 || fail "the overlay did not follow the pointer"
pass "it follows the pointer"

xdotool key super+shift+c
wait_until 10 body_at toggled-off 1095 245 -lt 10 || fail "Super+Shift+C did not hide the character ($body px)"
xdotool key super+shift+c
wait_until 10 body_at toggled-on 1095 245 -gt 60 || fail "Super+Shift+C did not bring the character back"
normal_body=$body
pass "Super+Shift+C hides it and brings it back"

# "XL" in the settings window's size row.
larger() { shot xl; body=$(count_colour xl 1090 240 190 230 "$BODY"); [ "$body" -gt $((normal_body * 2)) ]; }
# Choosing XL again changes nothing, so a click a loaded machine lost gets two more tries.
for try in 1 2 3; do
  click_settings 312 203
  xdotool mousemove 1100 250
  wait_until 8 larger && break
done
larger || fail "choosing XL did not make the character larger ($normal_body -> $body px)"
pass "a size chosen in the settings window makes it larger ($normal_body -> $body px)"

click_settings 200 531
glimra_wait_exit 10 || fail "Quit did not end the program"
[ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with status $GLIMRA_STATUS"
pass "Quit in the settings window ends the program with status 0"
