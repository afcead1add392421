#!/bin/bash
# The screens a screen reader meets beyond the pane, read on a real
# accessibility bus by the pyatspi client that stands in for Orca: the
# window's icon buttons by their labels; the "+" menu, opened by the
# client's press, and its rows, one pressed by the client opening its tab;
# the "…" menu walked into a submenu, whose row the keys are on is the
# focus; a tab's menu with its heading a label; a new group's name field by
# what it names, and the group a branch of the sidebar's tree by its name,
# holding its tab; the switcher's lists, its rows by their names, its form's
# fields by their labels; the settings' pages as a tab list walked by keys,
# a stepper heard with its value, bounds and text with its unit, a
# slider reading as drawn, a choice reading what is chosen, the theme card
# by its theme; the changed files by name with their state in words, in
# Source Control and in the Files tab's tree inside their folder, a notice
# with its close button; the tab numbers shown while
# Ctrl+Shift is held told as each tab's keys; and the same window in
# Japanese, its names in the interface's language.
#
# Usage: accessibility_screens_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, at-spi2-core or pyatspi are
# not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"
# shellcheck source=lib/atspi.sh
. "$(dirname "$0")/lib/atspi.sh"

printf '{"tab_bar_position": "left", "theme_preset": "dark", "startup_mode": "normal"}\n' >"$config"
# A repository in the home folder with a file changed, for Source Control.
git_in() { git -C "$HOME" -c user.name=Dev -c user.email=dev@lorv.invalid "$@"; }
printf '/.*\n!/.gitignore\n' >"$HOME/.gitignore"
printf 'one\n' >"$HOME/README.md"
git_in init -q -b main
git_in add -A
git_in commit -q -m first
printf 'two\n' >"$HOME/README.md"

# Presses the node of role $1 named $2 with the pointer, where the client
# says it is drawn.
press_node() {
    local at
    at="$("${client[@]}" where "$1" "$2" 2>>"$root/atspi.err")" || return 1
    # The position is two words, split on purpose.
    # shellcheck disable=SC2086
    xdotool mousemove $at click "${3:-1}"
}
node_drawn() { "${client[@]}" where "$1" "$2" >/dev/null 2>>"$root/atspi.err"; }

launch_app
xdotool windowsize "$win" 1100 720 windowmove "$win" 0 24 2>/dev/null || true
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
wait_for 60 tree_has '\tterminal\t.+' || fail "the window shows no named terminal pane: $(tree | head -20)"
listen
until_holds "captured $pane ready" focus_and_say ready || fail "typing does not reach the pane"
workspace="$(tree | grep -P '^1\t(frame|window)\t' | head -1 | cut -f3)"
[ -n "$workspace" ] || fail "the window has no name: $(tree | head -3)"

# 1. The icon buttons are named by the labels their tooltips show.
for name in "New Tab" "Hide Sidebar"; do
    tree_has "\tpush button\t$name\t" || fail "no button named $name: $(tree | grep 'push button' | head)"
done

# 2. The "+" menu, opened by the client's press of its button: a menu
# named New Tab with its headings as labels; Down lands on a row, told as
# the focus.
focus_after 'popup menu\tNew Tab\t' "${client[@]}" act "push button" "New Tab" ||
    fail "the + menu was not told as the focus: $(tail -5 "$events")"
