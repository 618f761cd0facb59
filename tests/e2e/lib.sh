# Helpers for tests of the real executable on a virtual X display.
# Source it; every function fails loudly, and the display and the program are
# cleaned up when the test's shell exits.

fail() { echo "FAIL: $*" >&2; [ -n "${GLIMRA_ERR:-}" ] && sed 's/^/  stderr| /' "$GLIMRA_ERR" >&2; exit 1; }
# A command that ends the test through `set -e` says which it was.
set -E
trap 'status=$?; [[ $- == *e* ]] && echo "FAIL: \"$BASH_COMMAND\" ended with status $status (${BASH_SOURCE[0]##*/} line $LINENO)" >&2' ERR
pass() { echo "ok: $*"; }

# The X and bus tools wait for a person or a server when a window id is missing or the server
# hangs (xwininfo and xprop without a window ask for a click, `xdotool --sync` waits for a state
# that may never come): every test runs them through these, which end each call after a while.
X_TOOL_TIMEOUT=${X_TOOL_TIMEOUT:-20}
xwininfo() { timeout "$X_TOOL_TIMEOUT" xwininfo "$@" </dev/null; }
xprop() { timeout "$X_TOOL_TIMEOUT" xprop "$@" </dev/null; }
xdotool() { timeout "$X_TOOL_TIMEOUT" xdotool "$@" </dev/null; }
xdpyinfo() { timeout "$X_TOOL_TIMEOUT" xdpyinfo "$@" </dev/null; }
dbus-send() { timeout "$X_TOOL_TIMEOUT" dbus-send "$@" </dev/null; }
# window_id_in FILE: the first line of FILE that is an X window id (0x...); fails when there is none,
# so that no tool is ever asked about an empty id.
window_id_in() { grep -m1 -xE '0x[0-9a-fA-F]+' "$1"; }
# viewable WINDOW / not_viewable WINDOW: the window's map state.
viewable() { case $(xwininfo -id "$1" 2>/dev/null) in *"Map State: IsViewable"*) ;; *) return 1 ;; esac; }
# Not viewable is said only by an answer: unmapped, or no such window any more (a tool that ran out of
# time tells nothing).
not_viewable() {
  local info status=0
  info=$(xwininfo -id "$1" 2>&1) || status=$?
  [ "$status" -ne 124 ] && [[ $info != *"Map State: IsViewable"* ]]
}

ARTIFACTS=${GLIMRA_ARTIFACTS:-$PWD/test-artifacts}/$(basename "$0" .sh)
mkdir -p "$ARTIFACTS"

_pids=()
# stop_helpers: ends the program and every helper started so far and waits for them (10 s at
# most), so that a test's X servers are gone before the next display starts: a server still
# shutting down could otherwise take a display number's files with it while a new server already
# uses them. The list is then empty, for a test that starts a fresh display.
stop_helpers() {
  local p deadline=$((SECONDS + 10)) all=(${GLIMRA_PID:-} "${_pids[@]}")
  for p in "${all[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${all[@]}"; do ended_within "$deadline" "$p" || true; done
  _pids=()
  return 0
}
# ended_within DEADLINE PID: polls until the process is gone, up to DEADLINE (in $SECONDS).
ended_within() {
  while kill -0 "$2" 2>/dev/null; do
    [ "$SECONDS" -lt "$1" ] || return 1
    sleep 0.1
  done
}
_cleanup() { stop_helpers; }
trap _cleanup EXIT

