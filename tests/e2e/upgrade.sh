#!/usr/bin/env bash
# An upgrade: the appearance record as the version whose overlay was a web view
# left it in the web engine's storage (Yellow, Large) is in force at the first
# start, in the character's colour and size, and lives in the program's own store from then on.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
exe=$1

export XDG_DATA_HOME=$(mktemp -d)
store=$XDG_DATA_HOME/app.glimra.Glimra/webdata/localstorage
mkdir -p "$store"
# The web engine's own layout: one SQLite table per origin, values in UTF-16LE.
python3 - "$store/glimra_app_0.localstorage" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)")
record = '{"scale":1.4,"bodyColor":"#ffd580","irisColor":"#3a7afe"}'
db.execute("INSERT INTO ItemTable VALUES (?, ?)", ("glimra_appearance_v1", record.encode("utf-16-le")))
db.commit()
PY

YELLOW='#ffd580'
yellow_at() { shot "$1"; count_colour "$1" 295 295 150 170 "$YELLOW"; }
yellow_over() { [ "$(yellow_at "$1")" -ge "$2" ]; }
yellow_under() { [ "$(yellow_at "$1")" -le "$2" ]; }

start_display 1440x900 yes
start_session_bus
start_glimra "$exe"
settings_window_shown
xdotool mousemove 300 300
wait_until 20 yellow_over stored-yellow 60 || fail "the stored colour is not in force"
sleep 1
large=$(yellow_at stored-large)
pass "the stored colour is in force after the upgrade ($large px)"

# "Normal" in the settings window's size row: the character shrinks, so the stored size was in force.
shrunk() { yellow_under normal $((large * 3 / 4)); }
for try in 1 2 3; do
  click_settings 183 203
  xdotool mousemove 300 300
  wait_until 8 shrunk && break
done
shrunk || fail "the character did not shrink from the stored Large to Normal ($large -> $(yellow_at normal) px)"
pass "the stored size is in force after the upgrade ($large -> $(yellow_at normal) px at Normal)"

click_settings 200 531
glimra_wait_exit 10 || fail "Quit did not end the program"

# The record now lives in the program's own store: the web engine's storage is not needed again.
grep -q 'ffd580' "$XDG_DATA_HOME/app.glimra.Glimra/storage.json" || fail "the record was not moved into the program's own store"
rm -rf "$XDG_DATA_HOME/app.glimra.Glimra/webdata"
start_glimra "$exe"
settings_window_shown
xdotool mousemove 300 300
wait_until 20 yellow_over moved-yellow 30 || fail "the moved record is not in force at the next start"
pass "the next start reads the record from the program's own store"
click_settings 200 531
glimra_wait_exit 10 || fail "Quit did not end the program"
