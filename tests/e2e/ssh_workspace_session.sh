#!/bin/bash
# Workspaces on another machine reached over the user's own ssh, in a whole
# session on a private virtual display: a private sshd on a loopback port
# whose sessions have a server of their own configuration folder on their
# PATH, the session's ~/.ssh/config naming it by an alias. By the keyboard
# alone the switcher's create-workspace form makes a workspace there, once
# through the alias, once through a saved SSH host and once through a
# typed user@host:port; a line typed into its pane shows in the far
# server's capture. A host of the same address
# with a key the far machine refuses is refused in ssh's words, rather
# than let in on the alias's connection. Twelve panes of the far workspace
# ride one ssh connection. The window tells the causes of other
# failed connections too: a host name that does not resolve, a far
# machine without a server (with its Install… button). A photograph at every
# step; the notices in both themes. The window's words are read from the
# texts its frames draw (LORV_SCENE_TEXT).
#
# Usage: ssh_workspace_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, ssh or sshd are not installed.
set -u

[ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }
for tool in ssh ssh-keygen python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "session: $tool is not installed; skipped"; exit 77; }
done

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"
# shellcheck source=lib/keys.sh
. "$(dirname "$0")/lib/keys.sh"

me="$(id -un)"
far="$root/far"
bare="$root/bare"
mkdir -p "$far" "$bare" "$root/sshd-far" "$root/sshd-bare" "$HOME/.ssh"
chmod 700 "$HOME/.ssh"
export LORV_SCENE_TEXT="$scene"
far_lorv() { LORV_CONFIG_DIR="$far" lorv "$@"; }

