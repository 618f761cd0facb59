#!/usr/bin/env bash
# A run keeps its files in its data folder: nothing new in the home, cache,
# runtime or temporary folders when it has ended.
set -euo pipefail
# In a mount namespace of its own the test has a /tmp that nothing else on the
# machine writes to, so all of it is compared; where one cannot be made (no
# namespaces, or the test and the program live under /tmp themselves), the
# shared /tmp is looked at for the web engine's and the GL driver's names only.
under_tmp() { case "$(realpath -m "$1")" in /tmp/*) return 0 ;; *) return 1 ;; esac; }
if [ -z "${GLIMRA_OWN_TMP:-}" ] && ! under_tmp "$0" && ! under_tmp "$1" && unshare -m true 2>/dev/null; then
  exec unshare -m bash -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && GLIMRA_OWN_TMP=1 exec bash "$0" "$@"' "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
exe=$1

# The window manager and compositor keep their own files: started before the folders change.
start_display 1440x900 yes
start_session_bus
root=$(mktemp -d)
trap '_cleanup; [ -n "${GLIMRA_KEEP:-}" ] || rm -rf "$root"' EXIT
export HOME=$root/home TMPDIR=$root/tmp XDG_RUNTIME_DIR=$root/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache XDG_CONFIG_HOME=$HOME/.config
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
data=$XDG_DATA_HOME/app.glimra.Glimra
# What the program may leave besides its data folder: the settings library's change flag
# (dconf) in the runtime folder, which the session empties when it ends.
allowed="^$XDG_RUNTIME_DIR/dconf/user$"
if [ -n "${GLIMRA_OWN_TMP:-}" ]; then
  ours_in_tmp() { find /tmp -mindepth 1 -newer "$root" ! -path "$root" ! -path "$root/*" ! -type d 2>/dev/null | sort; }
else
  ours_in_tmp() { find /tmp -maxdepth 1 -newer "$root" \( -iname '*webkit*' -o -iname '*mesa*' \) \
    ! -path "$root" 2>/dev/null | sort; }
fi
outside() { find "$root" -mindepth 1 ! -path "$data" ! -path "$data/*" ! -path "$GLIMRA_ERR" -printf '%y %p\n' | grep -v '^d ' |
  sed 's/^. //' | grep -Ev "$allowed" || true; }

before_tmp=$(ours_in_tmp)
start_glimra "$exe"
settings_window_shown
xdotool mousemove 200 300
colour_appears 20 start 195 295 90 110 '#f4f5f7' 60 || fail "no character at the pointer"
# "Yellow" in the settings window's body colours: something is stored.
click_settings 152 317
xdotool mousemove 250 300
colour_appears 10 yellow 245 295 90 110 '#ffd580' 10 || fail "choosing Yellow did not colour the character"
click_settings 200 531
glimra_wait_exit 10 || fail "Quit did not end the program"
grep -q ffd580 "$data/storage.json" || fail "the choice was not stored in the data folder"

left=$(outside)
[ -z "$left" ] || fail "files outside the data folder: $(echo "$left" | tr '\n' ' ')"
[ "$(ours_in_tmp)" = "$before_tmp" ] || fail "files in /tmp: $(comm -13 <(echo "$before_tmp") <(ours_in_tmp) | tr '\n' ' ')"
pass "a run leaves no file outside its data folder"
