#!/bin/bash
# The interface on a Wayland desktop: lorv-app on a headless weston, with no
# X display at all. Qt must have picked its Wayland platform, the window must
# be drawn on weston's screen, and what a pane's shell prints must reach it.
#
# Usage: wayland_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when weston or Qt's Wayland platform is not installed.
set -u
bin="$(cd "$1" && pwd)"
shots="$2"
for tool in weston weston-screenshooter python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "wayland: $tool is not installed; skipped"; exit 77; }
done
plugin="$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null | head -1)"
[ -n "$plugin" ] || { echo "wayland: qt6-wayland is not installed; skipped"; exit 77; }

root="$(mktemp -d "${TMPDIR:-/tmp}/lorv-wayland.XXXXXX")"
mkdir -p "$shots" "$root/home" "$root/config" "$root/tmp"
mkdir -m 0700 "$root/run"
rm -f "$shots"/*.png
for v in DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LORV_PANE LORV_WS LORV_WORKSPACE LORV_TAB QT_QPA_PLATFORM \
    XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME SESSION_MANAGER; do
    unset "$v"
done
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" LORV_CONFIG_DIR="$root/config" TMPDIR="$root/tmp"
export PATH="$bin:$PATH" SHELL=/bin/bash LANG=C.UTF-8 XDG_SESSION_TYPE=wayland LORV_LOG=info
# shellcheck source=lib/wait.sh
. "$(dirname "$0")/lib/wait.sh"

weston_pid="" app=""
failed=0
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    lorv server stop >/dev/null 2>&1
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    if [ "$failed" -eq 0 ]; then rm -rf "$root"; echo "1 passed, 0 failed"; else echo "wayland: kept $root for a look"; echo "0 passed, 1 failed"; exit 1; fi
}
trap cleanup EXIT
fail() {
    failed=1
    echo "wayland: FAILED: $*" >&2
    exit 1
}

# Pixman renders the headless outputs; without it weston draws nothing and
# its screenshooter has nothing to read. --debug lets the screenshooter in.
weston --backend=headless-backend.so --use-pixman --socket=lorv-wayland --width=1280 --height=800 \
    --idle-time=0 --debug >"$root/weston.log" 2>&1 &
weston_pid=$!
export WAYLAND_DISPLAY=lorv-wayland
wait_for 20 test -S "$XDG_RUNTIME_DIR/lorv-wayland" || fail "weston did not start: $(cat "$root/weston.log")"

lorv server start >/dev/null || fail "lorv server start"
(cd "$HOME" && exec lorv-app) >"$root/app.log" 2>&1 &
app=$!

# Qt picked Wayland: its Wayland platform is loaded, its X11 one is not.
wait_for 30 grep -q libqwayland "/proc/$app/maps" || fail "Qt did not load its Wayland platform: $(cat "$root/app.log")"
! grep -q libqxcb "/proc/$app/maps" || fail "Qt loaded its X11 platform"

# The window's pane: the one the server runs for it.
pane_of_window() { lorv completion bash -- capture "" 2>/dev/null | head -1; }
has_pane() { [ -n "$(pane_of_window)" ]; }
wait_for 30 has_pane || fail "the window started no pane: $(cat "$root/app.log")"
pane="$(pane_of_window)"

# Screenshots are written to the working folder, named by the time.
shoot() {
    local name="$1" before
    before="$(ls "$root/tmp" 2>/dev/null)"
    (cd "$root/tmp" && weston-screenshooter >/dev/null 2>&1)
    local made
    made="$(cd "$root/tmp" && ls -t wayland-screenshot-*.png 2>/dev/null | head -1)"
    [ -n "$made" ] || return 1
    mv "$root/tmp/$made" "$shots/$name.png"
}
# How many pixels of the picture have this colour.
count_colour() {
    python3 - "$1" "$2" <<'PY'
import sys, zlib, struct
path, want = sys.argv[1], bytes.fromhex(sys.argv[2])
data = open(path, "rb").read()
pos, idat, width, height, ctype = 8, b"", 0, 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}[ctype]
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
rows, i = [], 0
for _ in range(height):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]; c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line)); prev = line
print(sum(1 for r in rows for x in range(0, stride, bpp) if r[x:x + 3] == want))
PY
}

# The window is drawn: weston's screen shows more than its desktop.
shoot desktop-before || fail "weston's screenshooter took no picture"
# The shell paints a block of one colour no theme uses.
lorv send "$pane" "printf '\\033[48;2;250;10;200m%*s\\033[0m\\n' 600 ''" --enter >/dev/null || fail "lorv send"
drawn() {
    shoot window || return 1
    [ "$(count_colour "$shots/window.png" fa0ac8)" -gt 2000 ]
}
wait_for 30 drawn || fail "the pane's output never reached weston's screen (see $shots/window.png)"
# What only X11 has is left out without a complaint.
complaints="$(cat "$root/app.log" "$LORV_CONFIG_DIR/lorv.log" 2>/dev/null | grep -i 'warn\|error\|critical' | grep -i 'x11\|xcb\|xembed\|blur')"
[ -z "$complaints" ] || fail "X11-only pieces complained on Wayland: $complaints"
echo "wayland: passed"
