#!/bin/bash
# The window follows its server through restarts and a crash, on a private
# virtual display with a real headless server: four panes of one window print
# numbered lines while the server is handed over to a new build in place
# (`lorv server restart`) again and again. After each hand-off every pane of
# the window comes back on its own: the text the window's emulators hold, read
# back the way a user copies it (Ctrl+Shift+A, Ctrl+Shift+C, then the
# clipboard), has every line once and in order, at least as far as the server
# had printed before the hand-off, and a command typed into each pane runs
# and shows up there. Then the server is killed outright once it has saved
# each pane's screen: the interface notices every pane's link die and starts
# a server again by itself; once `lorv server start` answers, within 3 s
# every pane has a fresh shell in its place, shows an unbroken run of its
# saved lines above the restored banner, and takes typing.
#
# Usage: server_restart_session.sh BIN_DIR SHOT_DIR
# RESTARTS (default 8) sets the number of hand-offs. The temporary directory
# with the logs is kept after a failure, or always when LORV_SESSION_KEEP is
# set. Exit status 77 (skipped) when the X tools, xclip (the clipboard
# reader) or python3 are not installed.
set -u

for tool in xclip python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "session: $tool is not installed; skipped"; exit 77; }
done

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

restarts="${RESTARTS:-8}"

# The CLIPBOARD selection's text, or nothing when no one holds it.
clipboard() { xclip -o -selection clipboard 2>/dev/null; }

# Checks the text on standard input: the lines "$1#NNNNNN" appear once each,
# numbered from 1 without a gap, up to at least $2, and the text holds $3.
check_lines() {
    python3 -c '
import re, sys
tag, least, marker = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = sys.stdin.read()
numbers = [int(n) for n in re.findall(re.escape(tag) + r"#(\d{6})", text)]
problems = []
if marker not in text:
    problems.append("no " + marker)
if not numbers:
    problems.append("no numbered line")
else:
    top = max(numbers)
    seen = {}
    for n in numbers:
        seen[n] = seen.get(n, 0) + 1
    doubled = sorted(n for n, c in seen.items() if c > 1)
    missing = sorted(set(range(1, top + 1)) - set(seen))
    if doubled:
        problems.append("doubled %s" % doubled[:10])
    if missing:
        problems.append("missing %s" % missing[:10])
    if top < least:
        problems.append("ends at %d, the server had %d" % (top, least))
if problems:
    print("; ".join(problems))
    sys.exit(1)
' "$@"
}

# The highest numbered line of pane $1 (tag $2) in the server's copy.
server_top() {
    lorv capture --plain "%$1" 2>/dev/null | grep -o "$2#[0-9]\{6\}" | tail -1 | cut -d'#' -f2 | sed 's/^0*//'
}
server_shows() { lorv capture --plain "%$1" 2>/dev/null | grep -q "$2"; }
server_pid() { cat "$LORV_CONFIG_DIR/daemon.pid" 2>/dev/null; }
server_answers() { lorv server status >/dev/null 2>&1; }
log_count() { grep -c "$1" "$log" 2>/dev/null || true; }

# 1. A headless server that holds a shell of its own, so that the interface
# uses it instead of running one inside itself.
lorv server start >"$root/start.out" 2>&1 || fail "lorv server start failed: $(cat "$root/start.out")"
mkdir -p "$HOME/keep"
lorv new "$HOME/keep" >"$root/keep.out" 2>&1 || fail "lorv new failed: $(cat "$root/keep.out")"
wait_for 30 live_panes_are 1 || fail "the kept workspace has no live pane"
keeper="$(pane_ids | head -1)"

(cd "$HOME" && exec lorv-app) >"$root/app.out" 2>"$root/app.err" </dev/null &
app=$!
wait_for 90 window_count_is 1 || fail "no window appeared"
wait_for 60 live_panes_are 2 || fail "the window has no live pane"
win="$(app_windows | head -1)"
p1="$(pane_ids | grep -vx "$keeper" | head -1)"
ws="$(wait_workspace_of_pane "$p1")"
[ -n "$ws" ] || fail "pane %$p1 is in no workspace"

