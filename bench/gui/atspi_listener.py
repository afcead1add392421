#!/usr/bin/python3
"""An assistive client for the benchmark: listens to every event the
accessibility bus carries, as a screen reader does, and reads each event's
source (its role and name) the way a reader would to speak it. Debian's
python3-pyatspi, for the system's /usr/bin/python3.

  atspi_listener.py FILE   writes "listening" to FILE once registered, and
                           the count of events seen when it is stopped
"""

import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    seen = [0]

    def on_event(event):
        seen[0] += 1
        try:
            event.source.getRoleName()
            event.source.name
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:", "document:")
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write("listening\n")
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    GLib.timeout_add(200, lambda: True)
    loop.run()
    with open(argv[1], "a", encoding="utf-8") as out:
        out.write(f"{seen[0]}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
