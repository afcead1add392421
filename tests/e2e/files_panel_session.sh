#!/bin/bash
# The right panel in a whole session: lorv-app starts with the panel shown
# on its Files tab, the home folder (where the first pane stands) is the
# tree's root, a click opens the "docs" folder, a click on the file inside
# hands it to the desktop's opener (a stand-in xdg-open that records its
# argument), and the Info tab shows the pane's session. Photographed in the
# light and the dark theme.
#
# Usage: files_panel_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "light", "right_panel_visible": true, "right_panel_tab": "files"}\n' >"$config"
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
# Rows of the tree: below the 40 px title strip, one every $row px.
row=24
row_y() { echo $((Y + 40 + row * $1 + row / 2)); }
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

# 4. The same in the dark theme.
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
sed -i 's/"theme_preset": *"light"/"theme_preset": "dark"/' "$config"
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
sleep 0.5
shoot "docs-open-dark"

# 5. The Info tab (the first of the panel's buttons): the pane's session.
xdotool mousemove "$((panel_x + 26))" "$((Y + 20))"
sleep 0.2
xdotool click 1
sleep 3
shoot "info-dark"

[ "$failed" -eq 0 ] && echo "session: files panel passed"
exit "$failed"
