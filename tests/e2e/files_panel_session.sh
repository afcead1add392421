#!/bin/bash
# The right panel in a whole session: lorv-app starts with the panel shown
# on its Files tab, the home folder (where the first pane stands) is the
# tree's root, a click opens the "docs" folder, a click on the file inside
# hands it to the desktop's opener (a stand-in xdg-open that records its
# argument). Files made beside the pane show up by themselves; New File,
# a rename onto a name that exists (refused, the listing kept) and Delete
# behind its prompt go through the row menu; a row dragged into the pane
# types its quoted path; a path printed in the pane is shown in the tree
# from the pane's menu ("Show in Files"); the Info tab shows the pane's
# session and the port a web server in the pane listens on. Photographed in the light and
# the dark theme.
#
# Usage: files_panel_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "light", "right_panel_visible": true, "right_panel_tab": "files", "right_panel_width": 320}\n' >"$config"
mkdir -p "$HOME/docs"
echo "a guide" >"$HOME/docs/guide.txt"
echo "read me" >"$HOME/readme.txt"

# The desktop's opener, replaced by one that writes down what it was given.
opened="$root/opened.txt"
mkdir -p "$root/stub"
cat >"$root/stub/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
STUB
chmod +x "$root/stub/xdg-open"
export PATH="$root/stub:$PATH"

launch_app
X=0 Y=0 WIDTH=0 HEIGHT=0
geometry "$win"
panel_x=$((X + WIDTH - 320))
# Rows of the tree: below the 40 px title strip and the 30 px search
# row, one every $row px.
row=26
row_y() { echo $((Y + 70 + row * $1 + row / 2)); }
click_row() {
    xdotool mousemove "$((panel_x + 60))" "$(row_y "$1")"
    sleep 0.2
    xdotool click 1
}
opened_has() { grep -q "$1" "$opened" 2>/dev/null; }

# 1. The home folder's entries: "docs" then "readme.txt" (folders first).
sleep 3
shoot "files-light"

# 2. "docs" opens; its file takes the row after it.
before="$(region_sum "$panel_x" "$Y" 320 "$HEIGHT")"
click_row 1
wait_for 20 region_changed "$panel_x" "$Y" 320 "$HEIGHT" "$before" || fail "clicking docs changed nothing in the panel"
sleep 0.5
shoot "docs-open-light"

# 3. The file inside goes to the desktop's opener, by this computer's path.
click_row 2
wait_for 20 opened_has "docs/guide.txt" || fail "the opener was not given docs/guide.txt: $(cat "$opened" 2>/dev/null)"
grep -q "readme" "$opened" && fail "the opener was given the wrong file: $(cat "$opened")"
click_row 1  # closes "docs" again

panel_changes() {
    local before
    before="$(region_sum "$panel_x" "$Y" 320 "$HEIGHT")"
    "$@"
    wait_for 20 region_changed "$panel_x" "$Y" 320 "$HEIGHT" "$before"
}
# The row menu of row $1, entry $2 (counted from the top, separators left out).
row_menu() {
    xdotool mousemove "$((panel_x + 60))" "$(row_y "$1")"
    sleep 0.3
    xdotool click 3
    sleep 0.6
    local i=0
    while [ "$i" -lt "$2" ]; do
        xdotool key Down
        i=$((i + 1))
    done
    sleep 0.2
    xdotool key Return
    sleep 0.5
}

# 4. Made beside the pane, shown without a click: home, docs, made, readme.txt, touched.txt.
touch_and_mkdir() { touch "$HOME/touched.txt"; mkdir "$HOME/made"; }
panel_changes touch_and_mkdir || fail "the new file and folder did not show up"
sleep 1
shoot "changes-shown-light"

# 5. New File from the root row's menu (its fourth entry): typed, created, opened.
row_menu 0 4
xdotool type --delay 40 "fresh.txt"
xdotool key Return
wait_for 20 test -f "$HOME/fresh.txt" || fail "New File made nothing"
wait_for 20 opened_has "fresh.txt" || fail "the new file was not opened"
sleep 1
shoot "new-file-light"

