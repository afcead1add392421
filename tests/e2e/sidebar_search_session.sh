#!/bin/bash
# The sidebar's search by keys alone: Ctrl+Alt+Shift+F gives it the
# keyboard (and brings the sidebar back when it was folded or the tabs were
# on top), part of a tab's name filters the rows, Down moves to the next
# match, Enter opens it and a line typed next runs in that tab's shell;
# Escape clears the search and leaves the keyboard in the pane it came
# from. The field's focus ring is photographed in the light and the dark
# theme.
#
# Usage: sidebar_search_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

printf '{"tab_bar_position": "left", "theme_preset": "light"}\n' >"$config"
newest_pane() { pane_ids | sort -n | tail -1; }
# A tab whose shell starts in $HOME/$1: the sidebar names it by its folder.
tab_in() {
    mkdir -p "$HOME/$1"
    local before
    before="$(live_panes)"
    lorv tab new "$ws" --cwd "$HOME/$1" >>"$root/tabs.out" 2>&1 || fail "lorv tab new failed: $(cat "$root/tabs.out")"
    wait_for 30 live_panes_are "$((before + 1))" || fail "the tab in $1 did not start"
}
# The search key, then $1 typed into the field once it has the keyboard.
search_tabs() {
    keys ctrl+alt+shift+f
    sleep 0.4
    keys ctrl+a BackSpace
    xdotool type --delay 40 "$1"
    sleep 0.5
}

launch_app
home_pane="$pane"
ws="$(wait_workspace_of_pane "$pane")" || fail "the first pane has no workspace"
xdotool windowsize "$win" 1100 700 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
until_holds "captured $home_pane ready" focus_and_say ready || fail "typing does not reach the pane"
tab_in alpha-field
alpha="$(newest_pane)"
tab_in zebra-lake
zebra="$(newest_pane)"
tab_in yak-ridge
yak="$(newest_pane)"
sleep 1
shoot "three-tabs"

# 1. "a-" matches alpha-field and zebra-lake; Down moves from the first to
# the second, Enter opens it, and the typing lands in its shell.
land() {
    search_tabs "$1"
    shift
    [ $# -gt 0 ] && keys "$@"
    keys Return
}
search_tabs "a-"
shoot "search-ring-light"
keys Down
sleep 0.3
shoot "search-picked-light"
keys Return
until_holds "captured $zebra landed-zebra" say landed-zebra || fail "Down and Enter did not land in zebra-lake's pane"
for p in "$home_pane" "$alpha" "$yak"; do
    captured "$p" landed-zebra && fail "the line meant for zebra-lake reached %$p"
done

# 2. Escape clears the search and gives the keyboard back to the pane.
search_tabs "yak"
keys Escape
until_holds "captured $zebra after-escape" say after-escape || fail "Escape did not give the keyboard back to the pane"
captured "$yak" after-escape && fail "Escape opened the match"

# 3. With the sidebar folded, the key brings it back with the search.
keys ctrl+shift+b
wait_for 15 setting_is sidebar_collapsed true || fail "Ctrl+Shift+B did not fold the sidebar"
land "yak"
wait_for 15 setting_is sidebar_collapsed false || fail "the search key did not bring the sidebar back"
until_holds "captured $yak landed-yak" say landed-yak || fail "the search did not land in yak-ridge's pane"

# 4. With the tabs on top, the key moves them to the left with the search.
sed -i 's/"tab_bar_position": *"left"/"tab_bar_position": "top"/' "$config"
wait_for 15 setting_is tab_bar_position '"top"' || fail "config.json did not take the top tab bar"
sleep 1
land "alpha"
wait_for 15 setting_is tab_bar_position '"left"' || fail "the search key did not bring the tabs to the left: $(cat "$config")"
until_holds "captured $alpha landed-alpha" say landed-alpha || fail "the search did not land in alpha-field's pane"

# 5. The dark theme: the ring again.
before="$(region_sum 0 24 1100 60)"
set_theme dark
wait_for 30 region_changed 0 24 1100 60 "$before" || fail "the dark theme did not reach the window"
search_tabs "a-"
shoot "search-ring-dark"
keys Down
sleep 0.3
shoot "search-picked-dark"
keys Escape
until_holds "captured $alpha dark-escape" say dark-escape || fail "Escape did not give the keyboard back in the dark theme"

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
