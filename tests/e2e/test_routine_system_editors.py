"""The condition and action editors of the schedule and the computer's state, as a user meets
them in the routine editor: a new routine gets a recurring condition, a window-title condition
or a volume action through its editor, each editor is read over AT-SPI (every focusable control
has a name), Escape leaves it without adding anything, an empty required name is refused with
"Input Error", and the saved routine file holds the parameters typed."""

import importlib.util
import json
import time
import unittest

from fixtures import assert_named_for_a_screen_reader, prepared_appdata, start_offline
from harness import Desktop

MAIN_WINDOW = "Orvane - v1.7.0"
MANAGER = "Manage Routines"
ROUTINE_EDITOR = "Add New Routine"
ROUTINES = "Calderune/Orvane/routines"

# Where each type stands in the routine editor's lists of condition and action types.
CONDITIONS = {"run_every": 3, "window_title": 11, "app_running": 13}
ACTIONS = {"set_volume": 5}


class RoutineSystemEditors(unittest.TestCase):
    def start(self, desk, routine_name):
        """The program, with the routine editor of a new routine open and its name typed."""
        appdata = prepared_appdata(desk, "confirmonexit = False\n")
        app, _ = start_offline(desk, appdata)
        desk.wait_for_title(MAIN_WINDOW)
        desk.press("shift+m")
        desk.wait_for_title(MANAGER)
        desk.press("alt+a")
        desk.wait_for_title(ROUTINE_EDITOR)
        desk.type_text(routine_name)
        return app

    def open_editor(self, desk, kind, position, title):
        """Opens the editor of the type at `position` of the condition or action type list."""
        desk.press("alt+a" if kind == "condition" else "alt+n")
        desk.wait_for_title("Add Condition" if kind == "condition" else "Add Action")
        for _ in range(position):
            desk.press("Down")
        desk.press("alt+o")
        desk.wait_for_title(title)

    def audit_and_leave(self, desk, kind, position, title, expected):
        """The editor is named for a screen reader; Escape leaves it for the routine editor."""
        self.open_editor(desk, kind, position, title)
        if importlib.util.find_spec("pyatspi"):
            assert_named_for_a_screen_reader(self, desk, title, expected)
        desk.press("Escape")
        desk.wait_for_title(ROUTINE_EDITOR)

    def save_and_read(self, desk, app, name):
        """Saves the routine, closes the manager and returns the routine's file."""
        desk.press("alt+v")
        app.wait_for_speech(f"Routine '{name}' saved.")
        desk.wait_for_title(MANAGER)
        desk.press("Escape")
        desk.wait_for_title(MAIN_WINDOW)
        return json.loads(app.read_appdata(f"{ROUTINES}/{name.lower()}.json"))

    def test_recurring_condition(self):
        with Desktop() as desk:
            app = self.start(desk, "Stretch")
            title = "Edit Recurring Condition"
            self.audit_and_leave(desk, "condition", CONDITIONS["run_every"], title,
                                 {"Run every:", "Only run between specific times", "Start Time:", "End Time:"})

            self.open_editor(desk, "condition", CONDITIONS["run_every"], title)
            desk.press("ctrl+a")
            desk.type_text("15")
            desk.press("Tab")  # the unit
            desk.press("Tab")  # the range box, ticked for a new condition
            desk.press("space")
            desk.press("alt+o")
            desk.wait_for_title(ROUTINE_EDITOR)

            routine = self.save_and_read(desk, app, "Stretch")
            self.assertEqual([{"type": "run_every", "params": {"interval_value": 15, "interval_unit": "hours",
                                                                "use_time_range": False, "start_time": "09:00",
                                                                "end_time": "17:00"}}], routine["conditions"])

    def test_window_title_condition_and_a_refused_application_name(self):
        with Desktop() as desk:
            app = self.start(desk, "Mail")
            title = "Edit Active Window Title Condition"
            self.audit_and_leave(desk, "condition", CONDITIONS["window_title"], title,
                                 {"The following text:"})

            self.open_editor(desk, "condition", CONDITIONS["window_title"], title)
            desk.press("Tab")  # from the comparison to the text
            desk.type_text("  Inbox ")
            desk.press("alt+o")
            desk.wait_for_title(ROUTINE_EDITOR)

            # No process name: refused, the editor stays open with what was typed, and Cancel
            # adds nothing.
            self.open_editor(desk, "condition", CONDITIONS["app_running"], "Edit Application Status Condition")
            desk.press("alt+o")
            desk.wait_for_title("Input Error")
            desk.press("Return")
            desk.wait_for_title("Edit Application Status Condition")
            desk.press("Escape")
            desk.wait_for_title(ROUTINE_EDITOR)

            routine = self.save_and_read(desk, app, "Mail")
            self.assertEqual([{"type": "window_title", "params": {"comparison": "contains", "text": "Inbox"}}],
                             routine["conditions"])

    def test_volume_action_for_one_application(self):
        with Desktop() as desk:
            app = self.start(desk, "Quiet")
            title = "Edit Control Volume Action"
            self.audit_and_leave(desk, "action", ACTIONS["set_volume"], title,
                                 {"Entire System (Master Volume)", "Specific Application", "Set volume level to (%):"})

            self.open_editor(desk, "action", ACTIONS["set_volume"], title)
            desk.press("Down")  # to "Specific Application"; choosing it opens the process name
            desk.press("space")
            time.sleep(0.5)  # the field is shown and enabled before the focus moves on
            desk.press("Tab")
            desk.type_text("vlc")
            desk.press("Tab")
            desk.press("ctrl+a")
            desk.type_text("40")
            desk.press("alt+o")
            desk.wait_for_title(ROUTINE_EDITOR)

            routine = self.save_and_read(desk, app, "Quiet")
            self.assertEqual([{"type": "set_volume", "params": {"level": 40, "target_type": "app",
                                                                 "process_name": "vlc"}}], routine["actions"])


if __name__ == "__main__":
    unittest.main()
