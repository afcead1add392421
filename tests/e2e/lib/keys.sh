# shellcheck shell=bash
# What the sessions driven by keys share, sourced after session.sh: keys
# pressed, lines typed into whatever pane has the keyboard and looked for
# in a pane's screen, and config.json read back.

config="$LORV_CONFIG_DIR/config.json"
keys() { xdotool key --clearmodifiers "$@"; }
# Runs `echo $1` in whatever pane has the keyboard.
say() {
    xdotool type --delay 40 "echo $1"
    keys Return
}
# Pane $1 shows the line $2.
captured() { lorv capture --plain "%$1" 2>/dev/null | grep -qxF "$2"; }
# config.json holds "$1": $2, spaces aside.
setting_is() { tr -d ' \n' <"$config" | grep -qiF "\"$1\":$2"; }
set_theme() { sed -i "s/\"theme_preset\": *\"[a-z]*\"/\"theme_preset\": \"$1\"/" "$config"; }
logged_times() { [ "$(grep -c "$1" "$log")" -ge "$2" ]; }
open_settings_by_key() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    keys ctrl+shift+comma
}
# The window given the keyboard, then `say $1`: for the first line, which
# the window may miss while it is still being mapped and placed.
focus_and_say() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    say "$1"
}
# Ctrl+Shift+N, sent by the command $1: waits for the second window and a
# shell of its own ($2 panes live in all), gives it the keyboard, and sets
# win2 and win2_pane.
second_window() {
    local before
    before="$(app_windows)"
    "$1" ctrl+shift+n
    wait_for 60 window_count_is 2 || fail "Ctrl+Shift+N opened no window"
    win2="$(app_windows | grep -vxF "$before" | head -1)"
    xdotool windowfocus --sync "$win2" 2>/dev/null || xdotool windowfocus "$win2"
    wait_for 30 eval '[ "$(pane_ids | wc -l)" -ge '"$2"' ]' || fail "the second window has no shell"
    win2_pane="$(pane_ids | sort -n | tail -1)"
}
# The window's workspace as the stored views say, and whether one is named $1.
active_ws() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("active") or "")' "$root/config/views.json" 2>/dev/null
}
active_is() { [ "$(active_ws)" = "$1" ]; }
named() { workspaces_json | grep -q "\"name\":\"$1\""; }
# A workspace made by its key and named $3 (keys sent by the command $1,
# the name typed by $2), photographed as $4 when given; the window enters
# it, and new_ws is its id.
make_workspace() {
    local before
    before="$(active_ws)"
    "$1" ctrl+alt+shift+n
    sleep 0.6
    [ -z "${4:-}" ] || shoot "$4"
    "$1" ctrl+a
    "$2" "$3"
    "$1" Return
    wait_for 30 named "$3" || fail "the new workspace was not named $3: $(workspaces_json)"
    wait_for 30 eval '[ "$(active_ws)" != "'"$before"'" ]' || fail "the window did not enter the new workspace"
    new_ws="$(active_ws)"
}
