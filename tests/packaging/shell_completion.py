#!/usr/bin/env python3
"""Tab completion of `lorv` in bash (with bash-completion), zsh and fish,
each driven through a PTY with the scripts the build wrote: verbs, flag
values and the running server's pane, tab and workspace words; without a
server the grammar's words still come, and the shell answers at once.

Usage: shell_completion.py BIN_DIR SHARE_DIR
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN, SHARE = sys.argv[1], sys.argv[2]
ANSI = re.compile(rb"\x1b(\[[0-9;?<=>]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[=>78DEHMc])")


def clean(data):
    return ANSI.sub(b"", data).replace(b"\r", b"").decode("utf-8", "replace")


class Shell:
    def __init__(self, argv, env, setup):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe(argv[0], argv, env)
        self.seen = b""
        # An interactive shell drops what was typed before its first prompt.
        self.sync()
        for line in setup:
            self.send(line + "\n")
        self.sync()

    def send(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, needle, limit=15.0):
        """Reads until the cleaned output since the last mark holds `needle`."""
        end = time.monotonic() + limit
        while needle not in clean(self.seen):
            left = end - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.seen += chunk
        return True

    def sync(self):
        """Waits for the shell to have run everything sent so far."""
        mark = "ready-%d" % time.monotonic_ns()
        # Asked again while the shell is still starting or redrawing its line.
        for _ in range(20):
            self.send("\x15")  # ^U: the line typed so far dropped
            self.send("echo %s-\n" % mark.replace("-", "-\"\"", 1))
            # The echo's output, not the typed line: the quotes split the typed one.
            if self.read_until(mark + "-", limit=3.0):
                self.seen = b""
                return
        raise SystemExit("the shell never ran: " + clean(self.seen)[-2000:])

    def offers(self, typed, tabs, words):
        self.seen = b""
        self.send(typed + "\t" * tabs)
        missing = [w for w in words if not self.read_until(w, limit=8.0)]
        out = clean(self.seen)
        self.sync()
        return missing, out

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def main():
    failures = []
    work = tempfile.mkdtemp(prefix="lorv-completion-")
    env = dict(os.environ)
    env.update({"LORV_CONFIG_DIR": os.path.join(work, "config"), "HOME": os.path.join(work, "home"),
                "PATH": BIN + ":" + env.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "LANG": "C.UTF-8"})
    for k in ("LORV_PANE", "LORV_WS", "LORV_APP", "LORV_SERVER_EXE", "LORV_CONTROL_SOCK"):
        env.pop(k, None)
    os.makedirs(env["HOME"])
    os.makedirs(env["LORV_CONFIG_DIR"])

    def lorv(*args):
        return subprocess.run(["lorv", *args], env=env, capture_output=True, text=True, timeout=60)

    shells = {
        "bash": (["bash", "--norc", "--noprofile", "-i"],
                 ["PS1='$ '", "source /usr/share/bash-completion/bash_completion",
                  "source " + os.path.join(SHARE, "bash-completion/completions/lorv")]),
        "zsh": (["zsh", "-f", "-i"],
                ["PS1='$ '", "fpath=(%s $fpath)" % os.path.join(SHARE, "zsh/vendor-completions"),
                 "autoload -Uz compinit", "compinit -u -D"]),
        "fish": (["fish", "--no-config", "-i"],
                 ["function fish_prompt; echo '$ '; end", "source " + os.path.join(SHARE, "fish/vendor_completions.d/lorv.fish")]),
    }
    # bash lists ambiguous candidates at the second Tab; zsh and fish at the first.
    tabs = {"bash": 2, "zsh": 1, "fish": 1}
    try:
        started = lorv("server", "start")
        if started.returncode != 0:
            raise SystemExit("server start failed: " + started.stderr)
        assert lorv("ws", "new", "alpha").returncode == 0
        assert lorv("tab", "new", "alpha").returncode == 0
        end = time.monotonic() + 30
        panes = []
        while not panes and time.monotonic() < end:
            panes = lorv("completion", "bash", "--", "capture", "").stdout.split()
        if len(panes) != 1:
            raise SystemExit("expected one pane, got %r" % panes)
        pane = panes[0]
        live_cases = [
            ("lorv ws ren", 1, ["rename"]),
            ("lorv wait --until ", None, ["no-agent", "waiting"]),
            ("lorv capture ", None, [pane]),
            ("lorv tab close ", 1, ["@1"]),
            ("lorv ws rm ", 1, ["alpha"]),
        ]
        for name, (argv, setup) in shells.items():
            if not shutil.which(argv[0]):
                failures.append(name + " is not installed")
                continue
            sh = Shell(argv, env, setup)
            try:
                for typed, n, words in live_cases:
                    missing, out = sh.offers(typed, n or tabs[name], words)
                    if missing:
                        failures.append("%s: %r offered no %s:\n%s" % (name, typed, missing, out[-1500:]))
            finally:
                sh.close()
        lorv("server", "stop")
        # No server: the grammar's words, and the shell answers at once.
        for name, (argv, setup) in shells.items():
            if not shutil.which(argv[0]):
                continue
            sh = Shell(argv, env, setup)
            try:
                start = time.monotonic()
                missing, out = sh.offers("lorv server st", tabs[name], ["start", "status"])
                if missing:
                    failures.append("%s without a server: no %s:\n%s" % (name, missing, out[-1500:]))
                sh.offers("lorv capture ", tabs[name], [])
                took = time.monotonic() - start
                if took > 5:
                    failures.append("%s without a server took %.1f s" % (name, took))
            finally:
                sh.close()
    finally:
        lorv("server", "stop")
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
