"""Time ranges over midnight in the routine editors, with Orca: "Run Every" from 22:00 to 06:00
and a Monday from 22:00 to 17:00 (its end named as Tuesday's) are stored as chosen, OK taken from a time field (Alt+O in the
first editor, Return in the second); then, back in the manager after the save, the first Down
lands on a row that Orca says and that the commands act on."""

import json
import unittest

from fixtures import prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard

MANAGER = "Manage Routines"
EDITOR = "Add New Routine"


@unittest.skipIf(orca_missing(), orca_missing())
class TimeRangesOverMidnight(unittest.TestCase):
    def test_both_ranges_stored_as_chosen(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            app, audit = start_heard(self, desk, orca, prepared_appdata(desk, "confirmonexit = False\n"))
            audit.open("shift+m", MANAGER)
            audit.open("alt+a", EDITOR)
            desk.type_text("Night")

            def condition(place, title):
                reader.tab_to(desk, EDITOR, "Add...")
                audit.open("space", "Add Condition")
                desk.press("Home")
                for _ in range(place):
                    desk.press("Down")
                audit.open("Return", title)

            def hours_down(field, steps):
                reader.tab_to(desk, field[0], field[1])
                for _ in range(steps):
                    desk.press("Down")

            # 09:00 to 22:00 and 17:00 to 06:00, hour by hour; OK by its Alt key from the field.
            condition(3, "Edit Recurring Condition")
            hours_down(("Edit Recurring Condition", "Start Time:"), 11)
            hours_down(("Edit Recurring Condition", "End Time:"), 11)
            desk.press("alt+o")
            reader.focus_in(EDITOR)

            # Monday ticked with a range of its own, 08:00 to 22:00 to 17:00; OK by Return.
            condition(1, "Edit Day of Week Condition")
            desk.press("space")
            reader.tab_to(desk, "Edit Day of Week Condition", "Use custom time range for this day")
            desk.press("space")
            hours_down(("Edit Day of Week Condition", "Start Time:"), 10)
            # Past midnight, the end is the next morning's, and says so.
            reader.tab_to(desk, "Edit Day of Week Condition", "End Time, next day (Tuesday):")
            desk.press("Return")
            reader.focus_in(EDITOR)

            n = len(app.speech())
            desk.press("alt+v")
            app.wait_for_speech("Routine 'Night' saved.", after=n)
            reader.focus_in(MANAGER)
            stored = json.loads(app.read_appdata("Calderune/Orvane/routines/night.json"))
            every, week = stored["conditions"]
            self.assertEqual(every, {"type": "run_every", "params": {
                "interval_value": 1, "interval_unit": "hours", "use_time_range": True, "start_time": "22:00",
                "end_time": "06:00"}})
            self.assertEqual(week["params"]["days"]["Monday"],
                             {"enabled": True, "use_custom_time": True, "start": "22:00", "end": "17:00"})

            # The saved routine's row is the one Down lands on, said as chosen.
            said = audit.key("Down", MANAGER)
            self.assertTrue(any(s.startswith("Night") for s in said), said)
            self.assertFalse(any("not selected" in s for s in said), said)
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
