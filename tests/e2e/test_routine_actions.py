"""What a firing routine does: a speak action fills in a variable that an earlier action set,
and a switching action leaves another routine's file disabled, byte for byte in the routine
file layout."""

import json
import time
import unittest

from fixtures import prepared_appdata, start_offline
from harness import Desktop

ROUTINES = "Calderune/Orvane/routines"
NEVER = [{"type": "time", "params": {"value": "00:00", "comparison": "before"}}]


def routine_text(record):
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def routine(name, actions=(), conditions=(), enabled=True):
    return {"name": name, "enabled": enabled, "conditions": list(conditions), "actions": list(actions),
            "condition_logic": "and"}


class RoutineActions(unittest.TestCase):
    def test_speak_with_a_variable_and_switching_another_routine_off(self):
        greeter = routine("Greeter", [
            {"type": "set_variable", "params": {"variable_name": "guest", "variable_value": "Ana"}},
            {"type": "tts", "params": {"text": "Good morning, {{variable:guest}}"}},
        ])
        switcher = routine("Switcher", [
            {"type": "toggle_routine", "params": {"routine_filenames": ["target.json"], "state": False,
                                                  "routine_names_for_display": ["Target \u00e9t\u00e9"]}},
        ])
        target = routine("Target \u00e9t\u00e9", conditions=NEVER)
        files = {
            f"{ROUTINES}/greeter.json": routine_text(greeter),
            f"{ROUTINES}/switcher.json": routine_text(switcher),
            f"{ROUTINES}/target.json": routine_text(target),
        }
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            app, _ = start_offline(desk, appdata)
            app.wait_for_speech("Good morning, Ana", timeout=15)

            disabled = dict(target, enabled=False)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and app.read_appdata(f"{ROUTINES}/target.json") != routine_text(disabled):
                time.sleep(0.2)
            self.assertEqual(routine_text(disabled), app.read_appdata(f"{ROUTINES}/target.json"))
            log = app.output_log.read_text(errors="replace")
            self.assertIn("INFO - routines - Action: Successfully Disabled 1/1 target routines.", log)

            desk.wait_for_window()
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            # The routines that did the work are as they were written.
            self.assertEqual(files[f"{ROUTINES}/greeter.json"], app.read_appdata(f"{ROUTINES}/greeter.json"))
            self.assertEqual(files[f"{ROUTINES}/switcher.json"], app.read_appdata(f"{ROUTINES}/switcher.json"))


if __name__ == "__main__":
    unittest.main()