tree_has '\tlabel\tLocal\t' || fail "the + menu's heading is no label: $(tree | grep -A4 'popup menu')"
focus_after 'menu item\t.+' keys Down || fail "Down in the + menu told no row: $(tail -5 "$events")"
shoot "new-tab-menu"
focus_after 'terminal\t' keys Escape || fail "closing the + menu did not give the pane the focus"
# The client's press on one of its rows does what a click does: the menu
# closes and the row's new tab opens, its pane the focus.
# (The home folder's repository groups its tabs: Qt tells the group and
# the tabs, tree items, as table cells.)
sidebar_tabs() { tree | grep -cP '\ttable cell\t~\t'; }
sidebar_tabs_are() { [ "$(sidebar_tabs)" = "$1" ]; }
sidebar_tabs_are 1 || fail "the sidebar's tree does not hold the one tab: $(tree | grep -A4 -P '\ttree\tSidebar')"
focus_after 'popup menu\tNew Tab\t' "${client[@]}" act "push button" "New Tab" || fail "the + menu did not open again"
row="$("${client[@]}" children "popup menu" "New Tab" 2>>"$root/atspi.err" | grep -P '^menu item\t' | head -1 | cut -f2)"
[ -n "$row" ] || fail "the + menu has no rows: $(dump | grep -A6 'popup menu')"
dump | grep -P "^\s*menu item\t\Q$row\E\t.*actions=[^ ]*Press" >/dev/null || fail "the row $row has no press action: $(dump | grep -P 'menu item')"
focus_after 'terminal\t' "${client[@]}" act "menu item" "$row" || fail "the client's press on $row gave no pane the focus: $(tail -5 "$events")"
wait_for 15 sidebar_tabs_are 2 || fail "the client's press on $row opened no tab: $(tree | grep -A4 -P '\ttree\tSidebar')"
tree_has '\tpopup menu\tNew Tab\t' && fail "the + menu stayed open after the press"

# 3. The "…" menu: shown with the pointer over the title bar; its rows are
# walked by keys, and Right into a submenu tells the submenu's row, the
# item it hangs from expanded.
xdotool mousemove 700 44
wait_for 15 node_drawn "push button" "More" || fail "the title bar shows no More button: $(tree | grep 'push button')"
focus_after 'popup menu\t' press_node "push button" "More" || fail "the … menu was not told as the focus: $(tail -5 "$events")"
key_until_told Down '^focus:\tmenu item\tFile\t' 8 || fail "Down did not reach File: $(grep '^focus:' "$events" | tail -5)"
focus_after 'menu item\tNew Tab\t' keys Right || fail "Right did not tell the submenu's row: $(tail -5 "$events")"
tree_has '\tmenu item\tFile\t.*expanded' || fail "File is not told expanded: $(tree | grep -P 'menu item\tFile')"
focus_after 'menu item\t(?!New Tab\t).+' keys Down || fail "Down in the submenu told no row: $(tail -5 "$events")"
shoot "title-menu"
focus_after 'menu item\tFile\t' keys Left || fail "Left did not give the focus back to File: $(tail -5 "$events")"
focus_after 'terminal\t' keys Escape || fail "closing the … menu did not give the pane the focus"

# 4. A tab's menu: its heading is a label and not the menu's name; Down
# lands on its first row.
focus_after 'popup menu\t' press_node "table cell" "~" 3 || fail "the tab's menu was not told as the focus: $(tail -5 "$events")"
tree_has '\tlabel\tMove to Group\t' || fail "the tab menu's heading is no label: $(tree | grep -A3 'popup menu')"
tree_has '\tpopup menu\tMove to Group\t' && fail "the tab's menu is named by its heading"
focus_after 'menu item\tRename Tab' keys Down || fail "Down in the tab's menu did not reach Rename Tab…: $(tail -5 "$events")"

# 5. New Group…: the name's field is told by what it names; the group made
# is a group of the sidebar by its name, told expanded.
focus_after 'menu item\tNew Group' keys Down || fail "Down did not reach New Group…: $(tail -5 "$events")"
focus_after 'text\tGroup name\t' keys Return || fail "the group's name field was not told by its name: $(tail -5 "$events")"
keys ctrl+a
xdotool type --delay 40 "Shop"
focus_after 'terminal\t' keys Return || fail "naming the group did not give the pane the focus: $(tail -5 "$events")"
# Qt tells a tree item as a table cell; the group holds its tab.
wait_for 15 tree_has '\ttable cell\tShop\t.*expanded' || fail "the sidebar's group is not told by its name: $(tree | grep -A4 -P '\ttree\t')"
[ "$("${client[@]}" parent "table cell" "~")" = "$(printf 'table cell\tShop')" ] ||
    fail "the grouped tab is not inside its group: $("${client[@]}" parent "table cell" "~")"
