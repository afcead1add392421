# Sourced by the lorv-only window benchmarks (files_tab, many_tabs,
# hidden_flood): a private Xvfb with no window manager, and lorv-app
# launches on fresh configuration directories. The caller sets `build`,
# `probe`, `app`, `cli` and `work` (a temporary folder it owns), and may set
# `work_keep` to leave `work` in place at the end.

xvfb_pid="" term_pid="" window="" workspace=""

stop_group() {
    local pid=$1
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        kill -0 -- "-$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
}

lorvc() { LORV_CONFIG_DIR=$work/lorv "$cli" "$@"; }

# The window goes first: linked to a server of its own, it starts another
# as soon as that one stops, and the new one would outlive the benchmark.
stop_lorv() {
    [ -n "$term_pid" ] || return 0
    stop_group "$term_pid"
    wait "$term_pid" 2>/dev/null || true
    lorvc server stop >/dev/null 2>&1 || true
    term_pid=""
}

session_cleanup() {
    stop_lorv
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${work_keep:-}" ] || rm -rf "$work"
}

# Xvfb 1280x1024 at 96 dpi on a free display; exports DISPLAY and a private
# HOME, runtime folder and (absent) session bus under `work`.
start_xvfb() {
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display
    read -r -t 30 display <"$work/displayfd" || { echo "bench/gui: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$display"
    mkdir -p "$work/home" "$work/run"
    chmod 700 "$work/run"
    export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config LANG=C.UTF-8 LC_ALL=C.UTF-8
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus QT_QPA_PLATFORM=xcb SHELL=/bin/bash
    unset LORV_CONFIG_DIR
}

# Starts lorv-app on a fresh configuration directory whose config.json adds
# the JSON members in $1 (", "-led, or empty) to the common ones, places its
# window at X Y W H ($2..$5) and waits for its workspace; sets term_pid,
# window and workspace. The environment of the call reaches lorv-app.
launch_lorv() {
    local extra=$1
    rm -rf "$work/lorv"
    mkdir -p "$work/lorv"
    cat >"$work/lorv/config.json" <<JSON
{"cursor_blink": false, "shell": {"program": "/bin/bash", "args": ["--norc", "--noprofile"]},
 "check_for_updates": false, "show_tray_icon": false, "restore_session": false, "remember_window_size": false$extra}
JSON
    setsid "$app" --config-dir "$work/lorv" >"$work/lorv.log" 2>&1 &
    term_pid=$!
    # The first window mapped may be replaced while the interface starts.
    for _ in 1 2 3 4 5; do
        window=$("$probe" window "$term_pid" 60000) || { echo "bench/gui: lorv-app showed no window" >&2; exit 1; }
        "$probe" place "$window" "$2" "$3" "$4" "$5" >/dev/null 2>&1 && break
        sleep 1
    done
    for _ in $(seq 1 300); do
        lorvc --json ls 2>/dev/null | grep -q '"id"' && break
        sleep 0.1
    done
    workspace=$(lorvc --json ls | sed -n 's/.*"id":"\([^"]*\)".*/\1/p' | head -1)
    [ -n "$workspace" ] || { echo "bench/gui: lorv-app's workspace did not appear" >&2; exit 1; }
}

# The pane ids of the workspace's tabs, in tab order.
tab_panes() { lorvc --json tab ls "$workspace" | grep -o '"panes":\[[0-9]*' | grep -o '[0-9]*$'; }

# Adds tabs until the workspace has $1.
add_tabs() {
    local have
    have=$(tab_panes | wc -l)
    while [ "$have" -lt "$1" ]; do
        lorvc tab new "$workspace" -q >/dev/null
        have=$((have + 1))
    done
}

# Resident memory of lorv-app in KiB (it runs the session server on threads
# of its own here).
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$term_pid/status"; }

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
