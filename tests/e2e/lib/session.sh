# What every session of the interface on a virtual display shares: a private
# home, configuration and runtime folder, an Xvfb display on a free number
# with an XEmbed tray along its top edge, and the helpers that wait for the
# server's state, find the interface's windows, drive them and photograph
# the screen. Sourced by a session script with its arguments BIN_DIR SHOT_DIR
# still in "$@"; the script starts lorv-app itself and keeps its pid in $app.
# Exit status 77 (skipped) when the X tools are not installed.

bin="$(cd "$1" && pwd)"
shots="$2"
for tool in Xvfb xdotool xdpyinfo xwininfo xwd xwdtopnm pnmtopng trayer; do
    command -v "$tool" >/dev/null 2>&1 || { echo "session: $tool is not installed; skipped"; exit 77; }
done

root="$(mktemp -d "${TMPDIR:-/tmp}/lorv-session.XXXXXX")"
mkdir -p "$shots" "$root/home" "$root/config" "$root/tmp" "$root/scene"
mkdir -m 0700 "$root/run"
rm -f "$shots"/*.png
echo "session: screenshots in $shots, logs in $root"

# Nothing of the calling session leaks in: its own server, desktop bus,
# pane and display stay out of reach.
for v in DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LORV_PANE LORV_WORKSPACE LORV_TAB XDG_CONFIG_HOME \
    XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME SESSION_MANAGER; do
    unset "$v"
done
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" LORV_CONFIG_DIR="$root/config" TMPDIR="$root/tmp"
export PATH="$bin:$PATH" SHELL=/bin/bash LANG=C.UTF-8 QT_QPA_PLATFORM=xcb LORV_LOG=info
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
log="$root/config/lorv.log"

# shellcheck source=wait.sh
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
# shellcheck source=leftovers.sh
. "$(dirname "${BASH_SOURCE[0]}")/leftovers.sh"

xvfb="" tray="" app=""
step=0
failed=0

cleanup() {
    # The interface goes first: linked to a headless server, it starts a
    # server again as soon as its own is stopped. Then the server it hosted,
    # or the headless one it may have handed its shells to, goes with the test.
    if [ -n "$app" ]; then
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    lorv server stop >/dev/null 2>&1 || true
    for pid in $tray $xvfb; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $tray $xvfb; do
        wait "$pid" 2>/dev/null || true
    done
    check_leftovers || failed=1
    if [ "$failed" -eq 0 ] && [ -z "${LORV_SESSION_KEEP:-}" ]; then
        rm -rf "$root"
    else
        echo "session: kept $root for a look (config/lorv.log holds the log)"
    fi
    [ "$failed" -eq 0 ] || exit 1
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM

fail() {
    failed=1
    echo "session: FAILED: $*" >&2
    shoot "failure"
    echo "--- windows of the interface's class" >&2
    list_windows >&2
    echo "--- the log (last 60 lines)" >&2
    tail -n 60 "$log" >&2 2>/dev/null || true
    exit 1
}


# A photograph of the whole screen, numbered in the order taken.
shoot() {
    step=$((step + 1))
    local name
    name="$(printf '%02d-%s.png' "$step" "$1")"
    xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$name" 2>/dev/null &&
        echo "session: screenshot $shots/$name"
}

# --- what the server holds -------------------------------------------------------

# `lorv ls --json` in one line, or nothing when the server does not answer.
workspaces_json() { lorv ls --json 2>/dev/null | tr -d ' \n'; }
# Live panes of the server.
live_panes() { lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"live":true' | wc -l; }
live_panes_are() { [ "$(live_panes)" -eq "$1" ]; }
# Tabs and panes of the workspace whose id starts with $1, as "tabs panes".
shape_of() {
    workspaces_json | grep -o "{[^{}]*\"id\":\"$1[^{}]*}" | head -1 |
        sed -n 's/.*"panes":\([0-9]*\).*"tabs":\([0-9]*\).*/\2 \1/p;t;s/.*"tabs":\([0-9]*\).*"panes":\([0-9]*\).*/\1 \2/p'
}
shape_is() { [ "$(shape_of "$1")" = "$2" ]; }
workspace_count() { workspaces_json | grep -o '"id":"' | wc -l; }
workspace_count_is() { [ "$(workspace_count)" -eq "$1" ]; }
# The id of the workspace that holds pane $1.
workspace_of_pane() {
    lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o "{\"pane\":$1,[^{}]*}" |
        sed -n 's/.*"workspace":"\([^"]*\)".*/\1/p'
}
# A live pane enters its workspace's tree a moment after it answers; wait
# for that rather than read it once.
pane_has_workspace() { [ -n "$(workspace_of_pane "$1")" ]; }
wait_workspace_of_pane() {
    wait_for 30 pane_has_workspace "$1" && workspace_of_pane "$1"
}
pane_ids() { lorv pane ls --all --json 2>/dev/null | tr -d ' \n' | grep -o '"pane":[0-9]*' | cut -d: -f2; }
captured_hello() { lorv capture --plain "%$1" 2>/dev/null | grep -qx 'hello'; }
captured_back() { lorv capture --plain "%$1" 2>/dev/null | grep -qx 'back'; }

