"""The user's files are the truth while the program runs: a task file that is a link into a
synced folder, moved by another program; the data folder restored from a copy; linked files
the program saves; a routine's interval when the wall clock jumps. The program's wall clock is
moved with libfaketime (its elapsed-time clock left alone), as a suspend or a clock set by the
network would move it."""

import datetime
import importlib.util
import json
import os
import shutil
import time
import unittest
from pathlib import Path

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata, reader_rows
from harness import Desktop, orvane_binary

DATA = "Calderune/Orvane/data"
TASKS = f"{DATA}/Meow"
ROUTINES = "Calderune/Orvane/routines"
EVENTS = "Calderune/Orvane/user_events.json"
MAIN_WINDOW = "Orvane - v1.7.0"
TREE = "Manage Reminder Tasks"
FAKETIME = Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1")


def task(name, at):
    """A one-time task for the day and time of `at`, as the task editor writes it."""
    return {"task_name": name, "time": at.strftime("%H:%M:%S"), "sound_file": None, "repetition_type": "none",
            "repetition_days": [], "enable_advanced_reminders": False, "advanced_reminder_intervals_days": [],
            "target_date": at.strftime("%Y-%m-%d"), "notified_final": False, "last_notified_date": "",
            "sent_advanced_reminders": [], "created_at": (at - datetime.timedelta(days=2)).isoformat(),
            "deadline": None, "subtasks": [], "status": "pending"}


def routine_text(record):
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def routine(name, actions, conditions=()):
    return {"name": name, "enabled": True, "conditions": list(conditions), "actions": list(actions),
            "condition_logic": "and"}


def replace_as_a_sync_tool_does(path, text):
    """A new file beside the old one, renamed over it."""
    part = path.with_name(path.name + ".part")
    part.write_text(text)
    os.replace(part, path)


def said_since(app, n, *parts):
    return [line for line in app.speech()[n:] if all(p in line for p in parts)]


def wait_until(moment):
    time.sleep(max(0.0, (moment - datetime.datetime.now()).total_seconds()))


class WallClock:
    """The offset of the program's wall clock from the real one, read by libfaketime from a
    file (at most a second late)."""

    def __init__(self, desk):
        self.path = desk.root / f"faketime-{time.monotonic_ns()}"
        self.set(0)

    def set(self, seconds):
        self.path.write_text(f"{seconds:+d}\n")

    def env(self):
        return {"LD_PRELOAD": str(FAKETIME), "FAKETIME_TIMESTAMP_FILE": str(self.path),
                "FAKETIME_CACHE_DURATION": "1", "DONT_FAKE_MONOTONIC": "1",
                "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0:abort_on_error=0"}


def start(desk, appdata, extra_env=None):
    installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
    env = {"ORVANE_INSTALLATION": str(installation)}
    env.update(extra_env or {})
    app = desk.launch([orvane_binary()], appdata=appdata, extra_env=env)
    n = app.wait_for_speech(WELCOME, timeout=20)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def tree_rows(test, desk):
    """Opens the task tree (which reads the task files) and closes it again; the rows a
    screen reader finds in it, or None without the accessibility bindings."""
    desk.press("shift+a")
    desk.wait_for_title(TREE)
    rows = reader_rows(desk, TREE) if importlib.util.find_spec("pyatspi") else None
    desk.press("Escape")
    desk.wait_for_title(MAIN_WINDOW)
    return rows


