#!/bin/bash
# The sidebar's change counts in a whole session on a private virtual
# display, the Source Control tab open beside the pane: a file changed
# outside the application shows its counts once a quick command (`true`)
# ends in the pane; a checkout made outside takes them away again through
# the repository's watch; the same change counted again after `ls`; a
# commit from the Source Control tab clears them. Each within 2 s. The
# counts' corner of the sidebar is compared with itself in the same state
# before. Photographed at every step in the dark theme, then in the light.
#
# Usage: counts_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# The pane starts in the home folder: it is the repository, its dot files
# ignored so that the shell's own files add nothing untracked.
repo="$HOME"
git_in() { git -C "$repo" -c user.name=Dev -c user.email=dev@example.com "$@"; }
printf '/.*\n!/.gitignore\n' >"$repo/.gitignore"
git_in init -q -b main
git_in config user.name Dev
git_in config user.email dev@example.com
printf 'one\n' >"$repo/a.txt"
git_in add -A
git_in commit -q -m first

write_config() {
    cat >"$root/config/config.json" <<JSON
{"theme": "$1", "theme_preset": "$1", "theme_follow_system": false, "tab_bar_position": "left",
 "right_panel_visible": true, "right_panel_tab": "changes", "right_panel_width": 320, "scm_graph_expanded": false,
 "document_layout": "fill", "cursor_blink": false, "check_for_updates": false, "restore_session": false}
JSON
}
subject_is() { [ "$(git_in log -1 --format=%s)" = "$1" ]; }
in_pane() {
    focus_pane_area "$win" 3
    xdotool type --delay 30 "$1"
    xdotool key Return
}

write_config dark
launch_app
geometry "$win"
wx=$X wy=$Y wr=$((X + WIDTH))
panel_x=$((wr - 320)) box_y=$((wy + 88))
# The group header's counts, at the sidebar's right end.
counts() { region_sum "$((wx + 120))" "$((wy + 92))" 80 22; }
counts_are() { [ "$(counts)" = "$1" ]; }
counts_are_not() { [ "$(counts)" != "$1" ]; }
sleep 3
clean="$(counts)"
shoot "clean"

# 1. Changed outside; a command quicker than the pane's poll shows it.
printf 'one\ntwo\nthree\n' >"$repo/a.txt"
in_pane 'true'
wait_for 2 counts_are_not "$clean" || fail "the counts did not follow \`true\` after an outside change"
sleep 0.5
dirty="$(counts)"
shoot "after-true"

# 2. A checkout outside: the repository's watch takes the counts away.
git_in checkout -- a.txt
wait_for 2 counts_are "$clean" || fail "the counts stayed after an outside checkout"
shoot "after-checkout"

# 3. The same change again, seen at the end of `ls`: the same counts.
printf 'one\ntwo\nthree\n' >"$repo/a.txt"
in_pane 'ls'
wait_for 2 counts_are "$dirty" || fail "the counts after \`ls\` are not those of the same change"
shoot "after-ls"

# 4. Committed from the Source Control tab (Commit All, with the key).
xdotool mousemove "$((panel_x + 120))" "$box_y" click 1
sleep 0.3
xdotool type --delay 40 'Two more lines'
xdotool key --clearmodifiers ctrl+shift+Return
wait_for 20 subject_is 'Two more lines' || fail "the tab committed nothing: $(git_in log -1 --format=%s)"
wait_for 2 counts_are "$clean" || fail "the counts stayed after a commit from the Source Control tab"
shoot "after-commit"

# 5. A push to no remote: git's fatal lines in the notice, and its whole
# output one click away.
git_push_notice() {
    focus_pane_area "$win" 3
    xdotool key --clearmodifiers ctrl+shift+p
    sleep 0.8
    xdotool type --delay 40 'Git: Push'
    sleep 0.5
    xdotool key Return
    sleep 2
}
git_push_notice
shoot "push-refused"

# 6. The light theme, with a change counted and the notice once more.
write_config light
printf 'one\ntwo\nthree\nfour\n' >"$repo/a.txt"
sleep 2
in_pane 'true'
sleep 2
shoot "light"
git_push_notice
shoot "light-push-refused"
echo "session: the counts followed a quick command, an outside checkout, \`ls\` and a commit from the Source Control tab"
