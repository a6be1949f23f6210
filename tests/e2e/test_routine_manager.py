"""The routine manager as a user meets it: a routine is created in the editor with a lock-screen
action, found in the list, duplicated, another routine is run at once, the copy is deleted, and
closing the manager re-applies the routines. Every dialog is read over AT-SPI: every focusable
control has a name, Escape leaves, and the main window has the focus again."""

import importlib.util
import json
import re
import os
import signal
import subprocess
import time
import unittest

from fixtures import assert_named_for_a_screen_reader, prepared_appdata, reader_rows, start_offline
from harness import Desktop

ROUTINES = "Calderune/Orvane/routines"
MAIN_WINDOW = "Orvane - v1.7.0"
MANAGER = "Manage Routines"
EDITOR = "Add New Routine"


def greeting():
    """A disabled routine that speaks: Run Now runs it all the same."""
    record = {"name": "Greeting", "enabled": False, "conditions": [],
              "actions": [{"type": "tts", "params": {"text": "Good morning"}}], "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def press(desk, key, times):
    for _ in range(times):
        desk.press(key)


DELETED = re.compile(r"^Routine deleted\.( Now on '[^']*'\.)?$")


def delete_last_row(desk, app, n, back):
    """Delete on the list's last row, answered Yes, from the control `back` Tabs after the list;
    the number of the speech line that said it was deleted (and the row the user is put on)."""
    press(desk, "shift+Tab", back)
    desk.press("End")
    press(desk, "Tab", 5)
    desk.press("space")
    desk.wait_for_title("Confirm Deletion")
    desk.press("alt+y")
    return app.wait_for_speech(DELETED, after=n)


def stored(name, **fields):
    record = {"name": name, "enabled": True, "conditions": [],
              "actions": [{"type": "lock_screen", "params": {}}], "condition_logic": "and"}
    record.update(fields)
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def alpha_and_beta(desk):
    """A data folder with the routines alpha and beta."""
    return prepared_appdata(desk, "confirmonexit = False\n",
                            {f"{ROUTINES}/alpha.json": stored("alpha"), f"{ROUTINES}/beta.json": stored("beta")})


def open_manager(desk, appdata):
    """The program started offline on `appdata` with its routine manager open; the program and
    the number of its speech lines so far."""
    app, n = start_offline(desk, appdata)
    desk.wait_for_title(MAIN_WINDOW)
    desk.press("shift+m")
    desk.wait_for_title(MANAGER)
    return app, n


def activate(desk, app, title):
    """Gives the keyboard to the window `title` of the copy of the program `app`."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app.pid), "--name",
                            f"^{title}$"], env=desk.env, capture_output=True, text=True, timeout=20, check=True)
    for window in found.stdout.split():
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=desk.env, timeout=20, check=False,
                       capture_output=True)
        if desk.window_title(desk.active_window()) == title:
            break
    desk.wait_for_title(title)
    time.sleep(0.5)  # let the toolkit settle the focus inside the window


class RoutineManager(unittest.TestCase):
    def audit(self, desk, title, expected):
        if importlib.util.find_spec("pyatspi"):
            assert_named_for_a_screen_reader(self, desk, title, expected, skip_roles=("table cell",))

    def listed(self, desk):
        return reader_rows(desk, MANAGER) if importlib.util.find_spec("pyatspi") else None

    def test_create_list_duplicate_run_and_delete(self):
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {f"{ROUTINES}/greeting.json": greeting()})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)

            # Opened and left without a change: nothing is re-applied.
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            self.audit(desk, MANAGER, {MANAGER, "Add New...", "Edit...", "Duplicate", "Run Now", "Delete", "Close"})
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # A new routine: its name, then a lock-screen action from the chooser, then saved.
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            desk.press("Tab")  # from the list to Add New...
            desk.press("space")
            desk.wait_for_title(EDITOR)
            self.audit(desk, EDITOR, {"Routine Name:", "Enabled", "Conditions:", "Actions (run in order):",
                                      "Add...", "Add Action...", "Move Up", "Move Down", "Save Routine", "Cancel"})
            desk.type_text("Morning Walk")
            press(desk, "Tab", 9)  # Enabled, the logic, the condition list and its four buttons, the action list
            desk.press("space")
            desk.wait_for_title("Add Action")
            self.audit(desk, "Add Action", {"Select a action type:"})
            desk.press("End")  # Add Delay; two up is Lock Screen, which needs no editor
            desk.press("Up")
            desk.press("Up")
            desk.press("Return")
            desk.wait_for_title(EDITOR)
            desk.press("alt+v")
            n = app.wait_for_speech("Routine 'Morning Walk' saved.", after=n)
            desk.wait_for_title(MANAGER)
            stored = json.loads(app.read_appdata(f"{ROUTINES}/morning_walk.json"))
            self.assertEqual("Morning Walk", stored["name"])
            self.assertTrue(stored["enabled"])
            self.assertEqual("and", stored["condition_logic"])
            self.assertEqual([{"type": "lock_screen", "params": {}}], stored["actions"])
            rows = self.listed(desk)
            if rows is not None:
                self.assertEqual(["Greeting", "Disabled", "0", "1", "Morning Walk", "Enabled", "0", "1"], rows)

            # Duplicated: the copy is stored disabled under a name of its own. After each act the
            # list has the focus, on the user's routine.
            desk.press("End")
            press(desk, "Tab", 3)
            desk.press("space")
            n = app.wait_for_speech("Routine duplicated and saved as 'Morning Walk (Copy)'.", after=n)
            copy = json.loads(app.read_appdata(f"{ROUTINES}/morning_walk_copy.json"))
            self.assertFalse(copy["enabled"])
            self.assertEqual(stored["actions"], copy["actions"])

            # Run at once, although it is disabled.
            desk.press("Home")
            press(desk, "Tab", 4)
            desk.press("space")
            n = app.wait_for_speech("Running routine 'Greeting'...", after=n)
            app.wait_for_speech("Good morning", after=n - 1)

            # The copy deleted after the question.
            n = delete_last_row(desk, app, n, back=4)
            self.assertFalse(app.appdata_path(f"{ROUTINES}/morning_walk_copy.json").exists())
            self.assertTrue(app.appdata_path(f"{ROUTINES}/morning_walk.json").exists())

            desk.press("Escape")
            n = app.wait_for_speech("Applying routine changes...", after=n)
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(greeting(), app.read_appdata(f"{ROUTINES}/greeting.json"))
            self.assertIn(" - INFO - orvane.events - Routine 'Greeting' triggered.",
                          app.output_log.read_text(errors="replace"))
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))

    def test_a_damaged_routine_file_is_said_once_shown_kept_and_deleted(self):
        cut = greeting()[:40]
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {f"{ROUTINES}/medication.json": cut,
                                                                         f"{ROUTINES}/greeting.json": greeting()})
            app, n = start_offline(desk, appdata)
            said = "The routine file medication.json could not be read. It is kept, but its routine does not run."
            # The routine service's first pass may come before the welcome or after it.
            n = max(n, app.wait_for_speech(said, timeout=15))
            desk.wait_for_title(MAIN_WINDOW)

            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            rows = self.listed(desk)
            if rows is not None:
                self.assertEqual(["Greeting", "Disabled", "0", "1", "medication.json", "Damaged"], rows)
            desk.press("End")
            desk.press("Return")  # would edit: refused, and no editor opens
            n = app.wait_for_speech("The routine file medication.json is damaged and cannot be read. "
                                    "It can only be deleted.", after=n)
            desk.wait_for_title(MANAGER)
            self.assertEqual(cut, app.read_appdata(f"{ROUTINES}/medication.json"))

            press(desk, "Tab", 5)  # to Delete
            desk.press("space")
            desk.wait_for_title("Confirm Deletion")
            desk.press("alt+y")
            n = app.wait_for_speech("Routine deleted. Now on 'Greeting'.", after=n)
            self.assertFalse(app.appdata_path(f"{ROUTINES}/medication.json").exists())
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(1, app.speech().count(said), app.speech())
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))

    def test_delete_after_the_file_was_rewritten_to_another_routine_deletes_nothing(self):
        with Desktop() as desk:
            appdata = alpha_and_beta(desk)
            app, n = open_manager(desk, appdata)
            desk.press("Home")  # chooses alpha
            press(desk, "Tab", 5)
            desk.press("space")
            desk.wait_for_title("Confirm Deletion")
            # Rewritten by another program while the question names alpha.
            medication = stored("Medication reminder", actions=[{"type": "tts", "params": {"text": "Pills"}}])
            app.appdata_path(f"{ROUTINES}/alpha.json").write_text(medication, newline="")
            desk.press("alt+y")
            n = app.wait_for_speech("The routine 'alpha' was changed elsewhere: its file now holds the routine "
                                    "'Medication reminder'. Nothing was deleted. Now on 'Medication reminder'.",
                                    after=n)
            desk.wait_for_title(MANAGER)
            self.assertEqual(medication, app.read_appdata(f"{ROUTINES}/alpha.json"))
            rows = self.listed(desk)
            if rows is not None:
                self.assertEqual(["beta", "Enabled", "0", "1", "Medication reminder", "Enabled", "0", "1"], rows)

            # Back on the list, the user is on that routine: the next Delete asks about it by
            # the name it has now.
            n = delete_last_row(desk, app, n, back=0)
            self.assertFalse(app.appdata_path(f"{ROUTINES}/alpha.json").exists())
            self.assertEqual(stored("beta"), app.read_appdata(f"{ROUTINES}/beta.json"))
            app.kill()

    def test_two_copies_on_one_folder_acting_in_turn_lose_nothing(self):
        with Desktop() as desk:
            appdata = alpha_and_beta(desk)
            first, n1 = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            second, n2 = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)

            # The second copy opens alpha's editor and leaves it open.
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            desk.press("Home")
            desk.press("Return")
            desk.wait_for_title("Edit Routine")

            # The first copy switches alpha off and saves.
            activate(desk, first, MAIN_WINDOW)
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            desk.press("Home")
            desk.press("Return")
            desk.wait_for_title("Edit Routine")
            desk.press("Tab")  # to Enabled
            desk.press("space")
            desk.press("alt+v")
            n1 = first.wait_for_speech("Routine 'alpha' updated.", after=n1)
            self.assertFalse(json.loads(first.read_appdata(f"{ROUTINES}/alpha.json"))["enabled"])

            # The second copy renames it: the switch made in the first copy is kept.
            activate(desk, second, "Edit Routine")
            desk.press("ctrl+a")
            desk.type_text("Alpha walk")
            desk.press("alt+v")
            n2 = second.wait_for_speech("Routine 'Alpha walk' updated.", after=n2)
            self.assertFalse(first.appdata_path(f"{ROUTINES}/alpha.json").exists())
            walk = json.loads(first.read_appdata(f"{ROUTINES}/alpha_walk.json"))
            self.assertEqual(("Alpha walk", False), (walk["name"], walk["enabled"]))

            # The first copy's open manager shows the rename; its Duplicate copies the routine as
            # it is now, and the second copy's Delete of beta leaves that copy alone.
            activate(desk, first, MANAGER)
            time.sleep(2)  # the manager looks at the folder about once a second
            rows = self.listed(desk)
            if rows is not None:
                self.assertEqual(["Alpha walk", "Disabled", "0", "1", "beta", "Enabled", "0", "1"], rows)
            desk.press("Home")  # chooses it
            press(desk, "Tab", 3)
            desk.press("space")
            n1 = first.wait_for_speech("Routine duplicated and saved as 'Alpha walk (Copy)'.", after=n1)
            activate(desk, second, MANAGER)
            time.sleep(2)
            n2 = delete_last_row(desk, second, n2, back=0)  # beta, after the copy the first copy made
            files = sorted(p.name for p in first.appdata_path(ROUTINES).iterdir())
            self.assertEqual(["alpha_walk.json", "alpha_walk_copy.json"], files)
            copy = json.loads(first.read_appdata(f"{ROUTINES}/alpha_walk_copy.json"))
            self.assertEqual(walk["actions"], copy["actions"])
            first.kill()
            second.kill()

    def test_a_routine_renamed_elsewhere_while_its_editor_is_open_is_saved_onto_it(self):
        with Desktop() as desk:
            appdata = alpha_and_beta(desk)
            app, n = open_manager(desk, appdata)
            desk.press("Return")  # alpha, chosen as the manager opens
            desk.wait_for_title("Edit Routine")
            # A second copy renames it meanwhile: its file goes, the new one records it came from there.
            walk = json.loads(stored("Alpha walk"))
            walk["original_filename"] = "alpha.json"
            app.appdata_path(f"{ROUTINES}/alpha_walk.json").write_text(json.dumps(walk, indent=4), newline="")
            app.appdata_path(f"{ROUTINES}/alpha.json").unlink()
            desk.press("Tab")  # Enabled
            desk.press("space")
            desk.press("alt+v")
            desk.wait_for_title("Renamed Elsewhere")
            self.assertFalse(json.loads(app.read_appdata(f"{ROUTINES}/alpha_walk.json")).get("enabled") is False,
                             "nothing written before the answer")
            desk.press("Return")  # Yes: onto it
            n = app.wait_for_speech("Routine 'Alpha walk' updated.", after=n)
            desk.wait_for_title(MANAGER)
            self.assertEqual(["alpha_walk.json", "beta.json"],
                             sorted(p.name for p in app.appdata_path(ROUTINES).iterdir()), "no second alpha")
            self.assertFalse(json.loads(app.read_appdata(f"{ROUTINES}/alpha_walk.json"))["enabled"])
            # The user is on it: Run Now runs it.
            press(desk, "Tab", 4)
            desk.press("space")
            app.wait_for_speech("Running routine 'Alpha walk'...", after=n)
            app.kill()

    def test_keep_my_changes_on_a_file_that_holds_another_routine_keeps_both_whole(self):
        with Desktop() as desk:
            appdata = alpha_and_beta(desk)
            app, n = open_manager(desk, appdata)
            desk.press("Return")
            desk.wait_for_title("Edit Routine")
            call = stored("Mum's birthday call", conditions=[
                {"type": "time", "params": {"comparison": "after", "value": "23:58"}}])
            app.appdata_path(f"{ROUTINES}/alpha.json").write_text(call, newline="")
            desk.press("Tab")  # Enabled: switched off
            desk.press("space")
            desk.press("alt+v")
            desk.wait_for_title("Changed Elsewhere")
            press(desk, "shift+Tab", 2)  # from Keep Saved Version past Cancel to Keep My Changes
            desk.press("space")
            n = app.wait_for_speech("Routine 'alpha' saved as a routine of its own. The routine 'Mum's birthday "
                                    "call' is kept as it is.", after=n)
            desk.wait_for_title(MANAGER)
            self.assertEqual(call, app.read_appdata(f"{ROUTINES}/alpha.json"))
            mine = json.loads(app.read_appdata(f"{ROUTINES}/alpha_2.json"))
            self.assertEqual(("alpha", False, []), (mine["name"], mine["enabled"], mine["conditions"]))
            self.assertEqual(json.loads(stored("alpha"))["actions"], mine["actions"])
            app.kill()

    def test_run_now_after_duplicate_after_a_refusal_and_after_an_outside_change(self):
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {
                f"{ROUTINES}/alpha.json": stored("alpha", actions=[{"type": "tts", "params": {"text": "Alpha runs"}}]),
                f"{ROUTINES}/beta.json": stored("beta", actions=[{"type": "tts", "params": {"text": "Beta runs"}}])})
            app, n = open_manager(desk, appdata)
            press(desk, "Tab", 3)  # Duplicate, on alpha
            desk.press("space")
            n = app.wait_for_speech("Routine duplicated and saved as 'alpha (Copy)'.", after=n)
            press(desk, "Tab", 4)  # from the list, on alpha still, to Run Now
            desk.press("space")
            n = app.wait_for_speech("Running routine 'alpha'...", after=n)
            n = app.wait_for_speech("Alpha runs", after=n)

            # Refused: alpha's actions changed elsewhere; the user is back on it, as it is now.
            app.appdata_path(f"{ROUTINES}/alpha.json").write_text(
                stored("alpha", actions=[{"type": "tts", "params": {"text": "Alpha again"}}]), newline="")
            desk.press("space")  # Run Now once more, before the list looked
            n = app.wait_for_speech("The routine 'alpha' was changed elsewhere. Nothing was run.", after=n)
            press(desk, "Tab", 4)
            desk.press("space")
            n = app.wait_for_speech("Running routine 'alpha'...", after=n)
            n = app.wait_for_speech("Alpha again", after=n)

            # Renamed by a second copy while the user is on it: said, and still the one that runs.
            walk = json.loads(app.read_appdata(f"{ROUTINES}/alpha.json"))
            walk["name"] = "Alpha walk"
            walk["original_filename"] = "alpha.json"
            app.appdata_path(f"{ROUTINES}/alpha_walk.json").write_text(json.dumps(walk, indent=4), newline="")
            app.appdata_path(f"{ROUTINES}/alpha.json").unlink()
            n = app.wait_for_speech("The routine 'alpha' was renamed elsewhere to 'Alpha walk'.", after=n)
            desk.press("space")
            n = app.wait_for_speech("Running routine 'Alpha walk'...", after=n)
            app.wait_for_speech("Alpha again", after=n)
            app.kill()

    def test_a_stop_signal_ends_the_program_with_the_editor_open_over_the_manager(self):
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "", {f"{ROUTINES}/greeting.json": greeting()})
            app, _ = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+m")
            desk.wait_for_title(MANAGER)
            desk.press("Down")
            desk.press("Return")
            desk.wait_for_title("Edit Routine")
            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(0, app.wait_exit(timeout=5), app.output(80))
            self.assertIn("Orvane application has shut down.", app.output(200))
            self.assertEqual(greeting(), app.read_appdata(f"{ROUTINES}/greeting.json"))


if __name__ == "__main__":
    unittest.main()
