#!/bin/bash
# The window's menus by keys, with the default keys of a fresh
# configuration: Ctrl+Shift+. opens the title bar's "…" menu with its first
# entry lit, and Enter takes it (the palette, where "split down" splits);
# the "+" menu takes Down and Enter and opens a tab, and what is typed while
# it is open closes it and reaches the pane whole; in the switcher Menu and
# Shift+F10 open the selected row's menu and Escape closes it before the
# switcher. The menus are photographed in the light and the dark theme.
#
# Usage: menu_keys_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

printf '{"tab_bar_position": "top", "theme_preset": "light"}\n' >"$config"
export LORV_SCENE_TEXT="$scene"
launch_app
pane1="$pane"
xdotool windowsize "$win" 1100 720 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane1 ready" focus_and_say ready || fail "typing does not reach the pane"
geometry "$win"
newest_pane() { pane_ids | sort -n | tail -1; }

# Opens the "+" menu by a click on its tile (the menu's own keys are what
# this session is about; the tile is reached by the pointer).
open_plus_menu() {
    local plus_x=$((X + WIDTH - 261)) before
    xdotool mousemove "$plus_x" "$((Y + 20))"
    sleep 0.3
    before="$(region_sum "$((plus_x - 320))" "$((Y + 40))" 300 120)"
    xdotool click 1
    wait_for 30 region_changed "$((plus_x - 320))" "$((Y + 40))" 300 120 "$before" || fail "the + menu did not open"
    # The pointer leaves the menu, so that only the keyboard lights a row.
    xdotool mousemove "$((X + 200))" "$((Y + HEIGHT - 100))"
    sleep 0.4
}

walk() {
    local theme="$1" panes
    # 1. The "…" menu by its key, its first entry (the palette) lit.
    ! window_says "Command Palette…" || fail "the … menu shows before its key"
    keys ctrl+shift+period
    wait_for 15 window_says "Command Palette…" || fail "Ctrl+Shift+. did not open the … menu: $(window_text)"
    sleep 0.4
    shoot "more-menu-by-key-$theme"
    keys Return
    wait_for 15 eval '! window_says "Command Palette…"' || fail "Enter did not take the … menu's first entry"
    sleep 0.6
    panes="$(live_panes)"
    xdotool type --delay 40 "split down"
    sleep 0.4
    keys Return
    wait_for 30 live_panes_are "$((panes + 1))" || fail "the palette the … menu opened did not split"

    # 2. The "+" menu: Down lights its first row, Enter opens that shell.
    open_plus_menu
    keys Down
    sleep 0.4
    shoot "plus-menu-lit-$theme"
    panes="$(live_panes)"
    keys Return
    wait_for 30 live_panes_are "$((panes + 1))" || fail "Down and Enter in the + menu opened no tab"
    local tab_pane
    tab_pane="$(newest_pane)"
    until_holds "captured $tab_pane plus-$theme" say "plus-$theme" || fail "typing does not reach the tab the + menu opened"
    # Typed into the open menu, a line closes it and reaches the pane whole.
    open_plus_menu
    xdotool type --delay 40 "echo through-$theme"
    keys Return
    wait_for 15 captured "$tab_pane" "through-$theme" || fail "what was typed into the open + menu did not reach the pane whole: $(lorv capture --plain "%$tab_pane" 2>&1 | tail -3)"

    # 3. The switcher's row menu by Menu and by Shift+F10.
    keys ctrl+shift+s
    wait_for 15 window_says "New Workspace" || fail "Ctrl+Shift+S opened no switcher"
    ! window_says "Open in New Window" || fail "a row menu shows before its key"
    keys Menu
    wait_for 15 window_says "Open in New Window" || fail "Menu did not open the row's menu: $(window_text)"
    sleep 0.4
    shoot "switcher-row-menu-$theme"
    keys Escape
    wait_for 15 eval '! window_says "Open in New Window"' || fail "Escape did not close the row's menu"
    window_says "New Workspace" || fail "Escape closed the switcher with the row's menu"
    keys shift+F10
    wait_for 15 window_says "Open in New Window" || fail "Shift+F10 did not open the row's menu"
    keys Escape
    wait_for 15 eval '! window_says "Open in New Window"' || fail "Escape did not close the row's menu"
    keys Escape
    until_holds "captured $tab_pane back-$theme" say "back-$theme" || fail "typing after the switcher does not reach the pane"
}

walk light

before="$(region_sum 0 24 1100 60)"
set_theme dark
wait_for 30 region_changed 0 24 1100 60 "$before" || fail "the dark theme did not reach the window"
walk dark

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
