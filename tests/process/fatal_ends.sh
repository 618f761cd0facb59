#!/usr/bin/env bash
# Fatal ends say why in one line and keep their exit status: a fatal signal, and
# the X server going away.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
exe=$1
ulimit -c 0  # no core files in the source tree

start_display 1440x900 yes
start_session_bus
for signal in SEGV ABRT FPE ILL BUS; do
  start_glimra "$exe"
  settings_window_shown
  kill -"$signal" "$GLIMRA_PID"
  glimra_wait_exit 20 || fail "SIG$signal did not end the program"
  expected=$((128 + $(kill -l "$signal")))
  [ "$GLIMRA_STATUS" = "$expected" ] || fail "SIG$signal ended with $GLIMRA_STATUS, expected $expected"
  [ "$(grep -c "^\[glimra\] ended by signal SIG$signal " "$GLIMRA_ERR")" = 1 ] || fail "SIG$signal is not said in one line"
done
pass "each fatal signal is said in one line and ends the program as before"

start_glimra "$exe"
settings_window_shown
kill "${_pids[0]}"  # the X server
glimra_wait_exit 20 || fail "the program outlived its X server"
[ "$GLIMRA_STATUS" = 1 ] || fail "losing the X server ended with $GLIMRA_STATUS, expected 1"
stderr_has "[glimra] the connection to the X server was lost" || fail "losing the X server is not said"
pass "losing the X server is said and ends with status 1"
