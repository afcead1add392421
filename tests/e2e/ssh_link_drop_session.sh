#!/bin/bash
# A line typed into a pane of a far workspace while its link drops: the
# workspace is reached through the user's own ssh (an ssh_config alias of a
# private sshd on a loopback port), whose one ssh to the machine is killed
# ten times while `echo DURING-n` is typed: its head is taken by the local
# server as the ssh dies (stopped first, so it never reaches the far pane),
# the rest is typed straight after the kill and held. Each line arrives at
# the far shell whole and once, when the link is back (the far server tells
# the pane how much of its input it got, and the pane sends the rest again
# ahead of what it held); none arrives in part, which the far shell would
# run as another command.
# Photographs of the strip holding keys in both themes.
#
# Usage: ssh_link_drop_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, ssh or sshd are not installed.
set -u

# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"
needs_ssh
# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"
set_up_far_machine
export LORV_SCENE_TEXT="$scene"
trap 'finish_far_session farbox' EXIT

# 1. The far machine: its sessions find this build's server on their PATH
# and keep it in a configuration folder of their own.
start_private_sshd "$ssh_dir" "$root/client_key" "LORV_CONFIG_DIR=$far PATH=$bin:/usr/bin:/bin"
write_alias_config farbox "$root/client_key"
Host farbox
    HostName 127.0.0.1
    Port $port
    User $(id -un)
    IdentityFile $root/client_key
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
CONF
far_lorv server start >"$root/far-start.out" 2>&1 || fail "the far server did not start: $(cat "$root/far-start.out")"
far_ws="$(far_lorv new "$HOME/farwork" 2>"$root/far-new.err" | tail -1)"
[ -n "$far_ws" ] || fail "no workspace on the far server: $(cat "$root/far-new.err")"
far_pane() { far_lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"pane":[0-9]*' | head -1 | cut -d: -f2; }
wait_for 30 test -n "$(far_pane)" || fail "the far workspace has no pane"
write_far_view '{"kind":"alias","alias":"farbox"}' "$far_ws"
printf '{"theme_preset": "light", "cursor_blink": false}\n' >"$config"

# 2. The window on the far workspace; a line typed reaches the far shell.
start_app
wait_for 60 grep -q "reconnected to" "$log" || fail "the window did not link to the far server"
far_text() { far_lorv capture --plain "%$(far_pane)" 2>/dev/null; }
far_shows() { far_text | grep -qxF "$1"; }
# Every line the far pane printed, across the segments its resizes make.
far_all() { far_lorv capture --plain --scrollback "%$(far_pane)" 2>/dev/null; }
until_holds "far_shows ready" focus_and_say ready || fail "typing does not reach the far pane: $(far_text | tail -5)"
shoot "far-ready"

# One key at a time: under Xvfb a key typed right after another in one
# xdotool call can go missing, which would look like a cut line.
type_slowly() {
    local i
    for ((i = 0; i < ${#1}; i++)); do
        xdotool type "${1:i:1}"
        sleep 0.05
    done
}
# The local server's one ssh to the machine, which carries every link: this
# session's, by the ssh_config it reads (another session on this computer
# reaches a "farbox" of its own).
master_pid() { pgrep -f -- "^ssh .*-F $HOME/\.ssh/config .*farbox .*--stdio --mux" | head -1; }
# A command line the far shell got that is not one of ours whole: the tail
# of one that lost its head ("URING-3", "o DURING-3").
cut_lines() { far_text | grep -E "[#$] .*URING-[0-9]+ *$" | grep -vE "[#$] echo DURING-[0-9]+ *$"; }

# 3. Ten drops, a line typed straight after each.
for i in $(seq 1 10); do
    wait_for 60 test -n "$(master_pid)" || fail "drop $i: no ssh master to kill"
    pid="$(master_pid)"
    # The line's head is typed while the ssh takes nothing more: the local
    # server takes it and it dies with the ssh, never reaching the far pane.
    kill -STOP "$pid"
    type_slowly "echo DUR"
    kill -9 "$pid"
    # The rest straight after the kill, across the moment the pane hears of
    # the drop.
    type_slowly "ING-$i"
    keys Return
    wait_for 30 logged_times "a pane's link died" "$i" || fail "drop $i: the pane did not see its link go"
    if [ "$i" -eq 1 ]; then
        # The strip says the keys are held, in both themes.
        if wait_for 10 window_says "held — sent when"; then
            shoot "held-light"
            set_theme dark
            sleep 1
            shoot "held-dark"
            set_theme light
        fi
    fi
    wait_for 90 far_shows "DURING-$i" || fail "drop $i: the line never reached the far shell whole: $(far_text | tail -5)"
    [ -z "$(cut_lines)" ] || fail "drop $i: a line arrived in part: $(cut_lines)"
    # Sent again only what the far shell never got: the line ran once.
    ran="$(far_all | grep -cxF "DURING-$i")"
    [ "$ran" -eq 1 ] || fail "drop $i: the line ran $ran times: $(far_all | tail -8)"
    echo "session: drop $i: the line arrived whole"
done
shoot "after-drops"
# Every drop took keys with it, which the far server's count told the pane to
# send again.
resent="$(grep -c "input as its link went: sent again" "$log")"
[ "$resent" -eq 10 ] || fail "keys were sent again after $resent drops, not all ten"
for i in $(seq 1 10); do
    ran="$(far_all | grep -cxF "DURING-$i")"
    [ "$ran" -eq 1 ] || fail "after the drops: line $i ran $ran times"
done

app_alive || fail "the interface ended"
echo "session: passed"
