#!/usr/bin/env bash
# The screen itself shows exactly one character, drawn for the window as it stands: at the left,
# top, right and bottom edges and in the corners (where the window is held by the edge and the
# character moves inside it), at the seam of two monitors, after slow and fast moves, at sizes Normal and Huge, at scales 1
# and 2, while confetti and hearts fly and the window grows for them, and after the character fell
# asleep. A grabber (screen_frames) takes the screen every few milliseconds and compares each
# grab with one of the same screen without the character: what differs must lie in the
# character's box around the pointer.
#
#   frames.sh EXE [COMPOSITOR]   under xcompmgr (the default), picom, xfwm4 or kwin_x11
#
# xcompmgr runs every case; the others the edges at scale 1, the particles and the edges at scale 2,
# where each way a compositing manager can show a stale or displaced frame would show.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1
compositor=${2:-xcompmgr}
frames=${GLIMRA_SCREEN_FRAMES:?the test needs screen_frames}
if [ "$compositor" != xcompmgr ]; then
  command -v "$compositor" >/dev/null || { echo "skipped: $compositor is not installed"; exit 77; }
  ARTIFACTS=${ARTIFACTS}_$compositor
  mkdir -p "$ARTIFACTS"
fi
TOGGLE=super+shift+c

# closed WINDOW: asks the window manager to close it and looks a moment later; kwin on a busy
# machine may let a request made while it is still taking the window on go unanswered.
closed() {
  echo "close $1" | timeout 20 "$frames" "$ARTIFACTS" >/dev/null
  sleep 0.5
  not_viewable "$1"
}

# glimra_run NAME SIZE SCALE STORED_SCALE: a fresh display and program, the settings window closed.
glimra_run() {
  local name=$1 size=$2 scale=$3 stored=$4 store settings
  # The previous run's display and compositor go first: an idle kwin still costs a loaded machine.
  stop_helpers
  start_session_bus
  start_display "$size" "$compositor"
  # A screen twice as wide as tall is two monitors, as geometry.sh makes them.
  if [ "$size" = 2880x900 ]; then
    xrandr --setmonitor glimra-left 1440/381x900/238+0+0 screen >/dev/null
    xrandr --setmonitor glimra-right 1440/381x900/238+1440+0 none >/dev/null
  fi
  export XDG_DATA_HOME=$(mktemp -d)
  store=$XDG_DATA_HOME/app.glimra.Glimra
  mkdir -p "$store"
  printf '{"glimra_appearance_v1":"{\\"scale\\":%s,\\"bodyColor\\":\\"#f4f5f7\\",\\"irisColor\\":\\"#3a7afe\\"}"}\n' \
    "$stored" >"$store/storage.json"
  GDK_SCALE=$scale start_glimra "$exe"
  # The settings page's web engine starts in processes of its own, slow on two busy cores.
  wait_until 60 window_of_size "$((400 * scale))x$((620 * scale))" || fail "$name: the settings window did not appear"
  settings=$(window_of_size "$((400 * scale))x$((620 * scale))")
  wait_until 20 closed "$settings" || fail "$name: the settings window did not close"
  # The window is mapped once the screen is composited, which a compositing manager that is also
  # the window manager (kwin) may do only a while after it manages windows.
  wait_until 60 overlay_window || fail "$name: the character's window was not mapped within 60 s"
}

# watch_screen NAME [PARTICLES [SETUP]]: runs the grabber on the commands on standard input; the
# reference is taken with the character switched off, after the commands SETUP. With PARTICLES,
# that many pixels of particles at least must have been seen in one grab.
watch_screen() {
  local name=$1 particles=${2:-0} setup=${3:-} out seen
  out="$ARTIFACTS/$name.txt"
  mkdir -p "$ARTIFACTS/$name"
  # (A command substitution gives SETUP without its last line's end.)
  { printf 'run xdotool key %s\n%s\nwait 1500\nreference\nrun xdotool key %s\n' "$TOGGLE" "$setup" "$TOGGLE"; cat; } |
    timeout 240 "$frames" "$ARTIFACTS/$name" >"$out" || {
    sort "$out" | uniq -c | sort -rn | head -n 8 >&2
    fail "$name: the screen showed the character where it is not"
  }
  seen=$(tail -n1 "$out" | sed 's/.*up to //')
  [ "$seen" -ge "$particles" ] || fail "$name: too few particles were seen to tell anything ($seen pixels)"
  pass "$name: one character where it belongs ($(tail -n1 "$out"); $(tail -n2 "$out" | head -n1))"
}

# The character's box around the pointer's tip at model scale 1 and size Normal (left, top,
# right, bottom, in pixels), with room for its breathing and leaning; times the size and scale.
box() {
  awk -v k="$1" 'BEGIN { printf "box %d %d %d %d\n", 14 * k + 2, 8 * k + 2, 40 * k + 2, 50 * k + 2 }'
}

