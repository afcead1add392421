#!/bin/bash
# A folder of 100 000 files in the Files tab of a 1280x800 window: a click
# opens it and its first rows show; the wheel scrolls through them; a key
# typed in the pane beside it echoes within a second; a second click
# closes it and the memory it took goes back. Photographed in the light
# and the dark theme.
#
# Usage: files_huge_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "light", "right_panel_visible": true, "right_panel_tab": "files", "right_panel_width": 320}\n' >"$config"
mkdir -p "$HOME/huge"
(cd "$HOME/huge" && seq -f 'file-%06g.txt' 1 100000 | xargs touch) || fail "could not make the folder"
[ "$(ls -f "$HOME/huge" | wc -l)" -ge 100000 ] || fail "the folder holds too few files"

launch_app
X=0 Y=0 WIDTH=0 HEIGHT=0
xdotool windowsize --sync "$win" 1280 800 2>/dev/null || xdotool windowsize "$win" 1280 800
geometry "$win"
panel_x=$((X + WIDTH - 320))
row=26
row_y() { echo $((Y + 70 + row * $1 + row / 2)); }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$app/status"; }
panel() { region_sum "$panel_x" "$((Y + 70))" 320 "$((HEIGHT - 70))"; }
echoed() { lorv capture --plain "%$pane" 2>/dev/null | grep -q "$1"; }

# Polls until the command after $1 succeeds, for $1 milliseconds at most.
within_ms() {
    local limit="$1"
    shift
    local end=$(($(date +%s%3N) + limit))
    while ! "$@" >/dev/null 2>&1; do
        [ "$(date +%s%3N)" -ge "$end" ] && return 1
        sleep 0.05
    done
}

# 1. The home folder's one entry: "huge".
sleep 2
shoot "huge-closed-light"
start_kib="$(rss_kib)"

# 2. A click opens it: its first rows take the panel.
before="$(panel)"
xdotool mousemove "$((panel_x + 60))" "$(row_y 1)"
sleep 0.2
clicked=$SECONDS
xdotool click 1
wait_for 20 region_changed "$panel_x" "$((Y + 70))" 320 "$((HEIGHT - 70))" "$before" || fail "opening the folder drew nothing"
sleep 1
shoot "huge-open-light"
echo "session: the rows showed within $((SECONDS - clicked)) s of the click"
open_kib="$(rss_kib)"

# 3. The wheel scrolls through the rows.
before="$(panel)"
xdotool mousemove "$((panel_x + 60))" "$((Y + HEIGHT / 2))"
for _ in $(seq 40); do xdotool click 5; done
wait_for 20 region_changed "$panel_x" "$((Y + 70))" 320 "$((HEIGHT - 70))" "$before" || fail "the wheel did not scroll the rows"
sleep 0.5
shoot "huge-scrolled-light"

# 4. A key typed in the pane beside the open folder echoes within a second.
focus_pane_area "$win" 4
xdotool type --delay 30 "echo marker-"
sleep 0.5
xdotool type "q"
within_ms 1000 echoed "echo marker-q" || fail "the pane did not echo a key within a second with the folder open"
xdotool key ctrl+u

# 5. The dark theme with the folder open.
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
sed -i 's/"theme_preset": *"light"/"theme_preset": "dark"/' "$config"
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
sleep 0.5
shoot "huge-open-dark"

# 6. Back to the top with the wheel, and a click on "huge" closes it.
xdotool mousemove "$((panel_x + 60))" "$((Y + HEIGHT / 2))"
for _ in $(seq 60); do xdotool click 4; done
sleep 1
before="$(panel)"
xdotool mousemove "$((panel_x + 60))" "$(row_y 1)"
sleep 0.2
xdotool click 1
wait_for 20 region_changed "$panel_x" "$((Y + 70))" 320 "$((HEIGHT - 70))" "$before" || fail "closing the folder changed nothing"
sleep 2
shoot "huge-closed-dark"
closed_kib="$(rss_kib)"
echo "session: resident ${start_kib} KiB before, ${open_kib} KiB open, ${closed_kib} KiB closed"
# Loose bounds: the fault took more than a gigabyte and kept it.
# The address sanitizer holds freed memory back in its quarantine, so the
# figures mean something only in a build without it (bench_files measures
# the same bounds in a release build).
if grep -q libasan "/proc/$app/maps"; then
    echo "session: a sanitizer build; the memory bounds are not checked"
else
    [ "$((open_kib - start_kib))" -lt 200000 ] || fail "opening the folder took $((open_kib - start_kib)) KiB"
    [ "$((closed_kib - start_kib))" -lt 50000 ] || fail "closing the folder kept $((closed_kib - start_kib)) KiB"
fi

[ "$failed" -eq 0 ] && echo "session: huge folder passed"
exit "$failed"