# 6. Rename readme.txt (row 4 now: home, docs, made, fresh.txt, readme.txt) onto touched.txt: refused.
row_menu 4 6
xdotool key ctrl+a
xdotool type --delay 40 "touched.txt"
xdotool key Return
sleep 1.5
shoot "rename-refused-light"
[ -f "$HOME/readme.txt" ] || fail "the refused rename lost readme.txt"

# 7. Delete touched.txt (row 5) behind its prompt: Cancel is first, Delete second.
first="$win"
question() { visible_windows | grep -vxF -e "$first" | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" && [ "${WIDTH:-0}" -ge 200 ] && echo "$w"; done | head -1; }
question_open() { [ -n "$(question)" ]; }
row_menu 5 10
wait_for 20 question_open || fail "Delete asked nothing"
sleep 0.5
shoot "delete-prompt-light"
prompt="$(question)"
xdotool windowfocus --sync "$prompt" 2>/dev/null
xdotool key Tab space
wait_for 20 sh -c "! test -e '$HOME/touched.txt'" || fail "Delete did not remove touched.txt"
geometry "$win"

# 8. The "made" row (2) dragged into the pane types its quoted path. The
# window gets the focus back from the prompt first (a press that only
# activates the window does nothing else).
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool mousemove "$((panel_x + 60))" "$((Y + HEIGHT - 40))"
xdotool click 1
sleep 0.3
xdotool mousemove "$((panel_x + 60))" "$(row_y 2)"
sleep 0.2
xdotool mousedown 1
for dx in 10 40 120 240 400; do
    xdotool mousemove "$((panel_x + 60 - dx))" "$(row_y 2)"
    sleep 0.1
done
xdotool mousemove "$((X + 200))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool mouseup 1
typed_path() { lorv capture --plain "%$pane" 2>/dev/null | tr -d '\n' | grep -q "$HOME/made"; }
wait_for 20 typed_path || fail "the dragged row typed nothing into the pane: $(lorv capture --plain "%$pane" 2>/dev/null | tail -3)"
shoot "row-dropped-light"

# 9. A path the pane prints, shown in the Files tab from its menu: the
# panel, on its Info tab first, comes back on Files with "docs" open and
# the file selected. The first secondary click only starts the check of
# the path; the second one finds it known.
xdotool mousemove "$((panel_x + 26))" "$((Y + 20))"
sleep 0.2
xdotool click 1
panel_tab_is() { grep -q "\"right_panel_tab\": *\"$1\"" "$config"; }
wait_for 20 panel_tab_is info || fail "the Info tab was not chosen"
focus_pane_area "$win" 4
xdotool key ctrl+u
xdotool type --delay 20 "clear; for i in \$(seq 80); do echo $HOME/docs/guide.txt; done"
xdotool key Return
sleep 1.5
xdotool mousemove "$((X + 40))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool click 3
sleep 0.8
xdotool key Escape
sleep 1
before="$(region_sum "$panel_x" "$Y" 320 "$HEIGHT")"
xdotool click 3
sleep 0.8
shoot "link-menu-light"
xdotool key Down Down
sleep 0.2
xdotool key Return
wait_for 20 panel_tab_is files || fail "Show in Files did not bring the Files tab back"
wait_for 20 region_changed "$panel_x" "$Y" 320 "$HEIGHT" "$before" || fail "Show in Files changed nothing in the panel"
sleep 1
shoot "link-shown-in-files-light"

# 10. The same in the dark theme.
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
sed -i 's/"theme_preset": *"light"/"theme_preset": "dark"/' "$config"
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
sleep 0.5
shoot "files-dark"

# 11. A web server in the pane, and the Info tab (the first of the panel's
# buttons): the pane's session, its process and its port.
focus_pane_area "$win" 4
xdotool key ctrl+u
xdotool type --delay 20 "/usr/bin/python3 -m http.server 48417 --bind 127.0.0.1"
xdotool key Return
listening() { ss -ltn 2>/dev/null | grep -q "127.0.0.1:48417"; }
wait_for 30 listening || fail "the web server did not start"
xdotool mousemove "$((panel_x + 26))" "$((Y + 20))"
sleep 0.2
xdotool click 1
sleep 4
shoot "info-port-dark"

[ "$failed" -eq 0 ] && echo "session: files panel passed"
exit "$failed"
