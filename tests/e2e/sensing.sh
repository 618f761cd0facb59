#!/usr/bin/env bash
# Real input and the desktop reach the character: clicks, typing, Control+C and
# scrolling from the X server, the window in front, and the tap's and media
# watcher's lines.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

# The character's look follows the local hour: pin it to the morning, when it
# is a baby whose hands stay tucked away at rest.
utc_hour=$(date -u +%H)
export TZ="GLM-$(( (9 - 10#$utc_hour + 24) % 24 ))"

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
wait_until 20 window_of_size 400x620 || fail "the settings window did not appear"
wait_until 10 stderr_has "[glimra] event tap active (mouse + scroll + keys)" || fail "the input tap is not active"
pass "\"[glimra] event tap active (mouse + scroll + keys)\" is written"

# hands_pixels NAME: grabs only the strip just left of the pointer's tip at
# (300, 300), where nothing but a hand out of its tucked place is ever drawn
# (the column next to the tip holds the antialiased edge of the arrow's outline),
# and counts what is not the desktop's grey. A small grab is fast enough to
# catch a pose that lasts 300 ms.
TIP_X=300
TIP_Y=300
hands_pixels() {
  import -window root -crop "14x40+$((TIP_X - 15))+$((TIP_Y + 5))" +repage "$ARTIFACTS/$1.png"
  convert "$ARTIFACTS/$1.png" -fuzz 6% -fill black -opaque '#808080' -fill white +opaque black \
    -format '%[fx:round(mean*w*h)]' info:
}
# A still pointer lets the character rest its hands after 5 s: a quick move
# restarts its idle clock before each check.
wake() {
  xdotool mousemove $((TIP_X + 120)) $TIP_Y
  sleep 0.1
  xdotool mousemove $TIP_X $TIP_Y
  sleep 0.5
}
hands_tucked() {
  local i
  for i in $(seq 20); do
    wake
    [ "$(hands_pixels tucked)" -le 2 ] && return 0
  done
  return 1
}
# hands_within MS NAME [out|in]: samples for MS milliseconds; true when the hands
# came out (or went in).
hands_within() {
  local i=0 n end=$(( $(date +%s%N) + $1 * 1000000 ))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    i=$((i + 1))
    n=$(hands_pixels "$2-$i")
    if [ "${3:-out}" = out ]; then [ "$n" -ge 8 ] && return 0; else [ "$n" -le 2 ] && return 0; fi
  done
  return 1
}

xdotool mousemove $TIP_X $TIP_Y
colour_appears 20 start $((TIP_X - 5)) $((TIP_Y - 5)) 90 110 '#f4f5f7' 60 || fail "no character at the pointer"
hands_tucked || fail "the hands are not tucked before the click"
xdotool mousedown 1
hands_within 1000 press || fail "a press did not reach the character (no grip)"
xdotool mouseup 1
hands_within 1000 released in || fail "the release did not reach the character"
# The head-pat lasts 300 ms: a slow machine's grabs may miss it, so a click gets three tries.
clicked=no
for try in 1 2 3; do
  if hands_within 1000 "click$try"; then clicked=yes; break; fi
  hands_tucked || fail "the hands are not tucked before another click"
  xdotool click 1
done
[ "$clicked" = yes ] || fail "a left click did not reach the character (no head-pat)"
pass "a press, a release and the click reach the page (grip, then head-pat)"

xterm -geometry 40x8+900+560 -e sh -c 'sleep 60' &
_pids+=($!)
wait_until 10 stderr_has '[glimra] fg-window: "xterm' || fail "the xterm in front gave no fg-window line"
pass "an xterm in front gives $(grep -m1 'fg-window: "xterm' "$GLIMRA_ERR")"

xdotool mousemove $TIP_X $TIP_Y
hands_tucked || fail "the hands are not tucked before copying"
xdotool key ctrl+c
hands_within 1000 copy || fail "Control+C did not reach the character"
pass "Control+C reaches the page (paper grab)"

hands_tucked || fail "the hands are not tucked before scrolling"
xdotool click --repeat 8 --delay 30 5
hands_within 1200 scroll || fail "a fast scroll did not reach the character"
pass "scrolling reaches the page (fast scroll)"

# Typing tucks the hands away: wait until a still pointer has them resting.
hands_tucked || fail "the hands are not tucked before typing"
hands_within 9000 resting || fail "the hands did not come out to rest"
xdotool type --delay 60 "hello glimra"
hands_within 1500 typing in || fail "typing did not reach the character"
pass "typing reaches the page (the resting hands tuck away)"

sleep 2
[ "$(grep -c '^\[glimra\] media-active -> ' "$GLIMRA_ERR")" = 1 ] || fail "media-active was not written exactly once"
grep -qx '\[glimra\] media-active -> false' "$GLIMRA_ERR" || fail "media-active is not false"
pass "\"[glimra] media-active -> false\" is written once"
