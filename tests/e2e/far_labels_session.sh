#!/bin/bash
# A far workspace's tab keeps its label while its link is down: the far
# machine (an ssh_config alias of a private sshd on a loopback port) has a
# home of its own, where its shell sits, so the tab reads "~" by that home.
# The sshd is stopped and the route's ssh killed, which keeps the link down;
# the tab still reads "~", not the folder's name under this computer's home,
# until the sshd is back and after. A photograph while the link is down.
#
# Usage: far_labels_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, ssh or sshd are not installed.
set -u

# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"
needs_ssh
# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
set_up_far_machine
export LORV_SCENE_TEXT="$scene"
trap 'finish_far_session farlabels' EXIT

# 1. The far machine: its server runs with a home of its own (named like
# the folder of the report, so that a label read against this computer's
# home would be "home-far"), its one workspace's shell there.
far_home="$root/home-far"
mkdir -p "$far_home"
start_private_sshd "$ssh_dir" "$root/client_key" "LORV_CONFIG_DIR=$far PATH=$bin:/usr/bin:/bin"
write_alias_config farlabels "$root/client_key"
HOME="$far_home" far_lorv server start >"$root/far-start.out" 2>&1 || fail "the far server did not start: $(cat "$root/far-start.out")"
far_ws="$(HOME="$far_home" far_lorv new "$far_home" 2>"$root/far-new.err" | tail -1)"
[ -n "$far_ws" ] || fail "no workspace on the far server: $(cat "$root/far-new.err")"
write_far_view '{"kind":"alias","alias":"farlabels"}' "$far_ws"
printf '{"theme_preset": "light", "cursor_blink": false}\n' >"$LORV_CONFIG_DIR/config.json"

# A drawn run that is exactly this text (a tab's label is one run).
draws_run() { cat "$scene"/*.txt 2>/dev/null | grep -qxF -- "$1"; }
# The tab reads "~" and nothing draws the far home's folder name alone.
label_is_home() { draws_run "~" && ! draws_run "home-far" && ! draws_run "home-f…"; }
# The local server's one ssh to the machine. The alias is this session's
# own: a session beside it (another far machine's) has an ssh of its own.
master_pid() { pgrep -f -- "^ssh .* farlabels .*--stdio --mux" | head -1; }

# 2. The window on the far workspace, its tab read against the far home.
start_app
wait_for 60 grep -q "reconnected to" "$log" || fail "the window did not link to the far server"
# The far shell's prompt in the pane: its link is up, over the route's ssh.
wait_for 30 window_says "$(id -un)@" || fail "the far pane does not show its shell: $(window_text)"
wait_for 30 test -n "$(master_pid)" || fail "no ssh carries the route"
wait_for 30 label_is_home || fail "the far tab does not read ~ with its link up: $(window_text)"
shoot "link-up"

# 3. The link down and kept down: no sshd to reach, the master the
# route's sessions share told to exit and the route's own ssh killed.
logged() { grep -c -- "$1" "$log"; }
refused_before="$(logged "reconnect to farlabels failed")"
back_before="$(logged "reconnected to farlabels")"
kill "$sshd_pid" 2>/dev/null
wait "$sshd_pid" 2>/dev/null
exit_ssh_masters farlabels
pid="$(master_pid)"
[ -n "$pid" ] && kill -9 "$pid"
wait_for 30 grep -q "a pane's link died" "$log" || fail "the pane did not see its link go"
# Two tries to link again failed: the link is down and stays so while the
# label is read.
refused() { [ "$(logged "reconnect to farlabels failed")" -ge "$((refused_before + 2))" ]; }
wait_for 90 refused || fail "no failed try to link again: $(tail -5 "$log")"
[ "$(logged "reconnected to farlabels")" -eq "$back_before" ] || fail "the link came back without an sshd"
label_is_home || fail "the far tab's label changed while its link is down: $(window_text)"
shoot "link-down"

# 4. The sshd back on its port: the link returns and the label stays.
/usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" 2>>"$ssh_dir/sshd.log" &
sshd_pid=$!
back() { [ "$(logged "reconnected to farlabels")" -gt "$back_before" ]; }
wait_for 120 back || fail "the link did not come back"
wait_for 30 label_is_home || fail "the far tab does not read ~ once its link is back: $(window_text)"
shoot "link-back"

app_alive || fail "the interface ended"
echo "session: passed"
