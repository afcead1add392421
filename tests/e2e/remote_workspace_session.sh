#!/bin/bash
# A window on a workspace of "another machine": a second lorv-server with
# its own configuration directory, reached over ssh through a private sshd
# on a loopback port, by the wrapper that LORV_LOCAL_STDIO_SERVER names.
# The interface opens the window from its stored view, `echo far` typed
# into its pane shows in `lorv capture` on the far server; the far server
# is killed, the pane is marked and takes no input; the next attempt of the
# link (its program starts the far server again) brings the pane back, and
# typing reaches the far machine again. A photograph at every step.
#
# Usage: remote_workspace_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools or sshd are not installed.
set -u

[ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

far="$root/far"
ssh_dir="$root/ssh"
mkdir -p "$far" "$ssh_dir" "$HOME/farwork"
far_lorv() { LORV_CONFIG_DIR="$far" lorv "$@"; }
sshd_pid=""
stop_far() {
    LORV_CONFIG_DIR="$far" lorv-server --stop-daemon >/dev/null 2>&1 || true
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
}
trap 'stop_far; cleanup' EXIT

# 1. The private sshd and the wrapper that runs lorv-server over it.
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key" || fail "ssh-keygen failed"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/client_key" || fail "ssh-keygen failed"
cp "$ssh_dir/client_key.pub" "$ssh_dir/authorized_keys"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$ssh_dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
PidFile $ssh_dir/sshd.pid
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
LogLevel ERROR
SetEnv HOME=$HOME
EOF
/usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" 2>"$ssh_dir/sshd.log" &
sshd_pid=$!
sshd_listens() { python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)"; }
wait_for 20 sshd_listens || fail "sshd did not listen: $(cat "$ssh_dir/sshd.log")"
wrapper="$root/far-server"
cat >"$wrapper" <<EOF
#!/bin/sh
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
view_id="$(python3 -c 'import uuid; print(uuid.uuid4())')"
cat >"$root/config/views.json" <<EOF
{"views":[{"id":"$view_id","open":true,"last_active":1,
  "host":{"target":{"kind":"local_stdio","program":"$wrapper","args":["--stdio"]},"workspace":"$far_ws"}}],
 "active":"$view_id"}
EOF

# 3. The interface opens the window; its pane is the far shell.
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

# 4. The far server dies: the link is lost, the pane is marked and typing
# goes nowhere.
far_pid="$(cat "$far/daemon.pid")"
kill -9 "$far_pid"
wait_for 30 grep -q "lost the control connection to" "$log" || fail "the lost link was not noticed"
sleep 0.5
shoot "far-server-killed"
focus_pane_area "$win"
xdotool type --delay 40 "echo lost"
xdotool key Return

# 5. The next attempt's program starts the far server again; the window
# links again, its pane comes back and takes input.
wait_for 90 sh -c "grep -c 'reconnected to' '$log' | grep -qx 2" || fail "the window did not link again"
new_pid="$(cat "$far/daemon.pid")"
[ "$new_pid" != "$far_pid" ] || fail "the far server was not started again"
sleep 2
far_pane="$(far_panes | head -1)"
[ -n "$far_pane" ] || fail "the far workspace has no pane after the restart"
shoot "far-server-back"
until_holds "far_captured back" type_line back || fail "typing does not reach the far pane again: $(far_lorv capture --plain "%$far_pane" 2>&1 | tail -5)"
far_captured lost && fail "input typed while the link was down reached the far pane"
shoot "echo-back"
echo "session: passed"
