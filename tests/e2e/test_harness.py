"""The harness's own test: a private desktop, keys that reach the focused window, the speech
log, the program's files and exit code, and nothing left behind."""

import re
import sys
import unittest
from pathlib import Path

from harness import Desktop, HarnessError

CLIENT = str(Path(__file__).with_name("selftest_client.py"))


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1].startswith("Z")  # a zombie is gone too
    except FileNotFoundError:
        return True


class HarnessTest(unittest.TestCase):
    def test_keys_reach_the_focused_window_and_everything_ends_with_the_desktop(self):
        with Desktop() as desk:
            self.assertRegex(desk.display, r"^:\d+$")
            self.assertTrue(desk.env.get("DBUS_SESSION_BUS_ADDRESS", "").startswith("unix:"))
            app = desk.launch([sys.executable, CLIENT])
            ready = app.wait_for_speech("ready", timeout=30)
            desk.wait_for_window()  # the window manager gives the focus a moment after the map
            self.assertIsNotNone(desk.active_window())

            for combo in ("a", "A", "ctrl+alt+d", "shift+Tab", "F5", "Return", "ctrl++"):
                desk.press(combo)
            desk.type_text("Zü€!")
            expected = ["key a", "key A", "key ctrl+alt+d", "key shift+ISO_Left_Tab", "key F5", "key Return",
                        "key ctrl++", "key Z", "key ü", "key €", "key !"]
            last = app.wait_for_speech("key !", after=ready + 1, timeout=10)
            self.assertEqual(app.speech()[ready + 1:last + 1], expected)
            self.assertEqual(app.wait_for_speech(re.compile(r"^key F\d$"), after=ready), ready + 5)

            desk.press("Escape")
            self.assertEqual(app.wait_exit(timeout=5), 3)
            self.assertEqual(app.speech()[-1], "bye")
            self.assertEqual(app.read_appdata("selftest/started.txt"), str(app.cwd))
            self.assertEqual(app.speech_log.parent, app.root)

            # A second start on the same data sees what the first wrote.
            again = desk.launch([sys.executable, CLIENT], appdata=app.appdata)
            again.wait_for_speech("ready", timeout=30)
            self.assertEqual(again.appdata, app.appdata)
            self.assertNotEqual(again.speech_log, app.speech_log)
            pids = [p.pid for p in desk._procs]
            root = desk.root
        self.assertFalse(root.exists())
        for pid in pids:
            self.assertTrue(gone(pid), f"process {pid} outlived the desktop")

    def test_waiting_reports_what_was_said_and_a_program_that_ended(self):
        speak = "import os, sys, time; open(os.environ['ORVANE_SPEECH_LOG'], 'a').write('hello\\nhalf'); "
        with Desktop(window_manager=False, dbus=False) as desk:
            app = desk.launch([sys.executable, "-c", speak + "time.sleep(60)"])
            self.assertEqual(app.wait_for_speech("hello", timeout=30), 0)  # an interpreter starting on a loaded machine
            with self.assertRaises(HarnessError) as caught:
                app.wait_for_speech("never said", timeout=0.3)
            self.assertIn("'hello'", str(caught.exception))
            self.assertEqual(app.speech(), ["hello"], "a line still being written is not counted")
            with self.assertRaises(HarnessError):
                app.wait_exit(timeout=0.2)
            sleeper = app.pid

            ended = desk.launch([sys.executable, "-c", speak + "sys.stderr.write('gone now'); sys.exit(7)"])
            with self.assertRaises(HarnessError) as caught:
                ended.wait_for_speech("never said", timeout=10)
            self.assertIn("ended with 7", str(caught.exception))
            self.assertIn("gone now", str(caught.exception))
            self.assertEqual(ended.wait_exit(), 7)
        self.assertTrue(gone(sleeper))


if __name__ == "__main__":
    unittest.main()
