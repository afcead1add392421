#!/bin/bash
# The keyboard-only day, with the default keys of a fresh configuration and
# no pointer at all: a workspace made and named, left and come back to
# through the switcher, renamed there by F2 and deleted there by Delete
# after its question; a second window opened and closed; the right panel
# shown, left by Escape and hidden; a setting changed. Every keystroke sent
# to the window is counted (a chord is one, a typed character is one); the
# count is printed at the end, with the share spent typing the lines that
# check each step reached its pane.
#
# Usage: keyboard_day_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

printf '{"tab_bar_position": "top", "theme_preset": "light"}\n' >"$config"
export LORV_SCENE_TEXT="$scene"

# The day's keys (a chord each) and characters, then the checks' own.
day_keys=0 check_keys=0
press() {
    day_keys=$((day_keys + $#))
    keys "$@"
    sleep 0.3
}
write() {
    day_keys=$((day_keys + ${#1}))
    xdotool type --delay 40 "$1"
}
# Runs `echo $1` in whatever pane has the keyboard, counted as a check.
check_line() {
    check_keys=$((check_keys + ${#1} + 6))
    say "$1"
}

launch_app
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"
first_ws="$(active_ws)"
[ -n "$first_ws" ] || fail "the stored views name no active workspace"

# 1. Create: the new-workspace form by its key, a name, Enter.
make_workspace press write day
press ctrl+shift+t
wait_for 30 eval '[ "$(pane_ids | wc -l)" -ge 2 ]' || fail "no shell opened in the new workspace"
day_pane="$(pane_ids | sort -n | tail -1)"
until_holds "captured $day_pane in-day" check_line in-day || fail "typing does not reach the new workspace's shell"

# 2. Switch: the switcher, the next row (the workspace used before), Enter.
press ctrl+shift+s
press Down Return
wait_for 30 active_is "$first_ws" || fail "the switcher did not take the window back"
until_holds "captured $pane back-home" check_line back-home || fail "typing does not reach the first workspace's shell"

# 3. Rename: the switcher, the other row, F2, a name, Enter, Escape.
press ctrl+shift+s
press Down F2 ctrl+a
write "night"
press Return
wait_for 30 named night || fail "F2 did not rename the workspace: $(workspaces_json)"
press Escape
until_holds "captured $pane renamed" check_line renamed || fail "typing after the switcher does not reach the pane"

# 4. Delete: the switcher, the other row, Delete, then the question by keys
# (Cancel comes first: Tab to Delete, Space).
press ctrl+shift+s
before_prompt="$(visible_windows)"
press Down Delete
wait_for 30 has_new_window "$before_prompt" || fail "Delete asked nothing"
prompt="$(new_window "$before_prompt")"
xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
press Tab space
wait_for 30 eval '! named night' || fail "the workspace was not deleted: $(workspaces_json)"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane deleted" check_line deleted || fail "typing after the deletion does not reach the pane"

# 5. A second window, by its key, and closed from the palette.
second_window press 2
until_holds "captured $win2_pane second-window" check_line second-window || fail "typing does not reach the second window"
press ctrl+shift+p
write "close window"
sleep 0.4
press Return
wait_for 30 window_count_is 1 || fail "Close Window left the second window"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"

# 6. The right panel: shown on its Changes tab with the keys in it, Escape
# gives them back to the pane, and its key hides it.
press ctrl+shift+k
wait_for 15 setting_is right_panel_visible true || fail "Ctrl+Shift+K did not show the right panel"
press Escape
until_holds "captured $pane from-panel" check_line from-panel || fail "Escape from the panel did not give the keys back"
press ctrl+alt+shift+b
wait_for 15 setting_is right_panel_visible false || fail "Ctrl+Alt+Shift+B did not hide the right panel"

# 7. Settings: the page list, down to the Input page, into it, Space on its first
# switch, Escape.
press ctrl+shift+comma
wait_for 15 logged_times "settings opened" 1 || fail "Ctrl+Shift+, opened no settings"
press Tab Down Down Tab space
wait_for 15 setting_is per_pane_history true || fail "Space on the Input page's first switch changed nothing: $(cat "$config")"
press Escape
until_holds "captured $pane the-end" check_line the-end || fail "typing after the settings does not reach the pane"

shoot "day-done"
app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: keystrokes: $day_keys for the day, $check_keys more for the lines that checked it, $((day_keys + check_keys)) in all"
printf '%s\n' "day $day_keys" "checks $check_keys" >"$shots/keystrokes.txt"
echo "session: passed"
