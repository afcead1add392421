#!/bin/bash
# The SSH hosts and password-trigger pages in a whole session on a private
# virtual display, with a private sshd on a loopback port and a private
# Secret Service: a host for the sshd added in the form and connected from
# it and from its row's menu (SSH tabs open and log in with the key), a
# fixture ~/.ssh/config imported from the list's menu, and a password
# trigger added whose secret is typed into a stand-in prompt in the pane.
#
# Usage: ssh_hosts_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools, sshd or a keyring are missing.
set -u

[ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }
for tool in dbus-daemon gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "session: $tool is not installed; skipped"; exit 77; }
done

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"
# shellcheck source=lib/sshd.sh
. "$(dirname "$0")/lib/sshd.sh"

logged() { grep -q "$1" "$log"; }
logged_times() { [ "$(grep -c "$1" "$log")" -ge "$2" ]; }
config_says() { tr -d ' \n' <"$root/config/config.json" | grep -q "$1"; }
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}
# Clicks a text field of the window and types into it, replacing its text.
type_into() {
    click_at "$1" "$2"
    xdotool key ctrl+a BackSpace
    # One key at a time: under Xvfb a key typed right after a "/" in one
    # xdotool call can go missing.
    local i
    for ((i = 0; i < ${#3}; i++)); do
        xdotool type "${3:i:1}"
        sleep 0.05
    done
    sleep 0.2
}
open_settings() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key ctrl+shift+comma
}

ssh_dir="$root/sshd"
mkdir -p "$ssh_dir" "$HOME/.ssh"
chmod 700 "$HOME/.ssh"
sshd_pid="" bus_pid=""
stop_extras() {
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
}
trap 'stop_extras; cleanup' EXIT

# 1. A private desktop bus with an unlocked keyring of its own.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$root/bus.address" 4>"$root/bus.pid" >/dev/null 2>&1 ||
    fail "no dbus-daemon"
bus_pid="$(cat "$root/bus.pid")"
DBUS_SESSION_BUS_ADDRESS="$(cat "$root/bus.address")"
export DBUS_SESSION_BUS_ADDRESS
echo "session-keyring-password" | XDG_DATA_HOME="$root/keyring" gnome-keyring-daemon --unlock --components=secrets --daemonize \
    >/dev/null 2>&1 || fail "the keyring daemon did not start"
keyring_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
wait_for 20 keyring_up || fail "the keyring's secrets service did not appear"

# 2. The private sshd; the user's key is the default one of ~/.ssh.
start_private_sshd "$ssh_dir" "$HOME/.ssh/id_ed25519"
me="$(id -un)"
# OpenSSH reads the configuration of the account's home, not of $HOME: the
# ssh the panes run reads the session's own, as a user's ssh reads theirs.
mkdir -p "$root/wrap"
printf '#!/bin/sh\nexec /usr/bin/ssh -F "%s/.ssh/config" "$@"\n' "$HOME" >"$root/wrap/ssh"
chmod 755 "$root/wrap/ssh"
export PATH="$root/wrap:$PATH"
# Login shells (whose environment the panes take) find it first as well.
printf 'PATH="%s:$PATH"\n' "$root/wrap" >"$HOME/.profile"
# The fixture configuration: two aliases to import, one through a jump
# chain; the catch-all keeps ssh from asking about the new host key and
# from offering any key but the one a host names.
cat >"$HOME/.ssh/config" <<CONF
Host looplab
    HostName 127.0.0.1
    Port $port
    User $me
    SetEnv LAB=1
Host inner
    HostName 10.9.9.9
    ProxyJump looplab,relay
Host *
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    IdentitiesOnly yes
    LogLevel ERROR
CONF

printf '{\n  "theme": "dark",\n  "theme_preset": "dark"\n}\n' >"$root/config/config.json"
launch_app
xdotool windowsize "$win" 1180 760 windowmove "$win" 0 30 2>/dev/null || true
sleep 1

# 3. The SSH page: a new host for the sshd, typed into the form.
until_holds "logged_times settings.opened 1" open_settings || fail "Ctrl+Shift+, opened no settings"
click_at 60 213
wait_for 15 logged "settings show settings:ssh" || fail "clicking SSH did not show the SSH page"
shoot "ssh-page-empty"
click_at 447 80
type_into 815 108 "loop"
type_into 780 146 "127.0.0.1"
type_into 943 146 "$port"
type_into 815 184 "$me"
type_into 768 397 "~/.ssh/id_ed25519"
sleep 0.5
shoot "new-host-form"
# 4. Connect: the host is saved, the overlay closes, an SSH tab logs in.
before_panes="$(live_panes)"
click_at 1100 45
wait_for 15 config_says "\"host\":\"127.0.0.1\",\"port\":$port" || fail "Connect saved no host: $(cat "$root/config/config.json")"
wait_for 15 logged "settings closed" || fail "Connect did not close the settings"
wait_for 30 live_panes_are "$((before_panes + 1))" || fail "no SSH pane opened"
ssh_pane="$(pane_ids | grep -vx "$pane" | head -1)"
logged_in() { lorv capture --plain "%$ssh_pane" 2>/dev/null | grep -q "REMOTE-42"; }
type_line() { xdotool type --delay 30 "$1"; xdotool key Return; }
until_holds logged_in type_line 'echo REMOTE-$((6*7))' || fail "the SSH tab did not log in: $(lorv capture --plain "%$ssh_pane")"
shoot "ssh-tab-logged-in"

# 5. The list's menu imports ~/.ssh/config: both aliases and the hop the
#    chain names, in their own group.
until_holds "logged_times settings.opened 2" open_settings || fail "the settings did not open again"
click_at 60 213
click_at 477 80
sleep 0.5
xdotool key Down Return
wait_for 15 config_says '"name":"looplab"' || fail "the import added no looplab"
config_says '"name":"relay"' || fail "the import made no jump host for relay"
config_says '"group":"Importedfromssh_config"' || fail "the imported hosts are not in their group"
sleep 0.5
shoot "imported"
# 6. The saved host connected from its row's menu (a right click on the
#    row, then Connect): a second SSH tab logs in as well.
before_panes="$(live_panes)"
click_row_menu() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + 270))" "$((Y + 375))"
    sleep 0.2
    xdotool click 3
    sleep 0.5
    xdotool key Down Return
}
click_row_menu
wait_for 30 live_panes_are "$((before_panes + 1))" || fail "Connect in the row's menu opened no SSH pane"
row_pane="$(pane_ids | grep -vx -e "$pane" -e "$ssh_pane" | head -1)"
row_logged_in() { lorv capture --plain "%$row_pane" 2>/dev/null | grep -q "ROW-7"; }
until_holds row_logged_in type_line 'echo ROW-$((3+4))' || fail "the tab from the row did not log in: $(lorv capture --plain "%$row_pane")"
shoot "row-connect-logged-in"

