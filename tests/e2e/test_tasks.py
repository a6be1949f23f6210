"""Tasks as a user meets them: a project with two steps is added in the task editor, found in
the task tree, a step is completed and the progress heard, the project completed with a note
and its points heard, then edited and deleted. Both dialogs are read over AT-SPI: every
focusable control has a name, Escape leaves, and the main window has the focus again."""

import datetime
import importlib.util
import json
import unittest

from fixtures import CLOSED_PORT, WELCOME, assert_named_for_a_screen_reader, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

TASKS = "Calderune/Orvane/data/Meow"
MAIN_WINDOW = "Orvane - v1.7.0"
EDITOR = "Add New Task"
TREE = "Manage Reminder Tasks"


def start(desk, appdata=None, extra_env=None):
    appdata = appdata or prepared_appdata(desk, "confirmonexit = False\n")
    installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
    app = desk.launch([orvane_binary()], appdata=appdata,
                      extra_env={"ORVANE_INSTALLATION": str(installation), **(extra_env or {})})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def audit(test, desk, title, expected):
    """Every focusable control of the window has a name, among them `expected`. The cells of
    the tree are its content: an empty one (a task without a sound) has nothing to say."""
    if importlib.util.find_spec("pyatspi"):
        assert_named_for_a_screen_reader(test, desk, title, expected, skip_roles=("table cell",))


class Tasks(unittest.TestCase):
    def read_task(self, app, name):
        return json.loads(app.read_appdata(f"{TASKS}/{name}"))

    def write_task(self, app, name, record):
        app.appdata_path(f"{TASKS}/{name}").write_text(json.dumps(record, indent=4))

    def confirm_note(self, desk, note):
        """Types the note into the completion note dialog and confirms it."""
        desk.wait_for_title("Task Completed!")
        desk.type_text(note)
        desk.press("Tab")  # out of the text, to the dialog's buttons
        desk.press("Tab")
        desk.press("space")  # OK
        desk.wait_for_title(TREE)

    def test_add_find_complete_edit_and_delete_a_project(self):
        now = datetime.datetime.now()
        if now.hour == 23 and now.minute >= 45:
            self.skipTest("too close to midnight: the task would be due during the test")
        with Desktop() as desk:
            app, n = start(desk)

            # The editor, read by a screen reader; Escape leaves it and stores nothing.
            desk.press("a")
            desk.wait_for_title(EDITOR)
            audit(self, desk, EDITOR, {"Task Name:", "Hour:", "Minute:", "Second:", "Set Deadline",
                                       "Enter subtask...", "Subtasks (Optional)", "Not Repetitive", "Save"})
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertFalse(app.appdata_path(TASKS).exists() and any(app.appdata_path(TASKS).iterdir()))

            # A name, a time late today, and two steps added with Enter.
            desk.press("a")
            desk.wait_for_title(EDITOR)
            desk.type_text("Garden")
            desk.press("Tab")
            desk.press("ctrl+a")
            desk.type_text("23")
            desk.press("Tab")
            desk.press("ctrl+a")
            desk.type_text("50")
            for _ in range(5):  # second, deadline, sound field, Browse..., the step field
                desk.press("Tab")
            desk.type_text("Dig")
            desk.press("Return")
            desk.type_text("Rake")
            desk.press("Return")
            for _ in range(7):  # Add, the list, Remove, Edit Description, repetition, advance, Save
                desk.press("Tab")
            desk.press("space")
            n = app.wait_for_speech("Task added successfully.", after=n)
            desk.wait_for_title(MAIN_WINDOW)
            task = self.read_task(app, "Garden.orv")
            self.assertEqual("Garden", task["task_name"])
            self.assertEqual("23:50:00", task["time"])
            self.assertEqual(now.strftime("%Y-%m-%d"), task["target_date"])
            self.assertEqual([{"name": "Dig", "status": "pending"}, {"name": "Rake", "status": "pending"}],
                             task["subtasks"])
            self.assertEqual("pending", task["status"])

            # As if the task had been made an hour ago: a completion right after the creation
            # earns nothing.
            task["created_at"] = (now - datetime.timedelta(hours=1)).isoformat()
            self.write_task(app, "Garden.orv", task)

            # The tree: Home goes to the project's row, Shift+Right opens its steps.
            desk.press("shift+a")
            desk.wait_for_title(TREE)
            audit(self, desk, TREE, {"Edit", "Delete", "Close", "My Rank"})
            desk.press("Home")
            desk.press("shift+Right")
            desk.press("Down")  # Dig
            desk.press("space")
            n = app.wait_for_speech("Task Complete. +25 XP.", after=n)
            desk.press("Home")
            desk.press("ctrl+p")
            n = app.wait_for_speech(
                "Project: Garden. Status: in_progress. Progress: 50 percent.  Deadline: No deadline. ", after=n)

            # The last step completes the project, which asks for a note (cancelled here); the
            # step's points come once the change is stored.
            desk.press("Down")
            desk.press("Down")  # Rake
            desk.press("space")
            desk.wait_for_title("Task Completed!")
            desk.press("Escape")
            n = app.wait_for_speech("Task Complete. +25 XP.", after=n)
            desk.wait_for_title(TREE)
            self.assertEqual("completed", self.read_task(app, "Garden.orv")["status"])

            # Re-opened and completed on its own row, with a note: the project's points.
            desk.press("Home")
            desk.press("space")
            desk.wait_for_title("Confirm")
            desk.press("Return")  # Yes
            desk.wait_for_title(TREE)
            self.assertEqual("in_progress", self.read_task(app, "Garden.orv")["status"])
            desk.press("Home")
            desk.press("space")
            self.confirm_note(desk, "Planted the roses")
            n = app.wait_for_speech("Task Complete. +500 XP.", after=n)
            task = self.read_task(app, "Garden.orv")
            self.assertEqual("completed", task["status"])
            self.assertEqual("Planted the roses", task["completion_note"])
            self.assertIn("completed_at", task)

            # Edited from the tree: Return on the row opens the editor on the project.
            desk.press("Home")
            desk.press("Return")
            desk.wait_for_title("Edit Task / Project")
            desk.press("ctrl+a")
            desk.type_text("Garden plan")
            desk.press("shift+Tab")
            desk.press("shift+Tab")  # Save
            desk.press("space")
            desk.wait_for_title(TREE)
            edited = self.read_task(app, "Garden_plan.orv")
            self.assertFalse(app.appdata_path(f"{TASKS}/Garden.orv").exists())
            self.assertEqual("Garden plan", edited["task_name"])
            self.assertEqual("Planted the roses", edited["completion_note"])
            self.assertEqual(task["subtasks"], edited["subtasks"])

            # Deleted with the Delete key, after Yes: the question opens on No.
            desk.press("Home")
            desk.press("Delete")
            desk.wait_for_title("Confirm")
            desk.press("Return")
            desk.wait_for_title(TREE)
            self.assertTrue(app.appdata_path(f"{TASKS}/Garden_plan.orv").exists())
            desk.press("Delete")
            desk.wait_for_title("Confirm")
            desk.press("alt+y")
            desk.wait_for_title(TREE)
            self.assertFalse(app.appdata_path(f"{TASKS}/Garden_plan.orv").exists())

            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.running())
            app.kill()


if __name__ == "__main__":
    unittest.main()
