#!/bin/bash
# The workspace switcher with two servers: this computer's, and a far one
# (a second lorv-server with its own configuration directory) reached
# through the program LORV_LOCAL_STDIO_SERVER names. Opened with its key,
# it lists "This Computer"; a search that matches nothing says so; the form
# creates a workspace here and one on the far machine (which connects it
# first), each entered and named; the arrows step to another workspace and
# Enter switches the window to it; a row is renamed inline; a workspace is
# stopped after its question; the far server is killed and the far
# workspace's strip and banner say it reconnects, with the attempt, until
# it is back. Photographs in light and dark, wide and narrow.
#
# Usage: switcher_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

far="$root/far"
mkdir -p "$far" "$HOME/farwork"
far_lorv() { LORV_CONFIG_DIR="$far" lorv "$@"; }
stop_far() { LORV_CONFIG_DIR="$far" lorv-server --stop-daemon >/dev/null 2>&1 || true; }
trap 'stop_far; cleanup' EXIT

# 1. The far machine: its program, and one workspace there already. While
# "$root/far-down" exists the far machine cannot be reached.
wrapper="$root/far-server"
{
    echo '#!/bin/sh'
    echo "[ -e \"$root/far-down\" ] && { echo 'far machine unreachable' >&2; exit 255; }"
    echo "exec \"$bin/lorv-server\" \"\$@\" --config-dir \"$far\""
} >"$wrapper"
chmod 700 "$wrapper"
export LORV_LOCAL_STDIO_SERVER="$wrapper"
far_lorv server start >"$root/far-start.out" 2>&1 || fail "the far server did not start: $(cat "$root/far-start.out")"
far_lorv new "$HOME/farwork" >"$root/far-new.out" 2>&1 || fail "no workspace on the far server: $(cat "$root/far-new.out")"

config="$root/config/config.json"
echo '{"theme_preset": "light", "keybindings": {"ToggleSwitcher": "secondary-j", "NewWorkspace": "secondary-y"}}' >"$config"
set_theme() { sed -i "s/\"theme_preset\": *\"[a-z]*\"/\"theme_preset\": \"$1\"/" "$config"; }

named() { workspaces_json | grep -q "\"name\":\"$1\""; }
far_named() { far_lorv ls --json 2>/dev/null | tr -d ' \n' | grep -q "\"name\":\"$1\""; }
# The workspace the window shows (the stored views' active one), and for
# one of the far machine its id there.
active_ws() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("active") or "")' "$root/config/views.json" 2>/dev/null
}
active_far_ws() {
    python3 - "$root/config/views.json" <<'PY' 2>/dev/null
import json, sys
views = json.load(open(sys.argv[1]))
for v in views.get("views", []):
    if v.get("id") == views.get("active") and v.get("host"):
        print(v["host"]["workspace"])
PY
}
named_in() { grep -o "{\"id\":\"$2\"[^{}]*}" | grep -q "\"name\":\"$1\""; }
active_named() { workspaces_json | named_in "$1" "$(active_ws)"; }
active_is() { [ "$(active_ws)" = "$1" ]; }
active_far_named() {
    local id
    id="$(active_far_ws)"
    [ -n "$id" ] && far_lorv ls --json 2>/dev/null | tr -d ' \n' | named_in "$1" "$id"
}
keys() {
    xdotool key --clearmodifiers "$@"
    sleep 0.4
}
switcher_open() {
    keys ctrl+shift+j
    sleep 0.6
}
# The middle of the card's row $1 (0 first) in the workspaces column.
row_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW card
    geometry "$win"
    card=$((WIDTH - 48))
    [ "$card" -gt 840 ] && card=840
    echo "$((X + (WIDTH - card) / 2 + 120)) $((Y + 190 + 44 * $1))"
}
right_click_row() {
    local rx ry
    read -r rx ry <<<"$(row_at "$1")"
    xdotool mousemove "$rx" "$ry"
    sleep 0.3
    xdotool click 3
    sleep 0.6
}

