#!/usr/bin/env bash
# The session bus going away under the running program: it says so once and runs
# on; the shortcut still toggles the character and a second launch still reopens
# the settings window, now through the display.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

framebuffer_file
start_display 1440x900 yes
start_session_bus
bus_pid=${_pids[-1]}
start_glimra "$exe"
settings_window_shown
xdotool mousemove 200 300
pointer_is hidden 20 200 300 || fail "the system pointer is never hidden"

kill -TERM "$bus_pid"
wait_until 10 stderr_has "the session bus is gone" || fail "losing the session bus is not said"
sleep 1
kill -0 "$GLIMRA_PID" || fail "losing the session bus ended the program"
[ "$(grep -c 'session bus' "$GLIMRA_ERR")" = 1 ] || fail "losing the session bus is not said exactly once"
pass "losing the session bus is said once and the program runs on"

xdotool key super+shift+c
pointer_is shown 10 200 300 || fail "without the session bus the shortcut does not switch the character off"
xdotool key super+shift+c
pointer_is hidden 10 200 300 || fail "without the session bus the shortcut does not switch the character on"
pass "the shortcut works without the session bus"

settings=$(window_of_size 400x620)
xdotool windowactivate --sync "$settings" key alt+F4
wait_until 20 not_viewable "$settings" || fail "closing the settings window did not hide it"
set +e
timeout 20 "$exe" 2>"$ARTIFACTS/second.err"
second=$?
set -e
[ "$second" = 0 ] || fail "the second launch ended with $second"
# The window is reopened by a fresh helper process, whose web engine starts slowly on a busy machine.
wait_until 30 window_of_size 400x620 || fail "the second launch did not reopen the settings window"
settings=$(window_of_size 400x620)
pass "a second launch without the session bus reopens the running one"
