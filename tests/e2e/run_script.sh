#!/bin/bash
# `make run`'s job (scripts/run) on a machine without a display, in private
# folders: while its window runs, the server holds exactly one workspace, of
# one tab and one pane in the home folder: the window's.
#
# Usage: run_script.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u
bin="$(cd "$1" && pwd)"
shots="$2"
for tool in Xvfb xdpyinfo xdotool xwd xwdtopnm pnmtopng; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run_script: $tool is not installed; skipped"; exit 77; }
done
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"

root="$(mktemp -d "${TMPDIR:-/tmp}/lorv-run.XXXXXX")"
mkdir -p "$shots" "$root/home" "$root/config" "$root/tmp"
mkdir -m 0700 "$root/run"
for v in DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LORV_PANE LORV_WORKSPACE LORV_TAB XDG_CONFIG_HOME; do
    unset "$v"
done
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" LORV_CONFIG_DIR="$root/config" TMPDIR="$root/tmp"
export PATH="$bin:$PATH" SHELL=/bin/bash LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
failed=0
# shellcheck source=lib/wait.sh
. "$(dirname "$0")/lib/wait.sh"
# shellcheck source=lib/leftovers.sh
. "$(dirname "$0")/lib/leftovers.sh"
cleanup() {
    lorv server stop >/dev/null 2>&1 || true
    check_leftovers || failed=1
    if [ "$failed" -eq 0 ]; then rm -rf "$root"; else echo "run_script: kept $root for a look"; fi
    [ "$failed" -eq 0 ] || exit 1
}
trap cleanup EXIT
fail() {
    failed=1
    echo "run_script: FAILED: $*" >&2
    cat "$root/out" >&2
    exit 1
}

sh "$scripts/run" "$bin" "$shots" >"$root/out" 2>&1 || fail "scripts/run failed"
cat "$root/out"
# The listing taken while the window ran: one workspace row, of one tab
# and one pane, that pane's shell in the home folder.
rows="$(awk '/^WORKSPACE/ { f = 1; next } /^PANE/ { f = 0 } f && NF' "$root/out")"
[ "$(printf '%s\n' "$rows" | wc -l)" -eq 1 ] || fail "the server holds more than one workspace: $rows"
read -r _ _ tabs panes _ <<<"$rows"
[ "$tabs" = 1 ] && [ "$panes" = 1 ] || fail "the workspace is not one tab of one pane: $rows"
pane="$(awk '/^PANE/ { f = 1; next } f && NF' "$root/out")"
[ "$(printf '%s\n' "$pane" | wc -l)" -eq 1 ] && [ "$(printf '%s\n' "$pane" | awk '{ print $4 }')" = "$HOME" ] ||
    fail "the server's one pane is not the window's, in the home folder: $pane"
grep -q "screenshot saved to $shots/run.png" "$root/out" && [ -s "$shots/run.png" ] || fail "no photograph of the window"
echo "run_script: passed"