# start_display [WxH] [DESKTOP]: a fresh Xvfb, plus a desktop: yes is openbox and xcompmgr, no is
# nothing, and a compositing manager's name is that one (see start_compositor).
start_display() {
  local size=${1:-1440x900} desktop=${2:-yes} fifo n
  # Xvfb picks a free display itself (by the X lock file and the listening socket) and writes its
  # number once it accepts connections, so tests never race for one.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp ${GLIMRA_XVFB_ARGS:-} 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  _pids+=("$XVFB_PID")
  read -r -t 20 n <"$fifo" || fail "Xvfb did not start"
  rm -f "$fifo"
  export DISPLAY=":$n"
  wait_until 20 xdpyinfo || fail "Xvfb did not start on $DISPLAY"
  case $desktop in
    no) ;;
    yes) start_compositor xcompmgr ;;
    *) start_compositor "$desktop" ;;
  esac
}
# start_compositor NAME: a compositing manager as a desktop runs it, in its default or sample
# configuration. xcompmgr and picom compose beside openbox, which is started first when no window
# manager runs; xfwm4 and kwin_x11 are window managers that compose themselves (they want a session
# bus: start one before).
start_compositor() {
  case $1 in
    xcompmgr | picom) wm_running || start_until openbox wm_running openbox ;;
  esac
  case $1 in
    xcompmgr) start_until xcompmgr "compositor_running xcompmgr" xcompmgr ;;
    picom)
      # The sample as shipped, but for three things that need a graphics card and a real screen,
      # which a virtual screen has none of (each seen with a plain Xlib client as well):
      # - vsync: picom 9 finds no vsync method on Xvfb and does not start;
      # - the OpenGL backend (Debian 13's sample picks it, Debian 12's xrender): Mesa's software
      #   GLX copies a window's pixmap into its texture only when the pixmap is bound, and picom
      #   binds each window's pixmap once, so every window would keep what it held when mapped
      #   or resized and show none of its later drawing;
      # - repainting only what was damaged: picom 12 there loses what a window draws while it
      #   fades in, and now and then what a window just mapped draws at all (a menu, a terminal),
      #   until that part of the screen is damaged again; repainting the whole screen does not.
      local conf
      conf=$(mktemp)
      sed -e 's/^vsync = true;/vsync = false;/' -e 's/^backend = "glx"/backend = "xrender"/' \
        -e 's/^use-damage = true;/use-damage = false;/' /usr/share/doc/picom/examples/picom.sample.conf >"$conf"
      start_until picom "compositor_running picom" picom --config "$conf"
      ;;
    xfwm4) start_until xfwm4 wm_running xfwm4 --compositor=on ;;
    # Its OpenGL compositing needs the software renderer on a virtual screen.
    kwin_x11) start_until kwin_x11 wm_running env LIBGL_ALWAYS_SOFTWARE=1 kwin_x11 ;;
    *) fail "no such compositing manager: $1" ;;
  esac
}
# Matched on the whole output: `grep -q` may end a long listing early, and its writer's SIGPIPE
# would fail the pipeline under pipefail.
wm_running() { case $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) in *"window id"*) ;; *) return 1 ;; esac; }
# compositor_running NAME: xcompmgr and picom each announce themselves with a window of that name.
compositor_running() { case $(xwininfo -root -children 2>/dev/null) in *"\"$1\""*) ;; *) return 1 ;; esac; }

# start_until NAME CHECK COMMAND...: starts the helper program and polls CHECK (a command and its
# words); on a loaded machine one now and then never gets there, so it is ended (and waited for,
# so that it gives up the screen before the next) and started again, three times at most. A
# helper that ends by itself is retried at once, and the failure line says whether the X server
# still answered then.
start_until() {
  # One file per test run: tests running side by side start the same helpers.
  local name=$1 check=$2 try pid err="$ARTIFACTS/$1-$$.err"
  shift 2
  : >"$err"
  for try in 1 2 3; do
    # openbox says why it ends on standard output.
    "$@" >>"$err" 2>&1 &
    pid=$!
    _pids+=($pid)
    # shellcheck disable=SC2086 # the check is a command with its words
    wait_until 30 ready_or_ended "$pid" $check || true
    if $check >/dev/null 2>&1; then return 0; fi
    if kill "$pid" 2>/dev/null; then
      ended_within $((SECONDS + 10)) "$pid" || kill -KILL "$pid" 2>/dev/null || true
      echo "[$name not ready after 30 s: ended]" >>"$err"
    else
      local status=0
      wait "$pid" || status=$?
      echo "[$name ended by itself with status $status; $(display_state)]" >>"$err"
    fi
  done
  fail "$name did not start ($(tail -n 6 "$err" | tr '\n' ' '))"
}
# ready_or_ended PID CHECK...: the check (a command and its words) passes, or the process is gone.
ready_or_ended() { local pid=$1; shift; "$@" || ! kill -0 "$pid" 2>/dev/null; }
# display_state: whether the test's X server runs and answers, for a failure line.
display_state() {
  local alive=no answers=no
  kill -0 "${XVFB_PID:-0}" 2>/dev/null && alive=yes
  xdpyinfo >/dev/null 2>&1 && answers=yes
  echo "Xvfb on $DISPLAY running: $alive, answering: $answers"
}

# A private session bus, quiet, ended with the test.
start_session_bus() {
  # Read whole, not through head: a pipe closed early could end the daemon's
  # parent with SIGPIPE, and the test with it.
  local printed address pid
  printed=$(timeout 20 dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null </dev/null) ||
    fail "the session bus did not start"
  { read -r address; read -r pid; } <<<"$printed"
  export DBUS_SESSION_BUS_ADDRESS=$address
  _pids+=("$pid")
  export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
}

