#!/bin/bash
# Workspaces, tabs and the right panel from the keyboard alone, with the
# default keys of a fresh configuration: Ctrl+PageDown, Ctrl+PageUp and
# Ctrl+Tab step through the tabs (the shell never sees them), Ctrl+Shift+
# PageUp moves one; the palette lists the Workspaces group; a workspace is
# made with Ctrl+Alt+Shift+N, left and come back to through the switcher
# (Ctrl+Shift+S), and deleted from the palette after its question; a second
# window is closed and its workspace, shells still running, is reached from
# the first window through the switcher; Ctrl+Shift+I, K and L open the
# right panel on each of its tabs. The palette and the "…" menus are
# photographed in the light and the dark theme.
#
# Usage: workspace_keys_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "light"}\n' >"$config"
set_theme() { sed -i "s/\"theme_preset\": *\"[a-z]*\"/\"theme_preset\": \"$1\"/" "$config"; }
setting_is() { tr -d ' \n' <"$config" | grep -qiF "\"$1\":$2"; }

keys() {
    xdotool key --clearmodifiers "$@"
    sleep 0.4
}
typed() { xdotool type --delay 40 "$1"; }
captured() { lorv capture --plain "%$1" 2>/dev/null | grep -qxF "$2"; }
printed() { lorv capture --plain "%$1" 2>/dev/null | grep -qF "$2"; }
name_of() { workspaces_json | grep -o "{\"id\":\"$1\"[^{}]*}" | sed -n 's/.*"name":"\([^"]*\)".*/\1/p'; }
# Runs `echo $2` in whatever pane has the keyboard.
say() {
    typed "echo $1"
    keys Return
}

export LORV_SCENE_TEXT="$scene"
launch_app
pane1="$pane"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
geometry "$win"
until_holds "captured $pane1 first" say first || fail "typing does not reach the first pane"

# 1. Three tabs; the page keys and Ctrl+Tab step through them and never
# reach the shell as "5~" or "6~"; Ctrl+Shift+PageUp moves the active one.
keys ctrl+shift+t
wait_for 30 live_panes_are 2 || fail "Ctrl+Shift+T opened no tab"
keys ctrl+shift+t
wait_for 30 live_panes_are 3 || fail "the third tab did not open"
pane3="$(pane_ids | sort -n | tail -1)"
pane2="$(pane_ids | sort -n | grep -vxF "$pane1" | grep -vxF "$pane3" | head -1)"
until_holds "captured $pane3 third" say third || fail "typing does not reach the third tab"
keys ctrl+Next
until_holds "captured $pane1 wrapped" say wrapped || fail "Ctrl+PageDown did not wrap to the first tab"
keys ctrl+Prior
until_holds "captured $pane3 back" say back || fail "Ctrl+PageUp did not step back to the last tab"
keys ctrl+Tab
until_holds "captured $pane1 tabbed" say tabbed || fail "Ctrl+Tab did not step to the next tab"
keys ctrl+Next
until_holds "captured $pane2 second" say second || fail "Ctrl+PageDown did not step to the second tab"
for p in "$pane1" "$pane2" "$pane3"; do
    if printed "$p" "5~" || printed "$p" "6~"; then fail "a page key reached the shell of %$p"; fi
done
keys ctrl+shift+Prior
shoot "tab-moved-first"
keys ctrl+Tab
until_holds "captured $pane1 after-move" say after-move || fail "the moved tab is not first: Ctrl+Tab did not reach the old first"

# 2. The palette's Workspaces group and the menus, in both themes.
shoot_palette_and_menus() {
    open_app_menu
    keys End Up Up Right
    shoot "menu-view-$1"
    keys Left Down Right
    shoot "menu-window-$1"
    keys Escape Escape
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    keys ctrl+shift+p
    sleep 0.6
    typed "workspace"
    sleep 0.6
    shoot "palette-workspaces-$1"
    keys Escape
    keys ctrl+shift+p
    typed "right panel"
    sleep 0.6
    shoot "palette-right-panel-$1"
    keys Escape
}
shoot_palette_and_menus light

# 3. A new workspace from its key, entered and named; the switcher goes back
# to the first; the new one is reached again and deleted after its question.
first_ws="$(active_ws)"
[ -n "$first_ws" ] || fail "the stored views name no active workspace"
make_workspace keys typed keyed new-workspace-form
keyed_ws="$new_ws"
# A shell in it, so that it holds something when the window leaves it.
panes_before="$(pane_ids | wc -l)"
keys ctrl+shift+t
wait_for 30 eval '[ "$(pane_ids | wc -l)" -gt "$panes_before" ]' || fail "no tab opened in the new workspace"
keys ctrl+shift+s
sleep 0.6
shoot "switcher"
typed "$(name_of "$first_ws")"
sleep 0.4
keys Return
wait_for 30 active_is "$first_ws" || fail "the switcher did not take the window back: $(cat "$root/config/views.json")"
keys ctrl+shift+s
typed "keyed"
sleep 0.4
keys Return
wait_for 30 active_is "$keyed_ws" || fail "the switcher did not reach keyed"
before_prompt="$(visible_windows)"
keys ctrl+shift+p
typed "delete workspace"
sleep 0.4
keys Return
wait_for 30 has_new_window "$before_prompt" || fail "Delete Workspace asked nothing"
prompt="$(new_window "$before_prompt")"
shoot "delete-question"
until_holds "eval ! named keyed" confirm_prompt || fail "the workspace was not deleted: $(workspaces_json)"

# 4. A second window, closed from the palette: its workspace keeps its
# shell, and the first window reaches it through the switcher.
xdotool windowfocus --sync "$win" 2>/dev/null || true
second_window keys 4
pane4="$win2_pane"
until_holds "captured $pane4 other-window" say other-window || fail "typing does not reach the second window"
other_ws="$(wait_workspace_of_pane "$pane4")"
other_name="$(name_of "$other_ws")"
[ -n "$other_name" ] || fail "the second window's workspace has no name: $(workspaces_json)"
keys ctrl+shift+p
typed "close window"
sleep 0.4
keys Return
wait_for 30 window_count_is 1 || fail "Close Window left the second window"
live_panes_are 4 || fail "closing the window ended its shell"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
keys ctrl+shift+s
typed "$other_name"
sleep 0.6
shoot "switcher-closed-window"
keys Return
wait_for 30 active_is "$other_ws" || fail "the switcher did not reach the closed window's workspace"
# Its tree comes from the server a moment later; until then the window shows
# its empty page, where Enter would open a tab of its own.
wait_for 30 window_says other-window || fail "the closed window's shell is not shown: $(window_text)"
until_holds "captured $pane4 reached" say reached || fail "the closed window's shell did not take the typing"

# 5. The right panel on each of its tabs, from their keys.
for tab in i:info k:changes l:files; do
    keys "ctrl+shift+${tab%%:*}"
    wait_for 15 setting_is right_panel_tab "\"${tab#*:}\"" || fail "Ctrl+Shift+${tab%%:*} did not show ${tab#*:}: $(cat "$config")"
    setting_is right_panel_visible true || fail "the right panel is not shown"
    sleep 0.6
    shoot "right-panel-${tab#*:}"
done
keys ctrl+alt+shift+b
wait_for 15 setting_is right_panel_visible false || fail "Ctrl+Alt+Shift+B did not hide the right panel"

# 6. The dark theme.
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
set_theme dark
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
shoot_palette_and_menus dark

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
