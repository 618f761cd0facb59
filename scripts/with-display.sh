#!/usr/bin/env bash
# Runs a command on the current X display, or on a new virtual one (Xvfb with a
# window manager and a compositor, so the overlay is see-through) when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 "${GLIMRA_SCREEN:-1440x900x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" ${wm:-} ${comp:-} 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & wm=$!
xcompmgr >/dev/null 2>&1 & comp=$!
sleep 0.5
echo "[glimra] virtual display $DISPLAY (see it with: DISPLAY=$DISPLAY import -window root shot.png)" >&2
"$@"
