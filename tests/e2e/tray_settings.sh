#!/usr/bin/env bash
# The tray icon in an XEMBED tray (trayer), chosen from as a user does, and the settings window
# in step with it: its highlights follow the tray's choices, also after closing and reopening;
# closed, it leaves no web engine running.
# Starting under that tray writes no GTK warning.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1
ACCENT='#3a7afe'

start_session_bus
start_display 1440x900 yes
tray_running() { case $(xwininfo -root -tree 2>/dev/null) in *'("trayer" "Trayer")'*) ;; *) return 1 ;; esac; }
start_until trayer tray_running trayer --edge top --align right --widthtype request --height 24
start_glimra "$exe"
settings_window_shown
# The icon: our one small window, inside the tray.
icon_embedded() { tray_icon=$(our_window "*Width: "[1-3][0-9]$'\n'"*Height: "[1-3][0-9]$'\n'"*"); }
wait_until 20 icon_embedded || fail "the tray icon is not in the tray"
pass "the tray icon is in an XEMBED tray"

# highlighted ROW_Y X: the settings window's option centred there (page pixels) wears the accent.
highlighted() {
  local sx sy
  read -r sx sy < <(origin "$(window_of_size 400x620)")
  shot highlight
  # The box takes in the whole border; a neighbour's border adds at most a side of it.
  [ "$(count_colour highlight $((sx + $2 - 40)) $((sy + $1 - 18)) 80 36 "$ACCENT")" -ge 150 ]
}
SIZES=203 BODY=317
NORMAL=182 LARGE=255 WHITE=60 YELLOW=150
xdotool mousemove 1000 700
wait_until 20 highlighted $SIZES $NORMAL || fail "Normal is not highlighted at start"
highlighted $BODY $WHITE || fail "White is not highlighted at start"

# menu_open: one of our menus is on the screen (an unmanaged window besides the overlay).
menu_open() {
  local id n=0
  for id in $(xdotool search --onlyvisible --classname '^glimra$' 2>/dev/null); do
    case $(xwininfo -id "$id" 2>/dev/null) in *"Override Redirect State: yes"*) n=$((n + 1)) ;; esac
  done
  [ "$n" -ge 2 ]
}
menu_closed() { ! menu_open; }
# tray_choose KEYS...: a click on the icon opens the menu, the keys walk it to a choice.
tray_choose() {
  local ix iy
  read -r ix iy < <(origin "$tray_icon")
  xdotool mousemove $((ix + 8)) $((iy + 8)) click 1
  wait_until 10 menu_open || fail "the tray menu did not open"
  xdotool key --delay 80 "$@"
  wait_until 10 menu_closed || true
  xdotool mousemove 1000 700
}
# Open, Toggle, Size ▸ (Tiny, Small, Normal, Large ...), Body Colour ▸ (White, Yellow ...).
tray_choose Down Down Down Right Down Down Down Return
wait_until 10 highlighted $SIZES $LARGE || fail "the settings window does not highlight Large after the tray's choice"
! highlighted $SIZES $NORMAL || fail "Normal is still highlighted after the tray chose Large"
tray_choose Down Down Down Down Right Down Return
wait_until 10 highlighted $BODY $YELLOW || fail "the settings window does not highlight Yellow after the tray's choice"
! highlighted $BODY $WHITE || fail "White is still highlighted after the tray chose Yellow"
pass "the settings window highlights the tray's choices"

settings=$(window_of_size 400x620)
xdotool windowactivate --sync "$settings" key alt+F4
wait_until 20 not_viewable "$settings" || fail "closing the settings window did not hide it"
# Closed, the settings window keeps no web engine running: its page and the engine's processes end.
engine_ended() { ! ps -o comm= --ppid "$GLIMRA_PID" | grep -q '^WebKit'; }
wait_until 10 engine_ended || fail "the web engine still runs with the settings window closed: $(ps -o comm= --ppid "$GLIMRA_PID" | tr '\n' ' ')"
pass "closed, the settings window leaves no web engine process"
tray_choose Down Return
settings_window_shown "the settings window opened from the tray"
wait_until 10 highlighted $SIZES $LARGE || fail "reopened, the settings window does not highlight Large"
highlighted $BODY $YELLOW || fail "reopened, the settings window does not highlight Yellow"
pass "reopened from the tray, it still highlights them"

! stderr_has "CRITICAL" || fail "GTK warned at start under the tray"
[ "$(grep -c -v '^\[glimra\] ' "$GLIMRA_ERR")" = 0 ] || fail "standard error holds lines that are not \"[glimra] \" lines"
pass "standard error holds only \"[glimra] \" lines"
