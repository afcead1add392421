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
command -v openssl >/dev/null 2>&1 || { echo "session: openssl is not installed; skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "session: python3 is not installed; skipped"; exit 77; }

# shellcheck source=lib/session.sh
. "$here/lib/session.sh"

feed_pid="" relaunched=""
stop_update_processes() {
    for pid in $relaunched $feed_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $feed_pid; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_update_processes; cleanup' EXIT

# 1. A key pair, the feed's certificate and the feed itself.
work="$root/update"
mkdir -p "$work/serve"
openssl genpkey -algorithm ed25519 -out "$work/release.pem" 2>/dev/null || fail "no key pair"
openssl pkey -in "$work/release.pem" -pubout -out "$work/release.pub" 2>/dev/null || fail "no public key"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.pem" >/dev/null 2>&1 ||
    fail "no certificate"
echo '{}' >"$work/routes.json"
python3 "$src/tests/testing/https_feed.py" "$work/routes.json" "$work/tls.pem" "$work/tls.key" "$work/serve" \
    >"$work/port" 2>"$work/feed.err" &
feed_pid=$!
wait_for 30 test -s "$work/port" || fail "the feed did not start: $(cat "$work/feed.err")"
port="$(head -1 "$work/port")"
feed="https://127.0.0.1:$port"
export SSL_CERT_FILE="$work/tls.pem"
printf 'feed=%s\nrepository=owner/lorv\nreleases_page=%s/releases\n' "$feed" "$feed" >"$work/update-feed"

# 2. The installed copy and the release of 99.0.0 made from the same build.
opt="$root/opt"
"$src/scripts/install" "$bin" --prefix "$opt/lorv" --link-dir "$HOME/.local/bin" --key "$work/release.pub" \
    --feed-file "$work/update-feed" >"$work/install.out" 2>&1 || fail "scripts/install failed: $(cat "$work/install.out")"
installed="$(cat "$opt/lorv/VERSION")"
"$src/scripts/dist" "$bin" "$work/release" --version 99.0.0 --key "$work/release.pub" --sign-key "$work/release.pem" \
    --feed-file "$work/update-feed" >"$work/dist.out" 2>&1 || fail "scripts/dist failed: $(cat "$work/dist.out")"
asset="$(basename "$(tail -1 "$work/dist.out")")"
cp "$work/release/$asset" "$work/release/checksums.txt" "$work/release/checksums.txt.sig" "$work/serve/"
cp "$work/release/$asset" "$work/serve/tampered-$asset"
printf 'x' >>"$work/serve/tampered-$asset"
serve_release() {  # $1: the archive's file name below serve/
    cat >"$work/release.json.new" <<JSON
{"tag_name": "v99.0.0", "assets": [
  {"name": "$asset", "browser_download_url": "$feed/$1"},
  {"name": "checksums.txt", "browser_download_url": "$feed/checksums.txt"},
  {"name": "checksums.txt.sig", "browser_download_url": "$feed/checksums.txt.sig"}]}
JSON
    mv "$work/release.json.new" "$work/release.json"
}
echo "{\"/repos/owner/lorv/releases/latest\": {\"file\": \"$work/release.json\"}}" >"$work/routes.json"
serve_release "tampered-$asset"
# Downloads wait for the answer to the question, so its order is the test's.
echo '{"auto_download_updates": false}' >"$LORV_CONFIG_DIR/config.json"

# 3. The installed interface.
export PATH="$opt/lorv/bin:$PATH" LORV_LOG=debug
# The question may come up with the window, so the window is told by its
# size rather than by being the only one.
main_windows() {
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    for w in $(visible_windows); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        [ "${WIDTH:-0}" -ge 800 ] && echo "$w"
    done
}
main_window_shown() { [ -n "$(main_windows)" ]; }
(cd "$HOME" && exec lorv-app) >"$root/app.out" 2>"$root/app.err" </dev/null &
app=$!
wait_for 90 main_window_shown || fail "no window appeared"
wait_for 60 live_panes_are 1 || fail "the window has no live pane"
first="$(main_windows | head -1)" pane1="$(pane_ids | head -1)"
# 4. The start-up check asks (the question takes the keyboard); "Update and
# relaunch" fetches the tampered archive, which the installed lorv-updater
# refuses.
# A question is a window of the interface that is neither its window nor
# its tray icon.
question() { visible_windows | grep -vxF -e "$first" -e "$(tray_icon)" | head -1; }
question_open() { [ -n "$(question)" ]; }
wait_for 60 question_open || fail "the update was not offered: $(grep -i update "$log" | tail -5)"
prompt="$(question)"
sleep 0.5
shoot "offered"
xdotool windowfocus --sync "$prompt" 2>/dev/null; xdotool key Return
wait_for 30 sh -c "! xdotool search --onlyvisible --class '^lorv' 2>/dev/null | grep -qx '$prompt'" || fail "the question stayed"
refused() { grep -q "update failed: lorv-updater verification failed" "$log"; }
wait_for 120 refused || fail "the tampered archive was not refused: $(grep -i update "$log" | tail -5)"
grep "update failed" "$log" | tail -1 | grep -q "failed sha256 verification" || fail "refused for another reason: $(grep 'update failed' "$log" | tail -1)"
ls -A "$opt" | grep -q '^\.lorv-update-' && fail "the refused download left a staging folder: $(ls -A "$opt")"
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
serve_release "$asset"
before_menu="$(visible_windows)"
wait_for 30 tray_icon || fail "the tray holds no lorv icon"
icon="$(tray_icon)"
geometry "$icon"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
wait_for 30 has_new_window "$before_menu" || fail "the tray icon opened no menu"
sleep 0.5
shoot "tray-menu"
xdotool key Up Up Return
wait_for 60 question_open || fail "the manual check offered nothing: $(grep -i update "$log" | tail -5)"
prompt="$(question)"
sleep 0.5
shoot "offered-again"
xdotool windowfocus --sync "$prompt" 2>/dev/null; xdotool key Return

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
no_stage() { ! ls -A "$opt" | grep -q '^\.lorv-update-'; }
# The installer removes the stage once the new interface stayed up.
wait_for 60 no_stage || fail "the install left its staging folder: $(ls -A "$opt")"
grep -qx "re-verifying staged lorv update" "$LORV_CONFIG_DIR/update.log" || fail "update.log lacks the install"
shoot "relaunched"

# 8. The shell from before the update runs on, its output kept.
captured_hello "$pane1" || fail "the pane lost its output: $(lorv capture --plain "%$pane1" 2>&1 | tail -5)"
until_holds "has_said again" say_pid again || fail "the pane's shell does not answer after the update"
[ "$(said_pid again)" = "$pid_before" ] || fail "the shell's pid changed: $pid_before -> $(said_pid again)"
shoot "shell-kept"
echo "session: updated $installed -> 99.0.0, shell $pid_before kept"
