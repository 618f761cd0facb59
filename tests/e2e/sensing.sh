#!/usr/bin/env bash
# Real input and the desktop reach the character: clicks, typing, Control+C and
# scrolling from the X server, the window in front, and the tap's and media
# watcher's lines. Reactions that last a few hundred milliseconds are read from
# the page's trace of its hand poses, which a loaded machine cannot miss;
# what stays on screen is checked on screen.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

# The character's look follows the local hour: start_glimra pins it to the morning with a zone
# the script engine reads (an Etc/GMT one; a POSIX string such as "GLM-9" would be ignored).
export GLIMRA_TEST_TRACE=1

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
wait_until 10 stderr_has "[glimra] event tap active (mouse + scroll + keys)" || fail "the input tap is not active"
pass "\"[glimra] event tap active (mouse + scroll + keys)\" is written"

TIP_X=300
TIP_Y=300
xdotool mousemove $TIP_X $TIP_Y
colour_appears 30 start $((TIP_X - 5)) $((TIP_Y - 5)) 90 110 '#f4f5f7' 60 || fail "no character at the pointer"
pass "the character is drawn at the pointer"

# The start-up sequence owns the hands for its first 5 s; reactions come after it.
startup_over() { stderr_has "[glimra] trace: pose toothbrush" && [ "$(last_traced 'pose ')" != toothbrush ]; }
wait_until 30 startup_over || fail "the start-up sequence did not end (last pose: $(last_traced 'pose '))"

# pose_after SECONDS MARK POSES WHAT: the page chose one of the poses (a regex) after MARK.
pose_after() {
  trace_within "$1" "$2" "pose ($3)" || fail "$4 did not reach the character (poses since: $(tail -n +"$(($2 + 1))" "$GLIMRA_ERR" | grep -F 'trace: pose' | tr '\n' ' '))"
}

# pose_left SECONDS MARK POSE WHAT: after MARK the page chose a pose other than POSE.
newest_pose_since() { tail -n +"$(($1 + 1))" "$GLIMRA_ERR" | grep -F '[glimra] trace: pose ' | tail -n 1 | sed 's/.*trace: pose //'; }
pose_is_not() { local p; p=$(newest_pose_since "$1"); [ -n "$p" ] && [ "$p" != "$2" ]; }
pose_left() { wait_until "$1" pose_is_not "$2" "$3" || fail "$4 did not reach the character (still $3)"; }

mark=$(trace_mark)
xdotool mousedown 1
pose_after 10 "$mark" grip-hold "a press"
mark=$(trace_mark)
xdotool mouseup 1
pose_left 10 "$mark" grip-hold "the release"
# A single release is a click once no second one follows.
pose_after 10 "$mark" head-pat "the click of that release"
# Only a change of pose is traced: the next pat must begin after this one ends.
pat_over() { [ "$(last_traced 'pose ')" != head-pat ]; }
wait_until 10 pat_over || fail "the head-pat did not end"
mark=$(trace_mark)
xdotool click 1
pose_after 10 "$mark" head-pat "a left click"
pass "a press, a release and a click reach the page (grip, then head-pat)"

# Scrolling on the desktop may switch the window manager's desktop: before the xterm.
mark=$(trace_mark)
xdotool click --repeat 10 --delay 20 5
pose_after 10 "$mark" grip-sides "a fast scroll"
pass "scrolling reaches the page (fast scroll)"

# Control+C in the xterm must not end it: it stays in front.
xterm -geometry 40x8+900+560 -e sh -c 'trap "" INT; sleep 120' &
_pids+=($!)
wait_until 20 stderr_has '[glimra] fg-window: "terminal' || fail "the xterm in front gave no fg-window line as the terminal"
pass "an xterm in front gives $(grep -m1 'fg-window: "terminal' "$GLIMRA_ERR")"

xdotool mousemove $TIP_X $TIP_Y
mark=$(trace_mark)
xdotool key ctrl+c
pose_after 10 "$mark" paper-grab "Control+C"
pass "Control+C reaches the page (paper grab)"

# hands_pixels NAME: the strip just left of the tip, where nothing but a hand
# out of its tucked place is ever drawn: what is not the desktop's grey.
hands_pixels() {
  import -window root -crop "14x40+$((TIP_X - 15))+$((TIP_Y + 5))" +repage "$ARTIFACTS/$1.png"
  convert "$ARTIFACTS/$1.png" -fuzz 6% -fill black -opaque '#808080' -fill white +opaque black \
    -format '%[fx:round(mean*w*h)]' info:
}
hands_out() { [ "$(hands_pixels hands)" -ge 8 ]; }
hands_in() { [ "$(hands_pixels hands)" -le 2 ]; }

# A still pointer brings the hands out to rest (or to hold what the window in
# front asks for, or to wipe the brow of a busy machine), and typing tucks them
# away for the 5 s after each key. Both last, so both are seen on screen as well.
holding() { [[ "$(last_traced 'pose ')" =~ ^(rest|under-face|limp|coffee-pen|wipe)$ ]]; }
wait_until 30 holding || fail "the hands did not come out (last pose: $(last_traced 'pose '))"
wait_until 20 hands_out || fail "the hands out are not on screen"
mark=$(trace_mark)
xdotool type --delay 60 "hello glimra"
pose_after 10 "$mark" tuck "typing"
wait_until 10 hands_in || fail "the tucked hands are still on screen"
pass "typing reaches the page (the hands tuck away)"

wait_until 10 stderr_has '[glimra] media-active -> ' || fail "media-active was not written"
[ "$(grep -c '^\[glimra\] media-active -> ' "$GLIMRA_ERR")" = 1 ] || fail "media-active was not written exactly once"
grep -qx '\[glimra\] media-active -> false' "$GLIMRA_ERR" || fail "media-active is not false"
pass "\"[glimra] media-active -> false\" is written once"
