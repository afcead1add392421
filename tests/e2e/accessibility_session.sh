#!/bin/bash
# The window as a screen reader meets it, on a private virtual display with
# a real accessibility bus (at-spi2-core's bus launcher and registry) and a
# pyatspi client standing in for Orca's reading path: the application
# "lorv" shows its window with the sidebar's tabs and the pane; a command
# typed in the pane is told as inserted text and read back from the pane's
# text with the prompt as the line at the caret; the palette walked by keys
# tells each row it lands on as the focus and runs the row chosen; and the
# settings walked by keys tell the switch reached by its row's label, which
# Space then flips. The right panel's tabs are a tab list with the page
# shown selected; a change's diff is one text whose lines say added or
# removed and the line numbers; the key help tells each action with its
# keys; and the question Qt shows for "Restore all defaults" has the
# keyboard from the start and gives it back when dismissed.
#
# Usage: accessibility_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, at-spi2-core or pyatspi are
# not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"
# shellcheck source=lib/atspi.sh
. "$(dirname "$0")/lib/atspi.sh"

printf '{"tab_bar_position": "left", "theme_preset": "dark", "startup_mode": "normal", "remember_window_size": true,
 "keybindings": {"SplitRight": "ctrl-alt-shift-y"}}\n' >"$config"

# The pane starts in the home folder: a repository with a line changed,
# for the Source Control tab and the diff. Dot files are ignored so that
# the shell's own files add nothing.
git_in() { git -C "$HOME" -c user.name=Dev -c user.email=dev@lorv.invalid "$@"; }
printf '/.*\n!/.gitignore\n' >"$HOME/.gitignore"
printf '# Shop\n\nA small shop.\n' >"$HOME/README.md"
git_in init -q -b main
git_in add -A
git_in commit -q -m first
printf '# Shop\n\nA small shop with a cart.\n' >"$HOME/README.md"

pane_text() { "${client[@]}" pane 2>>"$root/atspi.err"; }
pane_says() { pane_text | grep -qF -- "$1"; }

launch_app
xdotool windowsize "$win" 1100 720 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"

# 1. The tree: the application holds the window, whose parts are the
# sidebar's tree with a tab and the pane, a terminal named by its tab and
# folder.
wait_for 60 tree_has '^1\t(frame|window)\t' || fail "the application lorv shows no window: $(tree | head -20)"
wait_for 30 tree_has '\tterminal\t.+' || fail "the window shows no named terminal pane: $(tree | head -40)"
tree >"$root/tree-1.txt"
echo "--- the tree (first 40 nodes)"
head -40 "$root/tree-1.txt"
# The sidebar is a tree whose tree items (Qt tells them as table cells)
# are its groups and tabs: here the home folder's repository and its tab.
grep -qP '\ttree\tSidebar\t' "$root/tree-1.txt" || fail "no sidebar tree in the window: $(head -40 "$root/tree-1.txt")"
grep -qP '\ttable cell\t~\t.*selected' "$root/tree-1.txt" || fail "no named tab in the window: $(head -40 "$root/tree-1.txt")"
grep -qP '\tterminal\t.*~' "$root/tree-1.txt" || fail "the pane is not named by its folder: $(grep terminal "$root/tree-1.txt")"

listen

# 2. A command and its output: told as inserted text, and readable from
# the pane's text, with the prompt again as the line at the caret.
token="a11y-$RANDOM"
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"
say "$token"
wait_for 30 told "^object:text-changed:insert\tterminal\t.*\t.*$token" ||
    fail "no text insertion told the output: $(tail -20 "$events")"
wait_for 15 pane_says "$token" || fail "the pane's text lacks the output: $(pane_text | tail -5)"
pane_text >"$root/pane.txt"
grep -qxF "$token" "$root/pane.txt" || fail "the output is not a line of the pane's text: $(tail -5 "$root/pane.txt")"
current="$(grep -P '^CURRENT\t' "$root/pane.txt" | cut -f2)"
echo "session: the line at the caret reads \"$current\""
[ -n "$current" ] && [ "$current" != "$token" ] && ! grep -qF "echo $token" <<<"$current" ||
    fail "the line at the caret is not the new prompt: \"$current\""
shoot "pane"

# 3. The palette by keys: each row the keys land on is told as the focus,
# by its name; the row typed for runs.
focused_rows() { told_count '^focus:\tlist item\t.+'; }
rows=$(focused_rows)
keys ctrl+shift+p
wait_for 30 told_more '^focus:\tlist item\t.+' "$rows" || fail "opening the palette told no focused row: $(tail -10 "$events")"
first="$(last_focus)"
rows=$(focused_rows)
keys Down
wait_for 15 told_more '^focus:\tlist item\t.+' "$rows" || fail "Down in the palette told no focused row: $(tail -10 "$events")"
second="$(last_focus)"
[ "$first" != "$second" ] || fail "Down told the same row again: $second"
echo "session: the palette told \"$first\", then \"$second\""
xdotool type --delay 40 "split down"
wait_for 15 told '^focus:\tlist item\tSplit Down' || fail "typing did not bring the focus to Split Down: $(tail -10 "$events")"
shoot "palette"
ws="$(wait_workspace_of_pane "$pane")"
keys Return
wait_for 30 shape_is "$ws" "1 2" || fail "the palette's row did not split the pane: $(shape_of "$ws")"
wait_for 15 told '^focus:\tterminal\t' || fail "the new pane was not told as the focus: $(tail -10 "$events")"