# 2. Four panes in two rows of two; `lorv split` is tried until the
# window's tree is on the server.
split() { lorv split "$@" >/dev/null 2>&1; }
wait_for 30 split "%$p1" --horizontal || fail "lorv split %$p1 --horizontal failed"
wait_for 30 live_panes_are 3 || fail "the first split made no pane"
p2="$(pane_ids | grep -vx "$keeper" | grep -vx "$p1" | head -1)"
wait_for 30 split "%$p1" --vertical || fail "lorv split %$p1 --vertical failed"
wait_for 30 live_panes_are 4 || fail "the second split made no pane"
p3="$(pane_ids | grep -vxE "$keeper|$p1|$p2" | head -1)"
wait_for 30 split "%$p2" --vertical || fail "lorv split %$p2 --vertical failed"
wait_for 30 live_panes_are 5 || fail "the third split made no pane"
p4="$(pane_ids | grep -vxE "$keeper|$p1|$p2|$p3" | head -1)"
wait_for 30 shape_is "$ws" "1 4" || fail "the window's tab is not four panes: $(shape_of "$ws")"
panes=("$p1" "$p2" "$p3" "$p4")
# Where each pane is, in quarters of the window's width and height: left and
# right column, top and bottom row.
xs=(1 3 1 3) ys=(1 1 3 3)
sleep 1
shoot "four-panes"

# Each pane prints a numbered line four times a second, in the background.
for i in 0 1 2 3; do
    lorv send "%${panes[i]}" "(n=0; while [ \$n -lt 999999 ]; do n=\$((n+1)); printf 'P$i#%06d\\n' \$n; sleep 0.25; done) &" --enter \
        >/dev/null 2>&1 || fail "could not start the printer of pane %${panes[i]}"
done
for i in 0 1 2 3; do
    wait_for 30 server_shows "${panes[i]}" "P$i#000003" || fail "pane %${panes[i]} prints nothing"
done

# Clicks into pane $1 (0-3) of the window, $2 pixels below the middle of
# its quarter.
click_pane() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + WIDTH * xs[$1] / 4))" "$((Y + HEIGHT * ys[$1] / 4 + ${2:-0}))"
    xdotool click 1
}

# Types a command into pane $1 whose output is $2, in the window.
type_into() {
    click_pane "$1"
    sleep 0.3
    # The shell prints the product, which the typed line itself does not hold.
    xdotool type --delay 20 "echo M\$((6*7))$2"
    xdotool key Return
}

# The window's text of pane $1, copied as a user would.
copy_pane() {
    click_pane "$1" 40
    sleep 0.3
    xdotool key ctrl+shift+a
    sleep 0.2
    xdotool key ctrl+shift+c
    sleep 0.3
    clipboard
}

# Pane $1 of the window holds every line once up to $2, and the output $3.
pane_holds() {
    local text verdict
    text="$(copy_pane "$1")"
    verdict="$(printf '%s' "$text" | check_lines "P$1" "$2" "M42$3")" && return 0
    echo "$(date +%T) pane %${panes[$1]}: $verdict" >>"$root/copies"
    return 1
}

# 3. Hand-offs.
round=1
while [ "$round" -le "$restarts" ]; do
    tops=()
    for i in 0 1 2 3; do tops[i]="$(server_top "${panes[i]}" "P$i")"; done
    before="$(server_pid)"
    started=$SECONDS
    lorv server restart >"$root/restart.out" 2>&1 || fail "lorv server restart $round failed: $(cat "$root/restart.out")"
    wait_for 30 server_answers || fail "the server does not answer after restart $round"
    [ "$(server_pid)" = "$before" ] || fail "restart $round did not keep the server in place ($before → $(server_pid))"
    for i in 0 1 2 3; do
        marker="k${round}x$i"
        # Typing lands once the pane is back; until then it goes nowhere.
        until_holds "server_shows ${panes[i]} M42$marker" type_into "$i" "$marker" ||
            fail "after restart $round, typing into pane %${panes[i]} of the window reaches no shell"
        wait_for 30 pane_holds "$i" "${tops[i]:-1}" "$marker" ||
            fail "after restart $round, the window's copy of pane %${panes[i]} is wrong: $(tail -1 "$root/copies")"
    done
    echo "session: restart $round: every pane back with all its lines ($((SECONDS - started)) s)"
    [ -s "$root/copies" ] && sed 's/^/session:   copied again after: /' "$root/copies" && : >"$root/copies"
    [ "$round" -eq 1 ] && shoot "after-restart"
    round=$((round + 1))
