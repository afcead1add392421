#!/bin/bash
# What a folder whose files churn costs the window: lorv-app shows its Files
# tab on the home folder while a helper creates, rewrites and deletes files
# there as fast as it can; the window's processor time (user + system, all
# its threads) is read from /proc over a fixed span, quiet first and then
# under the churn, and printed with the churn's rate.
#
# Usage: bench/files_churn.sh BIN_DIR [SECONDS]
# Prints: "quiet: N% of a core; churn (K file operations/s): M% of a core".
set -u
span="${2:-10}"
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
    echo $(((b - a) * 100 / hz / span))
}
sleep 5
quiet="$(cpu_over)"
# The churn: 64 files in the shown folder written and removed in turn, and
# as many in a folder below it; it counts what it did.
python3 - "$HOME" "$root/churn.count" <<'PY' &
import os, sys, time
home, out = sys.argv[1], sys.argv[2]
ops, start = 0, time.time()
while True:
    for d in (home, os.path.join(home, "churn")):
        for i in range(64):
            p = os.path.join(d, f"f{i}.tmp")
            with open(p, "w") as f:
                f.write("x")
            os.remove(p)
            ops += 2
    if ops % 4096 < 256:
        with open(out, "w") as f:
            f.write(f"{ops / (time.time() - start):.0f}\n")
PY
churner=$!
sleep 2
busy="$(cpu_over)"
kill "$churner"
wait "$churner" 2>/dev/null
echo "quiet: ${quiet}% of a core; churn ($(cat "$root/churn.count") file operations/s): ${busy}% of a core"
