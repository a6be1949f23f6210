"""What Orca says over the routine dialogs: the manager with its table and buttons, the routine
editor opened on a listed routine with its groups, lists and buttons, the chooser of an action
type over it, the deletion question, and the questions of a save onto a routine renamed or
replaced elsewhere."""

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
    def start(self, desk, orca):
        """The program on a data folder holding the routine Morning, heard by Orca up to its
        main window."""
        audit = Audit(self, desk, orca, MAIN_WINDOW)
        settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
        appdata = prepared_appdata(desk, "confirmonexit = False\n", {"Calderune/Orvane/routines/morning.json": morning()})
        app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
        app.wait_for_speech(WELCOME, timeout=15)
        orca.wait_for(audit.back[-1], after=0, timeout=30)
        return audit, app

    def test_manager_editor_chooser_and_question(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit, app = self.start(desk, orca)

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

    def test_the_questions_of_a_save_onto_a_routine_renamed_or_replaced_elsewhere(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit, app = self.start(desk, orca)
            folder = app.appdata_path("Calderune/Orvane/routines")

            # Renamed by a second copy: the question names the new name, Yes saves onto it.
            audit.open("shift+m", "Manage Routines")
            audit.open("Return", "Edit Routine")
            walk = json.loads(morning())
            walk.update(name="Morning walk", original_filename="morning.json")
            (folder / "morning_walk.json").write_text(json.dumps(walk, indent=4), newline="")
            (folder / "morning.json").unlink()
            said = audit.open("alt+v", "Renamed Elsewhere")
            self.assertIn("The routine 'Morning' was renamed elsewhere to 'Morning walk'. Save your changes onto it?",
                          " ".join(said))
            self.assertIn("Yes push button.", said)
            said = audit.open("Return", "Manage Routines")
            self.assertEqual(["morning_walk.json"], sorted(p.name for p in folder.iterdir()))

            # Replaced: Keep Saved Version is where the focus is; Keep My Changes beside it.
            audit.open("Return", "Edit Routine")
            (folder / "morning_walk.json").write_text(morning().replace('"Morning"', '"Medication"'), newline="")
            said = audit.open("alt+v", "Changed Elsewhere")
            self.assertIn("The file of the routine 'Morning walk' now holds another routine, 'Medication'.",
                          " ".join(said))
            self.assertIn("Keep Saved Version push button.", said)
            self.assertEqual(audit.key("shift+Tab", "question"), ["Cancel push button."])
            self.assertEqual(audit.key("shift+Tab", "question"), ["Keep My Changes push button."])
            said = audit.open("space", "Manage Routines")
            self.assertEqual(["morning_walk.json", "morning_walk_2.json"], sorted(p.name for p in folder.iterdir()))
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
