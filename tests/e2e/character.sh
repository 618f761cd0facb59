#!/usr/bin/env bash
# The whole program as a user meets it: the character at the pointer, following
# it, the shortcut, a size chosen in the settings window, and Quit.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
wait_until 20 window_of_size 400x620 || fail "the settings window did not appear"
settings=$(window_of_size 400x620)
read -r sx sy < <(origin "$settings")
pass "the settings window is shown at start"
wait_until 10 window_of_size 1440x900 || fail "the overlay does not cover the monitor"
pass "the overlay covers the monitor"

BODY='#f4f5f7'
IRIS='#3a7afe'
# character_pixels SHOT X Y: body and iris pixels in the box right of and below the tip.
character_pixels() {
  local body iris
  body=$(count_colour "$1" "$2" "$3" 90 110 "$BODY")
  iris=$(count_colour "$1" "$2" "$3" 90 110 "$IRIS")
  echo "$body $iris"
}

# The irises are a few pixels only: at night the lids hang half shut, and the software-drawn canvas
# blends their edges into the lids.
xdotool mousemove 200 300
colour_appears 20 at-200-300 195 295 90 110 "$BODY" 60 || fail "no character at the pointer"
read -r body iris < <(character_pixels at-200-300 195 295)
[ "$body" -gt 60 ] && [ "$iris" -gt 2 ] || fail "no character at the pointer (body $body, iris $iris)"
pass "the character is drawn at the pointer (body $body px, iris $iris px)"

xdotool mousemove 1100 250
sleep 1
shot at-1100-250
read -r body iris < <(character_pixels at-1100-250 1095 245)
read -r old_body _ < <(character_pixels at-1100-250 195 295)
[ "$body" -gt 60 ] && [ "$iris" -gt 2 ] || fail "the character did not follow the pointer"
[ "$old_body" -lt 10 ] || fail "the character stayed behind ($old_body px)"
pass "it follows the pointer"

xdotool key ctrl+shift+c
sleep 1
shot toggled-off
read -r body _ < <(character_pixels toggled-off 1095 245)
[ "$body" -lt 10 ] || fail "Control+Shift+C did not hide the character ($body px)"
xdotool key ctrl+shift+c
sleep 1
shot toggled-on
read -r body normal_iris < <(character_pixels toggled-on 1095 245)
[ "$body" -gt 60 ] || fail "Control+Shift+C did not bring the character back"
normal_body=$body
pass "Control+Shift+C hides it and brings it back"

# "XL" in the settings window's size row.
xdotool mousemove $((sx + 312)) $((sy + 203)) click 1
xdotool mousemove 1100 250
sleep 1.5
shot xl
body=$(count_colour xl 1090 240 190 230 "$BODY")
[ "$body" -gt $((normal_body * 2)) ] || fail "choosing XL did not make the character larger ($normal_body -> $body px)"
pass "a size chosen in the settings window makes it larger ($normal_body -> $body px)"

xdotool mousemove $((sx + 200)) $((sy + 531)) click 1
wait_until 10 sh -c "! kill -0 $GLIMRA_PID" || fail "Quit did not end the program"
set +e
wait "$GLIMRA_PID"
status=$?
set -e
GLIMRA_PID=
[ "$status" = 0 ] || fail "Quit ended with status $status"
pass "Quit in the settings window ends the program with status 0"