# The character ages with the local clock (heavy lids late at night, eyes shut
# asleep, glasses over the eyes from noon): the tests look at it at nine in the
# morning, whenever they run.
morning_tz() {
  local hour offset
  hour=$(date -u +%-H)
  offset=$(( (9 - hour + 24) % 24 ))
  [ "$offset" -le 14 ] || offset=$((offset - 24))
  # A zone the web engine's ICU knows (it ignores POSIX strings such as "XYZ-11");
  # the Etc zones count their sign the other way round.
  if [ "$offset" -eq 0 ]; then echo "Etc/GMT"
  elif [ "$offset" -gt 0 ]; then echo "Etc/GMT-$offset"
  else echo "Etc/GMT+$((-offset))"; fi
}

# start_glimra EXE: runs it with its own data folder; stderr goes to $GLIMRA_ERR.
start_glimra() {
  export TZ=${GLIMRA_TEST_TZ:-$(morning_tz)}
  export XDG_DATA_HOME=${XDG_DATA_HOME:-$(mktemp -d)}
  export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$(mktemp -d)}
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
  chmod 700 "$XDG_RUNTIME_DIR"
  GLIMRA_ERR=$(mktemp)
  "$1" 2>"$GLIMRA_ERR" &
  GLIMRA_PID=$!
}

# wait_until SECONDS COMMAND...: polls until the command succeeds, for at most
# SECONDS of wall-clock time however long each try takes.
wait_until() {
  local end=$(( $(date +%s%N) + $1 * 1000000000 ))
  shift
  while :; do
    "$@" >/dev/null 2>&1 && return 0
    [ "$(date +%s%N)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# glimra_wait_exit SECONDS: waits for the program to end; its exit status is then in GLIMRA_STATUS.
glimra_wait_exit() {
  wait_until "$1" sh -c "! kill -0 $GLIMRA_PID" || return 1
  set +e
  wait "$GLIMRA_PID"
  GLIMRA_STATUS=$?
  set -e
  GLIMRA_PID=
}

stderr_has() { grep -qF -- "$1" "$GLIMRA_ERR"; }

# our_window PATTERN: the first visible window of ours whose xwininfo matches the glob PATTERN.
our_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Glimra$' 2>/dev/null); do
    # shellcheck disable=SC2254 # the pattern is a glob
    case $(xwininfo -id "$id" 2>/dev/null) in $1) echo "$id"; return 0 ;; esac
  done
  return 1
}

# The window of ours with the given size, e.g. 400x620.
window_of_size() { our_window "*Width: ${1%x*}"$'\n'"*Height: ${1#*x}"$'\n'"*"; }

# settings_window_shown [WHAT]: waits for the settings window, which opens at start; fails naming
# WHAT did not appear.
settings_window_shown() { wait_until 20 window_of_size 400x620 || fail "${1:-the settings window} did not appear"; }

# The overlay: our one unmanaged window (the settings window is managed).
overlay_window() { our_window "*Override Redirect State: yes*"; }

# overlay_at X Y: the overlay is a window just around the character, and the point is in it.
overlay_at() {
  local id x y w h
  id=$(overlay_window) || return 1
  read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  [ "$w" -lt 400 ] && [ "$h" -lt 400 ] && [ "$x" -le "$1" ] && [ "$1" -lt $((x + w)) ] && [ "$y" -le "$2" ] &&
    [ "$2" -lt $((y + h)) ]
}

# click_settings DX DY: a click at that offset in the settings window, wherever
# the window manager has put the window by now.
click_settings() {
  local sx sy
  read -r sx sy < <(origin "$(window_of_size 400x620)")
  xdotool mousemove $((sx + $1)) $((sy + $2)) click 1
}

# origin WINDOW: "x y" of its top-left corner on the screen.
origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}

shot() { import -window root "$ARTIFACTS/$1.png"; }

# count_colour SHOT X Y W H COLOUR: pixels near COLOUR in the box.
count_colour() {
  convert "$ARTIFACTS/$1.png" -crop "$4x$5+$2+$3" +repage -fuzz 12% -fill black +opaque "$6" \
    -fill white -opaque "$6" -format '%[fx:round(mean*w*h)]' info:
}