done
live_panes_are 5 || fail "the restarts ended shells: $(live_panes) live"
# How long the panes were away at each hand-off, from the interface's log:
# the first link that died to the fourth pane back.
python3 -c '
import re, sys
def secs(line):
    h, m, s = line.split()[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)
died, back, gaps = None, 0, []
for line in open(sys.argv[1], errors="replace"):
    if "a pane'"'"'s link died" in line and died is None:
        died, back = secs(line), 0
    elif "is back on a new link" in line and died is not None:
        back += 1
        if back == 4:
            gaps.append(secs(line) - died)
            died = None
print("session: panes away for " + ", ".join("%.2f s" % g for g in gaps))
' "$log"
if grep -q "re-attached but could not be adopted" "$log"; then fail "a relinked pane could not be adopted"; fi

# 4. The server dies, once its keeper has saved each pane's screen, as it
# does every 30 s: every pane's link dies with it.
saved() { for p in "${panes[@]}"; do [ -s "$LORV_CONFIG_DIR/scrollback/$p.bin" ] || return 1; done; }
wait_for 70 saved || fail "the server saved no screen of the window's panes"
died_before="$(log_count "a pane's link died")"
pid="$(server_pid)"
[ -n "$pid" ] || fail "no server pid"
kill -9 "$pid"
links_died() { [ "$(log_count "a pane's link died")" -ge $((died_before + 4)) ]; }
wait_for 30 links_died || fail "the panes did not notice that their server died"
sleep 1
shoot "server-killed"

# 5. A server again (the interface's own reconnect has usually started it
# already): within 3 s each pane of the window has a fresh shell in its
# place, under its saved screen and the restored banner.
lorv server start >"$root/start2.out" 2>&1 || fail "lorv server start after the kill failed: $(cat "$root/start2.out")"
# The panes the server holds now that are not the window's old ones.
new_panes() {
    local p
    for p in $(pane_ids); do printf '%s\n' "${panes[@]}" | grep -qx "$p" || echo "$p"; done
}
all_fresh() { [ "$(new_panes | wc -l)" -eq 4 ] && live_panes_are 4; }
wait_for 3 all_fresh || fail "3 s after the server came back, not every pane has its shell: $(live_panes) live; $(grep -E 'relink|is gone on|fresh shell' "$log" | tail -8)"
if grep -q "not asking to restore" "$log"; then fail "a pane's saved screen was not asked for: $(grep "not asking to restore" "$log" | head -2)"; fi
# The saved screen is the window's to show (the server's own copy of the
# pane starts with the fresh shell): each pane shows an unbroken run of its
# saved lines above the restored banner.
banner_below_lines() {
    local text
    text="$(copy_pane "$1")"
    printf '%s' "$text" | python3 -c '
import re, sys
text, tag = sys.stdin.read(), sys.argv[1]
at = text.find("restored screen")
numbers = [int(n) for n in re.findall(re.escape(tag) + r"#(\d{6})", text[:at] if at >= 0 else "")]
whole = len(numbers) >= 3 and numbers == list(range(numbers[0], numbers[0] + len(numbers)))
sys.exit(0 if at >= 0 and whole else 1)
' "P$1"
}
for i in 0 1 2 3; do
    wait_for 10 banner_below_lines "$i" || fail "pane $i of the window does not show its saved lines above the restored banner: $(copy_pane "$i" | tail -5)"
done
shoot "server-back"
# Each one takes typing where it stands.
fresh_shows() {
    local p
    for p in $(new_panes); do server_shows "$p" "$1" && return 0; done
    return 1
}
for i in 0 1 2 3; do
    until_holds "fresh_shows M42back$i" type_into "$i" "back$i" ||
        fail "after the crash, typing into pane $i of the window reaches no shell"
done
app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
