# A private sshd on a free loopback port for a session: its host key and
# configuration in the folder $1, the client key $2.pub authorized (the key
# is made when missing), and "NAME=value ..." in $3 joining HOME in the
# sessions' environment. Sets $port and $sshd_pid; the session stops it.
# Sourced after lib/session.sh (it uses wait_for, fail, $root and cleanup);
# `needs_ssh` may run before it is.

# Ends the session as skipped (status 77) on a machine without sshd, ssh,
# ssh-keygen or python3. Callable before lib/session.sh is sourced.
needs_ssh() {
    [ -x /usr/sbin/sshd ] || { echo "session: no /usr/sbin/sshd; skipped"; exit 77; }
    local tool
    for tool in ssh ssh-keygen python3; do
        command -v "$tool" >/dev/null 2>&1 || { echo "session: $tool is not installed; skipped"; exit 77; }
    done
}

start_private_sshd() {
    local dir="$1" key="$2" extra_env="${3:-}"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" || fail "ssh-keygen failed"
    [ -f "$key" ] || ssh-keygen -q -t ed25519 -N '' -f "$key" || fail "ssh-keygen failed"
    cp "$key.pub" "$dir/authorized_keys"
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    cat >"$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
LogLevel ERROR
Subsystem sftp internal-sftp
SetEnv HOME=$HOME $extra_env
CONF
    # sshd run as root wants its privilege-separation directory, which only
    # a booted sshd service makes.
    if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
        mkdir -p /run/sshd && chmod 755 /run/sshd
    fi
    /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>"$dir/sshd.log" &
    sshd_pid=$!
    sshd_listens() { python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)"; }
    wait_for 20 sshd_listens || fail "sshd did not listen: $(cat "$dir/sshd.log")"
}

# The far machine of a session: its server's configuration directory $far,
# its sshd's folder $ssh_dir, `far_lorv` (lorv against the far server) and,
# when the session ends, the far server stopped and the sshd ended before
# the session's own cleanup.
far_lorv() { LORV_CONFIG_DIR="$far" lorv "$@"; }
# The interface and the local server go first: still linked, they would
# reach the far machine again and start its server anew once it stopped.
stop_far() {
    if [ -n "${app:-}" ]; then
        kill "$app" 2>/dev/null
        wait "$app" 2>/dev/null
        app=""
    fi
    lorv server stop >/dev/null 2>&1
    LORV_CONFIG_DIR="$far" lorv-server --stop-daemon >/dev/null 2>&1 || true
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
}
set_up_far_machine() {
    far="$root/far"
    ssh_dir="$root/ssh"
    mkdir -p "$far" "$ssh_dir" "$HOME/farwork"
    sshd_pid=""
    trap 'stop_far; cleanup' EXIT
}

# $HOME/.ssh/config naming the private sshd ($port, the client key $2) as
# the alias $1, with no questions about its host key.
write_alias_config() {
    mkdir -p "$HOME/.ssh"
    chmod 700 "$HOME/.ssh"
    cat >"$HOME/.ssh/config" <<CONF
Host $1
    HostName 127.0.0.1
    Port $port
    User $(id -un)
    IdentityFile $2
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
CONF
}
# The stored view of one open window on the far workspace $2, reached by the
# host target $1 (a JSON object), so that the window opens on it.
write_far_view() {
    local view_id
    view_id="$(python3 -c 'import uuid; print(uuid.uuid4())')"
    printf '{"views":[{"id":"%s","open":true,"last_active":1,"host":{"target":%s,"workspace":"%s"}}],"active":"%s"}\n' \
        "$view_id" "$1" "$2" "$view_id" >"$root/config/views.json"
}
# Tells the ssh masters of the session's routes to the alias $1 to exit
# (ControlPersist would keep them).
exit_ssh_masters() {
    local sock
    for sock in "$XDG_RUNTIME_DIR"/lorv/ssh-*; do
        [ -S "$sock" ] && ssh -o ControlPath="$sock" -O exit "$1" >/dev/null 2>&1
    done
}
# Ends a session over the far alias $1: the interface, the local server,
# the far server and the sshd (stop_far), then the routes' ssh masters.
finish_far_session() {
    stop_far
    exit_ssh_masters "$1"
    cleanup
}