# --- the windows -------------------------------------------------------------------

# The words the interface's windows draw, on one line, for a session that
# exported LORV_SCENE_TEXT="$scene" before it started the interface: each
# frame writes its texts there (a wrapped line's pieces join with a space).
scene="$root/scene"
window_text() { cat "$scene"/*.txt 2>/dev/null | tr '\n' ' ' | tr -s ' '; }
window_says() { window_text | grep -qF -- "$1"; }

# Every mapped window of the interface's class: windows, menus, prompts, the
# tray icon.
visible_windows() { xdotool search --onlyvisible --class '^lorv' 2>/dev/null | sort -n; }
# The interface's windows that are mapped, one id a line; its tray icon,
# a small window of the same class, is not one of them.
app_windows() {
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    for w in $(visible_windows); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        [ "${WIDTH:-0}" -ge 400 ] && echo "$w"
    done
}
window_count() { app_windows | wc -l; }
window_count_is() { [ "$(window_count)" -eq "$1" ]; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# Every window of the interface's class, with its name and size, for a failure report.
list_windows() {
    local w
    for w in $(xdotool search --class '^lorv' 2>/dev/null); do
        echo "  $w $(xdotool getwindowname "$w" 2>/dev/null) $(xwininfo -id "$w" 2>/dev/null | grep -E 'Width|Height|Map State' | tr -s ' \n' ' ')"
    done
}
app_alive() { kill -0 "$app" 2>/dev/null; }

# Starts lorv-app in $HOME and waits for its one window: sets $app (its
# pid) and $win (the window). The window may take $1 seconds to appear (90
# by default).
start_app() {
    (cd "$HOME" && exec lorv-app) >"$root/app.out" 2>"$root/app.err" </dev/null &
    app=$!
    wait_for "${1:-90}" window_count_is 1 || fail "no window appeared"
    win="$(app_windows | head -1)"
}
# The same, then waits for the window's live pane: sets $pane (its id) too.
launch_app() {
    start_app "$@"
    wait_for 60 live_panes_are 1 || fail "the window has no live pane"
    pane="$(pane_ids | head -1)"
}

# Gives window $1 the keyboard and the pointer, at a point of its pane area
# ($2 of its width from the left, half of it by default).
focus_pane_area() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    xdotool mousemove "$((X + WIDTH / ${2:-2}))" "$((Y + HEIGHT / 2))"
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    xdotool click 1
}

# A fingerprint of the screen's rectangle $1,$2 of size $3 x $4.
region_sum() { xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pamcut "$1" "$2" "$3" "$4" 2>/dev/null | md5sum; }
region_changed() { [ "$(region_sum "$1" "$2" "$3" "$4")" != "$5" ]; }

# The application menu ("…") of the window whose geometry $X $Y $WIDTH
# hold: its tile stands left of the window buttons and shows while the
# pointer is over the title bar; the click waits until the tile is drawn.
open_app_menu() {
    local mx=$((X + WIDTH - 137)) my=$((Y + 20)) tile before
    xdotool mousemove "$mx" "$((Y + 300))"
    sleep 0.3
    tile="$(region_sum $((mx - 16)) $((my - 16)) 32 32)"
    xdotool mousemove "$mx" "$my"
    wait_for 30 region_changed $((mx - 16)) $((my - 16)) 32 32 "$tile" || fail "the application menu's tile did not show"
    before="$(region_sum $((mx - 260)) $((my + 20)) 260 300)"
    xdotool click 1
    wait_for 30 region_changed $((mx - 260)) $((my + 20)) 260 300 "$before" || fail "the application menu did not open"
}

# Opens the pane menu of window $1 and picks the entry $2 places above its
# last one (the menu ends "New Tab", "Close Pane / Tab"). The keys go out
# only once the menu is drawn below and right of the pointer.
pane_menu_pick() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    local px=$((X + WIDTH / 3)) py=$((Y + HEIGHT / 2))
    xdotool mousemove "$px" "$py"
    sleep 0.3
    local before
    before="$(region_sum $((px + 10)) $((py + 10)) 120 120)"
    xdotool click 3
    wait_for 30 region_changed $((px + 10)) $((py + 10)) 120 120 "$before" || fail "the pane menu did not open"
    sleep 0.3
    shoot "$3-menu"
    xdotool key End
    local i=0
    while [ "$i" -lt "$2" ]; do
        xdotool key Up
        i=$((i + 1))
    done
    xdotool key Return
}

# Runs "$@" (an action) until the check $1 holds, at most three times,
# each given 15 s: typing is lost when it lands before the focus does.
until_holds() {
    local check="$1"
    shift
    local n
    for n in 1 2 3; do
        "$@"
        # The check is a command with its arguments, split on purpose.
        # shellcheck disable=SC2086
        wait_for 15 $check && return 0
        echo "session: retrying ($check)"
    done
    return 1
}

# Clicks the close button at the right end of window $1's title bar.
close_window() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$1"
    xdotool mousemove "$((X + WIDTH - 18))" "$((Y + 20))" click 1
}
window_gone() { ! app_windows | grep -qx "$1"; }

# The tray icon: a small window of the interface's class, in the tray.
tray_icon() {
    # shellcheck disable=SC2034  # set by the geometry's shell form
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    for w in $(visible_windows); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
# The first window of the interface's class that is not in the list $1.
new_window() { visible_windows | grep -vxF "$1" | head -1; }
has_new_window() { [ -n "$(new_window "$1")" ]; }
app_gone() { ! kill -0 "$app" 2>/dev/null; }
# Confirms the question window $prompt until it is gone: Cancel is its
# first button and the default, so the keyboard moves to the second one.
prompt=""
confirm_prompt() {
    visible_windows | grep -qx "$prompt" || return 0
    xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
    xdotool key Tab space
}
# "Quit lorv", the last entry of the tray icon's menu, then its question
# confirmed: the interface quits well and the server ends with every shell.
quit_and_stop_from_tray() {
    wait_for 30 tray_icon || fail "the tray holds no lorv icon"
    local X Y WIDTH HEIGHT SCREEN WINDOW icon before_menu menu
    icon="$(tray_icon)"
    before_menu="$(visible_windows)"
    geometry "$icon"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
    wait_for 30 has_new_window "$before_menu" || fail "the tray icon opened no menu"
    menu="$(new_window "$before_menu")"
    sleep 0.5
    shoot "tray-menu"
    geometry "$menu"
    xdotool mousemove "$((X + 40))" "$((Y + HEIGHT - 12))"
    sleep 0.3
    xdotool click 1
    wait_for 30 has_new_window "$before_menu"$'\n'"$menu" || fail "choosing Quit lorv asked nothing"
    prompt="$(new_window "$before_menu"$'\n'"$menu")"
    sleep 0.5
    shoot "quit-prompt"
    until_holds app_gone confirm_prompt || wait_for 30 app_gone || fail "the interface did not quit"
    local status
    wait "$app"
    status=$?
    app=""
    [ "$status" -eq 0 ] || fail "the interface quit with status $status: $(tail -n 20 "$root/app.err")"
    shoot "quit"
    if lorv ls >/dev/null 2>&1; then fail "the server still answers after Quit and Stop"; fi
}

# --- the session -------------------------------------------------------------------

# A free display number, chosen by the X server itself (-displayfd takes
# the first number whose lock it can create), so that sessions started at
# the same moment never share one.
xvfb_up() { kill -0 "$xvfb" 2>/dev/null && DISPLAY="$1" xdpyinfo >/dev/null 2>&1; }
xvfb_down() { ! kill -0 "$xvfb" 2>/dev/null; }
display=""
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.err" 2>&1 &
xvfb=$!
end=$((SECONDS + 30))
until [ -s "$root/display" ] || xvfb_down || [ "$SECONDS" -ge "$end" ]; do sleep 0.1; done
if [ -s "$root/display" ]; then
    display=":$(tr -dc '0-9' <"$root/display")"
    wait_for 30 xvfb_up "$display" || display=""
fi
[ -n "$display" ] || fail "no virtual display could be started: $(cat "$root/xvfb.err")"
export DISPLAY="$display"

# An XEmbed system tray along the top edge, as a desktop panel would offer.
# A tray that could not reach a display that answers is started once more:
# with many sessions starting their X servers at once it has been seen to
# miss a display xdpyinfo had just reached.
tray_panel() { xwininfo -root -tree 2>/dev/null | grep -q '"panel"'; }
tray_gone() { ! kill -0 "$tray" 2>/dev/null; }
start_tray() {
    trayer --edge top --align right --widthtype request --height 28 --SetDockType false --transparent false \
        >>"$root/tray.err" 2>&1 &
    tray=$!
    until tray_panel || tray_gone || [ "$SECONDS" -ge "$1" ]; do sleep 0.1; done
    tray_panel
}
start_tray $((SECONDS + 30)) || { kill "$tray" 2>/dev/null; xvfb_up "$display" && start_tray $((SECONDS + 30)); } ||
    fail "the tray did not start (the X server $(xvfb_up "$display" && echo answers || echo "is gone")): $(tail -n 3 "$root/tray.err")"
