#!/bin/bash
# The diff overlay in a whole session on a private virtual display: a pane
# stands in a repository with two files changed and one added, a click on
# the sidebar's change counts opens the overlay ("2 changed files ·
# 1 untracked" in its header), the view switch is written to diff_view,
# three lines dragged over are copied as their raw text, and Escape closes
# it. Run in the dark theme and then in the light one; a photograph of the
# screen is taken at every step.
#
# Usage: diff_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
command -v xclip >/dev/null 2>&1 || { echo "session: xclip is not installed; skipped"; exit 77; }

# The pane starts in the home folder: it is the repository, its dot files
# ignored so that the shell's own files add nothing untracked.
repo="$HOME"
mkdir -p "$repo/src"
printf '/.*\n!/.gitignore\n' >"$repo/.gitignore"
git_in() { git -C "$repo" -c user.name=Dev -c user.email=dev@example.com "$@"; }
git_in init -q -b main
printf 'class Cart:\n    def __init__(self):\n        self.items = []\n\n    def add(self, item):\n        self.items.append(item)\n' >"$repo/src/cart.py"
printf '# Shop\n\nA small shop.\n' >"$repo/README.md"
git_in add -A
git_in commit -q -m first
printf 'class Cart:\n    def __init__(self, owner):\n        self.owner = owner\n        self.items = []\n\n    def add(self, item):\n        self.items.append(item)\n' >"$repo/src/cart.py"
printf '# Shop\n\nA small shop with a cart.\n' >"$repo/README.md"
printf 'remember the tests\n' >"$repo/notes.txt"

config_value() { tr -d ' \n' <"$root/config/config.json" | grep -o "\"$1\":\"[a-z]*\"" | cut -d'"' -f4; }
diff_view_is() { [ "$(config_value diff_view)" = "$1" ]; }
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

write_config() {
    cat >"$root/config/config.json" <<JSON
{"theme": "$1", "theme_preset": "$1", "theme_follow_system": false, "tab_bar_position": "left",
 "document_layout": "fill", "diff_view": "split", "check_for_updates": false, "restore_session": false}
JSON
}
theme_is() { [ "$(config_value theme)" = "$1" ]; }

write_config dark
launch_app
geometry "$win"
wx=$X wy=$Y wr=$((X + WIDTH))
expected="$(printf '    def __init__(self):\n    def __init__(self, owner):\n        self.owner = owner')"
for theme in dark light; do
    if [ "$theme" = light ]; then
        # The configuration is reloaded while the interface runs.
        write_config light
        sleep 2
    fi
    # The pane's git probe fills the sidebar's git line.
    sleep 2
    shoot "$theme-started"
    header="$(region_sum "$((wx + 200))" "$((wy + 30))" 400 40)"
    # The group header's change counts, at the sidebar's right end.
    xdotool mousemove "$((wx + 179))" "$((wy + 102))" click 1
    wait_for 15 region_changed "$((wx + 200))" "$((wy + 30))" 400 40 "$header" || fail "clicking the counts opened nothing"
    sleep 1
    shoot "$theme-opened"
    # The view switch, at the header's right end: Unified.
    xdotool mousemove "$((wr - 74))" "$((wy + 58))" click 1
    wait_for 15 diff_view_is unified || fail "Unified was not written to diff_view: $(cat "$root/config/config.json")"
    sleep 1
    shoot "$theme-unified"
    # Three lines of src/cart.py dragged over, then copied.
    xdotool mousemove "$((wx + 404))" "$((wy + 296))" mousedown 1
    for y in 305 315 325 334; do
        xdotool mousemove "$((wx + 404))" "$((wy + y))"
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 0.5
    shoot "$theme-selected"
    xdotool key ctrl+shift+c
    wait_for 10 clipboard_is "$expected" || fail "the clipboard holds $(xclip -o -selection clipboard 2>&1 | head -5)"
    # Side by Side again, then Escape closes the overlay.
    xdotool mousemove "$((wr - 161))" "$((wy + 58))" click 1
    wait_for 15 diff_view_is split || fail "Side by Side was not written to diff_view"
    xdotool key Escape
    wait_for 15 eval '[ "$(region_sum "$((wx + 200))" "$((wy + 30))" 400 40)" = "$header" ]' || fail "Escape did not close the overlay"
    shoot "$theme-closed"
done
echo "session: the diff overlay opened, switched, copied and closed in both themes"