far_sshd="" bare_sshd=""
# What this session started beyond the interface goes before the common
# cleanup: the interface and the local server first (a route's ssh would
# otherwise make its connection again), the far servers, the ssh masters
# the routes left in the runtime folder (they would linger for their
# ControlPersist), then the sshds.
stop_far() {
    if [ -n "$app" ]; then
        kill "$app" 2>/dev/null
        wait "$app" 2>/dev/null
        app=""
    fi
    lorv server stop >/dev/null 2>&1
    for dir in "$far" "$bare"; do
        LORV_CONFIG_DIR="$dir" lorv-server --stop-daemon >/dev/null 2>&1
    done
    local sock
    for sock in "$XDG_RUNTIME_DIR"/lorv/ssh-*; do
        [ -S "$sock" ] && ssh -o ControlPath="$sock" -O exit far >/dev/null 2>&1
    done
    for pid in $far_sshd $bare_sshd; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap 'stop_far; cleanup' EXIT

# 1. The far machine: its sessions find this build's server on their PATH
#    and keep it in a configuration folder of their own. A second one has
#    no server at all.
start_private_sshd "$root/sshd-far" "$root/client_key" "LORV_CONFIG_DIR=$far PATH=$bin:/usr/bin:/bin"
far_sshd="$sshd_pid" far_port="$port"
start_private_sshd "$root/sshd-bare" "$root/client_key" "LORV_CONFIG_DIR=$bare PATH=/usr/bin:/bin"
bare_sshd="$sshd_pid" bare_port="$port"
ssh-keygen -q -t ed25519 -N '' -f "$root/stranger_key" || fail "ssh-keygen failed"
cat >"$HOME/.ssh/config" <<CONF
Host farbox
    HostName 127.0.0.1
    Port $far_port
    User $me
    IdentityFile $root/client_key
Host barebox
    HostName 127.0.0.1
    Port $bare_port
    User $me
    IdentityFile $root/client_key
Host strangerbox
    HostName 127.0.0.1
    Port $far_port
    User $me
    IdentityFile $root/stranger_key
Host nowherebox
    HostName nowhere..invalid
Host 127.0.0.1
    IdentityFile $root/client_key
Host *
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    ConnectTimeout 20
    LogLevel ERROR
CONF
printf '{\n  "theme_preset": "light"\n}\n' >"$config"

# --- what the window says and what the far machine holds --------------------------

far_pane_ids() { far_lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"pane":[0-9]*,[^{}]*"live":true' | grep -o '^"pane":[0-9]*' | cut -d: -f2; }
far_live_panes() { far_pane_ids | wc -l; }
far_live_panes_are() { [ "$(far_live_panes)" -eq "$1" ]; }
far_workspace_count() { far_lorv ls --json 2>/dev/null | tr -d ' \n' | grep -o '"id":"' | wc -l; }
far_workspace_count_is() { [ "$(far_workspace_count)" -eq "$1" ]; }
# Some far pane shows the line $1.
far_shows() {
    local p
    for p in $(far_pane_ids); do
        far_lorv capture --plain "%$p" 2>/dev/null | grep -qxF "$1" && return 0
    done
    return 1
}
# Established connections to the far sshd's port, from the client side.
far_connections() {
    python3 - "$far_port" <<'PY'
import sys
port = int(sys.argv[1])
n = 0
with open("/proc/net/tcp") as f:
    next(f)
    for line in f:
        w = line.split()
        if w[3] == "01" and int(w[2].split(":")[1], 16) == port:
            n += 1
print(n)
PY
}

focus_window() { xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"; }
# One key at a time: under Xvfb a key typed right after another in one
# xdotool call can go missing.
type_slowly() {
    local i
    for ((i = 0; i < ${#1}; i++)); do
        xdotool type "${1:i:1}"
        sleep 0.05
    done
}
switcher_open() { window_says "Search workspaces, tabs, and machines…"; }
form_open() { window_says "Enter to create · Esc to go back"; }
hosts_open() { window_says "↑↓ to choose · Enter to select · Esc to close"; }
hosts_closed() { ! hosts_open; }
switcher_closed() { ! switcher_open; }
open_switcher() {
    focus_window
    keys ctrl+shift+s
}
# The switcher by its key, its create-workspace form by the New Workspace
# key, the machine list by Tab, the machine $1 typed into its filter and
# chosen by Enter (once the list shows $3, when given); the second Enter
# creates. Shots named $2.
create_on() {
    until_holds switcher_open open_switcher || fail "Ctrl+Shift+S opened no switcher"
    shoot "$2-switcher"
    until_holds form_open keys ctrl+shift+alt+n || fail "the New Workspace key opened no form in the switcher"
    until_holds hosts_open keys Tab || fail "Tab opened no machine list in the form"
    type_slowly "$1"
    wait_for 15 window_says "${3:-$1}" || fail "the machine list shows no ${3:-$1}: $(window_text | tail -c 400)"
    shoot "$2-machine-list"
    keys Return
    wait_for 15 hosts_closed ||
        fail "Enter chose no machine: $(window_text | tail -c 400)"
    shoot "$2-form"
    keys Return
}

launch_app
xdotool windowsize "$win" 1280 800 windowmove "$win" 0 30 2>/dev/null || true
sleep 1
shoot "launched"

# 2. A far workspace through the ssh_config alias; a line typed into its
#    pane reaches the far machine's server.
create_on farbox alias
wait_for 60 far_workspace_count_is 1 || fail "no workspace on the far server: $(grep -i "switcher\|ssh" "$log" | tail -5)"
# A new workspace opens with no tabs: its home page offers New Tab.
wait_for 15 window_says "New Tab" || fail "the new far workspace does not show its home page"
shoot "alias-workspace"
far_tab() {
    focus_window
    keys ctrl+shift+t
}
far_tab
wait_for 60 far_live_panes_are 1 || fail "New Tab made no pane on the far server"
tag="far-$RANDOM"
say_tag() {
    focus_window
    say "$tag"
}
until_holds "far_shows $tag" say_tag || fail "the far capture does not show $tag"
captured "$pane" "$tag" && fail "the line reached the local pane, not the far one"
shoot "alias-echo"

# Connections that fail say why in the switcher's banner of the machine:
# ssh's own words, or the far shell's for a missing server; the notice in
# both themes.
fails_with() {
    create_on "$1" "$2"
    wait_for 60 window_says "$3" || fail "the window does not say \"$3\": $(window_text | tail -c 600)"
    sleep 0.3
    shoot "$2-light"
}
dark_shot() {
    geometry "$win"
    local bar
    bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
    set_theme dark
    wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the dark theme did not reach the window"
    sleep 0.3
    shoot "$1-dark"
    bar="$(region_sum "$X" "$Y" "$WIDTH" 40)"
    set_theme light
    wait_for 30 region_changed "$X" "$Y" "$WIDTH" 40 "$bar" || fail "the light theme did not come back"
}
close_switcher() {
    focus_window
    keys Escape
}
# 3. A host of the same address and user with a key the far machine
#    refuses, tried while the alias's connection is up with room to spare:
#    it logs in with its own key (it is refused in ssh's words), not
#    through the alias's connection.
fails_with strangerbox refused "Permission denied"
far_workspace_count_is 1 || fail "the refused key made a workspace on the far machine"
dark_shot refused
until_holds switcher_closed close_switcher || fail "Escape did not close the switcher"

# 4. Twelve panes of the far workspace: eleven more through the split keys
#    and new tabs, three tabs of four. Every link of the machine is a
#    channel of its one ssh connection.
n=1
for tab in 1 2 3; do
    if [ "$tab" -gt 1 ]; then
        far_tab
        n=$((n + 1))
        wait_for 60 far_live_panes_are "$n" || fail "a new tab of the far workspace made no far pane ($(far_live_panes))"
    fi
    for split in ctrl+shift+d ctrl+shift+alt+d ctrl+shift+d; do
        focus_window
        keys "$split"
        n=$((n + 1))
        wait_for 60 far_live_panes_are "$n" || fail "splitting made no far pane $n ($(far_live_panes))"
    done
done
shoot "twelve-panes"
conns="$(far_connections)"
echo "session: $conns ssh connection(s) carry $(far_live_panes) far panes"
[ "$conns" -eq 1 ] || fail "$conns ssh connections to the far machine for 12 panes"

# 5. The same far machine as a saved SSH host, stored as the settings'
#    SSH page stores one; a workspace through it.
python3 - "$config" "$far_port" "$me" "$root/client_key" <<'PY'
import json, sys, uuid
path, port, user, key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(path) as f:
    c = json.load(f)
c["ssh_profiles"] = [{
    "id": str(uuid.uuid4()), "name": "savedfar", "host": "127.0.0.1", "port": port, "user": user,
    "identity_files": [key],
    "ssh_options": ["IdentitiesOnly=yes", "StrictHostKeyChecking=no", "UserKnownHostsFile=/dev/null", "LogLevel=ERROR"],
}]
with open(path + ".new", "w") as f:
    json.dump(c, f, indent=2)
PY
mv "$config.new" "$config"
# The workspace just made ($1, the far server's workspace number $2) shows
# its home page; New Tab there makes the far server's live pane $3, and a
# line typed into it shows in the far capture.
made_far() {
    wait_for 60 far_workspace_count_is "$2" || fail "$1: no far workspace number $2"
    wait_for 15 window_says "New Tab" || fail "$1: the new far workspace does not show its home page"
    far_tab
    wait_for 60 far_live_panes_are "$3" || fail "$1: the far workspace has no live pane ($(far_live_panes))"
    tag="far-$RANDOM"
    until_holds "far_shows $tag" say_tag || fail "$1: the far capture does not show $tag"
    shoot "$1-echo"
}
create_on savedfar saved
made_far saved 2 13

# 6. A typed user@host:port that no saved host or alias names: the list
#    offers it as a row of its own, and it opens a far workspace (ssh
#    finds the key by the address in ~/.ssh/config, as a user's would).
typed="$me@127.0.0.1:$far_port"
create_on "$typed" typed "Connect to $typed"
made_far typed 3 14

# 7. A host name that does not resolve, a far machine without a server.
# The empty label makes the resolver refuse the name itself, so nothing
# asks a name server off this machine.
fails_with nowherebox unresolved "Could not resolve hostname nowhere..invalid"
dark_shot unresolved
until_holds switcher_closed close_switcher || fail "Escape did not close the switcher"
fails_with barebox not-installed "lorv is not installed on barebox"
window_says "Install…" || fail "the not-installed notice offers no Install…"
dark_shot not-installed
until_holds switcher_closed close_switcher || fail "Escape did not close the switcher"
app_alive || fail "the interface ended"
if grep -q " ERROR " "$log"; then fail "the log holds errors: $(grep " ERROR " "$log" | head -5)"; fi
echo "session: passed"
