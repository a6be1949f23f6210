"""What Orca says over the task dialogs: the editor with every control by its own label and
its input error, the tree with its rows and buttons, the editor opened from the tree, and the
deletion question over it."""

import json
import re
import unittest

from fixtures import CLOSED_PORT, GARDEN, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


@unittest.skipIf(orca_missing(), orca_missing())
class TasksHeardThroughOrca(unittest.TestCase):
    def test_editor_and_tree(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            appdata = prepared_appdata(desk, "", {"Calderune/Orvane/data/Meow/Garden.orv": json.dumps(GARDEN)})
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            # The editor: every control by its own label, each group's label once; a spin button
            # by its label and value, whichever way the focus comes.
            said = audit.open("a", "Add New Task")
            self.assertIn("Task Name: text.", said)
            spins = [audit.key("Tab", "editor") for _ in range(3)]
            for name, heard in zip(("Hour", "Minute", "Second"), spins):
                self.assertTrue(any(re.fullmatch(name + r": \d+ spin button\.", s) for s in heard), heard)
            said += sum(spins, [])
            for _ in range(11):  # round to the Save button
                said += audit.key("Tab", "editor")
            for group in ("Deadline (Project)", "Reminder Sound", "Subtasks (Optional)", "Repetition",
                          "Advanced Reminders"):
                self.assertEqual(said.count(f"{group} panel."), 1, said)
            for control in ("Set Deadline check box not checked.", "Reminder Sound read only text.",
                            "Browse... push button.", "Enter subtask... text.", "Add push button.",
                            "Remove Selected push button.", "Edit Description push button.",
                            "Remind me before the due date check box not checked.", "Save push button."):
                self.assertIn(control, said)
            for _ in range(10):  # back to the second spin button
                audit.key("shift+Tab", "editor")
            self.assertIn("Second: 0 spin button.", audit.key("shift+Tab", "editor"))
            for _ in range(11):
                audit.key("Tab", "editor")
            said = audit.open("Return", "Input Error")  # no name
            self.assertEqual(said[0], "Input Error dialog Task name cannot be empty.")
            audit.open("Return", "Add New Task")
            audit.back_to_main()

            # The tree: the heading names it; a row is read by its cells.
            said = audit.open("A", "Manage Reminder Tasks")
            said = audit.key("Home", "tree")
            self.assertIn("PENDING.", said)
            self.assertTrue(any(s.startswith("Garden") for s in said), said)
            self.assertEqual(audit.key("Tab", "tree"), ["Edit push button."])
            self.assertEqual(audit.key("Tab", "tree"), ["Delete push button."])
            self.assertEqual(audit.key("Tab", "tree"), ["Close push button."])
            self.assertEqual(audit.key("Tab", "tree"), ["My Rank push button."])
            for _ in range(4):
                audit.key("shift+Tab", "tree")
            audit.open("Return", "Edit Task / Project")
            audit.open("Escape", "Manage Reminder Tasks")
            said = audit.open("Delete", "Confirm")
            self.assertIn("Delete this entire project/task?", said[0])
            audit.open("Escape", "Manage Reminder Tasks")
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
