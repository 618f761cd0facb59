#!/usr/bin/env bash
# The pages' web processes killed under the running program: the character comes
# back at the pointer, the settings window's Quit works again, and a page that
# keeps dying is given up with one line.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

BODY='#f4f5f7'

# The web processes of our own program only: other programs on this machine have theirs.
web_processes() {
  local queue=("$GLIMRA_PID") pid child
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
      queue+=("$child")
      case "$(ps -o comm= -p "$child" 2>/dev/null)" in WebKitWebProces*) true ;; *) false ;; esac && echo "$child"
    done
  done
  return 0
}

kill_web_processes() {
  local pids
  pids=$(web_processes)
  [ -n "$pids" ] || fail "no web process of ours to kill"
  # shellcheck disable=SC2086
  kill -KILL $pids
  for pid in $pids; do wait_until 10 sh -c "! kill -0 $pid" || fail "web process $pid did not end"; done
}

# character_at X Y SECONDS [COLOUR]: waits until the character is drawn right of and below (X, Y).
character_at() {
  xdotool mousemove "$1" "$2"
  colour_appears "$3" "at-$1-$2" $(($1 - 5)) $(($2 - 5)) 90 110 "${4:-$BODY}" 60
}

framebuffer_file
start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
character_at 200 300 20 || fail "no character at the pointer"
pass "the character is drawn at the pointer"

# "Yellow" in the settings window's body colours.
YELLOW='#ffd580'
click_settings 152 317
character_at 200 300 10 "$YELLOW" || fail "choosing Yellow did not colour the character"

kill_web_processes
character_at 900 500 15 "$YELLOW" || fail "the character did not come back as it was after its web process was killed"
kill -0 "$GLIMRA_PID" || fail "the program ended with its web process"
pass "killing the pages' web processes brings the character back at the pointer, in its colour"

# Quit in a settings page that was loaded again.
wait_until 10 window_of_size 400x620 || fail "the settings window is gone"
click_settings 200 531
glimra_wait_exit 10 || fail "Quit did nothing after the settings page's process died"
[ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with status $GLIMRA_STATUS"
pass "the settings page's Quit works after its process died"

# Three deaths within a minute: the page stays gone and the program says so once.
start_glimra "$exe"
character_at 200 300 20 "$YELLOW" || fail "no character at the pointer after a new start"
kill_web_processes
character_at 600 300 15 "$YELLOW" || fail "the character did not come back after the first kill"
kill_web_processes
character_at 900 300 15 "$YELLOW" || fail "the character did not come back after the second kill"
kill_web_processes
colour_gone 10 given-up 895 295 90 110 "$YELLOW" 5 || fail "the last frame stays frozen on the screen"
wait_until 10 stderr_has "the page is not loaded again" || fail "no line says the page is given up"
[ "$(grep -c 'window `overlay` ended 3 times within a minute' "$GLIMRA_ERR")" = 1 ] || fail "not one line for the overlay"
some_web_process() { [ -n "$(web_processes)" ]; }
! wait_until 2 some_web_process || fail "a page given up was loaded again"
kill -0 "$GLIMRA_PID" || fail "the program ended after giving up its pages"
pointer_is shown 10 || fail "the pointer stays hidden while the overlay page is gone"
pass "a page that dies three times within a minute is not loaded again, said once, and shows no frozen frame"
