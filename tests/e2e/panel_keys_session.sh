#!/bin/bash
# The right panel as a region of the keyboard, in a whole session: a
# message typed into the Source Control tab's commit box, Tab onto Commit
# All, Escape, then a line typed and Enter: the line runs in the pane and
# nothing is committed. Each panel tab's key puts the keys on its first
# control (ringed, photographed in both themes); Escape gives them back to
# the pane, letters typed meanwhile reaching neither. Ctrl+F6 steps pane →
# sidebar → panel → pane, Ctrl+Shift+F6 the other way.
#
# Usage: panel_keys_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

# The pane starts in the home folder: a repository with one commit and a
# change to it, so that Commit All may commit.
repo="$HOME"
git_in() { git -C "$repo" -c user.name=Dev -c user.email=dev@example.com "$@"; }
printf '/.*\n!/.gitignore\n' >"$repo/.gitignore"
echo "first" >"$repo/README.md"
git_in init -q -b main
git_in add README.md .gitignore
git_in commit -q -m "First"
echo "second" >>"$repo/README.md"
commits() { git_in rev-list --count HEAD; }
cat >"$config" <<JSON
{"theme_preset": "light", "theme_follow_system": false, "tab_bar_position": "left",
 "right_panel_visible": true, "right_panel_tab": "changes", "right_panel_width": 320,
 "document_layout": "fill", "cursor_blink": false, "check_for_updates": false, "restore_session": false}
JSON

export LORV_SCENE_TEXT="$scene"
launch_app
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"
# The tab's status shows its change.
wait_for 30 window_says "README.md" 2>/dev/null || sleep 3
shoot "start"

# 1. The commit box clicked, a message typed, Tab onto Commit All, Escape:
# the line typed next runs in the pane, and no commit is made.
geometry "$win"
xdotool mousemove "$((X + WIDTH - 200))" "$((Y + 88))" click 1
sleep 0.5
xdotool type --delay 40 "msg2"
keys Tab
sleep 0.5
shoot "commit-all-ringed-light"
keys Escape
say after-commit-box
wait_for 15 captured "$pane" after-commit-box || fail "after Escape from the panel, the line did not run in the pane"
sleep 1
[ "$(commits)" -eq 1 ] || fail "Enter after Escape made a commit: $(git_in log --format=%s | head -3)"

# 2. Each tab's key: the keys on its first control; letters typed there
# reach no pane; Escape gives the keys back.
for tab in k l i; do
    keys "ctrl+shift+$tab"
    sleep 0.8
    shoot "tab-$tab-light"
    xdotool type --delay 40 "zq"
    keys Escape
    say "after-$tab"
    wait_for 15 captured "$pane" "after-$tab" || fail "after Ctrl+Shift+${tab^^} and Escape, the line did not run whole in the pane"
done
[ "$(commits)" -eq 1 ] || fail "a tab key made a commit"

# The rings in the dark theme.
set_theme dark
sleep 1
keys ctrl+shift+k
sleep 0.8
shoot "tab-k-dark"
keys Escape
set_theme light

# 3. The region key: pane → sidebar (its search takes the letters) →
# panel → pane, where a line runs whole; and back the other way.
keys ctrl+F6
sleep 0.5
xdotool type --delay 40 "zq"
sleep 0.5
shoot "region-sidebar"
keys ctrl+F6
sleep 0.5
shoot "region-panel"
keys ctrl+F6
say after-cycle
wait_for 15 captured "$pane" after-cycle || fail "Ctrl+F6 three times did not come back to the pane"
keys ctrl+shift+F6
sleep 0.5
keys Escape
say after-back
wait_for 15 captured "$pane" after-back || fail "Ctrl+Shift+F6 then Escape did not come back to the pane"
[ "$(commits)" -eq 1 ] || fail "the region keys made a commit"

app_alive || fail "the interface ended"
echo "session: passed"