# 2. The window opens on this computer; the switcher opens with its key.
launch_app
shoot "window"
geometry "$win"
before="$(region_sum "$X" "$((Y + 100))" "$WIDTH" 300)"
switcher_open
region_changed "$X" "$((Y + 100))" "$WIDTH" 300 "$before" || fail "the switcher did not open on its key"
shoot "switcher-light"
xdotool type --delay 60 "zzqx"
sleep 0.6
shoot "search-matches-nothing"
keys Escape
sleep 0.3
first_ws="$(active_ws)"
[ -n "$first_ws" ] || fail "the stored views name no active workspace"

# 3. A workspace of this computer made with the form: the window enters it
# and it takes the typed name.
keys ctrl+shift+y
sleep 0.5
shoot "form-this-computer"
keys ctrl+a
xdotool type --delay 50 "alpha"
keys Return
wait_for 30 named alpha || fail "the new workspace here was not named alpha: $(workspaces_json)"
wait_for 30 active_named alpha || fail "the window did not enter alpha: $(cat "$root/config/views.json")"
shoot "entered-alpha"

# 4. The arrows step to the other workspace and Enter switches to it.
switcher_open
keys Down
shoot "stepped"
keys Return
wait_for 30 active_is "$first_ws" || fail "Enter did not switch the window back: $(cat "$root/config/views.json")"
sleep 0.5

# 5. Inline rename from the row's menu: the window's own row comes first.
switcher_open
right_click_row 0
shoot "row-menu"
keys Down
keys Return
sleep 0.4
keys ctrl+a
xdotool type --delay 50 "home-base"
keys Return
wait_for 30 named home-base || fail "the inline rename did not reach the server: $(workspaces_json)"
shoot "renamed"
keys Escape

# 6. A workspace on the far machine, made with the form: the machine is
# connected first, then the workspace is created there and entered.
keys ctrl+shift+y
keys Down
sleep 0.4
shoot "form-hosts"
keys Down
keys Return
keys ctrl+a
xdotool type --delay 50 "farside"
keys Return
wait_for 60 far_named farside || fail "no workspace farside on the far machine: $(far_lorv ls --json 2>&1)"
wait_for 60 grep -q "new remote workspace on" "$log" || fail "the remote workspace was not entered"
wait_for 60 active_far_named farside || fail "the window did not enter farside: $(cat "$root/config/views.json")"
sleep 1
shoot "entered-farside"

# 7. Both machines in the list, in both themes, wide and narrow.
switcher_open
shoot "two-machines-light"
keys Escape
set_theme dark
sleep 2
switcher_open
shoot "two-machines-dark"
keys Escape
xdotool windowsize "$win" 560 620
sleep 1.5
switcher_open
shoot "two-machines-narrow-dark"
keys Escape
xdotool windowsize "$win" 1280 800
sleep 1.5

# 8. Stopping a workspace of this computer asks first, counting its shells:
# the second row is the one the window showed last.
before_prompt="$(visible_windows)"
switcher_open
right_click_row 1
shoot "stop-menu"
# Rename…, Open in New Window, Stop Workspace…, one key at a time.
for k in Down Down Down Return; do keys "$k"; done
wait_for 30 has_new_window "$before_prompt" || fail "Stop asked nothing"
prompt="$(new_window "$before_prompt")"
sleep 0.5
shoot "stop-question"
panes_before="$(live_panes)"
until_holds "live_panes_are $((panes_before - 1))" confirm_prompt || fail "the workspace's shell did not end"

# 9. The far server is killed and the machine stays down: the strip of
# the far workspace says it reconnects, with the attempt, and so does the
# switcher's banner; then the machine is back.
touch "$root/far-down"
for pid in $(pgrep -f -- "--stdio --config-dir $far" 2>/dev/null); do kill "$pid"; done
kill -9 "$(cat "$far/daemon.pid")" 2>/dev/null
wait_for 30 grep -q "lost the control connection to" "$log" || fail "the lost link was not noticed"
wait_for 60 grep -q "reconnect to .* failed" "$log" || fail "no failed attempt while the machine was down"
sleep 3
shoot "strip-reconnecting"
switcher_open
shoot "banner-reconnecting"
keys Escape
rm -f "$root/far-down"
back() { [ "$(grep -c 'reconnected to' "$log")" -ge 1 ]; }
wait_for 90 back || fail "the far machine did not come back"
sleep 1.5
shoot "far-back"

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
