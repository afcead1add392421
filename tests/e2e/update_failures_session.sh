#!/bin/bash
# Self-updates that fail, end to end against a local HTTPS feed, with the
# automatic download on as it is by default: each says what is so.
#  - A tampered archive found at start-up is fetched, refused and told in
#    the window as a sentence ("The update to 99.0.0 was refused: its
#    archive does not match the release's checksum") that stays until it is
#    closed, the updater's words in the log; nothing offers to install it.
#  - The same release with a list signed by another key, checked for by
#    hand, is refused and told; the install question never comes with it.
#  - A release 100.0.0 whose interface exits at once is offered only once
#    its stage is verified, installs, is rolled back by the installer
#    (update.log says so), and the restored build tells it once, neither
#    fetches nor offers 100.0.0 again at its start, and offers it when
#    checked by hand.
#
# Usage: update_failures_session.sh BIN_DIR SHOT_DIR
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
# shellcheck source=lib/session.sh
. "$here/lib/session.sh"
# shellcheck source=lib/update_feed.sh
. "$here/lib/update_feed.sh"

# 1. The feed, the installed copy and three releases.
start_feed "$src"
install_copy "$src"
asset99="$(make_release "$src" 99.0.0 r99)"
cp "$work/serve/r99/$asset99" "$work/serve/tampered-$asset99"
printf 'x' >>"$work/serve/tampered-$asset99"
mkdir -p "$work/serve/badsig"
cp "$work/serve/r99/checksums.txt" "$work/serve/badsig/"
openssl genpkey -algorithm ed25519 -out "$work/other.pem" 2>/dev/null || fail "no second key pair"
sign_release "$work/serve/badsig" "$work/other.pem"
# 100.0.0 carries an interface that ends at once; its list and signature
# are genuine.
asset100="$(make_release "$src" 100.0.0 r100)"
top="${asset100%.tar.gz}"
mkdir -p "$work/unpack"
tar -C "$work/unpack" -xzf "$work/serve/r100/$asset100" || fail "could not unpack $asset100"
printf '#!/bin/sh\nexit 3\n' >"$work/unpack/$top/bin/lorv-app"
tar -C "$work/unpack" --owner=0 --group=0 -czf "$work/serve/r100/$asset100" "$top" || fail "could not pack $asset100"
(cd "$work/serve/r100" && sha256sum "$asset100" >checksums.txt)
sign_release "$work/serve/r100" "$work/release.pem"
release_json 99.0.0 "$asset99" "tampered-$asset99" r99

told() {  # $1: version, $2: the start of the reason
    grep -qF "the update to $1 failed: $2" "$log"
}
asked_count() { grep -c "asking about the update to $1" "$log"; }
never_asked() { [ "$(asked_count "$1")" -eq 0 ] && ! question_open; }

# 2. The installed interface; its start-up check fetches the tampered
# archive on its own.
export LORV_LOG=debug
export LORV_SCENE_TEXT="$scene"
mkdir -p "$scene"
start_installed_app
wait_for 120 told 99.0.0 "lorv-updater verification failed" ||
    fail "the tampered archive's failure was not told: $(grep -i update "$log" | tail -5)"
grep -F "the update to 99.0.0 failed" "$log" | grep -q "failed sha256 verification" ||
    fail "refused for another reason: $(grep 'the update to' "$log" | tail -1)"
refused="The update to 99.0.0 was refused: its archive does not match the release's checksum"
wait_for 30 window_says "$refused" || fail "the window does not say: $refused"
# A toast would be gone by now; the notice stays until it is closed.
sleep_past="$(($(date +%s) + 8))"
until [ "$(date +%s)" -ge "$sleep_past" ]; do window_says "$refused" || fail "the refusal vanished"; sleep 1; done
window_says "Details" || fail "the refusal offers no Details"
never_asked 99.0.0 || fail "the tampered release was offered for installing"
staging_folders && fail "the refused download left a staging folder"
shoot "tampered-told"

# 3. A list signed by another key, checked for by hand.
release_json 99.0.0 "$asset99" "r99/$asset99" badsig
check_from_tray
bad_signature_told() { told 99.0.0 "lorv-updater verification failed: lorv-updater: checksums.txt is not signed"; }
wait_for 120 bad_signature_told || fail "the bad signature was not told: $(grep -i update "$log" | tail -5)"
wait_for 30 window_says "The update to 99.0.0 was refused: its checksum list is not signed with this build's key" ||
    fail "the window does not tell the bad signature"
never_asked 99.0.0 || fail "the badly signed release was offered along with its failure"
shoot "bad-signature-told"

# 4. The release that rolls back: asked about once its stage is verified.
release_json 100.0.0 "$asset100" "r100/$asset100" r100
check_from_tray
wait_for 120 question_open || fail "100.0.0 was not offered: $(grep -i update "$log" | tail -5)"
grep -q '"version": "100.0.0"' "$LORV_CONFIG_DIR/update.json" ||
    fail "the question came before the stage was verified: $(cat "$LORV_CONFIG_DIR/update.json")"
answer_question "offered-when-verified" Return
wait_for 180 app_gone || fail "the interface did not quit for the installer: $(grep -i update "$log" | tail -5)"
old_app="$app" app=""
rolled_back() { grep -qx "rolled back to the build installed before 100.0.0" "$LORV_CONFIG_DIR/update.log"; }
wait_for 120 rolled_back || fail "update.log does not tell the rollback: $(cat "$LORV_CONFIG_DIR/update.log")"
[ "$(cat "$opt/lorv/VERSION")" = "$installed" ] || fail "the installed copy is not $installed after the rollback"

# 5. The restored build tells it once and leaves 100.0.0 alone at start-up.
wait_for 120 main_window_shown || fail "the restored build shows no window"
relaunched="$(xdotool getwindowpid "$(main_windows | head -1)")"
[ -n "$relaunched" ] && [ "$relaunched" != "$old_app" ] || fail "no restored interface"
wait_for 60 told 100.0.0 "the relaunched app exited immediately with exit status: 3" ||
    fail "the rollback was not told: $(grep -i update "$log" | tail -5)"
[ "$(grep -cF "the update to 100.0.0 failed" "$log")" -eq 1 ] || fail "the rollback was told more than once"
held() { grep -q "update 100.0.0 is held back" "$log"; }
wait_for 60 held || fail "the start-up check did not hold 100.0.0 back: $(grep -i update "$log" | tail -5)"
[ "$(asked_count 100.0.0)" -eq 1 ] && ! question_open || fail "100.0.0 was offered again at start-up"
staging_folders && fail "the restored build fetched 100.0.0 again"
grep -q '"pending": null' "$LORV_CONFIG_DIR/update.json" ||
    fail "a staged update is recorded after the rollback: $(cat "$LORV_CONFIG_DIR/update.json")"
shoot "rollback-told"

# 6. Checked by hand, 100.0.0 is offered again; "Later" leaves it.
check_from_tray
wait_for 120 question_open || fail "a check by hand offered nothing: $(grep -i update "$log" | tail -5)"
[ "$(asked_count 100.0.0)" -eq 2 ] || fail "the question is not the one about 100.0.0"
answer_question "offered-by-hand" Escape
echo "session: tampered, badly signed and rolled-back releases each told once; $installed kept"
