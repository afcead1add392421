#!/bin/bash
# Settings by keys alone, in a short window: every page reached from the
# page list by Down and walked by Tab, the focused control whole on screen
# after every Tab (the scene's words say where the keyboard is: "focus:
# whole" when the focused control shows whole inside the boxes that clip
# it); a theme picked in the theme panel by Down and Enter; a saved SSH
# host opened by Down and Enter from the filter, renamed and saved by
# Enter, and deleted by Delete and its question. The rings are
# photographed along the way, in the light and the dark theme.
#
# Usage: settings_walk_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

web_id="6a1f0c2e-4b3d-4e5f-8a9b-0c1d2e3f4a5b"
cat >"$config" <<EOF
{"tab_bar_position": "left", "theme_preset": "light",
 "ssh_profiles": [{"id": "$web_id", "name": "web", "host": "web.example.com", "user": "ann", "port": 22}]}
EOF
export LORV_SCENE_TEXT="$scene"
launch_app
# Short, so that most pages scroll under Tab.
xdotool windowsize "$win" 1000 520 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"

focus_whole() { grep -qx "focus: whole" "$scene"/*.txt 2>/dev/null && ! grep -qx "focus: cut" "$scene"/*.txt 2>/dev/null; }
shown_times() { grep -c "settings show settings:$1" "$log"; }
opened=0
reopen() {
    if [ "$opened" -gt 0 ]; then
        local closed
        closed="$(grep -c "settings closed" "$log")"
        keys ctrl+shift+comma
        wait_for 15 logged_times "settings closed" "$((closed + 1))" || fail "Ctrl+Shift+, did not close the settings"
    fi
    opened=$((opened + 1))
    until_holds "logged_times settings.opened $opened" open_settings_by_key || fail "Ctrl+Shift+, opened no settings"
}
# Opens the settings on page $1, the $2th of the list (0: the first, shown
# at once), with the keyboard on the page list.
open_page() {
    local page="$1" steps="$2" shown i
    reopen
    keys Tab
    for ((i = 0; i < steps; i++)); do
        shown="$(shown_times "$page")"
        keys Down
        [ "$i" -lt $((steps - 1)) ] || wait_for 15 logged_times "settings show settings:$page" "$((shown + 1))" ||
            fail "Down did not reach $page"
        sleep 0.2
    done
}
# Tab $2 times through page $1: after each, the focused control is whole on
# screen; a few steps are photographed.
walk_page() {
    local page="$1" count="$2" theme="$3" i
    for ((i = 1; i <= count; i++)); do
        keys Tab
        sleep 0.25
        wait_for 5 focus_whole || fail "Tab $i on $page left the focused control off screen or cut: $(tail -3 "$scene"/*.txt)"
        case "$i" in 3 | 12 | 25) shoot "walk-$page-$i-$theme" ;; esac
    done
}

pages=(appearance terminal input ssh password-triggers agents window-tabs keybindings about)
for ((p = 0; p < ${#pages[@]}; p++)); do
    open_page "${pages[$p]}" "$p"
    walk_page "${pages[$p]}" 45 light
done

# A theme picked by keys: Tab to Change Theme on the first page, Enter opens
# its panel with the keyboard in its search, Down to a theme, Enter takes it.
open_page appearance 0
keys Tab Tab Tab
keys Return
wait_for 15 window_says "Search themes" || fail "Enter did not open the theme panel: $(window_text)"
keys Down Down
sleep 0.4
shoot "theme-panel-by-keys-light"
keys Return
wait_for 15 eval '! setting_is theme_preset "\"light\""' || fail "Enter in the theme panel chose no theme: $(cat "$config")"
chosen="$(tr -d ' \n' <"$config" | sed -n 's/.*"theme_preset":"\([^"]*\)".*/\1/p')"
echo "session: the theme panel chose $chosen"
keys Escape

# The saved host by keys: the SSH page's filter is its first stop.
open_page ssh 3
keys Tab
keys Down Down
sleep 0.3
shoot "ssh-host-lit-light"
keys Return
sleep 0.8
keys End
xdotool type --delay 60 "2"
keys Return
wait_for 15 grep -q '"name": *"web2"' "$config" || fail "Enter in the form did not save the new name: $(cat "$config")"
shoot "ssh-host-saved-light"
open_page ssh 3
keys Tab
keys Down Down
before_prompt="$(visible_windows)"
keys Delete
wait_for 30 has_new_window "$before_prompt" || fail "Delete on the host asked nothing"
prompt="$(new_window "$before_prompt")"
shoot "ssh-host-delete-question"
until_holds "eval ! grep -q web2 \"$config\"" confirm_prompt || fail "the host was not deleted: $(cat "$config")"

# The dark theme: a long page walked again, photographed.
sed -i 's/"theme_preset": *"[^"]*"/"theme_preset": "dark"/' "$config"
wait_for 15 setting_is theme_preset '"dark"' || fail "the dark theme was not written"
sleep 1
open_page window-tabs 6
walk_page window-tabs 15 dark
keys Escape

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
