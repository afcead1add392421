#!/bin/bash
# A killed window takes no shell: lorv-app started with no server runs its
# shells in a headless server process of their own. Two panes print numbered
# lines; lorv-app is killed outright (SIGKILL) in the middle of their output;
# the shells print on, and a relaunched window shows every pane live: lines
# printed after the kill appear in it and keep coming, and typing reaches
# each shell, starting with the split that had the keyboard.
#
# Usage: window_kill_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

export LORV_SCENE_TEXT="$scene"
server_pid() { cat "$LORV_CONFIG_DIR/daemon.pid" 2>/dev/null; }
server_shows() { lorv capture --plain "%$1" 2>/dev/null | grep -q "$2"; }
# The highest numbered line "$2#NNNNNN" of pane $1 in the server's copy.
server_top() {
    lorv capture --plain "%$1" 2>/dev/null | grep -o "$2#[0-9]\{6\}" | tail -1 | cut -d'#' -f2 | sed 's/^0*//'
}
# The highest numbered line "$1#NNNNNN" the window draws now, 0 for none.
window_top() {
    local n
    n="$(window_text | grep -o "$1#[0-9]\{6\}" | cut -d'#' -f2 | sed 's/^0*//' | sort -n | tail -1)"
    echo "${n:-0}"
}
window_beyond() { [ "$(window_top "$1")" -gt "$2" ]; }

# 1. A fresh start: the server is another process, in a session of its own.
launch_app
server="$(server_pid)"
[ -n "$server" ] && [ "$server" != "$app" ] || fail "the server runs inside the window's process ($server)"
tr '\0' ' ' <"/proc/$server/cmdline" | grep -q -- '--daemon' || fail "the server is not the headless one"
[ "$(ps -o sid= -p "$server" | tr -d ' ')" != "$(ps -o sid= -p "$app" | tr -d ' ')" ] ||
    fail "the server shares the window's session"
p1="$pane"
wait_for 30 lorv split "%$p1" --horizontal || fail "lorv split %$p1 failed"
wait_for 30 live_panes_are 2 || fail "the split made no pane"
p2="$(pane_ids | grep -vx "$p1" | head -1)"
panes=("$p1" "$p2")
for i in 0 1; do
    lorv send "%${panes[i]}" "(n=0; while [ \$n -lt 999999 ]; do n=\$((n+1)); printf 'K$i#%06d\\n' \$n; sleep 0.3; done) &" --enter \
        >/dev/null 2>&1 || fail "could not start the printer of pane %${panes[i]}"
done
for i in 0 1; do
    wait_for 30 server_shows "${panes[i]}" "K$i#000005" || fail "pane %${panes[i]} prints nothing"
    wait_for 30 window_beyond "K$i" 4 || fail "the window does not show pane %${panes[i]}'s output"
done
shoot "printing"

# The keyboard goes to the second split; the views keep which split of the
# tab had it.
focus_and_say "FOCUS-ONE"
wait_for 30 captured "$p2" "FOCUS-ONE" || {
    keys ctrl+shift+bracketright
    say "FOCUS-TWO"
    wait_for 30 captured "$p2" "FOCUS-TWO" || fail "the keyboard never reached the second split"
}
views_keep_focus() { tr -d ' \n' <"$LORV_CONFIG_DIR/views.json" 2>/dev/null | grep -q "\"focused_panes\":{[^}]*:$p2[,}]"; }
wait_for 30 views_keep_focus || fail "views.json does not keep the focused split: $(cat "$LORV_CONFIG_DIR/views.json")"

# 2. Killed mid-output: the shells go on printing under their server.
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=""
tops=()
for i in 0 1; do tops[i]="$(server_top "${panes[i]}" "K$i")"; done
live_panes_are 2 || fail "killing the window ended shells: $(live_panes) live"
[ "$(server_pid)" = "$server" ] || fail "the server changed when the window was killed"
for i in 0 1; do
    wait_for 30 server_shows "${panes[i]}" "K$i#$(printf '%06d' $((tops[i] + 3)))" ||
        fail "pane %${panes[i]} stopped printing when the window was killed"
done

# 3. Relaunched, the window shows both panes live, with what they printed
# while it was gone and what they print now.
rm -f "$scene"/*.txt
start_app
for i in 0 1; do
    wait_for 60 window_beyond "K$i" "$((tops[i] + 3))" ||
        fail "the relaunched window does not show pane %${panes[i]} past line ${tops[i]}: $(window_text | tail -c 400)"
done
shoot "relaunched"
# Typing goes to the split that had the keyboard, not the tab's first one.
focus_and_say "AFTER-RELAUNCH"
wait_for 30 captured "$p2" "AFTER-RELAUNCH" ||
    fail "the relaunched window's keyboard is not in the split that had it (pane %$p1 has it: $(captured "$p1" "AFTER-RELAUNCH" && echo yes || echo no))"
for i in 0 1; do
    now="$(window_top "K$i")"
    wait_for 30 window_beyond "K$i" "$((now + 2))" || fail "pane %${panes[i]} is not live in the relaunched window"
done
[ "$(pane_ids | sort | tr '\n' ' ')" = "$(printf '%s\n' "${panes[@]}" | sort | tr '\n' ' ')" ] ||
    fail "the relaunch started other shells: $(pane_ids | tr '\n' ' ')"
[ "$(server_pid)" = "$server" ] || fail "the relaunch replaced the server"
echo "session: the killed window's shells came back live in the relaunched one"
