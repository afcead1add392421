#!/bin/bash
# What a folder whose files churn costs the window: lorv-app shows its Files
# tab on the home folder while a helper creates, rewrites and deletes files
# there as fast as it can; the window's processor time (user + system, all
# its threads) is read from /proc over a fixed span, quiet first and then
# under the churn, and printed with the churn's rate.
#
# Usage: bench/files_churn.sh BIN_DIR [SECONDS] [RATE]
# RATE: file operations a second the helper keeps to (default: as many as
# it can).
# Prints: "quiet: N% of a core; churn (K file operations/s): M% of a core".
set -u
span="${2:-10}"
rate="${3:-0}"
# shellcheck source=../tests/e2e/lib/session.sh
. "$(dirname "$0")/../tests/e2e/lib/session.sh" "$1" "${TMPDIR:-/tmp}/lorv-churn-shots"

printf '{"tab_bar_position": "top", "right_panel_visible": true, "right_panel_tab": "files", "right_panel_width": 320}\n' \
    >"$LORV_CONFIG_DIR/config.json"
mkdir -p "$HOME/churn"
launch_app

ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz="$(getconf CLK_TCK)"
cpu_over() {
    local a b
    a="$(ticks)"
    sleep "$span"
    b="$(ticks)"
    awk -v t="$((b - a))" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.1f", t * 100 / hz / s }'
}
sleep 5
quiet="$(cpu_over)"
# The churn: 64 files in the shown folder written and removed in turn, and
# as many in a folder below it; it counts what it did.
python3 - "$HOME" "$root/churn.count" "$rate" <<'PY' &
import os, sys, time
home, out, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
ops, start = 0, time.time()
while True:
    for d in (home, os.path.join(home, "churn")):
        for i in range(64):
            p = os.path.join(d, f"f{i}.tmp")
            with open(p, "w") as f:
                f.write("x")
            os.remove(p)
            ops += 2
        if rate > 0:
            ahead = ops / rate - (time.time() - start)
            if ahead > 0:
                time.sleep(ahead)
    if ops % 4096 < 256:
        with open(out + ".new", "w") as f:
            f.write(f"{ops / (time.time() - start):.0f}\n")
        os.replace(out + ".new", out)
PY
churner=$!
sleep 2
busy="$(cpu_over)"
kill "$churner"
wait "$churner" 2>/dev/null
echo "quiet: ${quiet}% of a core; churn ($(cat "$root/churn.count") file operations/s): ${busy}% of a core"
