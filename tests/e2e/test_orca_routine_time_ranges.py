"""Time ranges over midnight in the routine editors, with Orca: "Run Every" from 22:00 to 06:00
and a Monday from 22:00 to 17:00 (its end named as Tuesday's) are stored as chosen, OK taken from a time field (Alt+O in the
first editor, Return in the second); then, back in the manager after the save, the saved
routine's row is chosen, so the first Down goes on to the next routine. Times typed at a person's pace are
the times kept: one typed again after Tab and Shift+Tab starts at the hours as the first did,
and a second day shows and stores its own times."""

import json
import re
import time
import unittest

from fixtures import prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard

MANAGER = "Manage Routines"
EDITOR = "Add New Routine"


def saved_from_the_field(desk, app, reader, name):
    """OK by Return from the time field, the routine saved; the routine as its file holds it."""
    desk.press("Return")
    reader.focus_in(EDITOR)
    n = len(app.speech())
    desk.press("alt+v")
    app.wait_for_speech(f"Routine '{name}' saved.", after=n)
    reader.focus_in(MANAGER)
    return json.loads(app.read_appdata(f"Calderune/Orvane/routines/{name.lower()}.json"))


@unittest.skipIf(orca_missing(), orca_missing())
class TimeRangesOverMidnight(unittest.TestCase):
    def test_both_ranges_stored_as_chosen(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            # A routine after the one saved, for the first Down to go on to.
            zeta = {"name": "Zeta", "enabled": False, "conditions": [], "actions": [], "condition_logic": "and"}
            files = {"Calderune/Orvane/routines/zeta.json": json.dumps(zeta, indent=4).replace("\n", "\r\n")}
            app, audit = start_heard(self, desk, orca, prepared_appdata(desk, "confirmonexit = False\n", files))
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
            every, week = saved_from_the_field(desk, app, reader, "Night")["conditions"]
            self.assertEqual(every, {"type": "run_every", "params": {
                "interval_value": 1, "interval_unit": "hours", "use_time_range": True, "start_time": "22:00",
                "end_time": "06:00"}})
            self.assertEqual(week["params"]["days"]["Monday"],
                             {"enabled": True, "use_custom_time": True, "start": "22:00", "end": "17:00"})

            # Back in the manager the list has the keys on the saved routine's row, so the first
            # Down goes on to the next routine. On a loaded machine Orca can miss the manager's
            # return from its editor and stay quiet; what it does say is checked.
            self.assertEqual(reader.focus_in(MANAGER)["role"], "table")
            said = orca.after_key(desk, "Down", silent=True)
            self.assertFalse(any("not selected" in s for s in said), said)
            if said:
                self.assertTrue(any(s.startswith("Zeta") for s in said), said)
            app.kill()


    def test_typed_times_are_the_times_kept(self):
        title = "Edit Day of Week Condition"
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            app, audit = start_heard(self, desk, orca, prepared_appdata(desk, "confirmonexit = False\n"))
            audit.open("shift+m", MANAGER)
            audit.open("alt+a", EDITOR)
            desk.type_text("Typed")
            reader.tab_to(desk, EDITOR, "Add...")
            audit.open("space", "Add Condition")
            desk.press("Home")
            desk.press("Down")
            audit.open("Return", title)

            def own_range(start, end):
                desk.press("space")  # the day ticked
                reader.tab_to(desk, title, "Use custom time range for this day")
                desk.press("space")
                reader.tab_to(desk, title, "Start Time:")
                desk.type_text(start[0])
                for again in start[1:]:  # away and back, then typed anew
                    desk.press("Tab")
                    desk.press("shift+Tab")
                    reader.tab_to(desk, title, "Start Time:")
                    desk.type_text(again)
                desk.press("Tab")
                desk.type_text(end)

            own_range(["2200", "2130"], "2345")
            # No longer past midnight: the end is the same day's (once the keys are taken in).
            deadline = time.monotonic() + 15
            while reader.focus_in(title)["name"] != "End Time:" and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual("End Time:", reader.focus_in(title)["name"])
            reader.tab_to(desk, title, "Select Days:", key="shift+Tab")
            # The day is said, also when the field's shown value is read before it on a loaded machine.
            said = orca.after_key(desk, "Down", expect=re.compile("Tuesday"))
            self.assertEqual("Select Days:", reader.focus_in(title)["name"], f"the focus stays on the days {said}")
            self.assertTrue(any("Tuesday" in s for s in said), said)
            own_range(["0615"], "0945")
            # Back in the start, the time typed is said, from its hours (the field typed next).
            heard = orca.mark()
            reader.tab_to(desk, title, "Start Time:", key="shift+Tab")
            orca.wait_for(re.compile(r"^06"), heard)
            days = saved_from_the_field(desk, app, reader, "Typed")["conditions"][0]["params"]["days"]
            self.assertEqual(days["Monday"], {"enabled": True, "use_custom_time": True, "start": "21:30", "end": "23:45"})
            self.assertEqual(days["Tuesday"], {"enabled": True, "use_custom_time": True, "start": "06:15", "end": "09:45"})
            app.kill()


if __name__ == "__main__":
    unittest.main()
