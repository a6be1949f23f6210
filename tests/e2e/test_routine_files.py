"""Routine files as users and other programs write them: only a stored true switches a routine
on, and the engine runs exactly the routines the manager lists as enabled; a routine renamed
inside its own file fires again under its new name; a new routine whose name is taken keeps
the editor open with everything built in it."""

import importlib.util
import json
import time
import unittest

from fixtures import prepared_appdata, reader_rows, start_offline
from harness import Desktop

ROUTINES = "Calderune/Orvane/routines"
MAIN_WINDOW = "Orvane - v1.7.0"
MANAGER = "Manage Routines"
EDITOR = "Add New Routine"


def routine(name, enabled=True):
    record = {"name": name, "enabled": enabled, "conditions": [], "actions": [], "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def triggered(name):
    return f" - INFO - orvane.events - Routine '{name}' triggered."


class RoutineFiles(unittest.TestCase):
    def test_the_engine_runs_what_the_manager_lists_as_enabled(self):
        values = {"On": True, "Off": False, "Text False": "false", "Empty": "", "Text Zero": "0", "Text No": "no",
                  "List": [0], "Text True": "true", "One": 1}
        def stem(name):
            return name.lower().replace(" ", "_")

        files = {f"{ROUTINES}/{stem(name)}.json": routine(name, value) for name, value in values.items()}
        with Desktop() as desk:
            app, n = start_offline(desk, prepared_appdata(desk, "confirmonexit = False\n", files))
            app.wait_for_log(triggered("On"))
            time.sleep(8)  # past a re-read of the files
            log = app.output_log.read_text(errors="replace")
            for name, value in values.items():
                self.assertEqual(1 if value is True else 0, log.count(triggered(name)), name)
                told = f'Routine file {stem(name)}.json: "enabled" holds'
                self.assertEqual(0 if isinstance(value, bool) else 1, log.count(told), name)

            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            if importlib.util.find_spec("pyatspi"):
                rows = reader_rows(desk, MANAGER)
                listed = {rows[i]: rows[i + 1] for i in range(0, len(rows), 4)}
                self.assertEqual({name: "Enabled" if value is True else "Disabled" for name, value in values.items()},
                                 listed)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))

    def test_a_routine_renamed_inside_its_file_fires_again(self):
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {f"{ROUTINES}/greeting.json": routine("Greeting")})
            app, n = start_offline(desk, appdata)
            app.wait_for_log(triggered("Greeting"))
            app.appdata_path(f"{ROUTINES}/greeting.json").write_text(routine("Salute"))
            app.wait_for_log(triggered("Salute"))
            self.assertEqual(1, app.output_log.read_text(errors="replace").count(triggered("Greeting")))
            app.kill()

    def test_a_taken_name_keeps_the_editor_and_what_was_built(self):
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {f"{ROUTINES}/alpha.json": routine("alpha", enabled=False)})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            desk.press("Tab")  # from the list to Add New...
            desk.press("space")
            desk.wait_for_title(EDITOR)
            desk.type_text("Alpha")
            desk.press("Tab")  # Enabled, checked for a new routine
            desk.press("space")
            desk.press("alt+v")
            desk.wait_for_title("Input Error")
            desk.press("Return")
            desk.wait_for_title(EDITOR)
            self.assertNotIn("Error saving routine file.", app.speech())
            self.assertNotIn("Failed to save routine.", app.speech())
            self.assertEqual(routine("alpha", enabled=False), app.read_appdata(f"{ROUTINES}/alpha.json"))

            # The name field has the focus again: another name saves what was built.
            desk.press("ctrl+a")
            desk.type_text("Beta")
            desk.press("alt+v")
            app.wait_for_speech("Routine 'Beta' saved.", after=n)
            stored = json.loads(app.read_appdata(f"{ROUTINES}/beta.json"))
            self.assertEqual("Beta", stored["name"])
            self.assertFalse(stored["enabled"])
            desk.wait_for_title(MANAGER)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
