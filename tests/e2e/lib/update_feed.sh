# shellcheck shell=bash
# What the self-update sessions share: an Ed25519 key pair made here, a
# local HTTPS feed on 127.0.0.1 (a throw-away certificate, trusted only
# through SSL_CERT_FILE) whose latest release is whatever release_json
# last wrote, a copy of the build installed by scripts/install into a
# private root ($opt/lorv) and releases made by scripts/dist. Sourced after
# lib/session.sh; needs openssl and python3 (exit 77 without them).
command -v openssl >/dev/null 2>&1 || { echo "session: openssl is not installed; skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "session: python3 is not installed; skipped"; exit 77; }

feed_pid="" relaunched=""
stop_update_processes() {
    for pid in $relaunched $feed_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $feed_pid; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_update_processes; cleanup' EXIT

work="$root/update"
opt="$root/opt"
mkdir -p "$work/serve"

# The key pair, the certificate and the feed; sets $feed and SSL_CERT_FILE
# and writes the build setting $work/update-feed.
start_feed() {
    local src="$1"
    openssl genpkey -algorithm ed25519 -out "$work/release.pem" 2>/dev/null || fail "no key pair"
    openssl pkey -in "$work/release.pem" -pubout -out "$work/release.pub" 2>/dev/null || fail "no public key"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.pem" >/dev/null 2>&1 ||
        fail "no certificate"
    echo '{}' >"$work/release.json"
    echo "{\"/repos/owner/lorv/releases/latest\": {\"file\": \"$work/release.json\"}}" >"$work/routes.json"
    python3 "$src/tests/testing/https_feed.py" "$work/routes.json" "$work/tls.pem" "$work/tls.key" "$work/serve" \
        >"$work/port" 2>"$work/feed.err" &
    feed_pid=$!
    wait_for 30 test -s "$work/port" || fail "the feed did not start: $(cat "$work/feed.err")"
    feed="https://127.0.0.1:$(head -1 "$work/port")"
    export SSL_CERT_FILE="$work/tls.pem"
    printf 'feed=%s\nrepository=owner/lorv\nreleases_page=%s/releases\n' "$feed" "$feed" >"$work/update-feed"
}

# The build installed as a copy that updates itself; sets $installed.
install_copy() {
    local src="$1"
    "$src/scripts/install" "$bin" --prefix "$opt/lorv" --link-dir "$HOME/.local/bin" --key "$work/release.pub" \
        --feed-file "$work/update-feed" >"$work/install.out" 2>&1 ||
        fail "scripts/install failed: $(cat "$work/install.out")"
    installed="$(cat "$opt/lorv/VERSION")"
    export PATH="$opt/lorv/bin:$PATH"
}

# A release of this build as version $2 in $work/serve/$3/ (archive,
# checksums.txt, checksums.txt.sig signed with the release key); prints the
# archive's name.
make_release() {
    local src="$1" version="$2" dir="$work/serve/$3"
    "$src/scripts/dist" "$bin" "$dir" --version "$version" --key "$work/release.pub" --sign-key "$work/release.pem" \
        --feed-file "$work/update-feed" >"$work/dist-$3.out" 2>&1 ||
        fail "scripts/dist failed: $(cat "$work/dist-$3.out")"
    basename "$(tail -1 "$work/dist-$3.out")"
}

# Signs $1/checksums.txt anew with key $2.
sign_release() {
    openssl pkeyutl -sign -inkey "$2" -rawin -in "$1/checksums.txt" -out "$1/checksums.txt.sig" ||
        fail "could not sign $1"
}

# The feed's latest release from now on: tag v$1, the archive named $2 at
# serve/$3, the list and its signature at serve/$4/.
release_json() {
    cat >"$work/release.json.new" <<JSON
{"tag_name": "v$1", "assets": [
  {"name": "$2", "browser_download_url": "$feed/$3"},
  {"name": "checksums.txt", "browser_download_url": "$feed/$4/checksums.txt"},
  {"name": "checksums.txt.sig", "browser_download_url": "$feed/$4/checksums.txt.sig"}]}
JSON
    mv "$work/release.json.new" "$work/release.json"
}

# The interface's main windows (a question may come up with the window, so
# a window is told by its size rather than by being the only one).
main_windows() {
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    for w in $(visible_windows); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        [ "${WIDTH:-0}" -ge 800 ] && echo "$w"
    done
}
main_window_shown() { [ -n "$(main_windows)" ]; }
# A question is a window of the interface that is neither a main window nor
# its tray icon.
question() { visible_windows | grep -vxF -e "$(main_windows)" -e "$(tray_icon)" | head -1; }
question_open() { [ -n "$(question)" ]; }
staging_folders() { ls -A "$opt" | grep '^\.lorv-update-'; }

# "Check for Updates…" from the tray icon's menu.
check_from_tray() {
    local before_menu icon X Y WIDTH HEIGHT SCREEN WINDOW
    before_menu="$(visible_windows)"
    wait_for 30 tray_icon || fail "the tray holds no lorv icon"
    icon="$(tray_icon)"
    geometry "$icon"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
    wait_for 30 has_new_window "$before_menu" || fail "the tray icon opened no menu"
    sleep 0.5
    shoot "tray-menu"
    xdotool key Up Up Return
}

# The installed interface, started from the home folder; sets $app.
start_installed_app() {
    (cd "$HOME" && exec lorv-app) >"$root/app.out" 2>"$root/app.err" </dev/null &
    app=$!
    wait_for 90 main_window_shown || fail "no window appeared"
}

# Photographs the open question as $1, then answers it with key $2 and
# waits for it to go.
answer_question() {
    prompt="$(question)"
    sleep 0.5
    shoot "$1"
    xdotool windowfocus --sync "$prompt" 2>/dev/null
    xdotool key "$2"
    wait_for 30 sh -c "! xdotool search --onlyvisible --class '^lorv' 2>/dev/null | grep -qx '$prompt'" ||
        fail "the question stayed"
}
