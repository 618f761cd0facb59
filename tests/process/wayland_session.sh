#!/usr/bin/env bash
# In a Wayland session the program says once that it needs an X11 session, and runs on X.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
start_session_bus
exe=$1

start_display 1440x900 yes
# No Wayland server answers there: the program must not try it.
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-glimra-test
start_glimra "$exe"
settings_window_shown "the settings window in a Wayland session"
wait_until 10 stderr_has "choose an X11 session at login" || fail "no word about the Wayland session"
[ "$(grep -c "Wayland session" "$GLIMRA_ERR")" = 1 ] || fail "the Wayland notice is not a single line"
grep "Wayland session" "$GLIMRA_ERR" | grep -q "^\[glimra\] " || fail "the Wayland notice is no \"[glimra] \" line"
kill -0 "$GLIMRA_PID" || fail "the program ended"
pass "a Wayland session gets one line and the program runs on X"
