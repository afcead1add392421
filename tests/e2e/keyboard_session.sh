#!/bin/bash
# The keyboard and the title bar as a new user meets them, on a private
# virtual display: Tab completes a file name in bash, the application menu
# ("…") opens its six menus in both tab-bar positions and its entries act
# (View's Toggle Tab Sidebar and Toggle Left Panel), the folded sidebar
# comes back from the title bar, a tab opened from the "+" menu takes what
# is typed next, and a tab's rename box stands in place of its label.
# Each of these places is photographed in the light and the dark theme.
#
# Usage: keyboard_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "light"}\n' >"$config"
mkdir -p "$HOME/compl"
touch "$HOME/compl/tabcompleted_file"

launch_app
pane1="$pane"
X=0 Y=0 WIDTH=0 HEIGHT=0
geometry "$win"

captured_line() { lorv capture --plain "%$1" 2>/dev/null | grep -qxF "$2"; }
setting_is() { tr -d ' \n' <"$config" | grep -qF "\"$1\":$2"; }

# 1. Tab completes a file name: the shell reads the rest of the name.
complete_name() {
    focus_pane_area "$win"
    sleep 0.5
    xdotool type --delay 40 'echo compl/tabcomp'
    xdotool key Tab
    sleep 0.3
    xdotool key Return
}
until_holds "captured_line $pane1 compl/tabcompleted_file" complete_name ||
    fail "Tab did not complete the name in bash: $(lorv capture --plain "%$pane1" 2>&1 | tail -5)"
shoot "tab-completed"

# Picks the View menu's entry $1 places below its first: the menu ends
# with Help, View stands two above it.
view_menu_pick() {
    xdotool key End Up Up Right
    sleep 0.3
    local i=0
    while [ "$i" -lt "$1" ]; do
        xdotool key Down
        i=$((i + 1))
    done
    sleep 0.3
    xdotool key Return
}

# 2. The menus from "…" with the tabs on top; View's Toggle Tab Sidebar
# moves them into the sidebar.
open_app_menu
shoot "app-menu-top-light"
xdotool key End Up Up Right
sleep 0.5
shoot "app-menu-view-light"
xdotool key Escape Escape
sleep 0.3
open_app_menu
view_menu_pick 6
wait_for 30 setting_is tab_bar_position '"left"' || fail "View > Toggle Tab Sidebar did not move the tabs: $(cat "$config")"
sleep 1
shoot "sidebar-layout"

# 3. The same menus beside the sidebar; View's Toggle Left Panel folds it.
open_app_menu
shoot "app-menu-sidebar-light"
view_menu_pick 5
wait_for 30 setting_is sidebar_collapsed true || fail "View > Toggle Left Panel did not fold the sidebar"
sleep 1
shoot "sidebar-folded-light"

# 4. The title bar's expand button (after its new-tab button) brings it back.
expand_sidebar() { xdotool mousemove "$((X + 58))" "$((Y + 20))" click 1; }
until_holds "setting_is sidebar_collapsed false" expand_sidebar || fail "the title bar's button did not bring the sidebar back"
sleep 1
shoot "sidebar-back"

# 5. Tabs on top again; a tab from the "+" menu takes what is typed next,
# without a click into it.
open_app_menu
view_menu_pick 6
wait_for 30 setting_is tab_bar_position '"top"' || fail "the tabs did not go back on top"
sleep 1
plus_x=$((X + WIDTH - 261))
xdotool mousemove "$plus_x" "$((Y + 20))"
sleep 0.3
before_menu="$(region_sum "$((plus_x - 320))" "$((Y + 40))" 300 120)"
xdotool click 1
wait_for 30 region_changed "$((plus_x - 320))" "$((Y + 40))" 300 120 "$before_menu" || fail "the + menu did not open"
sleep 0.5
shoot "plus-menu-light"
# Its first row, under "Local", opens the default shell; the menu stands
# below the button, its right edge at the button's.
xdotool mousemove "$((plus_x - 250))" "$((Y + 80))"
sleep 0.3
xdotool click 1
wait_for 30 live_panes_are 2 || fail "the + menu opened no tab"
pane2="$(pane_ids | grep -vx "$pane1" | head -1)"
sleep 1
type_into_new_tab() {
    xdotool type --delay 40 'echo typed-here'
    xdotool key Return
}
until_holds "captured_line $pane2 typed-here" type_into_new_tab ||
    fail "what was typed after the + menu did not reach the new tab %$pane2"
if captured_line "$pane1" typed-here; then fail "the typing reached the first tab"; fi
shoot "new-tab-typed"

# 6. The rename box stands in place of the first chip's label.
rename_first_tab() {
    xdotool mousemove "$((X + 200))" "$((Y + 20))"
    sleep 0.3
    xdotool click 3
    sleep 0.5
    xdotool key Down Return
    sleep 0.5
}
rename_first_tab
shoot "rename-box-light"
xdotool key Escape Return
sleep 0.5

# 7. The same places in the dark theme.
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
sed -i 's/"theme_preset": *"light"/"theme_preset": "dark"/' "$config"
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
open_app_menu
xdotool key End Up Up Right
sleep 0.5
shoot "app-menu-view-dark"
xdotool key Escape Escape
sleep 0.3
rename_first_tab
shoot "rename-box-dark"
xdotool key Escape Return
sleep 0.5
open_app_menu
view_menu_pick 6
wait_for 30 setting_is tab_bar_position '"left"' || fail "the tabs did not move into the sidebar"
sleep 1
open_app_menu
shoot "app-menu-sidebar-dark"
view_menu_pick 5
wait_for 30 setting_is sidebar_collapsed true || fail "the sidebar did not fold"
sleep 1
shoot "sidebar-folded-dark"

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