# The client's press folds the group: told folded, its tab no longer in
# it; a second press opens it again.
shop_holds() { [ "$("${client[@]}" children "table cell" Shop 2>>"$root/atspi.err" | grep -c '^table cell')" = "$1" ]; }
"${client[@]}" act "table cell" "Shop" || fail "the group could not be pressed"
wait_for 15 tree_has '\ttable cell\tShop\t(?!.*expanded)' || fail "the folded group is still told expanded: $(tree | grep -P 'Shop')"
shop_holds 0 || fail "the folded group still holds a tab: $("${client[@]}" children "table cell" Shop)"
"${client[@]}" act "table cell" "Shop" || fail "the group could not be pressed again"
wait_for 15 tree_has '\ttable cell\tShop\t.*expanded' || fail "the group opened again is not told expanded"
wait_for 15 shop_holds 1 || fail "the group opened again does not hold its tab: $("${client[@]}" children "table cell" Shop)"

# 6. The switcher: its workspaces a list, the row of this window told by
# the workspace's name with where it is; New Workspace a button; the form
# tells its field by its label and its host choice with its value.
focus_after "list item\t$workspace\t[^\t]*\tlocal" keys ctrl+shift+s || fail "the switcher's row was not told by its name: $(tail -5 "$events")"
tree_has '\tlist\tWorkspaces\t' || fail "the switcher's workspaces are no list: $(tree | grep -P '\tlist' | head)"
tree_has '\tpush button\tNew Workspace' || fail "New Workspace is no button: $(tree | grep -A8 'dialog')"
shoot "switcher"
focus_after 'text\tName\t' keys ctrl+alt+shift+n || fail "the form's field was not told by its label: $(tail -5 "$events")"
tree_has '\tcombo box\tHost\t' || fail "the form's host is no choice named Host: $(tree | grep -A6 'dialog')"
keys Escape
wait_for 15 tree_has "\tlist item\t$workspace\t" || fail "Escape did not go back to the switcher's list"
keys Escape

# 7. The settings: the pages a tab list walked by Down, the page shown
# selected; Tab reaches the theme card by its theme and the font size's
# stepper by its row's label, with its value.
until_holds "logged_times settings.opened 1" open_settings_by_key || fail "Ctrl+Shift+, opened no settings"
focus_after 'page tab\tAppearance\t' keys Tab || fail "Tab did not reach the Appearance page's tab: $(tail -5 "$events")"
tree_has '\tpage tab list\tSettings pages\t' || fail "the settings' pages are no tab list: $(tree | head -30)"
focus_after 'page tab\tTerminal\t' keys Down || fail "Down did not tell the Terminal page: $(tail -5 "$events")"
wait_for 15 tree_has '\tpage tab\tTerminal\tselected' || fail "the Terminal page is not told selected"
focus_after 'page tab\tAppearance\t' keys Up || fail "Up did not tell the Appearance page: $(tail -5 "$events")"
key_until_told Tab '^focus:\tpush button\tDark\t' 10 || fail "Tab reached no theme card: $(grep '^focus:' "$events" | tail -8)"
key_until_told Tab '^focus:\tspin button\tFont size\t' 20 || fail "Tab reached no font size told by its label: $(grep '^focus:' "$events" | tail -8)"
# A stepped number: its value with its bounds and step, and its text as
# drawn, with the unit; a slider's text is the one drawn beside it.
wait_for 15 dump_has '^\s*spin button\tFont size\t.*value=\d+ min=4 max=256 step=1' || fail "the font size tells no value and bounds: $(dump | grep 'Font size')"
reads() { "${client[@]}" text "$1" "$2" 2>>"$root/atspi.err" | grep -qP "$3"; }
reads "spin button" "Font size" '^\d+(\.\d+)? px$' || fail "the font size does not read with its unit: $("${client[@]}" text "spin button" "Font size")"
reads slider Opacity '^\d+%$' || fail "the opacity does not read as drawn: $("${client[@]}" text slider Opacity)"
dump_has '^\s*slider\tOpacity\t.*value=[\d.]+ min=0.2 max=1 step=0.01' || fail "the opacity tells no bounds: $(dump | grep Opacity)"
# A choice reads what is chosen, as its text.
choice_reads() { [ "$("${client[@]}" text "combo box" "$1" 2>>"$root/atspi.err")" = "$2" ]; }
wait_for 15 choice_reads Language English || fail "the language's choice does not read English: $("${client[@]}" text "combo box" Language)"
shoot "settings"
keys Escape

