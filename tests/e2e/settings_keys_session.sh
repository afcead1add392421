#!/bin/bash
# The settings overlay by keys alone: Ctrl+Shift+, opens it with the
# keyboard in its search, Tab reaches the page list and Down walks it page
# by page to Window & Tabs, Tab enters the page, Right changes its first
# segmented choice and Space flips the switch after it (config.json on disk
# follows each), Shift+Tab and Tab stay inside the overlay, and Escape
# closes it with the keyboard back in the pane. The focus rings are
# photographed in the light and the dark theme.
#
# Usage: settings_keys_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

printf '{"tab_bar_position": "left", "theme_preset": "light", "startup_mode": "normal", "remember_window_size": true}\n' >"$config"

launch_app
xdotool windowsize "$win" 1100 720 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"

walk_and_change() {
    local theme="$1" opened="$2" startup="$3" remember="$4"
    until_holds "logged_times settings.opened $opened" open_settings_by_key || fail "Ctrl+Shift+, opened no settings"
    # The search has the keyboard: what is typed lands there, not in the pane.
    keys Tab
    # The page list is one stop: Down shows the next page and keeps the
    # keyboard on it, from Appearance to Window & Tabs.
    local page shown
    for page in terminal input ssh password-triggers agents window-tabs; do
        shown="$(grep -c "settings show settings:$page" "$log")"
        keys Down
        wait_for 15 logged_times "settings show settings:$page" "$((shown + 1))" || fail "Down did not show $page"
    done
    # Up goes back a page, Down forward again.
    shown="$(grep -c "settings show settings:agents" "$log")"
    keys Up
    wait_for 15 logged_times "settings show settings:agents" "$((shown + 1))" || fail "Up did not show agents"
    shown="$(grep -c "settings show settings:window-tabs" "$log")"
    keys Down
    wait_for 15 logged_times "settings show settings:window-tabs" "$((shown + 1))" || fail "Down did not show window-tabs again"
    sleep 0.4
    shoot "page-list-ring-$theme"
    # Into the page: its first row, the startup window's choice.
    keys Tab
    sleep 0.4
    shoot "segmented-ring-$theme"
    keys Right
    wait_for 15 setting_is startup_mode "\"$startup\"" || fail "Right did not choose $startup: $(cat "$config")"
    keys Tab
    sleep 0.4
    shoot "switch-ring-$theme"
    keys space
    wait_for 15 setting_is remember_window_size "$remember" || fail "Space did not flip the switch: $(cat "$config")"
    # Tab keeps going round inside the overlay; it never reaches the pane.
    keys shift+Tab Tab
    closed="$(grep -c "settings closed" "$log")"
    keys Escape
    wait_for 15 logged_times "settings closed" "$((closed + 1))" || fail "Escape did not close the settings"
    until_holds "captured $pane closed-$theme" say "closed-$theme" || fail "typing after Escape does not reach the pane"
}

walk_and_change light 1 maximized false

# The dark theme: the same walk.
before="$(region_sum 0 24 1100 60)"
set_theme dark
wait_for 30 region_changed 0 24 1100 60 "$before" || fail "the dark theme did not reach the window"
walk_and_change dark 2 fullscreen true

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
