#!/bin/bash
# Panes whose width changes under a shell at its prompt, in a whole session
# on a private virtual display: three panes made with the keys, a divider
# dragged with the pointer, the tab sidebar hidden with Ctrl+Shift+B. Bash
# draws its long prompt again at each new width; each pane must then show
# that prompt once, as many rows of text as the same prompt drawn on a
# cleared screen, and nothing of the prompt it had before the resize.
#
# Usage: pane_resize_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# A prompt longer than a third of the window is wide.
printf '%s\n' "PS1='root@vmhost:/srv/app/services/frontend/components/widgets/forms\\\$ '" >"$HOME/.bashrc"
cp "$HOME/.bashrc" "$HOME/.bash_profile"
# A blinking cursor alone on a wrapped row would make the count flap.
printf '{\n  "theme_preset": "dark",\n  "cursor_blink": false\n}\n' >"$root/config/config.json"

# The pane area on the screen now, read by text_rows.py with its options:
# the rows of text each pane shows, or with --dividers where the dividers are.
pane_area() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null >"$root/shot.ppm"
    python3 "$(dirname "$0")/lib/text_rows.py" "$@" "$root/shot.ppm" "$X" "$((Y + 45))" "$WIDTH" "$((HEIGHT - 55))"
}
pane_rows() { pane_area; }
pane_dividers() { pane_area --dividers; }
divider_moved() { [ "$(pane_dividers)" != "$dividers" ]; }
prompts_in() { lorv capture --plain "%$1" 2>/dev/null | grep -c '^root@vmhost'; }
prompt_shown() { [ "$(prompts_in "$1")" -ge 1 ]; }
rows_settle() {
    local a b
    a="$(pane_rows)"
    sleep 0.3
    b="$(pane_rows)"
    last_rows="$a then $b"
    [ "$a" = "$b" ] && [ -n "$a" ]
}
last_rows=""

launch_app
xdotool windowsize "$win" 1400 800 windowmove "$win" 0 28 2>/dev/null || true
wait_for 30 prompt_shown "$pane" || fail "the shell drew no prompt"
focus_pane_area "$win"
xdotool key ctrl+shift+d
wait_for 30 live_panes_are 2 || fail "Ctrl+Shift+D made no second pane"
xdotool key ctrl+shift+d
wait_for 30 live_panes_are 3 || fail "Ctrl+Shift+D made no third pane"
for p in $(pane_ids); do wait_for 30 prompt_shown "$p" || fail "pane %$p drew no prompt"; done
wait_for 60 rows_settle || fail "the panes did not settle: $last_rows"
shoot "three-panes"

# The divider between the first two panes, found on the screen, dragged
# left. The tab sidebar's edge is a divider too; the panes' two are the last.
geometry "$win"
dividers="$(pane_dividers)"
read -ra divs <<<"$dividers"
[ "${#divs[@]}" -ge 2 ] || fail "no two dividers between the panes: $dividers"
divider="${divs[${#divs[@]} - 2]}"
echo "session: dividers at $dividers; dragging the one at $divider"
xdotool mousemove "$divider" "$((Y + 300))" mousedown 1
for dx in 10 30 60 90 120; do
    xdotool mousemove "$((divider - dx))" "$((Y + 300))"
    sleep 0.1
done
xdotool mouseup 1
wait_for 30 divider_moved || fail "the drag did not move the divider: $dividers"
wait_for 60 rows_settle || fail "the panes did not settle after the drag: $last_rows"
shoot "divider-dragged"

xdotool key ctrl+shift+b
sleep 0.5
wait_for 60 rows_settle || fail "the panes did not settle after Ctrl+Shift+B"
shoot "sidebar-hidden"
shown="$(pane_rows)"
echo "session: rows of text in the panes: $shown"
for p in $(pane_ids); do
    [ "$(prompts_in "$p")" -eq 1 ] || fail "the server's capture of %$p holds $(prompts_in "$p") prompts"
done

# The same prompts on cleared screens: as many rows, no more.
for p in $(pane_ids); do lorv send "%$p" 'clear' --enter >/dev/null 2>&1 || fail "lorv send to %$p failed"; done
sleep 0.5
wait_for 60 rows_settle || fail "the panes did not settle after clear"
shoot "cleared"
cleared="$(pane_rows)"
echo "session: rows of text after clear: $cleared"
[ "$shown" = "$cleared" ] || fail "the panes showed $shown rows of text where their prompts take $cleared"
echo "session: pane resize passed"
