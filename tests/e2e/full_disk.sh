#!/usr/bin/env bash
# A full data folder: a colour chosen before stays in force and stored, whatever
# the program does while it cannot write, and a folder that fills up is said.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

disk=$(mktemp -d)
if ! mount -t tmpfs -o size=4m tmpfs "$disk" 2>/dev/null; then
  rmdir "$disk"
  echo "skip: no file system of our own can be mounted here (needs root)"
  exit 0
fi
trap '_cleanup; umount -l "$disk"; rmdir "$disk"' EXIT
export XDG_DATA_HOME=$disk/data
store=$XDG_DATA_HOME/app.glimra.Glimra

YELLOW='#ffd580'
PINK='#ffb6c1'
character_in() {
  xdotool mousemove "$1" "$2"
  colour_appears "$4" "at-$1-$2" $(($1 - 5)) $(($2 - 5)) 90 110 "$3" 60
}
quit() {
  click_settings 200 531
  glimra_wait_exit 10 || fail "Quit did not end the program"
  [ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with $GLIMRA_STATUS"
}

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
character_in 200 300 '#f4f5f7' 20 || fail "no character at the pointer"
# "Yellow" in the settings window's body colours.
click_settings 152 317
character_in 250 300 "$YELLOW" 10 || fail "choosing Yellow did not colour the character"
quit
before=$(cd "$store" && find . -type f | sort | xargs sha256sum)
[ -n "$before" ] || fail "nothing was stored"

dd if=/dev/zero of="$disk/filler" bs=64k 2>/dev/null || true
start_glimra "$exe"
settings_window_shown "on a full disk the settings window"
character_in 300 300 "$YELLOW" 20 || fail "on a full disk the stored colour is not read"
[ "$(grep -c 'is full or read-only' "$GLIMRA_ERR")" = 1 ] || fail "the full data folder is not said once"
# "Pink" is not kept: there is no room for it.
click_settings 327 317
character_in 400 300 "$PINK" 10 || fail "choosing Pink did not colour the character"
quit
after=$(cd "$store" && find . -type f | sort | xargs sha256sum)
[ "$before" = "$after" ] || fail "the stored settings changed on a full disk: $before -> $after"
pass "a full data folder is read and left as it was"

rm -f "$disk/filler"
start_glimra "$exe"
character_in 300 300 "$YELLOW" 20 || fail "after the disk had room again the stored colour was lost"
grep -q 'is full or read-only' "$GLIMRA_ERR" && fail "a data folder with room is said to be full"
pass "with room again the choice made before is still there"

# The disk fills up under the running program: said once, within the watch's pace.
dd if=/dev/zero of="$disk/filler" bs=64k 2>/dev/null || true
wait_until 20 stderr_has "is full or read-only; changes made now are not kept" ||
  fail "a data folder that filled up while running is not said"
quit
[ "$(grep -c 'is full or read-only' "$GLIMRA_ERR")" = 1 ] || fail "the data folder filling up is not said once"
pass "a data folder that fills up while running is said once"
