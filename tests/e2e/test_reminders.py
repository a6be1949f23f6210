"""Task reminders as a user meets them: a due task is spoken and shown as a desktop
notification at its time, and the notification's buttons snooze it or mark it done. The
notifications go to a stand-in notification service on the desktop's own bus."""

import datetime
import json
import re
import time
import unittest

from fake_notifications import CLOSED_BY_CALL, FakeNotifications
from fixtures import prepared_appdata, start_offline
from harness import Desktop

TASKS = "Calderune/Orvane/data/Meow"
SNOOZE = ["0", "Snooze (10 min)"]
DONE = ["1", "Mark as Done"]
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def task(name, at, **changes):
    """A one-time task for the day and time of `at`, as the task editor writes it."""
    record = {"task_name": name, "time": at.strftime("%H:%M:%S"), "sound_file": None, "repetition_type": "none",
              "repetition_days": [], "enable_advanced_reminders": False, "advanced_reminder_intervals_days": [],
              "target_date": at.strftime("%Y-%m-%d"), "notified_final": False, "last_notified_date": "",
              "sent_advanced_reminders": [], "created_at": (at - datetime.timedelta(days=2)).isoformat(),
              "deadline": None, "subtasks": [], "status": "pending"}
    record.update(changes)
    return record


def spoken_time(at):
    # The default time pattern of the English interface.
    return at.strftime("%I:%M %p")


class Reminders(unittest.TestCase):
    def read_task(self, app, file_name):
        return json.loads(app.read_appdata(f"{TASKS}/{file_name}"))

    def test_due_tasks_are_spoken_and_notified_at_their_time_snoozed_and_done(self):
        now = datetime.datetime.now().replace(microsecond=0)
        if {(now + datetime.timedelta(seconds=s)).date() for s in (-60, 120)} != {now.date()}:
            self.skipTest("too close to midnight: the tasks' day would change during the test")
        due = now - datetime.timedelta(seconds=30)
        later = now + datetime.timedelta(seconds=15)  # after the first pass, before the second
        tasks = {
            "Dentist.orv": task("Dentist", due),
            "Garden_project.orv": task("Garden project", due, subtasks=[{"name": "Dig", "status": "pending"}]),
            "Call_the_bank.orv": task("Call the bank", due),
            "Stretch.orv": task("Stretch", due, repetition_type="weekly",
                                repetition_days=[WEEKDAYS[now.weekday()]]),
            "Tea_break.orv": task("Tea break", later),
        }
        with Desktop() as desk, FakeNotifications(desk) as notes:
            # No question at exit, and the tasks of the user Meow.
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {f"{TASKS}/{name}": json.dumps(record, indent=4)
                                        for name, record in tasks.items()})
            app, _ = start_offline(desk, appdata)

            # The first pass, at start, reminds every task whose time has come today.
            shown = {}
            for name in ("Dentist", "Garden project", "Call the bank", "Stretch"):
                shown[name] = notes.wait_for(lambda n, name=name: n["summary"] == f"Task Reminder: {name}")
            for name, n in shown.items():
                self.assertIn(name, n["body"])
                self.assertIn(spoken_time(due), n["body"])
                self.assertEqual(30000, n["expire_timeout"])
                app.wait_for_speech(n["body"], timeout=5)  # what is shown is also said
            self.assertEqual([SNOOZE, DONE], shown["Dentist"]["actions"])
            self.assertEqual([SNOOZE, DONE], shown["Garden project"]["actions"])
            self.assertEqual([SNOOZE], shown["Stretch"]["actions"])  # a repeating task is never done
            self.assertEqual(True, self.read_task(app, "Dentist.orv")["notified_final"])
            self.assertEqual(now.strftime("%Y-%m-%d"), self.read_task(app, "Stretch.orv")["last_notified_date"])
            shown_so_far = notes.notifications()
            if datetime.datetime.now() < later:
                self.assertFalse(any("Tea break" in n["summary"] for n in shown_so_far),
                                 "a task was reminded before its time")

            # Snooze: the task comes back ten minutes from the moment of the snooze.
            n = len(app.speech())
            before = datetime.datetime.now()
            self.assertTrue(notes.invoke_action(shown["Dentist"]["id"], "0"))
            n = app.wait_for_speech("Task 'Dentist' snoozed for 10 minutes.", after=n)
            after = datetime.datetime.now()
            snoozed = self.read_task(app, "Dentist.orv")
            moved = datetime.datetime.fromisoformat(f"{snoozed['target_date']}T{snoozed['time']}")
            self.assertLessEqual(before.replace(microsecond=0) + datetime.timedelta(minutes=10), moved)
            self.assertLessEqual(moved, after + datetime.timedelta(minutes=10))
            self.assertEqual(False, snoozed["notified_final"])
            self.assertEqual("pending", snoozed["status"])

            # Done: a project with steps is completed, a plain task's file is removed.
            self.assertTrue(notes.invoke_action(shown["Garden project"]["id"], "1"))
            n = app.wait_for_speech("Task 'Garden project' marked as done.", after=n)
            project = self.read_task(app, "Garden_project.orv")
            self.assertEqual("completed", project["status"])
            self.assertEqual([{"name": "Dig", "status": "pending"}], project["subtasks"])
            self.assertTrue(notes.invoke_action(shown["Call the bank"]["id"], "1"))
            n = app.wait_for_speech("Task 'Call the bank' marked as done.", after=n)
            self.assertFalse(app.appdata_path(f"{TASKS}/Call_the_bank.orv").exists())

            # The next pass, 30 seconds after the first, reminds the later task once its time
            # has come, and none of the others again.
            tea = notes.wait_for(lambda n: n["summary"] == "Task Reminder: Tea break", timeout=45)
            self.assertGreaterEqual(datetime.datetime.now(), later)
            self.assertEqual([SNOOZE, DONE], tea["actions"])
            self.assertIn(spoken_time(later), tea["body"])
            app.wait_for_speech(tea["body"], after=n, timeout=5)
            time.sleep(1.0)  # the rest of that pass
            summaries = [n["summary"] for n in notes.notifications()]
            self.assertEqual(sorted(set(summaries)), sorted(summaries), "a task was reminded twice")
            self.assertEqual(5, len(summaries))

            # Leaving takes the notifications that are still shown away, and does not wait out
            # the service's 30 seconds.
            desk.wait_for_window()
            started = time.monotonic()
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            self.assertLess(time.monotonic() - started, 10)
            tea = notes.wait_for(lambda n: n["id"] == tea["id"])
            self.assertEqual(CLOSED_BY_CALL, tea["closed"])

    def test_a_reminder_says_its_time_in_the_chosen_format(self):
        due = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(minutes=1)
        if due.date() != datetime.date.today():
            self.skipTest("too close to midnight")
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\ntimeformatkey = 24h_seconds\n",
                                       {f"{TASKS}/Dentist.orv": json.dumps(task("Dentist", due), indent=4)})
            app, n = start_offline(desk, appdata)
            index = app.wait_for_speech(re.compile("'Dentist'"), after=n, timeout=20)
            line = app.speech()[index]
            self.assertIn(due.strftime("%H:%M:%S"), line)
            self.assertNotRegex(line, r"\d\d:\d\d [AP]M")
            app.kill()


if __name__ == "__main__":
    unittest.main()
