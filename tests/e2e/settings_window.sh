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
settings_window_shown
settings=$(window_of_size 400x620)

# Each property is polled: the window manager settles what it allows only after
# it has read the window's size hints.
titled() { [ "$(xprop -id "$settings" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Glimra"' ]; }
wait_until 10 titled || fail "the title is not Glimra: $(xprop -id "$settings" _NET_WM_NAME)"
pass "its title is \"Glimra\""

focused() { [ "$(xdotool getactivewindow)" = "$settings" ]; }
wait_until 10 focused || fail "the settings window is not focused at start"
pass "it is focused when first shown"

fixed_size() {
  local hints
  hints=$(xprop -id "$settings" WM_NORMAL_HINTS)
  grep -q "minimum size: 400 by 620" <<<"$hints" && grep -q "maximum size: 400 by 620" <<<"$hints"
}
wait_until 10 fixed_size || fail "the size is not fixed: $(xprop -id "$settings" WM_NORMAL_HINTS)"
pass "its size is fixed at 400x620"

actions() { xprop -id "$settings" _NET_WM_ALLOWED_ACTIONS; }
offers_only_its_own() {
  local allowed action
  allowed=$(actions)
  for action in MINIMIZE CLOSE MOVE; do grep -q "_NET_WM_ACTION_$action\b" <<<"$allowed" || return 1; done
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do ! grep -q "_NET_WM_ACTION_$action\b" <<<"$allowed" || return 1; done
}
wait_until 10 offers_only_its_own || fail "it does not offer minimise, close and move alone: $(actions)"
pass "it can be minimised and closed, not maximised or resized"
