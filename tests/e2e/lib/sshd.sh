# A private sshd on a free loopback port for a session: its host key and
# configuration in the folder $1, the client key $2.pub authorized (the key
# is made when missing). Its sessions get the session's HOME and the
# further NAME=value words of $3 (a far machine's own configuration folder
# and PATH). Sets $port and $sshd_pid; the session stops it.
# Sourced after lib/session.sh (it uses wait_for and fail).

start_private_sshd() {
    local dir="$1" key="$2" env="${3:-}"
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
SetEnv HOME=$HOME${env:+ $env}
CONF
    /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>"$dir/sshd.log" &
    sshd_pid=$!
    sshd_listens() { python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)"; }
    wait_for 20 sshd_listens || fail "sshd did not listen: $(cat "$dir/sshd.log")"
}
