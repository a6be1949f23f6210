"""The user's files changed by another program while Orvane runs: the diary note added outside
survives the user's next note and one deleted outside stays deleted; config.ini edited outside
keeps its edits through the next volume key, which steps from the volume the file holds; a cycle logged outside survives the next period
logged; an unreadable period log is said as the tracker opens; a failed settings save is said
each time, never as done; a personal event stored under a key that is no date stays there when edited; a new user
name that would leave tasks behind is asked about first."""

import datetime
import json
import shutil
import time
import unittest

from diary_files import DIARY_KEY, fernet_decrypt, fernet_encrypt
from fixtures import CONFIG, GARDEN, prepared_appdata
from harness import Desktop
from test_settings import open_user_name_field, start as start_settings

MAIN_WINDOW = "Orvane - v1.7.0"
NOTES = "Calderune/Orvane/data/notes.dat"
PERIOD_LOG = "Calderune/Orvane/data/period.json"
EVENTS = "Calderune/Orvane/user_events.json"
TASKS = "Calderune/Orvane/data/Meow"
NOT_KEPT = "The settings could not be saved. The previous settings stay in effect."


def start(desk, files=None, appdata=None):
    return start_settings(desk, appdata or prepared_appdata(desk, "confirmonexit = False\n", files))


def wait_until(test, app, check, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            test.fail(f"{what}\n{app.output()}")
        time.sleep(0.1)


def diary_text(tree):
    return fernet_encrypt(DIARY_KEY, json.dumps(tree, indent=4, sort_keys=True).encode())


def note(text):
    return {"mood": "ordinary", "text": text}


class RecordsChangedOutside(unittest.TestCase):
    def test_a_note_added_outside_survives_and_one_deleted_outside_stays_gone(self):
        with Desktop() as desk:
            app, n = start(desk, {NOTES: diary_text({"2024": {"03": {"01": {
                "09:00:00.000000": note("kept"), "10:00:00.000000": note("deleted outside")}}}})})
            # Read by the program: the diary opens on it.
            desk.press("shift+n")
            desk.wait_for_title("Meow's Diary")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            app.appdata_path(NOTES).write_text(diary_text({"2024": {"03": {"01": {
                "09:00:00.000000": note("kept"), "11:00:00.000000": note("added outside")}}}}))
            desk.press("n")
            desk.wait_for_title("Write New Note")
            desk.type_text("Mine")
            desk.press("Return")

            def notes_now():
                tree = json.loads(fernet_decrypt(DIARY_KEY, app.read_appdata(NOTES)))
                return sorted(n["text"] for months in tree.values() for days in months.values()
                              for times in days.values() for n in times.values())
            wait_until(self, app, lambda: "Mine" in notes_now(), "the note was not saved")
            self.assertEqual(["Mine", "added outside", "kept"], notes_now())
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    def test_config_edited_outside_keeps_its_edits_through_a_volume_key(self):
        with Desktop() as desk:
            app, n = start(desk)
            # The start completes the file once; the edit comes after it.
            wait_until(self, app, lambda: "[Sound]" in app.read_appdata(CONFIG), "the start wrote no config.ini")
            time.sleep(0.5)
            text = app.read_appdata(CONFIG)
            for old, new in (("username = Meow", "username = Ann"), ("country = ID", "country = JP"),
                             ("volume = 0.5", "volume = 0.7")):
                self.assertIn(old, text)
                text = text.replace(old, new)
            app.appdata_path(CONFIG).write_bytes(text.encode())
            # The step is from the volume the file holds now, another copy's 70 %.
            desk.press("F6")
            n = app.wait_for_speech("Volume increased to 80%", after=n)
            wait_until(self, app, lambda: "volume = 0.7999999999999999\r\n" in app.read_appdata(CONFIG),
                       "the volume was not saved")
            saved = app.read_appdata(CONFIG)
            self.assertIn("username = Ann\r\n", saved)
            self.assertIn("country = JP\r\n", saved)
            self.assertNotIn(NOT_KEPT, app.speech()[n:])
            app.kill()

    def test_a_failed_settings_save_is_said_each_time_and_the_volume_stays(self):
        with Desktop() as desk:
            app, n = start(desk)
            wait_until(self, app, lambda: "[Sound]" in app.read_appdata(CONFIG), "the start wrote no config.ini")
            folder = app.appdata_path("Calderune/Orvane")
            shutil.rmtree(folder)
            folder.write_text("a file where the per-user folder was")
            first = n
            desk.press("F6")
            n = app.wait_for_speech(NOT_KEPT, after=n)
            desk.press("F6")
            n = app.wait_for_speech(NOT_KEPT, after=n)
            folder.unlink()
            folder.mkdir()
            desk.press("F6")
            app.wait_for_speech("Volume increased to 60%", after=n)
            self.assertEqual([], [s for s in app.speech()[first:n] if s.startswith("Volume")])
            app.kill()

    def test_a_cycle_logged_outside_survives_the_next_period(self):
        today = datetime.date.today()
        if (datetime.datetime.now() + datetime.timedelta(minutes=3)).date() != today:
            self.skipTest("too close to midnight")
        first = today - datetime.timedelta(days=60)
        second = today - datetime.timedelta(days=30)

        def cycle(start):
            return {"end_date": (start + datetime.timedelta(days=4)).isoformat(), "start_date": start.isoformat()}
        with Desktop() as desk:
            app, n = start(desk, {PERIOD_LOG: json.dumps({"cycles": [cycle(first)]}, indent=4)})
            app.appdata_path(PERIOD_LOG).write_text(json.dumps({"cycles": [cycle(first), cycle(second)],
                                                                "note": "kept"}, indent=2))
            desk.press("p")
            desk.wait_for_title("Log Period")
            desk.press("Return")
            n = app.wait_for_speech(f"Period started on {today.isoformat()}.", after=n)
            log = json.loads(app.read_appdata(PERIOD_LOG))
            self.assertEqual([first.isoformat(), second.isoformat(), today.isoformat()],
                             [c["start_date"] for c in log["cycles"]])
            self.assertEqual("kept", log["note"])
            app.kill()

    def test_an_unreadable_period_log_is_said_as_the_tracker_opens(self):
        for content in (b"[1, 2]", b'{"cycles": "\xff"}'):
            with self.subTest(content=content), Desktop() as desk:
                appdata = prepared_appdata(desk, "confirmonexit = False\n")
                path = appdata / PERIOD_LOG
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(content)
                app, n = start(desk, appdata=appdata)
                desk.press("shift+p")
                desk.wait_for_title("Holistic Cycle Analysis")
                app.wait_for_speech("The period data file could not be read, so no cycles are shown. It is kept as "
                                    "it is until a period is logged, then kept aside and a new one started.", after=n)
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW)
                self.assertEqual(content, path.read_bytes())
                app.kill()

    def test_an_event_stored_under_a_key_that_is_no_date_stays_there_when_edited(self):
        events = {"recurring": {"13-01": {"history": "", "is_red_day": False, "name": "Odd", "type": "Personal"}},
                  "specific": {"2024-5-10": {"history": "", "is_red_day": False, "name": "Short",
                                             "type": "Personal"}}}
        with Desktop() as desk:
            app, n = start(desk, {EVENTS: json.dumps(events, indent=4)})
            for downs in (1, 2):
                desk.press("shift+e")
                desk.wait_for_title("Manage Personal Events")
                for _ in range(downs):
                    desk.press("Down")
                desk.press("Return")
                desk.wait_for_title("Edit Personal Event")
                desk.press("shift+Tab")  # round to "Save Event"
                desk.press("space")
                n = app.wait_for_speech("Event updated.", after=n)
                self.assertEqual(events, json.loads(app.read_appdata(EVENTS)))
                desk.wait_for_title("Manage Personal Events")
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    def test_a_new_name_that_leaves_tasks_behind_is_asked_about_first(self):
        garden = json.dumps(GARDEN, indent=4)
        with Desktop() as desk:
            app, n = start(desk, {f"{TASKS}/Garden.orv": garden,
                                  f"{TASKS}/Shed.orv": json.dumps(dict(GARDEN, task_name="Shed"), indent=4)})

            def rename_to_ann():
                open_user_name_field(desk)
                desk.press("ctrl+a")
                desk.type_text("Ann")
                desk.press("Tab")
                desk.press("space")
                desk.wait_for_title("Change User Name")

            rename_to_ann()
            desk.press("Return")  # No, the default
            n = app.wait_for_speech("User name is still Meow.", after=n)
            desk.wait_for_title("Settings")
            self.assertIn("username = Meow\r\n", app.read_appdata(CONFIG))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            rename_to_ann()
            desk.press("alt+y")
            n = app.wait_for_speech("User name changed to: Ann", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertIn("username = Ann\r\n", app.read_appdata(CONFIG))
            # Nothing moved: the tasks stay under the old name.
            self.assertEqual(garden, app.read_appdata(f"{TASKS}/Garden.orv"))
            app.kill()


if __name__ == "__main__":
    unittest.main()
