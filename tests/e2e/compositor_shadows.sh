#!/usr/bin/env bash
# The overlay's window as compositing managers draw it: one opaque disc on a
# transparent square, over the desktop's plain background. Every compositing
# manager a Linux desktop runs it under, in its default or sample
# configuration, shows it with no shadow, border or dark edge around it: the
# pixels around the window are the background's, the corners of the square
# are see-through, and the disc is there. (xcompmgr -c shadows every window
# but docks whatever it says of itself, so xcompmgr runs as it does by default.)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
client=${GLIMRA_OVERLAY_WINDOW_CLIENT:?the test needs overlay_window_client}
BACKGROUND='#c8d0d8'
DISC='#d03020'
X=300 Y=200 SIZE=120 MARGIN=30

# background SHOT: the colour far from the window (a compositing manager paints the root its own way).
background() { convert "$ARTIFACTS/$1.png" -format '%[pixel:p{5,5}]' info:; }
# near SHOT X Y W H COLOUR: pixels in the box within a few levels of COLOUR; a faint shadow is not.
near() {
  convert "$ARTIFACTS/$1.png" -crop "$4x$5+$2+$3" +repage -fuzz 2% -fill black +opaque "$6" \
    -fill white -opaque "$6" -format '%[fx:round(mean*w*h)]' info:
}
# non_background SHOT: pixels in the frame around the window that are not the background.
non_background() {
  local outer=$((SIZE + 2 * MARGIN)) colour all inside
  colour=$(background "$1")
  all=$(near "$1" $((X - MARGIN)) $((Y - MARGIN)) "$outer" "$outer" "$colour")
  inside=$(near "$1" "$X" "$Y" "$SIZE" "$SIZE" "$colour")
  echo $((outer * outer - SIZE * SIZE - (all - inside)))
}
# drawn_clean SHOT: the disc is drawn, its corners and its surroundings are the background.
drawn_clean() {
  shot "$1"
  [ "$(near "$1" $((X + SIZE / 2 - 10)) $((Y + SIZE / 2 - 10)) 20 20 "$DISC")" -eq 400 ] &&
    [ "$(near "$1" "$X" "$Y" 12 12 "$(background "$1")")" -ge 100 ] &&
    [ "$(non_background "$1")" -eq 0 ]
}

# start_client OUT: the client, its window id on OUT's first 0x line and its standard error in OUT.err
# (libraries may write warnings there: no accessibility bus, say); sets CLIENT_PID.
start_client() {
  "$client" "$X" "$Y" "$SIZE" "${DISC#\#}" >"$1" 2>"$1.err" &
  CLIENT_PID=$!
  _pids+=("$CLIENT_PID")
  wait_until 10 window_id_in "$1" ||
    fail "$name: the client printed no window id (stdout: $(cat "$1"); stderr: $(cat "$1.err"))"
}

# check NAME: the client's window under the compositing manager just started. A manager that
# manages windows before it composites them (kwin on a busy machine) makes the client say there is
# no compositing manager: the client is then started again once the manager composites.
check() {
  local name=$1 out window end
  out=$(mktemp)
  end=$(($(date +%s) + 60))
  start_client "$out"
  while grep -q "no compositing manager" "$out.err"; do
    kill "$CLIENT_PID" 2>/dev/null || true
    [ "$(date +%s)" -lt "$end" ] || fail "$name: the compositing manager did not composite within 60 s ($(cat "$out.err"))"
    sleep 1
    start_client "$out"
  done
  window=$(window_id_in "$out")
  wait_until 30 viewable "$window" ||
    fail "$name: the window $window was not mapped under the compositing manager ($(xwininfo -id "$window" 2>&1 | grep State))"
  # A fade-in runs for a moment after the map.
  wait_until 30 drawn_clean "$name" ||
    fail "$name: $(near "$name" $((X + SIZE / 2 - 10)) $((Y + SIZE / 2 - 10)) 20 20 "$DISC") of 400 disc pixels," \
      "$(near "$name" "$X" "$Y" 12 12 "$(background "$name")") of 144 corner pixels see-through," \
      "$(non_background "$name") pixels around the window not the background (see $ARTIFACTS/$name.png;" \
      "client: $(cat "$out.err"))"
  pass "$name draws the window without shadow or border"
}

# fresh_display: a new server with the plain background and nothing else on it.
fresh_display() {
  stop_helpers
  start_display 800x600 no
  xsetroot -solid "$BACKGROUND"
}

fresh_display
start_compositor xcompmgr
check xcompmgr

fresh_display
start_compositor picom
check picom

fresh_display
start_session_bus
start_compositor xfwm4
check xfwm4

if command -v kwin_x11 >/dev/null; then
  fresh_display
  start_session_bus
  start_compositor kwin_x11
  check kwin_x11
fi