# colour_until SECONDS NAME X Y W H COLOUR TEST N: shoots until the count of pixels near
# COLOUR in the box passes `[ count TEST N ]` (-ge, -le, ...).
colour_until() {
  local limit=$1
  shift
  wait_until "$limit" _colour_is "$@"
}
_colour_is() {
  shot "$1"
  [ "$(count_colour "$1" "$2" "$3" "$4" "$5" "$6")" "$7" "$8" ]
}
colour_appears() { colour_until "$1" "$2" "$3" "$4" "$5" "$6" "$7" -ge "$8"; }
colour_gone() { colour_until "$1" "$2" "$3" "$4" "$5" "$6" "$7" -le "$8"; }

# The pages' test trace: "[glimra] trace: LINE" on the program's standard error,
# written only with GLIMRA_TEST_TRACE set (export it before start_glimra).
# trace_mark: how many lines the program has written so far.
trace_mark() { wc -l <"$GLIMRA_ERR"; }
# traced_since MARK REGEX: a trace line after line MARK matches "[glimra] trace: REGEX" whole.
traced_since() { tail -n +"$(($1 + 1))" "$GLIMRA_ERR" | grep -qxE "\[glimra\] trace: ($2)"; }
# trace_within SECONDS MARK REGEX: polls until such a line is written.
trace_within() { wait_until "$1" traced_since "$2" "$3"; }
# last_traced PREFIX: the newest trace line starting with PREFIX, without the prefix.
last_traced() { grep -F "[glimra] trace: $1" "$GLIMRA_ERR" | tail -n 1 | sed "s/^\[glimra\] trace: $1//"; }

# The system pointer's sprite is in Xvfb's framebuffer file, never in a screen
# grab. framebuffer_file: the next start_display keeps one in $FBDIR.
framebuffer_file() {
  FBDIR=$(mktemp -d)
  GLIMRA_XVFB_ARGS="${GLIMRA_XVFB_ARGS:-} -fbdir $FBDIR"
}
# A sprite is some 100 to 150 such pixels (X's own arrow, DMZ-White), the animation's leftovers
# a few.
POINTER_SHOWN=40
# pointer_pixels X Y: pixels of the pointer's sprite in a box at its hot spot, whatever the cursor
# theme draws: those where the framebuffer differs from screen grabs taken just before and just
# after it, which agree with each other there (a pixel that changes between the grabs is the
# character's animation). The sprite is where it was in two such looks; the animation, which
# may come back to a frame between two grabs, seldom does so twice in the same pixels.
pointer_pixels() {
  local d
  d=$(mktemp -d)
  _sprite_mask "$1" "$2" "$d" 1
  _sprite_mask "$1" "$2" "$d" 2
  convert "$d/mask1.png" "$d/mask2.png" -evaluate-sequence min -format '%[fx:round(mean*w*h)]' info:
  rm -rf "$d"
}
# _sprite_mask X Y DIR N: DIR/maskN.png is white where one look saw the sprite. The three masks are
# made in one convert: on a busy machine each start of ImageMagick costs a good part of a second.
_sprite_mask() {
  local box="24x32+$(($1 - 4))+$(($2 - 4))" d=$3
  import -window root -crop "$box" +repage "$d/before.png"
  convert "xwd:$FBDIR/Xvfb_screen0" -crop "$box" +repage "$d/fb.png"
  import -window root -crop "$box" +repage "$d/after.png"
  # White where two images differ by more than a rounding error (negated for the two grabs).
  convert -compose difference \
    \( "$d/fb.png" "$d/before.png" -composite -colorspace gray -threshold 3% \) \
    \( "$d/fb.png" "$d/after.png" -composite -colorspace gray -threshold 3% \) \
    \( "$d/before.png" "$d/after.png" -composite -colorspace gray -threshold 3% -negate \) \
    -evaluate-sequence min "$d/mask$4.png"
}
# pointer_is shown|hidden SECONDS [X Y]: polls, nudging the pointer by a pixel so
# the server redraws its sprite.
pointer_is() {
  local want=$1 limit=$2 x0=${3:-600} y0=${4:-400} end n x
  end=$(( $(date +%s) + limit ))
  while :; do
    x=$((x0 + RANDOM % 2))
    xdotool mousemove "$x" "$y0"
    sleep 0.2
    n=$(pointer_pixels "$x" "$y0")
    if [ "$want" = shown ] && [ "$n" -ge "$POINTER_SHOWN" ]; then return 0; fi
    if [ "$want" = hidden ] && [ "$n" -le 12 ]; then return 0; fi
    [ "$(date +%s)" -lt "$end" ] || return 1
  done
}
