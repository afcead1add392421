#!/bin/bash
# A window on a workspace of "another machine": a second lorv-server with
# its own configuration directory, reached over ssh through a private sshd
# on a loopback port, by the wrapper that LORV_LOCAL_STDIO_SERVER names.
# The interface opens the window from its stored view, `echo far` typed
# into its pane shows in `lorv capture` on the far server; the link drops,
# the pane is marked and keeps what is typed; the next attempt brings the
# pane back with its output, the line typed meanwhile arrives whole and
# typing reaches the far machine again. Another
# client taking the workspace over freezes the window's pane. Killing the
# far server outright ends the shell: the link is made again to the server
# the link's program starts, and the pane says its session ended. A
# photograph at every step.
#
# Usage: remote_workspace_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools or sshd are not installed.
set -u

[ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"
set_up_far_machine

# 1. The private sshd and the wrapper that runs lorv-server over it.
start_private_sshd "$ssh_dir" "$ssh_dir/client_key"
wrapper="$root/far-server"
# While "$root/far-down" exists the far machine cannot be reached.
cat >"$wrapper" <<EOF
#!/bin/sh
[ -e "$root/far-down" ] && { echo "far machine unreachable" >&2; exit 255; }
exec ssh -F /dev/null -p $port -i $ssh_dir/client_key -o IdentitiesOnly=yes -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$(id -un)@127.0.0.1" "$bin/lorv-server" "\$@" --config-dir "$far"
EOF
chmod 700 "$wrapper"
export LORV_LOCAL_STDIO_SERVER="$wrapper"

# 2. A workspace on the far server, and the stored view of a window on it.
far_lorv server start >"$root/far-start.out" 2>&1 || fail "the far server did not start: $(cat "$root/far-start.out")"
far_ws="$(far_lorv new "$HOME/farwork" 2>"$root/far-new.err" | tail -1)"
[ -n "$far_ws" ] || fail "no workspace on the far server: $(cat "$root/far-new.err")"
far_panes() { far_lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"pane":[0-9]*' | cut -d: -f2; }
wait_for 30 test -n "$(far_panes)" || fail "the far workspace has no pane"
write_far_view "{\"kind\":\"local_stdio\",\"program\":\"$wrapper\",\"args\":[\"--stdio\"]}" "$far_ws"

# 3. The interface opens the window; its pane is the far shell.
config="$root/config/config.json"
printf '{"theme_preset": "light"}\n' >"$config"
(cd "$HOME" && exec lorv-app) >"$root/app.out" 2>"$root/app.err" </dev/null &
app=$!
wait_for 90 window_count_is 1 || fail "no window appeared"
win="$(app_windows | head -1)"
wait_for 60 grep -q "reconnected to" "$log" || fail "the window did not link to the far server"
sleep 1
shoot "far-window"
far_pane="$(far_panes | head -1)"
far_captured() { far_lorv capture --plain "%$far_pane" 2>/dev/null | grep -qx "$1"; }
type_line() {
    focus_pane_area "$win"
    sleep 0.5
    xdotool type --delay 40 "echo $1"
    xdotool key Return
}
until_holds "far_captured far" type_line far || fail "the far capture does not show far: $(far_lorv capture --plain "%$far_pane" 2>&1 | tail -5)"
shoot "echo-far"

# 4. The link drops (the programs that carry it on the far side end) and
# the machine stays unreachable for a while: the pane is marked and what is
# typed is held.
far_bridges() { pgrep -f -- "--stdio --config-dir $far" 2>/dev/null; }
touch "$root/far-down"
for pid in $(far_bridges); do kill "$pid"; done
wait_for 30 grep -q "lost the control connection to" "$log" || fail "the lost link was not noticed"
sleep 0.5
shoot "link-lost-light"
# The same mark in the dark theme, which the rest of the session keeps.
geometry "$win"
bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
sed -i 's/"theme_preset": *"light"/"theme_preset": "dark"/' "$config"
wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
sleep 0.5
shoot "link-lost-dark"
focus_pane_area "$win"
xdotool type --delay 40 "echo lost"
xdotool key Return
wait_for 30 grep -q "reconnect to .* failed" "$log" || fail "no failed attempt while the machine was unreachable"
rm -f "$root/far-down"

# 5. The next attempt links again; the pane comes back with its output, the
# line typed while it was down arrives whole, and it takes input.
wait_for 90 sh -c "grep -c 'reconnected to' '$log' | grep -qx 2" || fail "the window did not link again"
wait_for 30 grep -q "relinking 1 pane(s)" "$log" || fail "the pane was not relinked"
sleep 1
shoot "link-back"
until_holds "far_captured back" type_line back || fail "typing does not reach the far pane again: $(far_lorv capture --plain "%$far_pane" 2>&1 | tail -5)"
far_captured far || fail "the far pane lost its output"
wait_for 30 far_captured lost || fail "the line typed while the link was down did not arrive once it was back"
shoot "echo-back"

# 6. Another client takes the workspace over: the window lets its pane go;
# the pane takes no input.
far_lorv ws attach "$far_ws" >"$root/takeover.out" 2>&1 || fail "the takeover failed: $(cat "$root/takeover.out")"
wait_for 30 grep -q "was taken over by" "$log" || fail "the window did not notice the takeover"
sleep 1
shoot "taken-over"
focus_pane_area "$win"
xdotool type --delay 40 "echo frozen"
xdotool key Return
sleep 2
far_captured frozen && fail "a pane taken over by another client still sent input"

# 7. The far server itself is killed: its shell goes with it. The link is
# made again to the server its program starts (which takes the workspace
# back), and the pane says that its session ended.
far_pid="$(cat "$far/daemon.pid")"
kill -9 "$far_pid"
wait_for 90 sh -c "grep -c 'reconnected to' '$log' | grep -qx 3" || fail "the window did not link to the new far server"
[ "$(cat "$far/daemon.pid")" != "$far_pid" ] || fail "the far server was not started again"
wait_for 30 grep -q "is gone on its machine" "$log" || fail "the pane does not say that its session ended"
sleep 1
shoot "far-server-restarted"

app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
