#!/bin/bash
# The pane's pointer as a Linux terminal's, driven with xdotool on a private
# virtual display: one notch of the wheel scrolls vim (which asks for mouse
# reports) by vim's own step, Shift+PageUp moves the shell's scrollback,
# a double click selects a word and the middle button pastes it, and an
# emoji with a skin tone is photographed in a light and a dark theme.
#
# Usage: terminal_input_session.sh BIN_DIR SHOT_DIR
# The temporary directory with the logs is kept after a failure, or always
# when LORV_SESSION_KEEP is set.
# Exit status 77 (skipped) when the X tools or vim are not installed.
set -u

command -v vim >/dev/null 2>&1 || { echo "session: vim is not installed; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# Each pane's text as the server replays it.
screen_of() { lorv capture --plain "%$pane" 2>/dev/null; }
screen_has() { screen_of | grep -q -- "$1"; }
# Types a command line into the pane and waits for its output line.
run_in_pane() {
    local command="$1" expect="$2"
    type_it() {
        focus_pane_area "$win"
        sleep 0.3
        xdotool type --delay 30 "$command"
        xdotool key Return
    }
    until_holds "screen_has $expect" type_it || fail "the pane did not show $expect: $(screen_of | tail -5)"
}

# A steady cursor, so that a picture of the pane changes only when its text does.
echo '{"cursor_blink": false}' >"$LORV_CONFIG_DIR/config.json"
launch_app
run_in_pane "PS1='\$ '; echo ready-\$((6*7))" "ready-42"
shoot "started"

# 1. vim asks for mouse reports; a notch down scrolls it by its own step
# (three lines, 'mousescroll'), not three times that.
seq 1 300 >"$HOME/lines.txt"
top="$HOME/top"
start_vim() {
    focus_pane_area "$win"
    sleep 0.3
    xdotool type --delay 30 "vim -u NONE -i NONE -N -n -c 'set mouse=a' -c 'autocmd WinScrolled * call writefile([line(\"w0\")], \"$top\")' -c 'call writefile([\"open\"], \"$top\")' $HOME/lines.txt"
    xdotool key Return
}
vim_started() { [ -s "$top" ]; }
until_holds vim_started start_vim || fail "vim did not start: $(screen_of | tail -5)"
shoot "vim"
geometry "$win"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool click 5
wait_for 30 grep -qx '[0-9]*[02-9]' "$top" || fail "one notch did not scroll vim"
# Keys typed after the notch reach vim after its reports: the line it then
# writes shows where the notch left it.
xdotool type --delay 30 ':call writefile(["after ".line("w0")], "'"$top"'")'
xdotool key Return
wait_for 30 grep -q '^after' "$top" || fail "vim did not answer after the notch"
[ "$(cat "$top")" = "after 4" ] || fail "one notch scrolled vim to line $(cut -d" " -f2 "$top"), not to line 4"
shoot "vim-one-notch"
xdotool type --delay 30 ':qa!'
xdotool key Return
wait_for 30 screen_has '^\$ *$' || true

# 2. Shift+PageUp moves the shell's scrollback back, Shift+End returns.
run_in_pane "seq 1 400; echo scrolled-\$((6*7))" "scrolled-42"
# The window's picture once it stays the same for half a second.
steady_sum() {
    local last="" now
    now="$(region_sum "$X" "$Y" "$WIDTH" "$HEIGHT")"
    while [ "$now" != "$last" ]; do
        last="$now"
        sleep 0.5
        now="$(region_sum "$X" "$Y" "$WIDTH" "$HEIGHT")"
    done
    echo "$now"
}
region_is() { [ "$(region_sum "$X" "$Y" "$WIDTH" "$HEIGHT")" = "$1" ]; }
at_end="$(steady_sum)"
xdotool key shift+Prior
wait_for 30 region_changed "$X" "$Y" "$WIDTH" "$HEIGHT" "$at_end" || fail "Shift+PageUp did not scroll the pane"
shoot "shift-page-up"
xdotool key shift+End
wait_for 30 region_is "$at_end" || fail "Shift+End did not bring the pane back to its end"

# 3. A double click selects a word (every row of the screen holds the same
# one), the middle button pastes it at the prompt.
run_in_pane "clear; w=\$(printf 'p%.0s' \$(seq 2 \$(tput cols))); for i in \$(seq 3 \$(tput lines)); do echo \$w; done" "pppppppppp"
shoot "words"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
sleep 0.5
shoot "selected"
xdotool type --delay 30 'echo got-'
xdotool click 2
xdotool key Return
wait_for 30 screen_has '^got-ppppppppp' || fail "the middle button did not paste the selected word: $(screen_of | tail -3)"
shoot "pasted"

# 4. Emoji sequences, each one glyph in two cells, for a look.
run_in_pane "clear; printf '\\360\\237\\221\\215\\360\\237\\217\\275|\\342\\235\\244\\357\\270\\217|\\360\\237\\221\\251\\360\\237\\217\\275\\342\\200\\215\\360\\237\\222\\273|1\\357\\270\\217\\342\\203\\243|emoji-%s\\n' ok" "emoji-ok"
shoot "emoji"

echo "session: passed"
