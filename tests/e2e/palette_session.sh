#!/bin/bash
# The keyboard's commands and the command palette as a user meets them, on
# a private virtual display with a real server: Ctrl+Shift+T opens a tab,
# Ctrl+Shift+D splits, Ctrl+Shift+W closes the pane, Ctrl+Shift+= makes the
# text larger, Ctrl+Shift+P opens the palette where "split down" and Enter
# split, and the palette then lists that command first; a key binding
# written into config.json while the application runs acts at once. The
# palette is photographed in the dark and the light theme, and in a narrow
# window.
#
# Usage: palette_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "dark"}\n' >"$config"

launch_app
pane1="$pane"
ws="$(wait_workspace_of_pane "$pane1")"
[ -n "$ws" ] || fail "pane %$pane1 is in no workspace"
wait_for 30 shape_is "$ws" "1 1" || fail "the workspace is not one tab of one pane: $(shape_of "$ws")"
X=0 Y=0 WIDTH=0 HEIGHT=0
geometry "$win"

# Edits config.json as the user would, keeping what the application wrote.
edit_config() {
    python3 - "$config" "$1" <<'PY'
import json, sys
path, change = sys.argv[1], json.loads(sys.argv[2])
with open(path) as f:
    data = json.load(f)
data.update(change)
with open(path + ".new", "w") as f:
    json.dump(data, f, indent=2)
PY
    mv "$config.new" "$config"
}
setting_has() { tr -d ' \n' <"$config" | grep -qF "$1"; }

# Presses the chord $1 in the pane until the server's tree has the shape $2.
chord_until_shape() {
    local keys="$1" shape="$2" tries=0
    while [ "$tries" -lt 3 ]; do
        focus_pane_area "$win"
        sleep 0.5
        xdotool key --clearmodifiers "$keys"
        wait_for 20 shape_is "$ws" "$shape" && return 0
        tries=$((tries + 1))
    done
    return 1
}

# 1. A tab, a split, the split closed.
chord_until_shape ctrl+shift+t "2 2" || fail "Ctrl+Shift+T opened no tab: $(shape_of "$ws")"
lorv ls
shoot "new-tab"
chord_until_shape ctrl+shift+d "2 3" || fail "Ctrl+Shift+D did not split: $(shape_of "$ws")"
shoot "split"
chord_until_shape ctrl+shift+w "2 2" || fail "Ctrl+Shift+W did not close the pane: $(shape_of "$ws")"
shoot "closed-pane"

# 2. Larger text: the size is saved and the pane is drawn anew.
before="$(region_sum "$X" "$((Y + 60))" "$WIDTH" "$((HEIGHT - 60))")"
focus_pane_area "$win"
sleep 0.5
xdotool key --clearmodifiers ctrl+shift+equal
wait_for 20 setting_has '"font_size":19' || fail "Ctrl+Shift+= did not make the text larger: $(cat "$config")"
wait_for 20 region_changed "$X" "$((Y + 60))" "$WIDTH" "$((HEIGHT - 60))" "$before" || fail "the pane was not redrawn larger"
sleep 0.5
shoot "larger-text"
xdotool key --clearmodifiers ctrl+shift+0
wait_for 20 setting_has '"font_size":18' || fail "Ctrl+Shift+0 did not reset the size: $(cat "$config")"

# 3. The palette: opened by its key, "split down" typed and run.
palette_region() { region_sum "$((X + WIDTH / 2 - 280))" "$((Y + 120))" 560 200; }
open_palette() {
    local blank
    focus_pane_area "$win"
    sleep 0.5
    blank="$(palette_region)"
    xdotool key --clearmodifiers ctrl+shift+p
    wait_for 20 region_changed "$((X + WIDTH / 2 - 280))" "$((Y + 120))" 560 200 "$blank" || fail "Ctrl+Shift+P opened no palette"
    sleep 0.5
}
open_palette
shoot "palette-dark"
xdotool type --delay 60 'split down'
sleep 0.8
shoot "palette-typed"
xdotool key Return
wait_for 20 shape_is "$ws" "2 3" || fail "the palette's Split Down did not split: $(shape_of "$ws")"
wait_for 20 setting_has '"split-down":{"count":1' || fail "the palette did not count its command: $(cat "$config")"
shoot "palette-split"

# 4. Opened again, Recent leads with the command just run.
open_palette
shoot "palette-recent"
xdotool key Escape
sleep 0.5

# 5. The light theme, and a narrow window.
edit_config '{"theme_preset": "light"}'
sleep 2
open_palette
shoot "palette-light"
xdotool key Escape
xdotool windowsize "$win" 520 600
sleep 1.5
geometry "$win"
focus_pane_area "$win"
sleep 0.5
xdotool key --clearmodifiers ctrl+shift+p
sleep 1.5
shoot "palette-narrow"
xdotool key Escape
xdotool windowsize "$win" 1200 800
sleep 1.5
geometry "$win"

# 6. A binding written into config.json acts without a restart.
edit_config '{"keybindings": {"SplitRight": "ctrl-alt-shift-y"}}'
wait_for 20 grep -q 'ctrl-alt-shift-y' "$config" || fail "config.json was not written"
sleep 1.5
chord_until_shape ctrl+alt+shift+y "2 4" || fail "the binding written into config.json did not split: $(shape_of "$ws")"
shoot "bound-from-config"

app_alive || fail "the interface ended"
echo "session: passed"
