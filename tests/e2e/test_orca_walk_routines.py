"""A walk with Orca over the routine dialogs, each opened as a user opens it: the manager, the
editor of a routine with 17 conditions, the choosers of a condition and of an action type and
the editors they open (the day-of-week list, the routines to enable or disable). At each dialog
Orca announces "<title> dialog", the focus opens on a named control, every Tab stop is showing
and read by its own label, no mnemonic serves two controls, and Escape returns to where the
dialog was opened."""

import json
import unittest

from fixtures import prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard


def crowded():
    """A routine whose conditions fill the editor."""
    condition = {"type": "time", "params": {"comparison": "before", "value": "00:00"}}
    record = {"name": "Crowded", "enabled": True, "condition_logic": "and", "conditions": [condition] * 17,
              "actions": [{"type": "lock_screen", "params": {}}]}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


@unittest.skipIf(orca_missing(), orca_missing())
class RoutinesWalkedWithOrca(unittest.TestCase):
    def test_manager_editor_and_item_editors(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {"Calderune/Orvane/routines/crowded.json": crowded()})
            app, audit = start_heard(self, desk, orca, appdata)

            audit.walk(reader, "shift+m", "Manage Routines", close=None)
            orca.after_key(desk, "Home", silent=True)  # the first row chosen
            audit.walk(reader, "Return", "Edit Routine", close=None)

            # A condition type chosen, its editor; then an action type and its editor.
            reader.tab_to(desk, "Edit Routine", "Add...")
            audit.walk(reader, "space", "Add Condition", close=None)
            orca.after_key(desk, "Home", silent=True)
            audit.key("Down", "Add Condition")
            walk = audit.walk(reader, "Return", "Edit Day of Week Condition", close=None)
            self.assertTrue(any(s.startswith("Select Days:") for s in sum(walk.said, [])), walk.said)
            orca.after_key(desk, "Escape")
            reader.focus_in("Edit Routine")
            reader.tab_to(desk, "Edit Routine", "Add Action...")
            audit.walk(reader, "space", "Add Action", close=None)
            orca.after_key(desk, "Home", silent=True)
            audit.walk(reader, "Return", "Edit Enable/Disable Routines Action", close=None)
            orca.after_key(desk, "Escape")
            reader.focus_in("Edit Routine")
            orca.after_key(desk, "Escape")
            reader.focus_in("Manage Routines")
            audit.back_to_main()

            desk.press("q")
            self.assertEqual(app.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
