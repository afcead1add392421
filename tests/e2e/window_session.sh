#!/bin/bash
# A whole session of the interface on a private virtual display, driven the
# way a user drives it: lorv-app starts on an empty configuration, a command
# typed into its first pane shows up in `lorv capture`, the pane is split
# and a tab opened from the pane's menu, a second window opens, every
# window is closed (the shells stay in the server), `lorv ls` names this
# computer as the holder of each workspace a window shows and no one once
# its window closed, `lorv ws attach` takes a shown workspace as before and
# the window holds it again once the command is done, a second launch brings
# the last window back with its panes, `lorv DIR` adds a tab to it, and
# "Quit lorv" in the tray's menu ends it all. A photograph of the screen is taken at every step.
#
# Usage: window_session.sh BIN_DIR SHOT_DIR
# The temporary directory with the logs is kept after a failure, or always
# when LORV_SESSION_KEEP is set.
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# The ATTACHED column of `lorv ls` for workspace $1.
attached_of() {
    lorv ls 2>/dev/null | awk -v id="${1:0:8}" '$1 == id { $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); print }'
}
attached_is() { [ "$(attached_of "$1")" = "$2" ]; }

# 1. Start: one window with one pane.
launch_app
first="$win" pane1="$pane"
ws1="$(wait_workspace_of_pane "$pane1")"
[ -n "$ws1" ] || fail "pane %$pane1 is in no workspace"
wait_for 30 shape_is "$ws1" "1 1" || fail "the workspace is not one tab of one pane: $(shape_of "$ws1")"
shoot "started"
wait_for 30 attached_is "$ws1" "this computer" || fail "lorv ls shows the window's workspace attached to '$(attached_of "$ws1")'"

# 2. Type into the first pane; the server's capture shows the output.
type_hello() {
    focus_pane_area "$first"
    sleep 0.5
    xdotool type --delay 40 'echo hello'
    xdotool key Return
}
until_holds "captured_hello $pane1" type_hello || fail "lorv capture of %$pane1 does not show hello: $(lorv capture --plain "%$pane1" 2>&1 | tail -5)"
shoot "echo-hello"

# 3. Split the pane (the menu's "Split Right", six entries above its end).
pane_menu_pick "$first" 6 split
wait_for 30 live_panes_are 2 || fail "splitting made no second pane"
wait_for 30 shape_is "$ws1" "1 2" || fail "the split is not in the server's tree: $(shape_of "$ws1")"
shoot "split"

# 4. A new tab (the menu's "New Tab", one above its end).
pane_menu_pick "$first" 1 tab
wait_for 30 live_panes_are 3 || fail "the new tab made no pane"
wait_for 30 shape_is "$ws1" "2 3" || fail "the new tab is not in the server's tree: $(shape_of "$ws1")"
shoot "new-tab"

# 5. A second window, on a workspace made from the command line.
mkdir -p "$HOME/second"
lorv new "$HOME/second" --open >"$root/new.out" 2>&1 || fail "lorv new --open failed: $(cat "$root/new.out")"
wait_for 60 window_count_is 2 || fail "the second window did not open"
wait_for 30 live_panes_are 4 || fail "the second workspace has no live pane"
second="$(app_windows | grep -vx "$first" | head -1)"
shoot "second-window"
ws2="$(lorv ls --json 2>/dev/null | tr -d ' \n' | grep -o '"id":"[0-9a-f-]*"' | cut -d'"' -f4 | grep -vx "$ws1" | head -1)"
[ -n "$ws2" ] || fail "the server lists no second workspace"
wait_for 30 attached_is "$ws2" "this computer" || fail "lorv ls shows the second window's workspace attached to '$(attached_of "$ws2")'"
attached_is "$ws1" "this computer" || fail "the second window took the first one's claim: '$(attached_of "$ws1")'"

