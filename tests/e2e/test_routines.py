"""Routines as the program runs them: the routine files beside the data folder are read at
start, each routine whose conditions hold fires once (not in every pass), a damaged file is
left out with a log line, and leaving stops the engine. The actions themselves come later;
a firing routine shows in the activity log ("Routine '...' triggered.")."""

import datetime
import json
import time
import unittest

from fixtures import prepared_appdata, start_offline
from harness import Desktop

ROUTINES = "Calderune/Orvane/routines"
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def routine(name, conditions=(), enabled=True, logic="and"):
    record = {"name": name, "enabled": enabled, "conditions": list(conditions), "actions": [], "condition_logic": logic}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def triggered(name):
    return f" - INFO - orvane.events - Routine '{name}' triggered."


class Routines(unittest.TestCase):
    def test_routines_fire_once_each_from_their_files_and_stop_with_the_program(self):
        today = WEEKDAYS[datetime.date.today().weekday()]
        if datetime.datetime.now().time() > datetime.time(23, 58):
            self.skipTest("too close to midnight: the weekday would change during the test")
        files = {
            f"{ROUTINES}/greeting.json": routine("Greeting"),
            f"{ROUTINES}/weekday.json": routine("Weekday", [{"type": "day_of_week", "params": {"days": {today: {"enabled": True}}}}]),
            f"{ROUTINES}/never.json": routine("Never", [{"type": "time", "params": {"value": "00:00", "comparison": "before"}}]),
            f"{ROUTINES}/off.json": routine("Off", enabled=False),
            # Two routines of one name each keep their own state: each fires once.
            f"{ROUTINES}/twin.json": routine("Twin"),
            f"{ROUTINES}/twin_2.json": routine("Twin"),
            f"{ROUTINES}/broken.json": "[1, 2]",
            f"{ROUTINES}/notes.txt": "not a routine",
        }
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            app, _ = start_offline(desk, appdata)

            def log():
                return app.output_log.read_text(errors="replace")

            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and log().count(triggered("Twin")) < 2:
                time.sleep(0.2)
            # Past a re-read of the files (every 6 s or so): nothing fires a second time.
            time.sleep(8)
            text = log()
            self.assertEqual(1, text.count(triggered("Greeting")), app.output(80))
            self.assertEqual(1, text.count(triggered("Weekday")), app.output(80))
            self.assertEqual(2, text.count(triggered("Twin")), app.output(80))
            self.assertNotIn(triggered("Never"), text)
            self.assertNotIn(triggered("Off"), text)
            broken = app.appdata_path(f"{ROUTINES}/broken.json")
            self.assertIn(f"ERROR - routines - Error loading routine from {broken}: the file does not hold a JSON object",
                          text)
            self.assertNotIn("notes.txt", text)

            desk.wait_for_window()
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            text = log()
            self.assertIn("INFO - routines - Routine service stopped.", text)
            self.assertLess(text.index("Stopping routine service..."), text.index("Routine check loop stopped."))
            # The engine only reads: every file is as it was written.
            for relative, content in files.items():
                self.assertEqual(content, app.read_appdata(relative), relative)

    def test_an_event_routine_fires_on_a_personal_event_while_the_holiday_service_is_down(self):
        today = datetime.date.today()
        if datetime.datetime.now().time() > datetime.time(23, 58):
            self.skipTest("too close to midnight: the day would change during the test")
        events = {"specific": {today.isoformat(): {"name": "Ann's birthday", "type": "Birthday", "history": "",
                                                   "is_red_day": False}},
                  "recurring": {}}
        condition = {"type": "event_occurs", "params": {"trigger_offset": 0, "name_filter": "ann",
                                                         "type_filter": "birthday"}}
        files = {f"{ROUTINES}/ann.json": routine("Ann", [condition]),
                 "Calderune/Orvane/user_events.json": json.dumps(events)}
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            # This year's public holidays were never fetched, and cannot be.
            app, _ = start_offline(desk, appdata)
            deadline = time.monotonic() + 30
            while triggered("Ann") not in app.output_log.read_text(errors="replace"):
                self.assertLess(time.monotonic(), deadline, app.output(80))
                time.sleep(0.2)
            app.kill()


if __name__ == "__main__":
    unittest.main()