# 7. A password trigger whose secret goes to the keyring and is typed into
#    a stand-in prompt.
until_holds "logged_times settings.opened 3" open_settings || fail "the settings did not open a third time"
click_at 100 245
wait_for 15 logged "settings show settings:password-triggers" || fail "clicking Password triggers showed nothing"
click_at 428 170
sleep 0.5
shoot "trigger-form"
type_into 890 162 "stand-in"
type_into 890 216 "Stand-in password:"
type_into 890 336 "standin"
type_into 890 403 "tr1gger-secret"
click_at 408 605
wait_for 15 config_says '"credential":"standin"' || fail "the trigger was not saved: $(cat "$root/config/config.json")"
grep -q "tr1gger-secret" "$root/config/config.json" && fail "the trigger's secret went into config.json"
sleep 0.5
shoot "trigger-saved"
xdotool key Escape
wait_for 15 logged_times "settings closed" 3 || fail "Escape did not close the settings"
got_secret() { lorv capture --plain "%$row_pane" 2>/dev/null | grep -q "GOT:tr1gger-secret"; }
# A command line holding the prompt's words, echoed by the shell across
# ssh, gets nothing typed into it.
typed_shows() { lorv capture --plain "%$row_pane" 2>/dev/null | grep -q "echo Stand-in password:"; }
xdotool type --delay 30 'echo Stand-in password:'
wait_for 15 typed_shows || fail "the typed line did not show: $(lorv capture --plain "%$row_pane" | tail -3)"
sleep 3
lorv capture --plain "%$row_pane" | grep -q "tr1gger-secret" && fail "the trigger typed its secret into a command line"
shoot "trigger-not-on-command-line"
xdotool key ctrl+u
# The program's own prompt after Enter does.
type_line 'p=Stand-in; read -rs -p "$p password:" x; echo; echo "GOT:$x"'
# Inside an ssh hop nothing tells a far prompt from text that looks like
# one, so the trigger only offers; Enter on the offer types the secret.
wait_for 30 logged "password trigger 'standin' offered inside the ssh hop" ||
    fail "the far prompt opened no offer: $(lorv capture --plain "%$row_pane" | tail -5)"
shoot "trigger-offered"
xdotool key Return
wait_for 30 got_secret || fail "the trigger typed no secret: $(lorv capture --plain "%$row_pane" | tail -5)"
shoot "trigger-fired"
echo "session: ssh hosts passed"
