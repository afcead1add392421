# shellcheck shell=bash
# Processes a session left behind. Everything a session starts inherits its
# private home folder or configuration folder in its environment: the
# interface, the server it hosts or the one it handed its shells to, the
# panes' shells, a far server reached through the private sshd (whose
# sessions are given the same home). Whatever of them still runs once the
# session has stopped what it started has leaked.
# Sourced by a session script after it has set $root.
# shellcheck disable=SC2154  # root is the sourcing script's

# The pids, one a line, of processes other than this shell that carry
# $root's home or configuration folder.
leftovers() {
    local p
    for p in /proc/[0-9]*; do
        p="${p#/proc/}"
        [ "$p" = "$$" ] || [ "$p" = "$BASHPID" ] && continue
        if grep -qzxF -e "HOME=$root/home" -e "LORV_CONFIG_DIR=$root/config" "/proc/$p/environ" 2>/dev/null; then
            echo "$p"
        fi
    done
}
no_leftovers() { [ -z "$(leftovers)" ]; }

# Waits a while for the session's processes to end; any left are named,
# killed and make the session fail (returns 1).
check_leftovers() {
    wait_for 15 no_leftovers && return 0
    local p
    echo "session: FAILED: processes left running after the session:" >&2
    for p in $(leftovers); do
        echo "  $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)" >&2
        kill -9 "$p" 2>/dev/null
    done
    return 1
}
