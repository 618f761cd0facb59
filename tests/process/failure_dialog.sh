#!/usr/bin/env bash
# A start-up failure seen by a person who started the program without a terminal: the shortcut
# is held by another client, so the program shows why in a dialog, and ends with 101 once it is
# closed. From a terminal the same failure ends at once, with the report alone.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
exe=$1
client=${GLIMRA_X_STACK_CLIENT:?the test needs x_stack_client}

start_session_bus
start_display 1440x900 yes
held=$(mktemp)
$client hold-chord >"$held" &
_pids+=($!)
wait_until 10 grep -q holding "$held" || fail "the test client did not take the chord"

start_glimra "$exe"
# The dialog: a window of ours, titled with the product's name, managed by the window manager.
dialog_shown() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Glimra$' 2>/dev/null); do
    case $(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null) in *DIALOG*) dialog=$id; return 0 ;; esac
  done
  return 1
}
wait_until 30 dialog_shown || fail "no dialog told why the program could not start"
stderr_has "the shortcut Super+Shift+C is already taken by another program or the window manager" ||
  fail "the report does not say the shortcut is taken"
kill -0 "$GLIMRA_PID" || fail "the program ended before the dialog was closed"
pass "a failure at start is shown in a dialog when standard error is no terminal"

xdotool windowactivate --sync "$dialog" key Return
glimra_wait_exit 10 || fail "closing the dialog did not end the program"
[ "$GLIMRA_STATUS" = 101 ] || fail "the program ended with $GLIMRA_STATUS, expected 101"
pass "closing it ends the program with 101"

# Standard error on a terminal (a pseudo-terminal made by script): no dialog, the status at once.
set +e
timeout 60 script -qec "$exe" /dev/null >"$ARTIFACTS/terminal.out" 2>&1 </dev/null
status=$?
set -e
[ "$status" = 101 ] || fail "from a terminal the program ended with $status, expected 101"
grep -q "already taken by another program or the window manager" "$ARTIFACTS/terminal.out" ||
  fail "from a terminal the report is missing"
pass "from a terminal the failure ends the program with 101 and no dialog"
