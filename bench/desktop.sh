#!/usr/bin/env bash
# What Glimra costs on a desktop as users have it: the real executable on Xvfb with openbox and
# xcompmgr, the pointer moved through XTest at 60 Hz. Measures the CPU of Glimra's whole process
# tree (the program and its web engine processes), the extra CPU of the X server and the
# compositor over an empty desktop, with the pointer moving and still, and the PSS of the tree
# after start and over a long run with the pointer moving and clicks firing reactions. xeyes runs
# under the same motion as the reference. Build first (scripts/build.sh).
#
#   bench/desktop.sh [--phase S] [--repeat N] [--run S] [--idle S] [--size WxH] [--exe PATH]
#     --phase   length of each moving / still measurement (default 20 s)
#     --repeat  measurements of each kind; medians are reported with their spread (default 3)
#     --run     length of the long run for memory (default 120 s; 1800 for the 30-minute run;
#               0 leaves it out)
#     --idle    length of the idle run after it: a minute of motion, then the pointer still
#               (default 0: none); own memory is printed every minute of both runs
#     --size    screen size (default 1440x900)
#     --exe     the program (default build/glimra)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

PHASE=20 REPEAT=3 RUN=120 IDLE=0 SIZE=1440x900 EXE=$ROOT/build/glimra
MOVER=$ROOT/build/bench/glimra_pointer_mover
SETTLE=10 # seconds after start: past the start-up sequence
while [ $# -gt 0 ]; do
  case $1 in
    --phase) PHASE=$2; shift 2 ;;
    --repeat) REPEAT=$2; shift 2 ;;
    --run) RUN=$2; shift 2 ;;
    --idle) IDLE=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --exe) EXE=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--phase S] [--repeat N] [--run S] [--idle S] [--size WxH] [--exe PATH]" >&2; exit 2 ;;
  esac
done
for tool in "$EXE" "$MOVER"; do
  [ -x "$tool" ] || { echo "[glimra] $tool is missing: run scripts/build.sh" >&2; exit 1; }
done
command -v xeyes >/dev/null || { echo "[glimra] xeyes is missing: run scripts/install-deps.sh" >&2; exit 1; }
for run in "$RUN" "$IDLE"; do
  [ "$run" = 0 ] || [ "$run" -ge 70 ] ||
    { echo "[glimra] --run and --idle must be 0 or at least 70 s: growth is counted after the first minute" >&2; exit 2; }
done

source "$ROOT/tests/e2e/lib.sh"
HZ=$(getconf CLK_TCK)
RESULTS=$(mktemp)
LOG="$ARTIFACTS/desktop-$(date +%Y%m%d-%H%M%S).log"

# ---------------------------------------------------------------------------------------------
# /proc readings

# The process and all its descendants.
tree_of() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      keep[root] = 1; found = 1
      while (found) { found = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; found = 1 } }
      for (p in keep) if (p in parent) print p
    }'
}

