#!/usr/bin/env bash
# A player that inhibits the screen saver through the session makes the
# character's media flag true, and false again once it lets go.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

start_display 1440x900 yes
start_session_bus
flag=$(mktemp -u)
served=$(mktemp)
/usr/bin/python3 "$(dirname "$0")/fake_screensaver_inhibit.py" "$flag" >"$served" 2>&1 &
_pids+=($!)
wait_until 20 grep -q serving "$served" || fail "the fake inhibit service did not start: $(cat "$served")"

start_glimra "$exe"
settings_window_shown
wait_until 20 stderr_has "[glimra] media-active -> false" || fail "media-active was not written false at first"
pass "\"[glimra] media-active -> false\" while nothing inhibits"

touch "$flag"
wait_until 20 stderr_has "[glimra] media-active -> true" || fail "an inhibitor did not make media-active true"
pass "\"[glimra] media-active -> true\" while a player inhibits the screen saver"

rm -f "$flag"
false_after_true() { sed -n '/media-active -> true/,$p' "$GLIMRA_ERR" | grep -qx '\[glimra\] media-active -> false'; }
wait_until 20 false_after_true || fail "media-active did not go back to false"
pass "\"[glimra] media-active -> false\" once the player lets go"
