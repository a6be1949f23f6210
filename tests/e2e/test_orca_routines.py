"""What Orca says over the routine dialogs: the manager with its table and buttons, the routine
editor opened on a listed routine with its groups, lists and buttons, the chooser of an action
type over it, and the deletion question."""

import json
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


def morning():
    record = {"name": "Morning", "enabled": True, "condition_logic": "and",
              "conditions": [{"type": "time", "params": {"comparison": "before", "value": "00:00"}}],
              "actions": [{"type": "lock_screen", "params": {}}]}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


@unittest.skipIf(orca_missing(), orca_missing())
class RoutinesHeardThroughOrca(unittest.TestCase):
    def test_manager_editor_chooser_and_question(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {"Calderune/Orvane/routines/morning.json": morning()})
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            # The manager: its table by name and size with its first routine chosen, and each
            # button by its label.
            said = audit.open("shift+m", "Manage Routines")
            self.assertIn("table with 1 row 4 columns", " ".join(said))
            self.assertIn("Morning", " ".join(said))
            buttons = [audit.key("Tab", "manager") for _ in range(6)]
            self.assertEqual(buttons, [["Add New... push button."], ["Edit... push button."], ["Duplicate push button."],
                                       ["Run Now push button."], ["Delete push button."], ["Close push button."]])

            # The editor on the listed routine.
            for _ in range(6):
                audit.key("shift+Tab", "manager")
            said = audit.open("Return", "Edit Routine")
            self.assertIn("Routine Name: text.", said)
            for _ in range(9):  # to Add Action...
                said += audit.key("Tab", "editor")
            self.assertIn("Enabled check box checked.", said)
            self.assertIn("Logic: panel.", said)
            self.assertIn("Time of Day: before 00:00.", said)
            self.assertIn("Lock Screen.", said)
            self.assertEqual(said[-1], "Add Action... push button.")
            said = audit.open("space", "Add Action")
            self.assertIn("Select a action type:", " ".join(said))
            audit.open("Escape", "Edit Routine")
            audit.open("Escape", "Manage Routines")

            # The deletion question, declined.
            for _ in range(5):
                audit.key("Tab", "manager")
            said = audit.open("Return", "Confirm Deletion")
            self.assertIn("Are you sure you want to delete the routine 'Morning'?", " ".join(said))
            audit.open("Escape", "Manage Routines")
            audit.back_to_main()
            self.assertTrue(app.appdata_path("Calderune/Orvane/routines/morning.json").exists())

            desk.press("q")
            self.assertEqual(app.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
