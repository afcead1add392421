#!/bin/bash
# The Source Control tab in a whole session on a private virtual display:
# the pane stands in a repository with a bare remote on disk and 450
# commits of history. An untracked file is staged from its row, a message
# typed and committed with Ctrl+Shift+Enter; a branch is made from the
# palette's Create Branch… prompt and published with the sync button;
# History is opened and paged; a commit's detail opens a file of it in the
# diff overlay; a change is discarded after its question (cancelled first).
# Photographed at every step in the dark theme, then once more in the
# light one.
#
# Usage: scm_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# The pane starts in the home folder: it is the repository, its dot files
# ignored so that the shell's own files add nothing untracked.
repo="$HOME"
remote="$root/remote.git"
git_in() { git -C "$repo" -c user.name=Dev -c user.email=dev@example.com "$@"; }
git init -q --bare -b main "$remote"
printf '/.*\n!/.gitignore\n' >"$repo/.gitignore"
git_in init -q -b main
git_in config user.name Dev
git_in config user.email dev@example.com
for i in $(seq 1 450); do
    echo "line $i" >>"$repo/log.txt"
    git_in add log.txt .gitignore
    git_in commit -q -m "Step $i of the log"
done
git_in remote add origin "$remote"
git_in push -q -u origin main
printf 'remember the tests\n' >"$repo/notes.txt"
# A tracked change too, kept through the commit and discarded at the end.
echo "edited" >>"$repo/log.txt"

write_config() {
    cat >"$root/config/config.json" <<JSON
{"theme": "$1", "theme_preset": "$1", "theme_follow_system": false, "tab_bar_position": "left",
 "right_panel_visible": true, "right_panel_tab": "changes", "right_panel_width": 320, "scm_graph_expanded": false,
 "document_layout": "fill", "cursor_blink": false, "check_for_updates": false, "restore_session": false}
JSON
}
last_subject() { git_in log -1 --format=%s; }
subject_is() { [ "$(last_subject)" = "$1" ]; }
staged_has() { git_in diff --cached --name-only | grep -qx "$1"; }
branch_is() { [ "$(git_in branch --show-current)" = "$1" ]; }
remote_has() { git --git-dir "$remote" rev-parse -q --verify "refs/heads/$1" >/dev/null; }
palette() {
    xdotool key --clearmodifiers ctrl+shift+p
    sleep 0.8
    xdotool type --delay 40 "$1"
    sleep 0.5
    xdotool key Return
}

write_config dark
launch_app
geometry "$win"
wx=$X wy=$Y wr=$((X + WIDTH)) wb=$((Y + HEIGHT))
# The tab's rows, from the top of the window: the branch row, the commit
# box, the staged line, then the first group header and its first row.
branch_y=$((wy + 54)) box_y=$((wy + 88)) header_y=$((wy + 159)) row_y=$((wy + 185))
# Changes (log.txt) above Untracked (notes.txt): the untracked row is the
# second group's first.
untracked_y=$((wy + 237))
panel_x=$((wr - 320))
# The pane's git probe and the tab's first status.
sleep 3
shoot "started"

# 1. The untracked file staged from its row (the row's + at its right end).
xdotool mousemove "$((panel_x + 120))" "$untracked_y"
sleep 0.5
shoot "row-hovered"
xdotool mousemove "$((wr - 21))" "$untracked_y" click 1
wait_for 20 staged_has notes.txt || fail "the row's Stage did not stage notes.txt"
sleep 1
shoot "staged"

# 2. A message, committed with Ctrl+Shift+Enter from the box.
xdotool mousemove "$((panel_x + 120))" "$box_y" click 1
sleep 0.3
xdotool type --delay 40 'Add the notes'
shoot "message"
xdotool key --clearmodifiers ctrl+shift+Return
wait_for 20 subject_is 'Add the notes' || fail "Ctrl+Shift+Enter committed nothing: $(last_subject)"
sleep 1
shoot "committed"

# 3. A branch from the palette's prompt, then published with the sync button.
focus_pane_area "$win"
palette 'Create Branch'
sleep 0.8
xdotool type --delay 40 'topic'
shoot "branch-prompt"
xdotool key Return
wait_for 20 branch_is topic || fail "the prompt made no branch: $(git_in branch --show-current)"
sleep 1
shoot "branch"
xdotool mousemove "$((wr - 18))" "$branch_y" click 1
wait_for 30 remote_has topic || fail "the sync button did not publish topic"
sleep 1
shoot "published"

# 4. History: opened with a click on its header, scrolled to its end and paged.
xdotool mousemove "$((panel_x + 40))" "$((wb - 12))" click 1
sleep 2
shoot "history"
list_y=$((wb - 120))
history_header="$(region_sum "$panel_x" "$((wb - 258))" 320 20)"
xdotool mousemove "$((panel_x + 160))" "$list_y"
xdotool click --repeat 120 --delay 25 5
sleep 1
shoot "history-end"
xdotool mousemove "$((panel_x + 160))" "$((wb - 12))" click 1
wait_for 20 region_changed "$panel_x" "$((wb - 258))" 320 20 "$history_header" || fail "Load more did not change the count"
sleep 1
shoot "history-paged"

# 5. A commit's detail (the third row: a step of the log without refs) and its file in the overlay.
xdotool mousemove "$((panel_x + 160))" "$list_y"
xdotool click --repeat 150 --delay 25 4
sleep 0.5
xdotool mousemove "$((panel_x + 160))" "$((wb - 260 + 24 + 60))" click 1
sleep 1.5
shoot "detail"
panes="$(region_sum "$((wx + 240))" "$((wy + 60))" 300 300)"
xdotool mousemove "$((panel_x + 80))" "$((wy + 283))" click 1
wait_for 20 region_changed "$((wx + 240))" "$((wy + 60))" 300 300 "$panes" || fail "the detail's file opened no diff"
sleep 1
shoot "overlay"
xdotool key Escape
sleep 1
# Back to the changes.
xdotool mousemove "$((panel_x + 30))" "$header_y" click 1
sleep 0.5

# 6. The tracked change discarded after its question: Cancel keeps it, the
# second button discards.
shoot "changed"
xdotool mousemove "$((panel_x + 120))" "$row_y"
sleep 0.5
before="$(visible_windows)"
xdotool mousemove "$((wr - 40))" "$row_y" click 1
wait_for 20 has_new_window "$before" || fail "discarding asked nothing"
prompt="$(new_window "$before")"
sleep 0.5
shoot "discard-question"
xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
xdotool key Return
sleep 1
[ "$(tail -1 "$repo/log.txt")" = "edited" ] || fail "Cancel discarded the change"
xdotool mousemove "$((panel_x + 120))" "$row_y"
sleep 0.5
before="$(visible_windows)"
xdotool mousemove "$((wr - 40))" "$row_y" click 1
wait_for 20 has_new_window "$before" || fail "discarding asked nothing the second time"
prompt="$(new_window "$before")"
xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
xdotool key Tab space
wait_for 20 eval '[ "$(tail -1 "$repo/log.txt")" = "line 450" ]' || fail "the second button did not discard: $(cat "$repo/log.txt" | tail -2)"
sleep 1
shoot "discarded"

# 7. The light theme, History open.
write_config light
sleep 3
shoot "light"
echo "session: staged, committed with the key, branched and published, paged History, opened a commit's file and discarded after the question"
