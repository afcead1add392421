# shellcheck shell=bash
# Waits until the command succeeds, polling; gives up after $1 seconds.
wait_for() {
    local limit="$1"
    shift
    local end=$((SECONDS + limit))
    while ! "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.25
    done
}