# edges W H: the pointer at each edge within 1–30 px and in the corners, each reached by a fast move
# from the middle and watched at once and while it stays, then moved slowly along the edge.
edges() {
  local w=$1 h=$2 mx=$(($1 / 2)) my=$(($2 / 2))
  for point in "5 $((h / 3))" "1 $((h / 2))" "$((w / 2)) 5" "$((w / 3)) 1" "$((w - 3)) $((h / 3))" \
    "$((w / 3)) $((h - 2))" "3 3" "$((w - 2)) 2" "2 $((h - 2))" "$((w - 1)) $((h - 1))" "28 $((h / 2))" \
    "$((w / 2)) 27"; do
    printf 'move %d %d\nwait 400\nmove %s\nwatch 250\nwait 300\nwatch 200\n' "$mx" "$my" "$point"
  done
  # Slow moves along the left and top edges and out of the corner.
  printf 'move 1 %d\nwait 300\nsweep 1 40 %d 2 30\nwatch 200\n' "$((h / 2))" "$((h / 2))"
  printf 'move 40 4\nwait 300\nsweep 40 1 4 2 30\nwatch 200\n'
  printf 'move %d %d\nwait 400\npresent\nwatch 200\n' "$mx" "$my"
}

# --- scale 1, Normal: edges, then confetti and hearts with the pointer still -----------------
glimra_run "normal" 1440x900 1 1.0
{
  box 1
  printf 'move 700 500\nwait 1000\npresent\n'
  edges 1440 900
} | watch_screen normal-edges
# A context menu over the bottom edge (a panel's, here a terminal's, which opens while the button is
# held): a right click there, then small moves. The reference holds the menu open; it is closed and
# opened again at the same place with the character on, which reacts to the click.
xterm -geometry 100x12+300-0 -bg '#203040' 2>/dev/null &
terminal=$!
_pids+=("$terminal")
wait_until 20 xdotool search --onlyvisible --class XTerm || fail "normal-menu: the terminal did not appear"
to_menu() {
  printf 'move 720 897\nwait 300\n'
  for i in $(seq 0 10); do printf 'move %d %d\nwait 30\n' $((720 + i * 8)) $((897 - i * 2)); done
  # Control with the right button is the terminal's menu of its options.
  printf 'wait 300\nrun xdotool keydown ctrl mousedown 3\nwait 300\nrun xdotool keyup ctrl\n'
}
{
  box 1
  printf 'move 500 700\nwait 200\nrun xdotool mouseup 3\nwait 500\n'
  to_menu
  printf 'present\nwatch 500\n'
  # Sideways only: a step down could cross into the next item, whose highlight is no part of the
  # character but differs from the reference.
  for i in $(seq 1 60); do printf 'move %d 877\nwatch 100\n' $((800 + i % 3 - 1)); done
  printf 'watch 1000\nmove 500 700\nrun xdotool mouseup 3\n'
} | watch_screen normal-menu 0 "$(to_menu)"
kill "$terminal"

# A payment page and a dating site in front: particles fly and the window grows for them; the
# body must never be seen elsewhere than at the pointer. The two windows lie beyond the grabs.
{
  box 1
  printf 'only-body on\nmove 700 500\nwait 800\npresent\nalways-present on\n'
  printf 'title 1200 20 Payment successful — Mozilla Firefox\nwatch 2500\nsweep 700 500 500 6 16\nwatch 1000\n'
  printf 'title 1200 150 Tinder | Dating, Make Friends & Meet New People — Mozilla Firefox\nwatch 3500\n'
  # Zooming in and out in front of the dating site.
  printf 'run xdotool key ctrl+equal\nwatch 800\nrun xdotool key ctrl+minus\nwatch 800\n'
  printf 'sweep 500 700 500 6 16\nwatch 1500\nalways-present off\nmove 5 400\nwatch 1500\n'
} | watch_screen normal-particles 100
kill "$GLIMRA_PID"
glimra_wait_exit 10 || fail "Glimra did not end"

# full_table: whether every case is watched (under xcompmgr; the others watch a part, see above).
full_table() { [ "$compositor" = xcompmgr ]; }

# --- two monitors side by side: at their seam, and where it meets the top and bottom edges ------
if full_table; then
  glimra_run "seam" 2880x900 1 1.0
  {
    box 1
    printf 'move 700 450\nwait 1000\npresent\n'
    for point in "1437 450" "1442 450" "1440 3" "1439 897" "2877 450"; do
      printf 'move 1000 450\nwait 400\nmove %s\nwatch 250\nwait 300\nwatch 200\n' "$point"
    done
    printf 'move 1400 3\nwait 300\nsweep 1400 1480 3 2 30\nwatch 200\n'
  } | watch_screen seam
  kill "$GLIMRA_PID"
  glimra_wait_exit 10 || fail "Glimra did not end"
fi

# --- scale 1, Huge ---------------------------------------------------------------------------
if full_table; then
  glimra_run "huge" 1440x900 1 2.2
  {
    box 2.2
    printf 'move 700 500\nwait 1000\npresent\n'
    edges 1440 900
  } | watch_screen huge-edges
  kill "$GLIMRA_PID"
  glimra_wait_exit 10 || fail "Glimra did not end"
fi

# --- scale 2, Huge: edges, then asleep with its "z" in flight and a sweep ----------------------
glimra_run "scale-2" 2880x1800 2 2.2
{
  box 4.4
  printf 'move 1400 1000\nwait 1000\npresent\n'
  edges 2880 1800
} | watch_screen scale-2-edges
if full_table; then
  {
    box 4.4
    # Asleep after half a minute still by the page's idle clock, which runs slow when frames come
    # late on a busy machine: the wait leaves room for that, and the "z" are watched a while.
    printf 'move 800 1000\nwait 45000\nonly-body on\nwatch 1500\n'
    printf 'sweep 800 1600 1000 8 16\nsweep 1600 800 1000 8 16\nwatch 2000\n'
  } | watch_screen scale-2-asleep 20
fi
kill "$GLIMRA_PID"
glimra_wait_exit 10 || fail "Glimra did not end"