class LinkedFiles(unittest.TestCase):
    def skip_near_midnight(self, hours):
        now = datetime.datetime.now()
        if (now + datetime.timedelta(hours=hours, minutes=5)).date() != now.date():
            self.skipTest("too close to midnight: the tasks' day would change during the test")

    def test_a_linked_task_moved_later_and_an_interval_routine_follow_the_wall_clock(self):
        if not FAKETIME.exists():
            self.skipTest("libfaketime is not installed")
        self.skip_near_midnight(3)
        old = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=50)
        new = old + datetime.timedelta(hours=2)
        every = routine("Every", [{"type": "tts", "params": {"text": "Stretch your legs"}}],
                        [{"type": "run_every", "params": {"interval_value": 2, "interval_unit": "hours",
                                                          "use_time_range": False}}])
        with Desktop() as desk:
            synced = desk.root / "synced"
            synced.mkdir()
            (synced / "Sym.orv").write_text(json.dumps(task("Sym", old), indent=4))
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {f"{ROUTINES}/every.json": routine_text(every)})
            (appdata / TASKS).mkdir(parents=True)
            os.symlink(synced / "Sym.orv", appdata / TASKS / "Sym.orv")
            clock = WallClock(desk)
            app, _ = start(desk, appdata, clock.env())
            # Said at the first pass, perhaps before the welcome.
            stretch = app.wait_for_speech("Stretch your legs", timeout=15)
            rows = tree_rows(self, desk)
            if rows is not None:
                self.assertIn("Sym", rows)
            m = len(app.speech())

            # Moved two hours later by another program, after the program read it.
            replace_as_a_sync_tool_does(synced / "Sym.orv", json.dumps(task("Sym", new), indent=4))
            wait_until(old + datetime.timedelta(seconds=35))  # a pass after the old time
            self.assertEqual([], said_since(app, m, "Sym"), "reminded at the old time")
            self.assertEqual(False, json.loads((synced / "Sym.orv").read_text())["notified_final"])
            self.assertEqual([], said_since(app, stretch + 1, "Stretch your legs"))

            # Two hours forward: the interval is over at once, and the task's new time has come.
            clock.set(7200)
            app.wait_for_speech("Stretch your legs", after=stretch + 1, timeout=20)
            deadline = time.monotonic() + 45
            while not said_since(app, m, "Sym") and time.monotonic() < deadline:
                time.sleep(0.2)
            heard = said_since(app, m, "Sym")
            self.assertEqual(1, len(heard), app.speech()[m:])
            self.assertIn(new.strftime("%I:%M %p"), heard[0])
            self.assertTrue((appdata / TASKS / "Sym.orv").is_symlink())
            self.assertEqual(True, json.loads((synced / "Sym.orv").read_text())["notified_final"])

            # Set back an hour: nothing is due by either clock.
            m = len(app.speech())
            clock.set(3600)
            time.sleep(8)
            self.assertEqual([], said_since(app, m, "Stretch your legs"))

    def test_a_data_folder_restored_from_a_copy_is_what_the_tree_shows_and_reminds(self):
        self.skip_near_midnight(5)
        now = datetime.datetime.now().replace(microsecond=0)
        soon = now + datetime.timedelta(seconds=45)
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {
                f"{TASKS}/Walk.orv": json.dumps(task("Walk", now + datetime.timedelta(hours=3)), indent=4),
                f"{TASKS}/Read.orv": json.dumps(task("Read", now + datetime.timedelta(hours=4)), indent=4),
            })
            app, n = start(desk, appdata)
            rows = tree_rows(self, desk)
            if rows is not None:
                self.assertIn("Walk", rows)

            # A backup restored while the program runs, one task changed in it.
            data = appdata / DATA
            copy = Path(shutil.copytree(data, desk.root / "restored"))
            (copy / "Meow" / "Walk.orv").unlink()
            (copy / "Meow" / "Walk_the_dog.orv").write_text(json.dumps(task("Walk the dog", soon), indent=4))
            os.rename(data, desk.root / "data-before")
            os.rename(copy, data)

            rows = tree_rows(self, desk)
            if rows is not None:
                self.assertIn("Walk the dog", rows)
                self.assertIn("Read", rows)
                self.assertNotIn("Walk", rows)
            reminder = ("Walk the dog", soon.strftime("%I:%M %p"))
            wait_until(soon)
            deadline = time.monotonic() + 45
            while not said_since(app, n, *reminder) and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(1, len(said_since(app, n, *reminder)), app.speech()[n:])
            self.assertEqual(True, json.loads(app.read_appdata(f"{TASKS}/Walk_the_dog.orv"))["notified_final"])
            self.assertFalse((desk.root / "data-before" / "Meow" / "Walk_the_dog.orv").exists())

    def test_linked_event_and_routine_files_stay_linked_when_saved(self):
        self.skip_near_midnight(0)
        today = datetime.date.today().isoformat()
        target = routine("Target", [], [{"type": "time", "params": {"value": "00:00", "comparison": "before"}}])
        switcher = routine("Switcher", [{"type": "toggle_routine", "params": {
            "routine_filenames": ["target.json"], "state": False, "routine_names_for_display": ["Target"]}}])
        with Desktop() as desk:
            synced = desk.root / "synced"
            synced.mkdir()
            (synced / "target.json").write_text(routine_text(target))
            (synced / "user_events.json").write_text("{}")
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {f"{ROUTINES}/switcher.json": routine_text(switcher)})
            os.symlink(synced / "target.json", appdata / ROUTINES / "target.json")
            os.symlink(synced / "user_events.json", appdata / EVENTS)
            app, n = start(desk, appdata)

            # The switching routine rewrites its target through the link.
            disabled = routine_text(dict(target, enabled=False))
            deadline = time.monotonic() + 15
            while (synced / "target.json").read_bytes().decode() != disabled and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(disabled, (synced / "target.json").read_bytes().decode())
            self.assertTrue((appdata / ROUTINES / "target.json").is_symlink())

            # A personal event saved from its dialog goes to the linked file.
            desk.press("e")
            desk.wait_for_title("Add Personal Event")
            desk.type_text("Pottery class")
            desk.press("shift+Tab")  # round to "Save Event"
            desk.press("space")
            app.wait_for_speech("Personal event saved. Refreshing data...", after=n)
            self.assertTrue((appdata / EVENTS).is_symlink())
            saved = json.loads((synced / "user_events.json").read_text())
            self.assertEqual("Pottery class", saved["specific"][today]["name"])
            self.assertEqual(["target.json", "user_events.json"], sorted(p.name for p in synced.iterdir()))


if __name__ == "__main__":
    unittest.main()
