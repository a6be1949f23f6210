#!/usr/bin/env python3
"""Writes src/app/start_order.txt: the program's own functions that a start and the calendar's
keys run, found by running the release build under valgrind's callgrind. The link places them
side by side at the head of the code (lld's --symbol-ordering-file), so a running program maps
under a megabyte of its code instead of nearly all of it. They are listed in the order their
part of a session first runs them: a first start up to its welcome, what follows it, a returning
start, the calendar's keys, the stop. The kernel maps a file's pages in blocks around each one
read, so a first start then maps only the head of the list, not the keys' code among it.

    python3 bench/record_start_order.py [--build build]

Run it again after changes to the start or to the calendar's keys: a function missing from the
list still works, it only lies among the code that is rarely run. Needs valgrind.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from performance_bench import KEYS, WELCOME, Bench, FakeHolidayService, holiday_list, wait_for_line  # noqa: E402
from harness import Desktop, Keyboard  # noqa: E402
from fixtures import prepared_appdata  # noqa: E402

ORDER_FILE = HERE.parent / "src" / "app" / "start_order.txt"


def executed_functions(profile, binary_name):
    """The mangled names of the functions of `binary_name` that a callgrind profile saw run."""
    names, objects, found = {}, {}, set()
    current_object = None
    for line in profile.read_text(errors="replace").splitlines():
        m = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m:
            continue
        kind, index, name = m.groups()
        table = objects if kind.endswith("ob") else names
        if name:
            table[index] = name
        if kind == "ob":
            current_object = objects[index]
        elif kind == "fn" and current_object and Path(current_object).name == binary_name:
            found.add(re.sub(r"'\d+$", "", names[index]))  # callgrind's recursion marks
    return found


def dump_part(app):
    """Ends the running profile's current part (callgrind writes it as a numbered file)."""
    subprocess.run(["callgrind_control", "--dump", str(app.pid)], check=True, capture_output=True, timeout=120)


def session(b, appdata, profile, press_keys):
    """The functions each part of a session ran first, in the order of the parts."""
    app = b.desk.launch(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}",
                         str(b.orvane)], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(b.installation)})
    try:
        wait_for_line(app.speech_log, WELCOME, timeout=180)
        dump_part(app)
        time.sleep(10)  # what follows the welcome: the audio device, the holiday precache, the services
        if press_keys:
            dump_part(app)
            kb = Keyboard(b.desk.display)
            try:
                for _, key in KEYS:
                    for k in key.split() * 3:
                        kb.press(k, pause=0.2)
                        time.sleep(1.0)
            finally:
                kb.close()
            time.sleep(3)
        dump_part(app)
        os.kill(app.pid, signal.SIGTERM)  # a clean stop, which writes the profile's last part
        app.wait_exit(timeout=120)
    finally:
        if app.running():
            app.kill()
    parts = sorted(profile.parent.glob(profile.name + ".*"), key=lambda f: int(f.suffix[1:]))
    if not profile.exists() or not parts:
        sys.exit(f"callgrind wrote no profile at {profile}")
    return [executed_functions(part, b.orvane.name) for part in parts + [profile]]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(HERE.parent / "build"), help="the release build folder")
    args = ap.parse_args()
    if not shutil.which("valgrind"):
        sys.exit("valgrind is not installed")
    build = Path(args.build).resolve()
    with Desktop() as desk, FakeHolidayService(holiday_list, keep_alive=True) as holidays:
        b = Bench(desk, build, holidays)
        b.warm_up()
        appdata = prepared_appdata(desk)
        first = session(b, appdata, desk.root / "first.callgrind", press_keys=False)
        returning = session(b, appdata, desk.root / "returning.callgrind", press_keys=True)
    # The stops last: the first session's stop is what the returning one runs at its end.
    parts = first[:-1] + returning[:-1] + [first[-1] | returning[-1]]
    order, seen = [], set()
    for part in parts:
        order += sorted(part - seen)
        seen |= part
    ORDER_FILE.write_text("".join(f + "\n" for f in order))
    print(f"{len(order)} functions written to {ORDER_FILE}, in parts of "
          + ", ".join(str(len(p)) for p in parts))


if __name__ == "__main__":
    main()