# 6. Close every window, the first one last: the interface and its shells stay.
close_window "$second"
wait_for 30 window_gone "$second" || fail "the second window did not close"
wait_for 30 attached_is "$ws2" "-" || fail "the closed window's workspace still shows attached to '$(attached_of "$ws2")'"
attached_is "$ws1" "this computer" || fail "closing the second window released the first: '$(attached_of "$ws1")'"
# `lorv ws attach` takes a shown workspace over as it always could, now
# telling whom from; the window goes on showing it.
lorv ws attach "$ws1" >"$root/attach.out" 2>&1 || fail "lorv ws attach of the shown workspace failed: $(cat "$root/attach.out")"
grep -q "took over from this computer" "$root/attach.out" || fail "lorv ws attach did not say whom it took over from: $(cat "$root/attach.out")"
# The command's claim ends with it: the window that still shows the
# workspace holds it again.
wait_for 30 attached_is "$ws1" "this computer" || fail "after lorv ws attach ended, lorv ls shows the shown workspace attached to '$(attached_of "$ws1")'"
# The store keeps whole seconds: the first window is closed in a later one,
# so that it is the one a launch brings back.
closed_at="$(date +%s)"
wait_for 5 sh -c "[ \$(date +%s) -gt $closed_at ]"
close_window "$first"
wait_for 30 window_gone "$first" || fail "the first window did not close"
shoot "all-closed"
sleep 2
app_alive || fail "the interface ended with its last window"
live_panes_are 4 || fail "closing the windows ended shells: $(live_panes) live"
workspace_count_is 2 || fail "the server lists $(workspace_count) workspaces, not 2"
lorv ls
wait_for 30 attached_is "$ws1" "-" || fail "with every window closed, the first workspace shows attached to '$(attached_of "$ws1")'"
shape_is "$ws1" "2 3" || fail "the first workspace lost its layout: $(shape_of "$ws1")"

# 7. Launch again: the last window closed comes back with its tab and panes.
lorv-app >"$root/relaunch.out" 2>&1 </dev/null || fail "the second launch failed: $(cat "$root/relaunch.out")"
wait_for 60 window_count_is 1 || fail "launching again opened $(window_count) windows"
back="$(app_windows | head -1)"
sleep 2
shoot "relaunched"
wait_for 30 shape_is "$ws1" "2 3" || fail "the restored workspace changed on the server: $(shape_of "$ws1")"
live_panes_are 4 || fail "relaunching changed the shells: $(live_panes) live"
[ "$back" != "$second" ] || fail "the window brought back is the second one"
grep -q "launch: no window was open at quit; reattaching the last one closed" "$log" ||
    fail "the launch did not reattach the last window closed"
wait_for 30 grep -q "rebuilding 2 tab(s) of workspace $ws1" "$log" ||
    fail "the restored window did not rebuild its two tabs from the server"
if grep -q "could not attach pane" "$log"; then fail "the restored window left panes out"; fi

# The split tab, picked in the sidebar, shows both panes again, and the left
# one still takes typing into the first shell. Both tabs stand in the home
# folder, which is in no repository, so the sidebar shows them in one
# section without a header, the split tab first.
rows=(100 100 100)
tries=0
type_back() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$back"
    xdotool mousemove "$((X + 100))" "$((Y + rows[tries]))" click 1
    tries=$((tries + 1))
    sleep 0.5
    focus_pane_area "$back" 4
    sleep 0.5
    xdotool type --delay 40 'echo back'
    xdotool key Return
}
until_holds "captured_back $pane1" type_back || fail "typing into the restored pane did not reach %$pane1"
shoot "restored-split"

# `lorv DIR` reaches the running interface: a new tab there, in that directory.
mkdir -p "$HOME/third"
lorv "$HOME/third" >"$root/open.out" 2>&1 || fail "lorv DIR failed: $(cat "$root/open.out")"
wait_for 30 shape_is "$ws1" "3 4" || fail "lorv DIR opened no tab in the window: $(shape_of "$ws1")"
wait_for 30 live_panes_are 5 || fail "the tab of lorv DIR has no live pane"
window_count_is 1 || fail "lorv DIR opened another window"
sleep 1
shoot "open-path"

# 8. Quit through the tray: "Quit lorv", the last entry of its menu, then
# the confirmation.
quit_and_stop_from_tray
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
