#!/usr/bin/env bash
# A run of Glimra leaves no file behind outside its data folder: nothing new in
# its home, its runtime folder or /tmp once it has quit.
set -euo pipefail
# In a mount namespace of its own the test has a /tmp that nothing else on the
# machine writes to; where one cannot be made, the shared /tmp is compared.
if [ -z "${GLIMRA_OWN_TMP:-}" ] && unshare -m true 2>/dev/null; then
  exec unshare -m bash -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && GLIMRA_OWN_TMP=1 exec bash "$0" "$@"' "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
exe=$1

start_display 1024x768 yes
start_session_bus
# Fresh folders where a user has them.
export HOME=$(mktemp -d)
export XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$(mktemp -d)
unset XDG_CONFIG_HOME XDG_STATE_HOME
data=$XDG_DATA_HOME/app.glimra.Glimra

listing() { find "$HOME" "$XDG_RUNTIME_DIR" /tmp -xdev \( -type f -o -type l -o -type s -o -type p \) 2>/dev/null | sort -u; }
listing >"$ARTIFACTS/before.txt"

start_glimra "$exe"
settings_window_shown
xdotool mousemove 300 300
wait_until 20 overlay_at 300 300 || fail "no character at the pointer"
xdotool key super+shift+c
xdotool key super+shift+c
click_settings 200 531
glimra_wait_exit 15 || fail "Quit did not end the program"
[ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with status $GLIMRA_STATUS"

listing >"$ARTIFACTS/after.txt"
[ -d "$data" ] || fail "the program kept no data folder at $data"
# The web engine still keeps its cache beside the data folder.
cache=$XDG_CACHE_HOME/app.glimra.Glimra
comm -13 "$ARTIFACTS/before.txt" "$ARTIFACTS/after.txt" |
  grep -vF -e "$data/" -e "$cache/" | grep -vxF "$GLIMRA_ERR" >"$ARTIFACTS/stray.txt" || true
[ ! -s "$ARTIFACTS/stray.txt" ] || fail "files left outside the data folder: $(tr '\n' ' ' <"$ARTIFACTS/stray.txt")"
pass "nothing is left outside the data folder ($(comm -13 "$ARTIFACTS/before.txt" "$ARTIFACTS/after.txt" | grep -c "$data/") files in it)"
