#!/usr/bin/env bash
# A second launch with no session bus to reach the first one through: it finds
# the running instance on the display, brings its settings window back and ends with 0.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
exe=$1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus NO_AT_BRIDGE=1 GTK_USE_PORTAL=0

start_display 1440x900 yes
start_glimra "$exe"
settings_window_shown
settings=$(window_of_size 400x620)
xdotool windowactivate --sync "$settings" key alt+F4
wait_until 10 not_viewable "$settings" || fail "closing the settings window did not hide it"

for launch in second third; do
  set +e
  timeout 60 "$exe" 2>"$ARTIFACTS/$launch.err" </dev/null
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the $launch launch ended with $status: $(tail -n2 "$ARTIFACTS/$launch.err")"
  wait_until 10 window_of_size 400x620 || fail "the $launch launch did not reopen the settings window"
  settings=$(window_of_size 400x620)
  kill -0 "$GLIMRA_PID" || fail "the $launch launch ended the running one"
  xdotool windowactivate --sync "$settings" key alt+F4
  wait_until 10 not_viewable "$settings" || fail "closing the settings window did not hide it"
done
pass "without a session bus a second launch reopens the settings window and ends with 0"

kill -TERM "$GLIMRA_PID"
glimra_wait_exit 10 || fail "a termination request did not end the program"
[ "$GLIMRA_STATUS" = 0 ] || fail "a termination request ended with $GLIMRA_STATUS"
pass "the running one still ends with 0"
