#!/bin/bash
# A window on a workspace of "another machine" (a second lorv-server with
# its own configuration directory behind a private sshd, reached by an
# ssh_config alias) whose server is another build: a copy of this one that
# answers hellos as an old build. The strip says which build runs there and
# which this app needs, and offers Update Server; so do the switcher's
# notice and the palette. The consent prompt names what would be written where, Cancel first;
# confirmed, this build's server is copied there and the running server
# hands its shells over to it in place: the same far server process and the
# same shell (its pid, its output) serve the window, which connects. Light
# and dark photographs of the strip, the notice and the prompt.
#
# Usage: update_server_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools or sshd are not installed.
set -u

[ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"
set_up_far_machine

old_bin="$root/old-bin"
mkdir -p "$old_bin" "$HOME/.ssh"
chmod 700 "$HOME/.ssh"

# 1. The far machine: its sessions find the old server on their PATH. Its
# server starts as this build, takes a workspace and a shell, then hands
# them over in place to the same program started so that it answers hellos
# as build 0.0.1 on the dialect before ours.
cp "$bin/lorv-server" "$old_bin/lorv-server"
ours="$(lorv-server --version | awk '{print $2}')"
dialect="$(grep -o 'CONTROL_VERSION = [0-9]*' "$(dirname "$0")/../../src/lorv_core/wire/control_frames.hpp" | grep -o '[0-9]*$')"
[ -n "$dialect" ] || fail "no control dialect found"
printf '#!/bin/sh\nLORV_POSE_AS=0.0.1:%s exec %s "$@"\n' "$((dialect - 1))" "$old_bin/lorv-server" >"$old_bin/posing-server"
chmod 755 "$old_bin/posing-server"
start_private_sshd "$ssh_dir" "$ssh_dir/client_key" "LORV_CONFIG_DIR=$far PATH=$old_bin:/usr/bin:/bin"
{
    echo "Host far"
    echo "    HostName 127.0.0.1"
    echo "    Port $port"
    echo "    User $(id -un)"
    echo "    IdentityFile $ssh_dir/client_key"
    echo "    IdentitiesOnly yes"
    echo "    StrictHostKeyChecking no"
    echo "    UserKnownHostsFile /dev/null"
    echo "    LogLevel ERROR"
} >"$HOME/.ssh/config"
LORV_SERVER_EXE="$old_bin/lorv-server" far_lorv server start >"$root/far-start.out" 2>&1 ||
    fail "the far server did not start: $(cat "$root/far-start.out")"
far_pid="$(cat "$far/daemon.pid")"
far_ws="$(far_lorv new "$HOME/farwork" 2>"$root/far-new.err" | tail -1)"
[ -n "$far_ws" ] || fail "no workspace on the far server: $(cat "$root/far-new.err")"
far_panes() { far_lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"pane":[0-9]*' | cut -d: -f2; }
wait_for 30 test -n "$(far_panes)" || fail "the far workspace has no pane"
far_pane="$(far_panes | head -1)"
far_capture() { far_lorv capture --plain "%$far_pane" 2>/dev/null; }
shell_pid_line() { far_capture | grep -o 'before=[0-9][0-9]*' | head -1; }
has_shell_pid() { [ -n "$(shell_pid_line)" ]; }
send_before() { far_lorv send "%$far_pane" 'echo before=$$' --enter; }
until_holds has_shell_pid send_before || fail "the far shell did not answer: $(far_capture | tail -5)"
shell_pid="$(shell_pid_line | cut -d= -f2)"
LORV_CONFIG_DIR="$far" LORV_SERVER_EXE="$old_bin/posing-server" "$old_bin/lorv-server" --take-over >"$root/pose.out" 2>&1 ||
    fail "the far server did not take the pose: $(cat "$root/pose.out")"
[ "$(cat "$far/daemon.pid")" = "$far_pid" ] || fail "the far server was restarted to pose"
far_lorv ls >/dev/null 2>&1 && fail "the far server still answers as this build"

# 2. A window on that workspace.
write_far_view '{"kind":"alias","alias":"far"}' "$far_ws"
config="$root/config/config.json"
printf '{"theme_preset": "light"}\n' >"$config"
start_app
wait_for 60 grep -q "speaks control v$((dialect - 1))" "$log" || fail "the far server's build was not refused"
sleep 2
shoot "refused-light"
geometry "$win"
# The switcher's notice for the machine says the same and offers the same.
switcher_notice() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key --clearmodifiers ctrl+shift+s
    sleep 1.5
    shoot "switcher-notice-$1"
    xdotool key Escape
    sleep 0.5
}
switcher_notice light
set_theme() {
    local bar
    bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
    sed -i "s/\"theme_preset\": *\"[a-z]*\"/\"theme_preset\": \"$1\"/" "$config"
    wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the $1 theme did not reach the window"
    sleep 0.5
}
set_theme dark
shoot "refused-dark"
switcher_notice dark

# 3. The palette's row asks first; Escape (Cancel) leaves the far machine
# as it is.
before_prompt="$(visible_windows)"
prompt_gone() { ! visible_windows | grep -qx "$prompt"; }
ask_update() {
    # A click on the home page would open a tab: the window is given the
    # keyboard alone.
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.5
    xdotool key --clearmodifiers ctrl+shift+p
    sleep 0.8
    xdotool type --delay 50 "update lorv's server"
    sleep 0.8
    shoot "palette-update-$1"
    xdotool key Return
    wait_for 30 has_new_window "$before_prompt" || fail "Update Server asked nothing"
    prompt="$(new_window "$before_prompt")"
    sleep 1
    shoot "update-prompt-$1"
}
ask_update dark
xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
xdotool key Escape
wait_for 30 prompt_gone || fail "the prompt did not close on Escape"
[ -e "$HOME/.local/lib/lorv/$ours/lorv-server" ] && fail "a cancelled update wrote the server"
set_theme light
ask_update light

# 4. Confirmed: the copy is put there and the running server becomes it.
updated() { grep -q "now holds this build's server" "$log"; }
until_holds updated confirm_prompt || wait_for 90 updated || fail "the update did not finish: $(grep -i "updat" "$log" | tail -5)"
[ -x "$HOME/.local/lib/lorv/$ours/lorv-server" ] || fail "no server at ~/.local/lib/lorv/$ours"
[ "$(cat "$far/daemon.pid")" = "$far_pid" ] || fail "the far server was restarted, not handed over"
[ "$(readlink "/proc/$far_pid/exe")" = "$HOME/.local/lib/lorv/$ours/lorv-server" ] ||
    fail "the far server runs $(readlink "/proc/$far_pid/exe")"
has_before() { far_capture | grep -q "before=$shell_pid"; }
wait_for 30 has_before || fail "the far pane lost its output: $(far_capture | tail -5)"
has_after() { far_capture | grep -q "after=$shell_pid"; }
send_after() { far_lorv send "%$far_pane" 'echo after=$$' --enter; }
until_holds has_after send_after || fail "the far shell is not the same one: $(far_capture | tail -5)"
wait_for 60 grep -q "reconnected to\|connected to" "$log" || fail "the window did not connect after the update"
sleep 2
shoot "updated-light"

app_alive || fail "the interface ended"
echo "session: passed"
