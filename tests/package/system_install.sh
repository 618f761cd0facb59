#!/usr/bin/env bash
# The package on this machine as a user gets it: `apt install ./glimra_….deb`,
# Glimra started from the installed desktop entry's Exec line on a desktop with
# a tray, the character at the pointer and the tray icon, Quit from the tray
# menu, and `apt remove` taking every file of the package away again.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
build=$1

skip() { echo "SKIPPED: $*"; exit 77; }
[ "${CI:-}" = true ] || [ "${GLIMRA_TEST_SYSTEM_INSTALL:-}" = 1 ] ||
  skip "installs a system package: runs with CI=true or GLIMRA_TEST_SYSTEM_INSTALL=1"
[ "$(id -u)" = 0 ] || skip "installing a system package needs root"
# A Glimra the machine's user installed is theirs: the test leaves it alone.
case $(dpkg-query -W -f='${db:Status-Abbrev}' glimra 2>/dev/null || true) in
  i*) skip "glimra is already installed on this machine" ;;
esac

scratch=$(mktemp -d)
installed=
finish() {
  _cleanup
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq glimra >"$ARTIFACTS/remove-on-exit.log" 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT

deb=$(build_package "$build" "$scratch")
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$ARTIFACTS/install.log" 2>&1 ||
  fail "apt install failed: $(tail -n 5 "$ARTIFACTS/install.log")"
dpkg -L glimra >"$ARTIFACTS/files.txt"
pass "apt installs $(basename "$deb")"

entry=/usr/share/applications/app.glimra.Glimra.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
exec_line=$(desktop_key "$entry" Exec)
read -r -a command <<<"$exec_line"
[ "$(command -v "${command[0]}")" = /usr/bin/glimra ] || fail "Exec \"$exec_line\" does not name the installed program"

start_display 1024x768 yes
start_session_bus
# The tray: trayer docked at the top right corner.
tray_running() { case $(xwininfo -root -tree 2>/dev/null) in *'("panel" "trayer")'*) ;; *) return 1 ;; esac; }
start_until trayer tray_running trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --transparent false --tint 0x000000

/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk
raise SystemExit(0 if Gtk.IconTheme.get_default().has_icon("app.glimra.Glimra") else 1)' ||
  fail "the icon theme does not find app.glimra.Glimra"
pass "the icon theme finds the installed icon by name"

start_glimra "${command[@]}"
[ "$(readlink "/proc/$GLIMRA_PID/exe")" = /usr/bin/glimra ] || fail "the program started is not /usr/bin/glimra"
settings_window_shown
class=$(xprop -id "$(window_of_size 400x620)" WM_CLASS | sed 's/.*", "\(.*\)"$/\1/')
[ "$class" = "$(desktop_key "$entry" StartupWMClass)" ] ||
  fail "the windows' class $class is not the entry's StartupWMClass $(desktop_key "$entry" StartupWMClass)"
pass "the Exec line starts /usr/bin/glimra, whose windows' class is the entry's StartupWMClass ($class)"

xdotool mousemove 300 300
character_at() { shot character; [ "$(count_colour character 295 295 90 110 '#f4f5f7')" -gt 60 ]; }
wait_until 20 character_at || fail "no character at the pointer"
wait_until 10 overlay_at 300 300 || fail "the overlay is not at the pointer"
pass "the character is drawn at the pointer"

# Our icon is the window trayer embeds; its pixels are the character's white body.
# The listing is read whole first: awk ending early would end xwininfo with SIGPIPE, failing the pipeline.
tray_icon() {
  local tree id
  tree=$(xwininfo -root -tree) || return 1
  id=$(awk '/\("panel" "trayer"\)/ {panel=1; next} panel && /\("glimra" "Glimra"\)/ {print $1; exit}' <<<"$tree")
  [ -n "$id" ] && echo "$id"
}
wait_until 20 tray_icon || fail "no icon of ours in the tray"
read -r tx ty < <(origin "$(tray_icon)")
tray_drawn() { shot tray; [ "$(count_colour tray "$tx" "$ty" 32 32 '#f4f5f7')" -gt 30 ]; }
wait_until 10 tray_drawn || fail "the tray icon shows no picture at $tx,$ty"
pass "the tray shows the icon at $tx,$ty"

# Hovering it shows the tooltip.
tooltip_shown() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    case $(xprop -id "$id" _NET_WM_WINDOW_TYPE _NET_WM_PID 2>/dev/null) in
      *TOOLTIP*"= $GLIMRA_PID"*) xwininfo -id "$id" | grep -q IsViewable && return 0 ;;
    esac
  done
  return 1
}
xdotool mousemove $((tx + 14)) $((ty + 14)) sleep 0.2 mousemove $((tx + 16)) $((ty + 16))
wait_until 10 tooltip_shown || fail "hovering the tray icon shows no tooltip"
pass "hovering the tray icon shows its tooltip"

# Quit Glimra is the menu's last item: a click opens the menu, Up wraps to it.
for try in 1 2 3; do
  xdotool mousemove $((tx + 16)) $((ty + 16)) click 1
  sleep 1
  xdotool key Up Return
  glimra_wait_exit 10 && break
done
[ -z "$GLIMRA_PID" ] || fail "Quit in the tray menu did not end the program"
[ "$GLIMRA_STATUS" = 0 ] || fail "Quit ended with status $GLIMRA_STATUS"
pass "Quit in the tray menu ends the program with status 0"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq glimra >"$ARTIFACTS/remove.log" 2>&1 ||
  fail "apt remove failed: $(tail -n 5 "$ARTIFACTS/remove.log")"
installed=
left=()
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Folders the package shares with others stay: /usr, /usr/share/icons/hicolor/...
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$ARTIFACTS/files.txt"
[ ${#left[@]} = 0 ] || fail "apt remove left ${left[*]}"
case $(dpkg-query -W -f='${db:Status-Abbrev}' glimra 2>/dev/null || true) in
  i* | r* | c* | h*) fail "dpkg still knows glimra: $(dpkg-query -W -f='${db:Status-Abbrev}' glimra)" ;;
esac
pass "apt remove takes away every path of the package ($(wc -l <"$ARTIFACTS/files.txt") listed)"
