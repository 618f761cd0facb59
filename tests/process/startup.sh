#!/usr/bin/env bash
# The executable as a process: its first line, its windows, a page that calls a
# command and hears an event, a failed start, and a second launch.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
# A second launch finds the running one on the session bus.
start_session_bus
exe=$1

# Without a display the application cannot be built: the report and status 101.
set +e
env -u DISPLAY XDG_RUNTIME_DIR=$(mktemp -d) "$exe" 2>"$ARTIFACTS/no-display.err" </dev/null
status=$?
set -e
[ "$status" = 101 ] || fail "no display: status $status, expected 101"
[ "$(head -n1 "$ARTIFACTS/no-display.err")" = "[glimra] starting up" ] || fail "no display: first line"
grep -q "^error while building Glimra: " "$ARTIFACTS/no-display.err" || fail "no display: the build error is not reported"
pass "a start without a display ends with 101 and the build error"

start_display 1440x900 yes
start_glimra "$exe"
settings_window_shown
[ "$(head -n1 "$GLIMRA_ERR")" = "[glimra] starting up" ] || fail "the first line is not the start-up line"
pass "\"[glimra] starting up\" is the first line and the settings window is shown"

xdotool mousemove 700 450
wait_until 10 overlay_at 700 450 || fail "the overlay is not shown at the pointer"
pass "the overlay is shown at the pointer"

settings=$(window_of_size 400x620)
# switch_green NAME TEST N: the settings switch's green, where the window is now
# (the window manager may still be placing it).
switch_green() {
  read -r sx sy < <(origin "$settings")
  _colour_is "$1" $((sx + 300)) $((sy + 90)) 90 50 '#34c759' "$2" "$3"
}
# The settings page asked glimra_get_enabled at load: its switch is on (green).
wait_until 30 switch_green on -ge 100 || fail "the settings switch is not on"
xdotool key super+shift+c
wait_until 10 switch_green off -le 20 || fail "the \"enabled\" event did not reach the settings page"
pass "the settings page called a command and heard \"enabled\""

# Closing the settings window hides it; a second launch brings it back and ends.
xdotool windowactivate --sync "$settings" key alt+F4
wait_until 20 not_viewable "$settings" || fail "closing the settings window did not hide it"
kill -0 "$GLIMRA_PID" || fail "closing the settings window ended the program"
set +e
"$exe" 2>"$ARTIFACTS/second.err"
second=$?
set -e
[ "$second" = 0 ] || fail "the second launch ended with $second"
# The window is reopened by a fresh helper process, whose web engine starts slowly on a busy machine.
wait_until 30 window_of_size 400x620 || fail "the second launch did not reopen the settings window"
settings=$(window_of_size 400x620)
pass "a second launch reopens the settings window"

kill -TERM "$GLIMRA_PID"
set +e
wait "$GLIMRA_PID"
status=$?
set -e
[ "$status" = 0 ] || fail "a termination request ended with $status"
pass "a termination request ends with 0"

# A program whose web-view helper is missing says so, and runs without its settings window.
alone=$(mktemp -d)
cp "$exe" "$alone/glimra"
start_glimra "$alone/glimra"
wait_until 20 stderr_has "[glimra] the settings window cannot open: glimra-web-view is missing beside $alone/glimra" ||
  fail "a missing helper is not said"
xdotool mousemove 600 400
wait_until 10 overlay_at 600 400 || fail "without its helper the program does not show the character"
! window_of_size 400x620 || fail "a settings window appeared without the helper"
kill -TERM "$GLIMRA_PID"
glimra_wait_exit 10 || fail "without its helper the program does not end on request"
[ "$GLIMRA_STATUS" = 0 ] || fail "without its helper a termination request ended with $GLIMRA_STATUS"
rm -rf "$alone"
pass "without its web-view helper the character runs, the missing helper said in one line"
