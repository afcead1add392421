#!/bin/bash
# The general settings pages in a whole session on a private virtual
# display: on the Keybindings page Ctrl+B then X is recorded for New Tab
# (config.json holds the sequence) and then opens a tab; "Copy on select"
# is turned on from the Input page and a double click on a word of the pane
# puts it on the clipboard. Screenshots of the pages in the dark theme.
#
# Usage: shortcuts_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

command -v xclip >/dev/null 2>&1 || { echo "session: xclip is not installed; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

logged() { grep -q "$1" "$log"; }
logged_times() { [ "$(grep -c "$1" "$log")" -ge "$2" ]; }
config_says() { tr -d ' \n' <"$root/config/config.json" | grep -q "$1"; }
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    sleep 0.2
    xdotool click 1
}
open_by_key() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key ctrl+shift+comma
}
search_for() {
    click_at 120 77
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 "$1"
}
screen_of() { lorv capture --plain "%$pane" 2>/dev/null; }
screen_has() { screen_of | grep -q -- "$1"; }
run_in_pane() {
    local command="$1" expect="$2"
    type_it() {
        focus_pane_area "$win"
        sleep 0.3
        xdotool type --delay 30 "$command"
        xdotool key Return
    }
    until_holds "screen_has $expect" type_it || fail "the pane did not show $expect: $(screen_of | tail -5)"
}
tabs_now() { shape_of "" | cut -d' ' -f1; }
more_tabs_than() { test "$(tabs_now)" -gt "$1"; }
clipboard_has() { xclip -selection clipboard -o 2>/dev/null | grep -q "$1"; }

printf '{\n  "theme": "dark",\n  "theme_preset": "dark",\n  "tab_bar_position": "left",\n  "cursor_blink": false\n}\n' \
    >"$root/config/config.json"
launch_app
xdotool windowsize "$win" 1100 700 windowmove "$win" 0 24 2>/dev/null || true
sleep 1
run_in_pane "PS1='\$ '; echo ready-\$((6*7))" "ready-42"

# 1. The Keybindings page, filtered to New Tab by the search.
until_holds "logged_times settings.opened 1" open_by_key || fail "Ctrl+Shift+, opened no settings"
click_at 60 "${LORV_NAV_KEYBINDINGS_Y:-341}"
wait_for 15 logged "settings show settings:keybindings" || fail "clicking Keybindings did not show that page"
sleep 0.5
shoot "keybindings-dark"
search_for "new tab"
sleep 0.8
shoot "keybindings-new-tab"

# 2. Its shortcut box clicked, Ctrl+B then X pressed: saved after the pause.
click_at "${LORV_NEW_TAB_BOX_X:-930}" "${LORV_NEW_TAB_BOX_Y:-178}"
wait_for 15 logged "settings recording a shortcut for NewTab" || fail "clicking the New Tab box started no recording"
sleep 0.3
xdotool key ctrl+b
sleep 0.2
xdotool key x
sleep 0.2
shoot "recording"
wait_for 15 config_says '"NewTab":\["ctrl-bx"\]' || fail "the recorded sequence is not in config.json: $(cat "$root/config/config.json")"
wait_for 15 logged "shortcut ctrl-b x recorded for NewTab" || fail "the recording was not logged"
sleep 0.3
shoot "recorded"

# 3. Closed, the sequence typed in the pane opens a tab.
xdotool key Escape
wait_for 15 logged "settings closed" || fail "Escape did not close the settings"
before="$(tabs_now)"
panes_before="$(pane_ids | sort)"
focus_pane_area "$win"
sleep 0.3
xdotool key ctrl+b
sleep 0.1
xdotool key x
wait_for 30 more_tabs_than "$before" || fail "Ctrl+B then X opened no tab (tabs: $before, then $(tabs_now))"
wait_for 30 test -n "$(comm -13 <(echo "$panes_before") <(pane_ids | sort))" || fail "the new tab has no pane"
pane="$(comm -13 <(echo "$panes_before") <(pane_ids | sort) | head -1)"
sleep 1
shoot "new-tab-by-sequence"

# 4. "Copy on select" on, found by the search on the Input page.
until_holds "logged_times settings.opened 2" open_by_key || fail "Ctrl+Shift+, opened no settings the second time"
search_for "copy on select"
wait_for 15 logged "settings show settings:input" || fail "the search did not move to Input"
sleep 0.5
shoot "input-page-search"
click_at "${LORV_COPY_SWITCH_X:-957}" "${LORV_COPY_SWITCH_Y:-342}"
wait_for 15 config_says '"copy_on_select":true' || fail "the switch did not write copy_on_select: $(cat "$root/config/config.json")"
sleep 0.3
shoot "copy-on-select-on"
xdotool key Escape
wait_for 15 logged_times "settings closed" 2 || fail "Escape did not close the settings the second time"

# 5. A double click on a word of the pane copies it to the clipboard.
run_in_pane "clear; w=\$(printf 'q%.0s' \$(seq 2 \$(tput cols))); for i in \$(seq 3 \$(tput lines)); do echo \$w; done" "qqqqqqqqqq"
geometry "$win"
xdotool mousemove "$((X + WIDTH / 2 + 60))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
wait_for 15 clipboard_has qqqqqqqqqq || fail "the clipboard does not hold the selected word: $(xclip -selection clipboard -o 2>&1 | head -c 80)"
shoot "selected-and-copied"

echo "session: shortcuts passed"
