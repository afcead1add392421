#!/bin/bash
# Quit and Stop, then launch again: with restore_session on, the window
# comes back with its tab and split, and each shell starts in the folder its
# pane was in, not in the folder the interface was launched from.
#
# Usage: restore_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

printf '{"restore_session": true}\n' >"$LORV_CONFIG_DIR/config.json"
mkdir -p "$HOME/alpha" "$HOME/beta"

# The folders the running shells stand in, sorted, one a line.
running_cwds() {
    lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"cwd":"[^"]*"' | cut -d'"' -f4 | sort
}
# The folders the server's tree keeps for the panes of its tabs.
recorded_cwds() {
    lorv pane ls --json 2>/dev/null | tr -d ' \n' | grep -o '"cwd":"[^"]*"' | cut -d'"' -f4 | sort
}
# The folders are the arguments, in sorted order.
cwds_are() { [ "$(running_cwds | tr '\n' ' ')" = "$* " ]; }
recorded_are() { [ "$(recorded_cwds | tr '\n' ' ')" = "$* " ]; }
# Types the command line $3 into the pane of window $1 that lies at $2
# sixths of the window's width from its left edge.
type_into() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    xdotool mousemove "$((X + WIDTH * $2 / 6))" "$((Y + HEIGHT / 2))"
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    xdotool click 1
    sleep 0.5
    xdotool type --delay 40 "$3"
    xdotool key Return
}

# 1. One window, one pane; its shell goes to ~/alpha.
launch_app
first="$win"
# The window carries the application's icon for the desktop's switcher.
xprop -id "$first" _NET_WM_ICON 2>/dev/null | grep -q '^_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"
until_holds "cwds_are $HOME/alpha" type_into "$first" 3 'cd ~/alpha' ||
    fail "the shell did not move to ~/alpha: $(running_cwds)"

# 2. Split right; the right pane's shell goes to ~/beta.
pane_menu_pick "$first" 6 split
wait_for 30 live_panes_are 2 || fail "splitting made no second pane"
until_holds "cwds_are $HOME/alpha $HOME/beta" type_into "$first" 5 'cd ~/beta' ||
    fail "the right pane's shell did not move to ~/beta: $(running_cwds)"
wait_for 30 recorded_are "$HOME/alpha" "$HOME/beta" || fail "the server's tree keeps other folders: $(recorded_cwds)"
shoot "before-quit"

# 3. Quit and Stop: the server ends with every shell.
quit_and_stop_from_tray

# 4. Launch again from another folder: both shells start where they were.
(cd "$root" && exec lorv-app) >"$root/relaunch.out" 2>"$root/relaunch.err" </dev/null &
app=$!
wait_for 90 window_count_is 1 || fail "launching again opened $(window_count) windows"
wait_for 60 live_panes_are 2 || fail "the relaunched window has $(live_panes) live panes, not 2"
wait_for 30 cwds_are "$HOME/alpha" "$HOME/beta" ||
    fail "the relaunched shells stand in $(running_cwds | tr '\n' ' '), not ~/alpha and ~/beta"
back="$(app_windows | head -1)"
sleep 1
shoot "relaunched"
# The left one takes typing and answers from ~/alpha.
left="$(pane_ids | head -1)"
for p in $(pane_ids); do
    [ "$(lorv pane ls --all --json | tr -d ' \n' | grep -o "{\"pane\":$p,[^{}]*}" | grep -o '"cwd":"[^"]*"' | cut -d'"' -f4)" = "$HOME/alpha" ] && left="$p"
done
shows_alpha() { lorv capture --plain "%$left" 2>/dev/null | grep -qx "$HOME/alpha"; }
until_holds shows_alpha type_into "$back" 2 'pwd' || fail "pwd in the left pane does not print ~/alpha"
shoot "pwd"
echo "session: passed"
