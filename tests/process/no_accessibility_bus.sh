#!/usr/bin/env bash
# A desktop without the accessibility bus (at-spi2-core not installed) is a desktop like any other:
# the program and its settings window's helper write nothing about it and work as they do elsewhere.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
exe=$1

# A session bus that offers no services: nothing on it can start org.a11y.Bus.
config=$(mktemp)
cat >"$config" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
XML
printed=$(timeout 20 dbus-daemon --config-file="$config" --fork --print-address=1 --print-pid=1 2>/dev/null </dev/null) ||
  fail "the session bus did not start"
{ read -r address; read -r bus_pid; } <<<"$printed"
_pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS=$address GTK_USE_PORTAL=0
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS

start_display 1440x900 yes
start_glimra "$exe"
settings_window_shown
xdotool mousemove 700 450
wait_until 20 overlay_at 700 450 || fail "the overlay is not shown at the pointer"
# The helper has drawn its page by now: the line the program writes once it has it in front.
wait_until 20 stderr_has '[glimra] fg-window: ' || fail "the window in front was never reported"
pass "the settings window and the character are shown"
said=$(grep -inE 'AT-SPI|dbind|accessibility bus|org\.a11y' "$GLIMRA_ERR" || true)
[ -z "$said" ] || fail "the accessibility bus is written about:
$said"
pass "nothing is written about the missing accessibility bus"
