#!/bin/bash
# A click never takes the keyboard away: after the sidebar's fold button
# and the title bar's button that brings it back (beside "+"), a typed
# line runs in the pane; in the settings
# overlay, after a Reset on the Keybindings page (the button goes away),
# Save on the SSH host form (the button greys out) and Escape from the
# colour picker, Escape still closes the overlay and the typing reaches
# the pane again.
#
# Usage: click_keys_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

# New Tab on a key of its own, so that its row on the Keybindings page has
# a Reset button.
printf '{"tab_bar_position": "left", "theme_preset": "light", "keybindings": {"NewTab": "ctrl-alt-shift-y"}}\n' >"$config"
config_says() { tr -d ' \n' <"$config" | grep -qF "$1"; }
logged() { grep -q "$1" "$log"; }
# A left click at $1,$2 of the window.
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    sleep 0.3
    xdotool click 1
    sleep 0.3
}
typed_into() {
    click_at "$1" "$2"
    keys ctrl+a BackSpace
    xdotool type --delay 40 "$3"
}
# The settings search emptied and $1 typed into it.
search_for() { typed_into 120 77 "$1"; sleep 0.6; }
opened=0 closed=0
open_settings() {
    opened=$((opened + 1))
    until_holds "logged_times settings.opened $opened" open_settings_by_key || fail "Ctrl+Shift+, opened no settings"
}
# Escape closes the overlay, whatever the last click was on; then the
# typing reaches the pane.
escape_closes() {
    closed=$((closed + 1))
    keys Escape
    wait_for 15 logged_times "settings closed" "$closed" || fail "after $1, Escape did not close the settings"
    until_holds "captured $pane after-$1" say "after-$1" || fail "after $1 and Escape, typing did not reach the pane"
}

launch_app
# The clicks below are at places of a 1100 x 700 window at 0,24; asked
# again until the window has taken them.
placed() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    xdotool windowsize "$win" 1100 700 windowmove "$win" 0 24 2>/dev/null
    sleep 0.5
    geometry "$win"
    [ "$WIDTH" -eq 1100 ] && [ "$HEIGHT" -eq 700 ] && [ "$X" -eq 0 ] && [ "$Y" -eq 24 ]
}
wait_for 30 placed || fail "the window did not take its size and place"
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"
shoot "start"

# 1. The sidebar's fold button, at the right end of its title area.
click_at "${LORV_SIDEBAR_FOLD_X:-199}" 20
wait_for 15 setting_is sidebar_collapsed true || fail "the fold button did not fold the sidebar"
shoot "folded"
until_holds "captured $pane after-fold" say after-fold || fail "after the fold button, typing did not reach the pane"

# 2. The title bar's button beside "+" brings the sidebar back.
click_at "${LORV_SIDEBAR_EXPAND_X:-58}" 20
wait_for 15 setting_is sidebar_collapsed false || fail "the button beside + did not bring the sidebar back"
shoot "unfolded"
until_holds "captured $pane after-unfold" say after-unfold || fail "after the button beside +, typing did not reach the pane"

# 3. Keybindings: New Tab's Reset goes away under the click.
open_settings
click_at 60 "${LORV_NAV_KEYBINDINGS_Y:-341}"
wait_for 15 logged "settings show settings:keybindings" || fail "clicking Keybindings did not show that page"
search_for "new tab"
shoot "keybindings-reset"
click_at "${LORV_RESET_X:-949}" "${LORV_RESET_Y:-166}"
wait_for 15 eval '! config_says "ctrl-alt-shift-y"' || fail "Reset did not give New Tab its default back: $(cat "$config")"
shoot "after-reset"
escape_closes reset

# 4. SSH: a host typed into the form and saved; Save greys out.
open_settings
click_at 60 213
wait_for 15 logged "settings show settings:ssh" || fail "clicking SSH did not show the SSH page"
click_at 447 80
typed_into 815 108 "saved-host"
typed_into 780 146 "127.0.0.1"
sleep 0.5
shoot "host-form"
panes_before="$(live_panes)"
click_at "${LORV_SSH_SAVE_X:-944}" 45
wait_for 15 config_says '"host":"127.0.0.1"' || fail "Save wrote no host: $(cat "$config")"
# Save keeps the overlay open and connects nothing.
logged_times "settings closed" "$((closed + 1))" && fail "Save closed the settings"
live_panes_are "$panes_before" || fail "Save opened a pane"
shoot "host-saved"
escape_closes save

# 5. Appearance: light copied to edit, its red's picker opened, Escape
# closes the picker and the next Escape the overlay.
open_settings
click_at 60 85
search_for ""
click_at 409 434
wait_for 15 config_says '"theme_preset":"light-custom"' || fail "Duplicate to edit did not put the copy in force"
search_for "ANSI"
click_at 928 132
sleep 0.6
shoot "picker-open"
keys Escape
sleep 0.6
shoot "picker-closed"
logged_times "settings closed" "$((closed + 1))" && fail "Escape closed the settings instead of the colour picker"
escape_closes picker

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