# 4. The settings by keys: the switch reached is told by its row's label,
# and Space flips it (told, and written to config.json).
until_holds "logged_times settings.opened 1" open_settings_by_key || fail "Ctrl+Shift+, opened no settings"
keys Tab
for page in terminal input ssh password-triggers agents window-tabs; do
    shown="$(grep -c "settings show settings:$page" "$log")"
    keys Down
    wait_for 15 logged_times "settings show settings:$page" "$((shown + 1))" || fail "Down did not show $page"
done
keys Tab
wait_for 15 told '^focus:\tcombo box\tStartup window' || fail "the startup choice was not told by its label: $(tail -10 "$events")"
keys Tab
wait_for 15 told '^focus:\tcheck box\tRemember window size' || fail "the switch was not told by its label: $(tail -10 "$events")"
checked=$(told_count '^object:state-changed:checked\tcheck box\tRemember window size')
keys space
wait_for 15 setting_is remember_window_size false || fail "Space did not flip the switch: $(cat "$config")"
wait_for 15 told_more '^object:state-changed:checked\tcheck box\tRemember window size' "$checked" ||
    fail "the switch's new state was not told: $(tail -10 "$events")"
shoot "settings"
keys Escape

# 5. The right panel's tabs: a tab list, the tab of the page shown selected
# (Ctrl+Shift+K shows Source Control).
keys ctrl+shift+k
wait_for 15 tree_has '\tpage tab list\tRight Panel\t' || fail "the right panel's tabs are no tab list: $(tree | grep -i 'tab' | head -20)"
wait_for 15 tree_has '\tpage tab\tSource Control\tselected' || fail "the Source Control tab is not told as selected: $(tree | grep -P 'page tab\t' | head)"
tree_has '\tpage tab\tInfo\t(?!.*selected)' || fail "the Info tab is told as selected too: $(tree | grep -P 'page tab\t' | head)"
shoot "right-panel"

# 6. The diff of the change, opened by its row's action: it takes the focus
# as one text whose lines say added or removed and the line numbers.
diff_text() { "${client[@]}" text "document frame" "Diff" 2>>"$root/atspi.err"; }
diff_reads() { diff_text | grep -qxF -- "$1"; }
wait_for 30 "${client[@]}" act "list item" "README" || fail "no Source Control row of README.md: $(tree | grep 'list item' | head)"
wait_for 15 told '^focus:\tdocument frame\tDiff\t' || fail "the diff was not told as the focus: $(tail -10 "$events")"
wait_for 15 diff_reads "Added, line 3: A small shop with a cart." || fail "the diff does not read its added line: $(diff_text | head -20)"
diff_text >"$root/diff.txt"
grep -qxF "Removed, line 3: A small shop." "$root/diff.txt" || fail "the diff does not read its removed line: $(head -20 "$root/diff.txt")"
grep -qxF "Unchanged, line 1, new line 1: # Shop" "$root/diff.txt" || fail "the diff does not read an unchanged line: $(head -20 "$root/diff.txt")"
echo "--- the diff as read"
cat "$root/diff.txt"
shoot "diff"
terminals=$(told_count '^focus:\tterminal\t')
keys Escape
wait_for 15 told_more '^focus:\tterminal\t' "$terminals" || fail "closing the diff did not give the pane the focus: $(tail -5 "$events")"

# 7. The key help, from the palette: each shortcut is told as its action,
# with its keys.
rows=$(focused_rows)
keys ctrl+shift+p
wait_for 30 told_more '^focus:\tlist item\t.+' "$rows" || fail "the palette did not open: $(tail -5 "$events")"
xdotool type --delay 40 "keyboard shortcuts"
wait_for 15 told '^focus:\tlist item\tKeyboard Shortcuts' || fail "the palette did not reach Keyboard Shortcuts: $(tail -5 "$events")"
keys Return
wait_for 15 logged_times "settings show settings:keybindings" 1 || fail "Keyboard Shortcuts showed no key help: $(grep 'settings show' "$log" | tail -3)"
key_until_told Tab '^focus:\tpush button\t[^\t]+\t[^\t]*\tCtrl\+' 30 ||
    fail "Tab in the key help reached no shortcut told with its keys: $(grep '^focus:' "$events" | tail -10)"
echo "session: the key help told \"$(grep -P '^focus:' "$events" | tail -1 | cut -f3,5)\""
shoot "key-help"

# 8. Qt's question for "Restore all defaults": Space on the button shows it
# with the keyboard on its default button, Cancel; Escape dismisses it,
# keeps the bindings and gives the keys back to the window.
key_until_told shift+Tab '^focus:\tpush button\tRestore all defaults' 40 ||
    fail "Shift+Tab reached no Restore all defaults: $(grep '^focus:' "$events" | tail -10)"
keys space
wait_for 15 told '^focus:\tpush button\tCancel\t' || fail "the question did not take the keyboard: $(tail -10 "$events")"
tree_has '^1\t(alert|dialog)\t.+' || fail "the question is not named: $(tree | grep -P '^1\t')"
shoot "question"
restores=$(told_count '^focus:\tpush button\tRestore all defaults')
keys Escape
wait_for 15 told_more '^focus:\tpush button\tRestore all defaults' "$restores" ||
    fail "dismissing the question did not give the keys back: $(tail -10 "$events")"
grep -qF ctrl-alt-shift-y "$config" || fail "dismissing the question changed the bindings: $(cat "$config")"
keys Escape

echo "--- what the client was told (last 30)"
tail -30 "$events"
app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