# "group pid name ticks" for every process of every group (group=pid pid ...).
snapshot() {
  local group pid stat rest
  for group in "$@"; do
    for pid in ${group#*=}; do
      stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
      rest=${stat##*) }
      set -- $rest
      echo "${group%%=*} $pid $(cat "/proc/$pid/comm" 2>/dev/null || echo '?') $((${12} + ${13}))"
    done
  done
}

# measure KIND SECONDS COMMAND...: runs the command (which lasts SECONDS) and records the CPU
# of each group as "% of one core" lines in $RESULTS: KIND group value, and KIND/name per process.
measure() {
  local kind=$1 app_root=${APP_PID:-} before after t0 t1 apps
  shift
  apps=""
  [ -n "$app_root" ] && apps=$(tree_of "$app_root" | tr '\n' ' ')
  before=$(snapshot "app=$apps" "x=$XVFB_PID" "comp=$COMP_PID" "wm=$WM_PID")
  t0=$(date +%s.%N)
  "$@"
  t1=$(date +%s.%N)
  [ -n "$app_root" ] && apps=$(tree_of "$app_root" | tr '\n' ' ')
  after=$(snapshot "app=$apps" "x=$XVFB_PID" "comp=$COMP_PID" "wm=$WM_PID")
  awk -v kind="$kind" -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v hz="$HZ" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
    FNR == NR { start[$1 " " $2] = $4; next }
    { d = $4 - start[$1 " " $2]; sum[$1] += d; if ($1 == "app") per[$3 "[" $2 "]"] += d }
    END {
      for (g in sum) printf "%s %s %.2f\n", kind, g, 100 * sum[g] / hz / secs
      for (n in per) printf "%s app/%s %.2f\n", kind, n, 100 * per[n] / hz / secs
      printf "%s load %.2f\n", kind, load
    }' <(echo "$before") <(echo "$after") | tee -a "$LOG" >>"$RESULTS"
}

# The sum over the whole tree of one /proc/PID/smaps_rollup field, in MB.
rollup_of() {
  local field=$1 pid total=0 kb
  for pid in $(tree_of "$2"); do
    kb=$(awk -v f="$field:" '$1 == f {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$((total / 1024))"
}
# PSS of the whole tree: the sum of each process's "Pss:" (shared pages counted once across the
# tree, split between the processes that map them).
pss_of() { rollup_of Pss "$1"; }
# The tree's own memory: the sum of "Pss_Anon:", pages no file backs. Unlike the whole PSS it does
# not change when other programs map the same libraries, so growth is read from it.
anon_of() { rollup_of Pss_Anon "$1"; }

# "name[pid]=MB" for each process of the tree.
pss_each() {
  local pid kb
  for pid in $(tree_of "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    printf '%s[%s]=%s ' "$(cat "/proc/$pid/comm" 2>/dev/null || echo '?')" "$pid" "$((${kb:-0} / 1024))"
  done
}

settings_closed() { ! window_of_size 400x620; }
record() { echo "$*" | tee -a "$LOG" >>"$RESULTS"; }
still() { sleep "$PHASE"; }
moving() { "$MOVER" "$PHASE" 60; }

# Still and moving, REPEAT times, after a second's rest so that nothing is left from the last move.
phases() {
  local who=$1 i
  for i in $(seq "$REPEAT"); do
    sleep 1
    measure "$who.still" still
    measure "$who.moving" moving
  done
}

# ---------------------------------------------------------------------------------------------
# The desktop

start_display "$SIZE" no
XVFB_PID=${_pids[-1]}
openbox >/dev/null 2>&1 &
WM_PID=$!
_pids+=($WM_PID)
xcompmgr >/dev/null 2>&1 &
COMP_PID=$!
_pids+=($COMP_PID)
start_session_bus
sleep 1
echo "[glimra] desktop benchmark on $DISPLAY ($SIZE), phases ${PHASE} s x $REPEAT, long run ${RUN} s; log $LOG" >&2

APP_PID=
phases empty

xeyes >/dev/null 2>&1 &
APP_PID=$!
_pids+=($APP_PID)
sleep 2
record "xeyes pss_start $(pss_of "$APP_PID")"
phases xeyes
record "xeyes pss_end $(pss_of "$APP_PID")"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

start_glimra "$EXE"
APP_PID=$GLIMRA_PID
wait_until 30 overlay_window || fail "the overlay did not appear"
# The settings window opens at start; a user closes it, and it stays hidden from then on.
if wait_until 20 window_of_size 400x620; then
  settings=$(window_of_size 400x620)
  xdotool windowactivate --sync "$settings" key --clearmodifiers alt+F4
  wait_until 10 settings_closed || fail "the settings window did not close"
fi
xdotool mousemove "$(( ${SIZE%x*} / 2 ))" "$(( ${SIZE#*x} / 2 ))"
sleep "$SETTLE"
record "glimra pss_start $(pss_of "$APP_PID")"
record "glimra anon_start $(anon_of "$APP_PID")"
echo "[glimra] PSS after start by process, MB: $(pss_each "$APP_PID")" | tee -a "$LOG" >&2
phases glimra

# A long run of COMMAND (lasting its own time) as KIND: own memory and PSS each minute, said as
# they come; the first minute's is the reference.
long_run() {
  local kind=$1 pid elapsed=0 status own name
  shift
  "$@" &
  pid=$!
  _pids+=($pid)
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    kill -0 "$APP_PID" 2>/dev/null || { status=0; wait "$APP_PID" || status=$?; fail "glimra ended during the $kind run (status $status)"; }
    elapsed=$((elapsed + 1))
    if [ $((elapsed % 60)) = 0 ]; then
      own=$(anon_of "$APP_PID")
      record "glimra ${kind}pss_minute_$((elapsed / 60)) $(pss_of "$APP_PID")"
      record "glimra ${kind}anon_minute_$((elapsed / 60)) $own"
      name=${kind:-moving_}
      echo "[glimra] ${name%_} run, minute $((elapsed / 60)): own memory $own MB, load $(cut -d' ' -f1 /proc/loadavg)" >&2
    fi
  done
  record "glimra ${kind}pss_end $(pss_of "$APP_PID")"
  record "glimra ${kind}anon_end $(anon_of "$APP_PID")"
}
# The idle run: a minute of motion, then the pointer still for the rest.
idle_run() { "$MOVER" 60 60 && sleep $((IDLE - 60)); }

# The long run: moving, a click every 5 s.
[ "$RUN" = 0 ] || long_run "" "$MOVER" "$RUN" 60 5
[ "$IDLE" = 0 ] || long_run idle_ idle_run
echo "[glimra] PSS after the run by process, MB: $(pss_each "$APP_PID")" | tee -a "$LOG" >&2
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
GLIMRA_PID=

# ---------------------------------------------------------------------------------------------
# Report: medians with their range, side by side with xeyes

awk -v run="$RUN" -v idle="$IDLE" -v phase="$PHASE" -v repeat="$REPEAT" -v size="$SIZE" '
  function sortv(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
  function med(k,   n, a, i, m) {
    n = cnt[k]; if (!n) return ""
    for (i = 1; i <= n; i++) a[i] = val[k, i]
    sortv(a, n); lo[k] = a[1]; hi[k] = a[n]
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function m(k) { return med(k) + 0 }
  function spread(k) { med(k); return sprintf("%.1f-%.1f", lo[k], hi[k]) }
  function ratio(a, b) { return b > 0.05 ? sprintf("%.1fx", a / b) : "-" }
  # Own memory from minute 5 to the end of a run: its lowest and highest, flat within 2 MB or not.
  function flat_row(label, prefix, secs,   i, v, lo5, hi5, n, line) {
    # The minutes recorded: a loaded machine may leave one fewer than the length of the run.
    for (n = 0; cnt[prefix (n + 1)] > 0; n++) {}
    if (secs == 0 || n < 1) return
    line = ""; lo5 = ""; hi5 = ""
    for (i = 1; i <= n; i++) {
      v = m(prefix i); line = line " " v
      if (i >= 5 || n < 5) { if (lo5 == "" || v < lo5) lo5 = v; if (hi5 == "" || v > hi5) hi5 = v }
    }
    printf "own memory each minute, %s, MB:%s\n", label, line
    printf "  from minute %d to the end: %.0f-%.0f MB, %s\n", n < 5 ? 1 : 5, lo5, hi5, hi5 - lo5 <= 2 ? "flat within 2 MB" : "NOT flat within 2 MB"
  }
  function row(label, g, x, unit) { printf "%-38s %8.1f %-11s %8.1f %-11s %7s\n", label, g, unit[1], x, unit[2], ratio(g, x) }
  { k = $1 " " $2; val[k, ++cnt[k]] = $3; if ($2 ~ /^app\//) names[$1 "|" substr($2, 5)] = 1 }
  END {
    printf "\nGlimra on the desktop: Xvfb %s, openbox + xcompmgr, pointer by XTest at 60 Hz\n", size
    printf "%d measurements of %d s each kind (median, range); long run %d s with a click every 5 s; idle run %d s\n", repeat, phase, run, idle
    printf "PSS: the sum of \"Pss:\" from /proc/PID/smaps_rollup over the program and its child processes;\n"
    printf "own memory: the sum of \"Pss_Anon:\" (the libraries'"'"' pages, which other programs may share, left out)\n\n"
    printf "%-38s %20s %20s %7s\n", "", "glimra", "xeyes", "ratio"
    for (s = 0; s < 2; s++) {
      st = s ? "still" : "moving"
      g = m("glimra." st " app"); x = m("xeyes." st " app")
      u[1] = spread("glimra." st " app"); u[2] = spread("xeyes." st " app")
      row("pointer " st ": tree, % of one core", g, x, u)
      ge = m("glimra." st " x") + m("glimra." st " comp") - m("empty." st " x") - m("empty." st " comp")
      xe = m("xeyes." st " x") + m("xeyes." st " comp") - m("empty." st " x") - m("empty." st " comp")
      u[1] = sprintf("X %.1f+c %.1f", m("glimra." st " x") - m("empty." st " x"), m("glimra." st " comp") - m("empty." st " comp"))
      u[2] = sprintf("X %.1f+c %.1f", m("xeyes." st " x") - m("empty." st " x"), m("xeyes." st " comp") - m("empty." st " comp"))
      row("  X server + compositor, extra", ge, xe, u)
      extra[st] = ge - xe; tree[st] = g
    }
    u[1] = ""; u[2] = ""
    row("PSS of the tree after start, MB", m("glimra pss_start"), m("xeyes pss_start"), u)
    if (run > 0) {
      row("PSS of the tree after the run, MB", m("glimra pss_end"), m("xeyes pss_end"), u)
      printf "%-38s %8.1f  after start, %.1f after the first minute, %.1f at the end\n", "own memory of the tree, MB", \
        m("glimra anon_start"), m("glimra anon_minute_1"), m("glimra anon_end")
    } else printf "%-38s %8.1f  after start\n", "own memory of the tree, MB", m("glimra anon_start")
    last = run > 0 ? m("glimra pss_end") : m("glimra pss_start")
    first = m("glimra anon_minute_1"); own = m("glimra anon_end")
    growth = first > 0 ? 100 * (own - first) / first : 0
    if (run > 0) printf "%-38s %8.1f %%\n", "own memory growth after the first minute", growth
    else growth = 0
    flat_row("moving run", "glimra anon_minute_", run)
    flat_row("idle run", "glimra idle_anon_minute_", idle)
    printf "\nempty desktop, X + compositor: moving %.1f %%, still %.1f %%\n", m("empty.moving x") + m("empty.moving comp"), m("empty.still x") + m("empty.still comp")
    for (s = 0; s < 2; s++) {
      st = s ? "still" : "moving"; line = ""
      for (key in names) { split(key, p, "|"); if (p[1] == "glimra." st) line = line sprintf("  %s %.1f", p[2], m("glimra." st " app/" p[2])) }
      printf "glimra %s, per process:%s\n", st, line
    }
    printf "machine load (1 min) during the measurements: %s\n", spread("glimra.moving load")
    printf "\ntargets: moving tree <= 10 %% (%s), X + compositor within 5 points of xeyes (%+.1f, %s),\n", \
      tree["moving"] <= 10 ? "met" : "NOT met", extra["moving"], extra["moving"] <= 5 ? "met" : "NOT met"
    printf "         still tree <= 3 %% (%s), PSS <= 100 MB (%s), growth < 5 %% (%s)\n", \
      tree["still"] <= 3 ? "met" : "NOT met", last <= 100 && m("glimra pss_start") <= 100 ? "met" : "NOT met", growth < 5 ? "met" : "NOT met"
  }' "$RESULTS" | tee -a "$LOG"
rm -f "$RESULTS"
