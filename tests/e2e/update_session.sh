#!/bin/bash
# A self-update of an installed copy, end to end on this machine: the build
# is installed into a private ~/.local/opt-like root by scripts/install,
# scripts/dist makes a release 99.0.0 of the same build signed with a key
# pair made here, and a local HTTPS feed on 127.0.0.1 (a throw-away
# certificate, trusted only through SSL_CERT_FILE) serves it. The installed
# interface finds the update, a tampered archive is refused and leaves no
# staging folder, the genuine one installs on "Update and relaunch", the
# interface comes back as 99.0.0 with the outcome recorded, and the shell
# that ran in a pane before the update still runs after it with its output.
#
# Usage: update_session.sh BIN_DIR SHOT_DIR
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
# shellcheck source=lib/session.sh
. "$here/lib/session.sh"
# shellcheck source=lib/update_feed.sh
. "$here/lib/update_feed.sh"

# 1-2. The feed, the installed copy and the release of 99.0.0 made from the
# same build, with a tampered copy of its archive beside it.
start_feed "$src"
install_copy "$src"
asset="$(make_release "$src" 99.0.0 r99)"
cp "$work/serve/r99/$asset" "$work/serve/tampered-$asset"
printf 'x' >>"$work/serve/tampered-$asset"
serve_release() { release_json 99.0.0 "$asset" "$1" r99; }  # $1: the archive below serve/
serve_release "tampered-$asset"
# Downloads wait for the answer to the question, so its order is the test's.
echo '{"auto_download_updates": false}' >"$LORV_CONFIG_DIR/config.json"

# 3. The installed interface.
export LORV_LOG=debug
start_installed_app
wait_for 60 live_panes_are 1 || fail "the window has no live pane"
first="$(main_windows | head -1)" pane1="$(pane_ids | head -1)"
# 4. The start-up check asks (the question takes the keyboard); "Update and
# relaunch" fetches the tampered archive, which the installed lorv-updater
# refuses.
wait_for 60 question_open || fail "the update was not offered: $(grep -i update "$log" | tail -5)"
answer_question "offered" Return
refused() { grep -q "update failed: lorv-updater verification failed" "$log"; }
wait_for 120 refused || fail "the tampered archive was not refused: $(grep -i update "$log" | tail -5)"
grep "update failed" "$log" | tail -1 | grep -q "failed sha256 verification" || fail "refused for another reason: $(grep 'update failed' "$log" | tail -1)"
staging_folders >/dev/null && fail "the refused download left a staging folder: $(ls -A "$opt")"
[ "$(cat "$opt/lorv/VERSION")" = "$installed" ] || fail "the installed copy changed"
shoot "refused"

# 5. A shell that prints something before the update.
type_hello() {
    focus_pane_area "$first"
    sleep 0.5
    xdotool type --delay 40 'echo hello'
    xdotool key Return
}
until_holds "captured_hello $pane1" type_hello || fail "the pane does not show hello"
# The shell says its own pid, before the update and after it.
say_pid() {  # $1: the word before the pid
    focus_pane_area "$(main_windows | head -1)"
    sleep 0.5
    xdotool type --delay 40 "echo $1-\$\$"
    xdotool key Return
}
said_pid() { lorv capture --plain "%$pane1" 2>/dev/null | grep -o "^$1-[0-9][0-9]*\$" | tail -1 | cut -d- -f2; }
has_said() { [ -n "$(said_pid "$1")" ]; }
until_holds "has_said shell" say_pid shell || fail "the shell did not say its pid"
pid_before="$(said_pid shell)"

# 6. The genuine release, checked for from the tray's "Check for Updates…",
# installs on "Update and relaunch".
serve_release "r99/$asset"
check_from_tray
wait_for 60 question_open || fail "the manual check offered nothing: $(grep -i update "$log" | tail -5)"
answer_question "offered-again" Return

# 7. The old interface quits, the installer swaps the builds and starts the
# new one, which reads the outcome.
wait_for 180 app_gone || fail "the interface did not quit for the installer: $(grep -i update "$log" | tail -5)"
old_app="$app" app=""
updated() { [ "$(cat "$opt/lorv/VERSION")" = "99.0.0" ]; }
wait_for 60 updated || fail "the installed copy is not 99.0.0: $(cat "$LORV_CONFIG_DIR/update.log" 2>/dev/null)"
completed() { grep -q "the update to 99.0.0 completed" "$log"; }
wait_for 120 completed || fail "the relaunched interface reported no completed update: $(tail -5 "$LORV_CONFIG_DIR/update.log")"
wait_for 60 main_window_shown || fail "the relaunched interface shows no window"
relaunched="$(xdotool getwindowpid "$(main_windows | head -1)")"
[ -n "$relaunched" ] && [ "$relaunched" != "$old_app" ] || fail "no relaunched interface"
[ -e "$LORV_CONFIG_DIR/update-outcome.json" ] && fail "the outcome record was not consumed"
no_stage() { ! staging_folders; }
# The installer removes the stage once the new interface stayed up.
wait_for 60 no_stage || fail "the install left its staging folder: $(ls -A "$opt")"
grep -qx "re-verifying staged lorv update" "$LORV_CONFIG_DIR/update.log" || fail "update.log lacks the install"
grep -qx "installed lorv 99.0.0" "$LORV_CONFIG_DIR/update.log" || fail "update.log does not say the install succeeded"
shoot "relaunched"

# 8. The shell from before the update runs on, its output kept.
captured_hello "$pane1" || fail "the pane lost its output: $(lorv capture --plain "%$pane1" 2>&1 | tail -5)"
until_holds "has_said again" say_pid again || fail "the pane's shell does not answer after the update"
[ "$(said_pid again)" = "$pid_before" ] || fail "the shell's pid changed: $pid_before -> $(said_pid again)"
shoot "shell-kept"
echo "session: updated $installed -> 99.0.0, shell $pid_before kept"
