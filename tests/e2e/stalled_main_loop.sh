#!/usr/bin/env bash
# A main loop that stops answering gives the user the system pointer back while
# it is stalled, and the character takes its place again when the loop runs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

# The watchdog gives the pointer back about a second into the stall. The stall is long enough for a
# few looks at the framebuffer after that on a busy machine, where one look (a dozen screen grabs
# and image comparisons) can take seconds: the pointer must be seen before the stall ends.
STALL_MS=12000
framebuffer_file
start_display 1440x900 yes
start_session_bus
export GLIMRA_TEST_STALL_MAIN_MS=$STALL_MS
start_glimra "$exe"
settings_window_shown
xdotool mousemove 200 300
pointer_is hidden 20 200 300 || fail "the system pointer is never hidden"

for round in 1 2; do
  kill -USR2 "$GLIMRA_PID"
  stalled_at=$(date +%s%N)
  pointer_is shown $((STALL_MS / 1000 - 2)) 200 300 ||
    fail "round $round: the pointer stays hidden while the main loop is stalled"
  shown_after=$(( ($(date +%s%N) - stalled_at) / 1000000 ))
  [ "$shown_after" -lt "$STALL_MS" ] || fail "round $round: the pointer came back only after the stall (${shown_after} ms)"
  pointer_is hidden 20 200 300 || fail "round $round: the pointer is not hidden again once the main loop runs"
done
kill -0 "$GLIMRA_PID" || fail "the program ended"
pass "a stalled main loop shows the pointer while it is stalled (seen after ${shown_after} ms) and hides it again after"
