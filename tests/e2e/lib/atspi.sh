# shellcheck shell=bash
# What the sessions read through the accessibility bus share, sourced after
# session.sh and keys.sh: a private session bus with at-spi2-core's bus
# launcher on it, saying a screen reader listens as a desktop with Orca
# running does; the pyatspi client standing in for Orca's reading path; and
# the helpers that read the tree and the events it was told.
# Exit status 77 (skipped) when at-spi2-core or pyatspi are not installed.

launcher=/usr/libexec/at-spi-bus-launcher
client=(/usr/bin/python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi_client.py")
[ -x "$launcher" ] || { echo "session: at-spi2-core is not installed; skipped"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "session: python3-pyatspi is not installed; skipped"; exit 77; }

dbus-daemon --session --nofork --print-address=3 3>"$root/bus" >"$root/bus.err" 2>&1 &
bus=$!
wait_for 15 test -s "$root/bus" || fail "no session bus: $(cat "$root/bus.err")"
DBUS_SESSION_BUS_ADDRESS="$(head -1 "$root/bus")"
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately >"$root/a11y-bus.err" 2>&1 &
a11y=$!
a11y_bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 15 a11y_bus_up || fail "the accessibility bus did not start: $(cat "$root/a11y-bus.err")"
for property in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status "string:$property" variant:boolean:true >/dev/null ||
        fail "the accessibility bus refused $property"
done
events="$root/atspi-events.txt"
listener=""
stop_bus() {
    [ -n "$listener" ] && kill "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
    kill "$a11y" 2>/dev/null
    wait "$a11y" 2>/dev/null
    kill "$bus" 2>/dev/null
}
# The interface goes first, then the buses it spoke on.
trap 'if [ -n "$app" ]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=""; fi; stop_bus; cleanup' EXIT

# The tree a node a line (depth, role, name, states); the same with the
# description, the value and the actions (dump).
tree() { "${client[@]}" tree 2>>"$root/atspi.err"; }
tree_has() { tree | grep -qP "$1"; }
dump() { "${client[@]}" dump 2>>"$root/atspi.err"; }
dump_has() { dump | grep -qP "$1"; }
# Starts writing what the client is told to $events.
listen() {
    "${client[@]}" listen "$events" 2>>"$root/atspi.err" &
    listener=$!
    wait_for 15 grep -q listening "$events" || fail "the pyatspi client did not start listening"
}
told() { grep -qP "$1" "$events"; }
told_count() { grep -cP "$1" "$events"; }
told_more() { [ "$(told_count "$1")" -gt "$2" ]; }
# The name of the last focus event's node.
last_focus() { grep -P '^focus:' "$events" | tail -1 | cut -f2,3; }
# Presses key $1 (at most $3 times, each waiting for the focus to move)
# until a focus event matches $2.
key_until_told() {
    local n
    for ((n = 0; n < $3; n++)); do
        local before
        before=$(told_count '^focus:')
        keys "$1"
        wait_for 10 told_more '^focus:' "$before" || return 1
        grep -P '^focus:' "$events" | tail -1 | grep -qP "$2" && return 0
    done
    return 1
}
# Runs "$@" (keys, a click) and waits for a new focus event matching $1.
focus_after() {
    local pattern="$1" before
    shift
    before=$(told_count "^focus:\t$pattern")
    "$@"
    wait_for 15 told_more "^focus:\t$pattern" "$before"
}
