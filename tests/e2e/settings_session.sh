#!/bin/bash
# The settings overlay in a whole session on a private virtual display:
# opened with Ctrl+Shift+, and from the tray's menu, a page chosen in its
# sidebar with the mouse, the search moving to the page of its hits, a
# segmented choice clicked (config.json changes and a second window
# follows), Escape closing it, config.json edited by hand (the window
# follows), and then broken by hand while the overlay is open (a notice,
# the user's text kept beside it as config.json.corrupt, nothing written
# over it). Screenshots in the dark and the light theme, wide and narrow.
#
# Usage: settings_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

logged() { grep -q "$1" "$log"; }
logged_times() { [ "$(grep -c "$1" "$log")" -ge "$2" ]; }
config_says() { tr -d ' \n' <"$root/config/config.json" | grep -q "$1"; }
# Pixels of window $1 at its own $2,$3 (size $4 x $5).
win_sum() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    region_sum "$((X + $2))" "$((Y + $3))" "$4" "$5"
}
win_changed() { [ "$(win_sum "$1" "$2" "$3" "$4" "$5")" != "$6" ]; }
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    xdotool mousemove "$((X + $2))" "$((Y + $3))"
    sleep 0.2
    xdotool click 1
}
open_by_key() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    xdotool key ctrl+shift+comma
}

printf '{\n  "theme": "dark",\n  "theme_preset": "dark",\n  "tab_bar_position": "left"\n}\n' >"$root/config/config.json"
launch_app
first="$win"
# A second window, to follow the first one's changes.
mkdir -p "$HOME/second"
lorv new "$HOME/second" --open >"$root/new.out" 2>&1 || fail "lorv new --open failed: $(cat "$root/new.out")"
wait_for 60 window_count_is 2 || fail "the second window did not open"
second="$(app_windows | grep -vx "$first" | head -1)"
# Side by side, one above the other.
xdotool windowsize "$first" 1100 540 windowmove "$first" 0 24 2>/dev/null || true
xdotool windowsize "$second" 1100 400 windowmove "$second" 0 590 2>/dev/null || true
sleep 1
shoot "two-windows"

# 1. Ctrl+Shift+, opens the overlay.
until_holds "logged_times settings.opened 1" open_by_key "$first" || fail "Ctrl+Shift+, opened no settings"
sleep 0.5
shoot "settings-dark-wide"

# 2. The mouse chooses Window & Tabs in the sidebar.
click_at "$first" 60 "${LORV_NAV_WINDOW_TABS_Y:-309}"
wait_for 15 logged "settings show settings:window-tabs" || fail "clicking Window & Tabs did not show that page"
sleep 0.3
shoot "window-tabs-page"

# 3. " WallPaper " typed in the search field moves to Appearance, which
#    holds its three hits.
click_at "$first" 120 77
xdotool type --delay 40 ' WallPaper '
wait_for 15 logged "settings show settings:appearance" || fail "the search did not move to Appearance"
sleep 0.3
shoot "search-wallpaper"

# 4. "bar position" moves to Window & Tabs and tints the row; clicking its
#    "Top" writes config.json and the second window follows.
xdotool key ctrl+a BackSpace
xdotool type --delay 40 'bar position'
wait_for 15 logged_times "settings show settings:window-tabs" 2 || fail "the search did not move to Window & Tabs"
sleep 0.5
shoot "search-bar-position"
before_second="$(win_sum "$second" 0 0 260 200)"
click_at "$first" "${LORV_TAB_BAR_TOP_X:-909}" "${LORV_TAB_BAR_TOP_Y:-118}"
wait_for 15 config_says '"tab_bar_position":"top"' || fail "clicking Top did not write config.json: $(cat "$root/config/config.json")"
wait_for 15 win_changed "$second" 0 0 260 200 "$before_second" || fail "the second window did not follow"
shoot "tab-bar-top"

# 5. Escape closes the overlay.
xdotool key Escape
wait_for 15 logged "settings closed" || fail "Escape did not close the settings"
shoot "closed"

# 6. config.json edited by hand: both windows follow (the tab bar back at
#    the left, the light theme).
before_first="$(win_sum "$first" 0 0 260 200)"
sed -i 's/"tab_bar_position": "top"/"tab_bar_position": "left"/; s/"theme": "dark"/"theme": "light"/; s/"theme_preset": "dark"/"theme_preset": "light"/' \
    "$root/config/config.json"
wait_for 15 win_changed "$first" 0 0 260 200 "$before_first" || fail "the window did not follow config.json"
shoot "edited-by-hand"

# 7. The tray's menu opens the settings: its icon clicked, "Settings…"
#    (third from the top) chosen.
open_from_tray() {
    local X Y WIDTH HEIGHT SCREEN WINDOW icon before_menu
    icon="$(tray_icon)" || return 1
    before_menu="$(visible_windows)"
    geometry "$icon"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
    wait_for 15 has_new_window "$before_menu" || return 1
    sleep 0.5
    xdotool key Down Down Down Return
}
wait_for 30 tray_icon || fail "the tray holds no lorv icon"
until_holds "logged_times settings.opened 2" open_from_tray || fail "the tray's Settings… opened nothing"
sleep 0.5
shoot "from-tray"
# It opened in the window the tray shows; Escape there closes it.
for w in "$first" "$second"; do
    xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
    xdotool key Escape
    sleep 0.3
done
wait_for 15 logged_times "settings closed" 2 || fail "Escape did not close the settings opened from the tray"

# 8. The Terminal page in the light theme, wide and then narrow (the
#    sidebar shrinks below 720 px).
until_holds "logged_times settings.opened 3" open_by_key "$first" || fail "Ctrl+Shift+, opened no settings the second time"
click_at "$first" 60 149
wait_for 15 logged "settings show settings:terminal" || fail "clicking Terminal did not show that page"
sleep 0.5
shoot "settings-light-wide"
xdotool windowsize "$first" 680 540
sleep 1
shoot "settings-light-narrow"

# 9. config.json broken by hand while the overlay is open: a notice, the
#    text kept beside it, nothing written over it.
printf '{ "theme": "dark", broken\n' >"$root/config/config.json"
wait_for 15 test -f "$root/config/config.json.corrupt" || fail "no config.json.corrupt"
grep -q broken "$root/config/config.json.corrupt" || fail "config.json.corrupt does not hold the user's text"
sleep 2
shoot "broken-by-hand"
grep -q broken "$root/config/config.json" 2>/dev/null || [ ! -s "$root/config/config.json" ] ||
    fail "config.json was written over: $(cat "$root/config/config.json")"

xdotool key Escape
echo "session: settings passed"
