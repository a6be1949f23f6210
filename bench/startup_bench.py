#!/usr/bin/env python3
"""Start-up and idle figures of the real program on a private desktop. Prints, fails nothing.

    python3 bench/startup_bench.py [path/to/orvane] [idle seconds, default 60]

Figures: process start to the welcome text in the speech log; a key press (F6) to the text it
causes; resident memory after start; CPU time used while idle.
"""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from harness import Desktop  # noqa: E402

WELCOME = "Hi Meow! Welcome to Orvane."


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    return ticks / os.sysconf("SC_CLK_TCK")


def main():
    binary = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else str(Path(__file__).resolve().parent.parent / "build/bin/orvane")
    idle = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    with Desktop() as desk:
        appdata = desk.root / "appdata"
        (appdata / "Calderune/Orvane").mkdir(parents=True)
        (appdata / "Calderune/Orvane/config.ini").write_text("[Settings]\nagreementaccepted = True\n[NASA]\n")
        t0 = time.monotonic()
        app = desk.launch([binary], appdata=appdata, extra_env={"SDL_AUDIODRIVER": "dummy"})
        n = app.wait_for_speech(WELCOME, timeout=30)
        print(f"start to welcome spoken: {(time.monotonic() - t0) * 1000:.0f} ms")
        time.sleep(2)
        while desk.active_window() is None:
            time.sleep(0.1)
        t1 = time.monotonic()
        desk.press("F6", pause=0)
        app.wait_for_speech("Volume increased to 60%", after=n, timeout=10)
        print(f"key press to text spoken: {(time.monotonic() - t1) * 1000:.1f} ms")
        print(f"resident memory after start: {rss_kib(app.pid) / 1024:.1f} MiB")
        c0 = cpu_seconds(app.pid)
        time.sleep(idle)
        used = cpu_seconds(app.pid) - c0
        print(f"CPU while idle: {used:.2f} s over {idle:.0f} s ({100 * used / idle:.2f} %)")
        app.kill()


if __name__ == "__main__":
    main()
