"""Routines that reach other programs' windows: once a test window is in front, one routine
types a text, with a variable filled in, into the window it clicks first; another, once the
first has set its variable, closes that window by a fragment of its title. The window writes
back what it got and whether it was asked to close politely. A routine that closes the
program's own name ends only the programs of that name on the user's own desktop, never the
program itself."""

import json
import os
import shutil
import signal
import subprocess
import time
import unittest

from fixtures import prepared_appdata, start_offline
from harness import Desktop, HarnessError

ROUTINES = "Calderune/Orvane/routines"
PAD_TITLE = "Orvane test pad"


def routine_text(name, actions, conditions=()):
    record = {"name": name, "enabled": True, "conditions": list(conditions), "actions": list(actions),
              "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def typing_pad():
    path = os.environ.get("ORVANE_TYPING_PAD", "")
    if not path or not os.access(path, os.X_OK):
        raise HarnessError(f"the typing pad is not built (ORVANE_TYPING_PAD={path!r})")
    return path


def open_pad(desk, title=None):
    """The typing pad in front, titled `title` (PAD_TITLE by default); the pad and its file."""
    written = desk.root / "pad.txt"
    pad = desk.launch([typing_pad(), title or PAD_TITLE, str(written)])
    desk.wait_for_title(title or PAD_TITLE)
    time.sleep(0.5)
    return pad, written


def pad_text(written, expected, timeout=10):
    """What the pad got, once it is `expected` or `timeout` s passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and written.read_text() != expected:
        time.sleep(0.2)
    return written.read_text()


class RoutineDesktopActions(unittest.TestCase):
    def test_a_routine_types_into_a_window_and_another_closes_it_by_its_title(self):
        typist = routine_text("Typist", [
            {"type": "set_variable", "params": {"variable_name": "guest", "variable_value": "Ana"}},
            {"type": "type_text", "params": {"text": "Hello {{variable:guest}}, 2+2=4 & (ok)!"}},
            {"type": "set_variable", "params": {"variable_name": "typed", "variable_value": "yes"}},
        ], conditions=[{"type": "window_title", "params": {"text": "test pad", "comparison": "contains"}}])
        closer = routine_text("Closer", [
            {"type": "control_window", "params": {"target_type": "specific", "title_text": "test PAD",
                                                  "process_name": "", "operation": "close"}},
            {"type": "tts", "params": {"text": "Pad closed"}},
        ], conditions=[{"type": "variable_matches",
                        "params": {"variable_name": "typed", "comparison": "is_exactly", "expected_value": "yes"}}])
        files = {f"{ROUTINES}/typist.json": typist, f"{ROUTINES}/closer.json": closer}
        with Desktop() as desk:
            # Where the click lands: on the full-screen pad, away from the program's window in the middle.
            subprocess.run(["xdotool", "mousemove", "40", "760"], env=desk.env, check=True, timeout=10)
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            app, _ = start_offline(desk, appdata)
            desk.wait_for_window()

            written = desk.root / "pad.txt"
            pad = desk.launch([typing_pad(), PAD_TITLE, str(written)])
            desk.wait_for_title(PAD_TITLE)
            app.wait_for_speech("Pad closed", timeout=30)

            self.assertEqual(0, pad.wait_exit(timeout=10), pad.output(20))
            self.assertEqual("Hello Ana, 2+2=4 & (ok)![closed]", written.read_text())
            log = app.output_log.read_text(errors="replace")
            self.assertIn("INFO - routines - Action: Typed out text starting with 'Hello {{variable:guest}}, 2+2=...'",
                          log)
            self.assertIn("INFO - routines - Action: Sent close message to window HWND ", log)

            desk.wait_for_window()
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))

    def test_closing_the_programs_own_name_ends_only_this_desktops_others(self):
        closer = routine_text("Closer", [
            {"type": "close_application", "params": {"process_name": "Orvane"}},
            {"type": "tts", "params": {"text": "Still here"}},
        ])
        with Desktop() as desk:
            # Two programs of the program's name: one on this desktop, one on another.
            stand_in = desk.root / "bin" / "orvane"
            stand_in.parent.mkdir()
            shutil.copy(shutil.which("sleep"), stand_in)
            here = desk.launch([stand_in, "300"])
            elsewhere = desk.launch([stand_in, "300"], extra_env={"DISPLAY": ":4321"})
            app, _ = start_offline(desk, prepared_appdata(desk, "confirmonexit = False\n",
                                                          {f"{ROUTINES}/closer.json": closer}))
            n = app.wait_for_speech("1 orvane processes closed.", timeout=30)
            app.wait_for_speech("Still here", after=n, timeout=15)
            self.assertEqual(-signal.SIGTERM, here.wait_exit(timeout=10))
            self.assertTrue(elsewhere.running())
            self.assertTrue(app.running())
            log = app.output_log.read_text(errors="replace")
            self.assertIn(f"Action: Process 'orvane' with PID {app.pid} is left running: it is this program.", log)
            self.assertIn(f"Action: Process 'orvane' with PID {elsewhere.pid} is left running: it belongs to "
                          "another desktop session.", log)

            desk.wait_for_window()
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            elsewhere.kill()


if __name__ == "__main__":
    unittest.main()
