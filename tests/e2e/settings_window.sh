#!/usr/bin/env bash
# The settings window as the window manager sees it: its title, focus at start,
# a fixed size, and the actions it offers (minimise and close, no maximise or
# resize).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
wait_until 20 window_of_size 400x620 || fail "the settings window did not appear"
settings=$(window_of_size 400x620)

[ "$(xprop -id "$settings" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Glimra"' ] || fail "the title is not Glimra"
pass "its title is \"Glimra\""

focused() { [ "$(xdotool getactivewindow)" = "$settings" ]; }
wait_until 10 focused || fail "the settings window is not focused at start"
pass "it is focused when first shown"

hints=$(xprop -id "$settings" WM_NORMAL_HINTS)
grep -q "minimum size: 400 by 620" <<<"$hints" && grep -q "maximum size: 400 by 620" <<<"$hints" ||
  fail "the size is not fixed: $hints"
pass "its size is fixed at 400x620"

# The window manager lists what the window allows once it manages it.
actions() { xprop -id "$settings" _NET_WM_ALLOWED_ACTIONS; }
wait_until 10 sh -c "xprop -id $settings _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_CLOSE" ||
  fail "the window allows no closing: $(actions)"
allowed=$(actions)
for action in MINIMIZE CLOSE MOVE; do
  grep -q "_NET_WM_ACTION_$action\b" <<<"$allowed" || fail "$action is not offered: $allowed"
done
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
  ! grep -q "_NET_WM_ACTION_$action\b" <<<"$allowed" || fail "$action is offered: $allowed"
done
pass "it can be minimised and closed, not maximised or resized"