# 8. Source Control: a changed file is named by its file, its state said
# in words.
keys ctrl+shift+k
wait_for 30 dump_has '^\s*list item\tREADME\.md\tModified' || fail "the changed file is not told by name and state: $(dump | grep 'list item')"
# Publishing a branch the repository has no remote for fails: the notice
# is an alert by its text, its close button named.
notice_closes() { dump | grep -A4 -P '^\s*alert\t.*origin' | grep -qP '^\s*push button\tClose\t'; }
"${client[@]}" act "push button" "Publish Branch" || fail "no Publish Branch button: $(tree | grep 'push button')"
wait_for 30 dump_has '^\s*alert\t.*origin' || fail "the failed push showed no notice: $(dump | grep -v 'list item' | tail -20)"
notice_closes || fail "the notice's close button is not named: $(dump | grep -A4 alert)"
shoot "notice"
# The Files tab: a file is a tree item (a table cell, as Qt tells it) by
# its name, its state in the words Source Control uses, inside the item of
# its folder.
"${client[@]}" act "page tab" "Files" || fail "no Files tab: $(tree | grep 'page tab')"
wait_for 30 dump_has '^\s*table cell\tREADME\.md\tModified\t' || fail "the file's row is not told by name and state: $(dump | grep -A8 -P '\ttree\tFiles')"
"${client[@]}" parent "table cell" "README.md" | grep -qP '^table cell\t.+' ||
    fail "the file's row is not inside its folder's: $("${client[@]}" parent "table cell" "README.md")"
shoot "files"

# 9. The tab numbers, shown while Ctrl+Shift is held: each tab is told the
# keys that reach it.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool keydown ctrl+shift
wait_for 15 dump_has '^\s*table cell\t~\tCtrl\+Shift\+1\t' || { xdotool keyup ctrl+shift; fail "the shown tab number was not told: $(dump | grep 'table cell')"; }
shoot "tab-numbers"
xdotool keyup ctrl+shift
wait_for 15 eval '! dump_has "^\s*table cell\t~\tCtrl\+Shift\+1\t"' || fail "the tab still tells its number after the keys went up"

# 10. The interface in Japanese: the window's names follow its language,
# the sidebar's list, a palette row and the settings' pages among them.
python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))
c["gui_language"] = "ja-JP"
open(sys.argv[1] + ".new", "w").write(json.dumps(c))' "$config" || fail "config.json could not be read: $(cat "$config")"
mv "$config.new" "$config"
wait_for 30 tree_has '\ttree\tサイドバー\t' || fail "the sidebar's tree is not named in Japanese: $(tree | grep -P '\ttree\t')"
focus_after 'list item\t新しいタブ' keys ctrl+shift+p || fail "the palette's row is not named in Japanese: $(tail -5 "$events")"
tree_has '\tdialog\tコマンドパレット\t' || fail "the palette is not named in Japanese: $(tree | grep dialog)"
shoot "japanese"
keys Escape
until_holds "logged_times settings.opened 2" open_settings_by_key || fail "Ctrl+Shift+, opened no settings again"
wait_for 15 tree_has '\tpage tab list\t設定ページ\t' || fail "the settings' pages are not named in Japanese: $(tree | grep 'page tab list')"
keys Escape

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
