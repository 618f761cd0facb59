#!/usr/bin/env bash
# A flood of key presses into the focused settings window: the program's memory
# stays within a bound of where it started (without one: 60,000 presses at 650 a
# second held 50 MB more, never given back).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

PRESSES=60000
BOUND_MB=30
resident_mb() { awk '/^Rss:/ {print int($2 / 1024)}' "/proc/$GLIMRA_PID/smaps_rollup"; }

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
settings=$(window_of_size 400x620)
# Settled: the pages loaded and drawn once.
sleep 5
before=$(resident_mb)
xdotool windowactivate --sync "$settings"
keys=$(printf 'a %.0s' $(seq 1 5000))
for _ in $(seq 1 $((PRESSES / 5000))); do
  # Some 8 s each at 650 a second, longer on a busy machine: a limit of its own.
  # shellcheck disable=SC2086
  X_TOOL_TIMEOUT=180 xdotool key --delay 0 $keys
done
sleep 5
after=$(resident_mb)
kill -0 "$GLIMRA_PID" || fail "the flood ended the program"
[ $((after - before)) -le "$BOUND_MB" ] || fail "a key flood grew the program from $before MB to $after MB"
pass "a flood of $PRESSES key presses grew the program by $((after - before)) MB ($before -> $after MB)"
