#!/usr/bin/env bash
# The settings page's web processes killed under the running program: the
# character, which runs in the program itself, stays at the pointer in its
# colour, the settings window's Quit works again, and a settings page that keeps
# dying is given up with one line while the character goes on.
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
character_at 900 500 15 "$YELLOW" || fail "the character is gone after the settings page's web process was killed"
kill -0 "$GLIMRA_PID" || fail "the program ended with the web process"
pass "killing the settings page's web processes leaves the character at the pointer, in its colour"

# The settings window's own process killed: a new one shows the window again.
wait_until 10 window_of_size 400x620 || fail "the settings window is gone"
helper=$(ps -o pid=,comm= --ppid "$GLIMRA_PID" | awk '$2 == "glimra-web-view" { print $1 }')
[ -n "$helper" ] || fail "the settings window has no process of its own"
kill -KILL "$helper"
new_helper() { ps -o pid=,comm= --ppid "$GLIMRA_PID" | awk -v old="$helper" '$2 == "glimra-web-view" && $1 != old { f = 1 } END { exit !f }'; }
wait_until 15 new_helper || fail "the settings window's process was not started again"
settings_window_shown "the settings window, after its process was killed,"
character_at 700 400 10 "$YELLOW" || fail "the character is gone after the settings window's process was killed"
pass "killing the settings window's process brings the window back and leaves the character"

# Quit in a settings page that was loaded again.
click_settings 200 531
glimra_wait_exit 10 || fail "Quit did nothing after the settings page's process died"
[ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with status $GLIMRA_STATUS"
pass "the settings page's Quit works after its process died"

# Three deaths within a minute: the settings page stays gone, the program says so once, and the
# character goes on.
start_glimra "$exe"
settings_window_shown
character_at 200 300 20 "$YELLOW" || fail "no character in its colour after a new start"
some_web_process() { [ -n "$(web_processes)" ]; }
for kill in 1 2 3; do
  kill_web_processes
  [ "$kill" = 3 ] || wait_until 15 some_web_process || fail "the settings page was not loaded again after kill $kill"
done
wait_until 10 stderr_has "the page is not loaded again" || fail "no line says the page is given up"
[ "$(grep -c 'window `settings` ended 3 times within a minute' "$GLIMRA_ERR")" = 1 ] || fail "not one line for the settings page"
! wait_until 2 some_web_process || fail "a page given up was loaded again"
kill -0 "$GLIMRA_PID" || fail "the program ended after giving up its settings page"
character_at 700 400 10 "$YELLOW" || fail "the character did not go on after the settings page was given up"
pass "a settings page that dies three times within a minute is not loaded again, said once, and the character goes on"

# The window's own process killed once its page was given up: the window stays, empty, as after
# its web process's end, and its page is still not loaded.
helper=$(ps -o pid=,comm= --ppid "$GLIMRA_PID" | awk '$2 == "glimra-web-view" { print $1 }')
[ -n "$helper" ] || fail "the given-up settings window has no process of its own"
kill -KILL "$helper"
wait_until 15 new_helper || fail "the given-up settings window vanished with its process"
settings_window_shown "the given-up settings window, after its process was killed,"
! wait_until 2 some_web_process || fail "a page given up was loaded again after its window's process was killed"
pass "killing the given-up settings window's process leaves the window on the screen, empty"

# Closed and opened again (a second launch), the page loads and is counted afresh: one death is
# a reload, and three more within a minute are given up and said again.
settings=$(window_of_size 400x620)
xdotool windowactivate --sync "$settings" key alt+F4
wait_until 5 sh -c "! xwininfo -id $settings | grep -q IsViewable" || fail "closing the settings window did not hide it"
timeout 20 "$exe" 2>"$ARTIFACTS/second.err" || fail "the second launch ended with $?"
settings_window_shown "the settings window opened again"
wait_until 15 some_web_process || fail "the settings page was not loaded when its window was opened again"
kill_web_processes
wait_until 15 some_web_process || fail "one death of the page opened again gave it up"
pass "a settings page given up and opened again is loaded again after one death"
for kill in 2 3; do
  kill_web_processes
  [ "$kill" = 3 ] || wait_until 15 some_web_process || fail "the page opened again was not loaded after kill $kill"
done
wait_until 10 sh -c "[ \"\$(grep -c 'window \`settings\` ended 3 times within a minute' '$GLIMRA_ERR')\" = 2 ]" ||
  fail "the second give-up was not said"
pass "every give-up of the settings page is said"
