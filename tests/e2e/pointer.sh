#!/usr/bin/env bash
# The system pointer and the character on a real X desktop: the pointer is
# hidden under a window manager and given back when switched off and at Quit;
# the character stays visible over popups, full-screen windows and windows
# that raise themselves, never fights a window that keeps itself on top or a
# screen locker, and without a compositing manager the desktop stays visible
# until one starts. The pointer's sprite is read from Xvfb's framebuffer file,
# which (unlike a screen grab) holds it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1
client=${GLIMRA_X_STACK_CLIENT:?the test needs x_stack_client}
TOGGLE=super+shift+c
# A white arrow, unlike X's own black one: the sprite check must hold for any cursor theme.
[ -d /usr/share/icons/DMZ-White/cursors ] && export XCURSOR_THEME=DMZ-White
BODY='#f4f5f7'

# restacks_while SECONDS COMMAND...: starts COMMAND in the background (its pid
# in $coverer) once a watcher listens, and sets $restacks to how often the
# overlay was restacked in the SECONDS that follow.
restacks_while() {
  local seconds=$1 out
  shift
  out=$(mktemp)
  $client count-restacks "$overlay" "$seconds" >"$out" &
  _pids+=($!)
  wait_until 5 grep -q watching "$out" || fail "the restack watcher did not start"
  "$@" >/dev/null 2>&1 &
  coverer=$!
  _pids+=($coverer)
  wait_until $((${seconds%.*} + 5)) sh -c "[ \$(wc -l <'$out') -ge 2 ]" || fail "the restack watcher did not finish"
  restacks=$(tail -n1 "$out")
}
character_at_pointer() { colour_appears "$1" "$2" 595 395 90 110 "$BODY" 60; }
overlay_id() { overlay_window; }

# --- openbox and a compositing manager ----------------------------------------
framebuffer_file
start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
# Found and kept in one step: a compositing manager that is still settling may take the overlay
# off the screen for a moment.
found_overlay() { overlay=$(overlay_id); }
wait_until 10 found_overlay || fail "the overlay is not shown"
xdotool mousemove 600 400
character_at_pointer 20 start || fail "no character at the pointer"
pointer_is hidden 10 || fail "the system pointer is not hidden under openbox"
pass "under openbox the pointer is hidden and the character drawn in its place"

xdotool key "$TOGGLE"
pointer_is shown 10 || fail "switching off did not give the pointer back"
xdotool key "$TOGGLE"
pointer_is hidden 10 || fail "switching on again did not hide the pointer"
character_at_pointer 10 on-again || fail "no character after switching on again"
pass "switching off gives the pointer back, switching on hides it again"

# Each row: what comes above the overlay under the pointer, after it.
rows=(
  "a popup window mapped after the overlay|$client popup 520 330 320 260 20a040"
  "a focused full-screen window|xterm -fullscreen -bg #2040a0"
  "a window that raises itself once|$client popup 520 330 320 260 a0a020 raise-once-after 800"
)
for row in "${rows[@]}"; do
  name=${row%%|*}
  command=${row#*|}
  out=$(mktemp)
  $command >"$out" 2>/dev/null &
  coverer=$!
  _pids+=($coverer)
  case $command in *raise-once-after*) wait_until 10 grep -q raised "$out" || fail "$name: it never raised itself" ;; esac
  sleep 0.3
  character_at_pointer 10 "row-${name// /-}" || fail "the character is not visible over $name"
  pointer_is hidden 5 || fail "the pointer shows over $name"
  kill "$coverer"
  wait "$coverer" 2>/dev/null || true
  pass "the character is visible over $name"
done

# A window that keeps raising itself above the overlay: a bounded number of
# raises of ours, the pointer given back while it covers the character, and the
# character on top again once it is gone.
restacks_while 4 $client popup 520 330 320 260 a02040 raise-every 50
fighter=$coverer
[ "$restacks" -le 8 ] || fail "the overlay fought a window that keeps itself on top ($restacks raises in 4 s)"
pointer_is shown 10 || fail "the pointer stays hidden under a window that covers the character"
kill "$fighter"
wait "$fighter" 2>/dev/null || true
character_at_pointer 10 fighter-gone || fail "the character is not back on top after the other window went"
pointer_is hidden 5 || fail "the pointer is not hidden again after the other window went"
pass "a window that keeps itself on top gets $restacks raises of ours in 4 s, and the character is back after it"

# A screen locker: a full-screen unmanaged window holding the keyboard.
restacks_while 2 $client popup 0 0 1440 900 303030 grab-keyboard
locker=$coverer
[ "$restacks" = 0 ] || fail "the overlay raised itself over a screen locker ($restacks times)"
pointer_is shown 10 || fail "the pointer is hidden under a screen locker"
kill "$locker"
wait "$locker" 2>/dev/null || true
character_at_pointer 10 locker-gone || fail "the character is not back after the locker went"
pass "the overlay stays below a screen locker, with the pointer shown there"

# The screen saver: nothing that maps meanwhile makes the overlay raise itself.
$client screen-saver on
restacks_while 1.5 $client popup 520 330 320 260 20a040
popup=$coverer
[ "$restacks" = 0 ] || fail "the overlay raised itself while the screen saver ran ($restacks times)"
$client screen-saver off
kill "$popup"
wait "$popup" 2>/dev/null || true
pass "while the screen saver runs the overlay does not raise itself"

click_settings 200 531
wait_until 10 sh -c "! kill -0 $GLIMRA_PID" || fail "Quit did not end the program"
wait "$GLIMRA_PID" || fail "Quit ended with status $?"
GLIMRA_PID=
pointer_is shown 10 || fail "the pointer is not visible after Quit"
pass "after Quit the pointer is visible"

# --- openbox without a compositing manager ---------------------------------------
GLIMRA_XVFB_ARGS="-wr"
framebuffer_file
start_display 1440x900 no
openbox >/dev/null 2>&1 &
_pids+=($!)
start_session_bus
XDG_DATA_HOME= XDG_CACHE_HOME= XDG_RUNTIME_DIR= start_glimra "$exe"
settings_window_shown "without a compositor the settings window"
wait_until 10 stderr_has "no compositing manager" || fail "without a compositor nothing says why the character is missing"
xdotool mousemove 600 400
# The root is looked at in the top-left corner, away from the settings window.
shot no-compositor
white=$(count_colour no-compositor 100 100 120 120 '#ffffff')
[ "$white" -ge 14000 ] || fail "without a compositor the desktop is covered ($white of 14400 px show the root)"
pointer_is shown 10 || fail "without a compositor the pointer is hidden"
pass "without a compositor the desktop stays visible with the pointer, and the start line says why"

xcompmgr >/dev/null 2>&1 &
compositor=$!
_pids+=($compositor)
character_at_pointer 10 compositor-started || fail "starting a compositing manager did not bring the character"
pointer_is hidden 10 || fail "the pointer is not hidden once a compositing manager runs"
pass "a compositing manager started later brings the character"

kill "$compositor"
wait "$compositor" 2>/dev/null || true
for _ in $(seq 40); do
  shot compositor-stopped
  [ "$(count_colour compositor-stopped 100 100 120 120 '#ffffff')" -ge 14000 ] && break
  sleep 0.25
done
[ "$(count_colour compositor-stopped 100 100 120 120 '#ffffff')" -ge 14000 ] || fail "the overlay covers the desktop after the compositing manager stopped"
pointer_is shown 10 || fail "the pointer is hidden after the compositing manager stopped"
pass "when the compositing manager stops, the overlay goes and the pointer comes back"
