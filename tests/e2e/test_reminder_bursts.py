"""Hundreds of reminders due at start, among thousands of tasks: however long the pass takes
(each task is read again, said, then marked), each is said, ten at a time, and none is counted
away; a task is marked only once its reminder was said; and a stop while the pass gives them
ends the program at once with every task file whole."""

import datetime
import json
import os
import re
import signal
import time
import unittest

from fixtures import sounds_played
from harness import Desktop
from test_notices_reach_the_user import SUMMARY, launch
from test_reminders import TASKS, WEEKDAYS, task

REMINDER_SOUND = "default.wav"
TASK_COUNT = 3000
DUE_COUNT = 600


class ReminderBursts(unittest.TestCase):
    def test_six_hundred_reminders_due_at_start_are_said_in_bursts_and_a_stop_during_them_is_prompt(self):
        now = datetime.datetime.now().replace(microsecond=0)
        due = now - datetime.timedelta(minutes=1)
        if due.date() != now.date() or (now + datetime.timedelta(minutes=10)).date() != now.date():
            self.skipTest("too close to midnight")
        later = now + datetime.timedelta(days=3)
        files, due_files = {}, []
        for i in range(TASK_COUNT):
            name, relative = f"Task {i:05}", f"{TASKS}/Task_{i:05}.orv"
            if i % 10 == 0:  # one-time tasks of today
                record = task(name, due)
            elif i % 10 == 1:  # weekly tasks of today's weekday
                record = task(name, due, repetition_type="weekly", repetition_days=[WEEKDAYS[now.weekday()]])
            else:
                record = task(name, later)
            if i % 10 < 2:
                due_files.append(relative)
            files[relative] = json.dumps(record, indent=4)
        self.assertEqual(DUE_COUNT, len(due_files))

        def reminded(app):
            marked = 0
            for relative in due_files:
                record = json.loads(app.read_appdata(relative))  # every file whole
                marked += record["notified_final"] is True or record["last_notified_date"] == now.strftime("%Y-%m-%d")
            return marked

        with Desktop() as desk:
            sounds = desk.root / "sounds.log"
            app, _ = launch(desk, files=files, sound_log=sounds)
            first = app.wait_for_speech(re.compile("'Task "), timeout=200)
            # Ten a second at most (each ten once the ones before were heard): a minute or more.
            heard = []
            deadline = time.monotonic() + 200
            while len(heard) < DUE_COUNT and time.monotonic() < deadline:
                time.sleep(0.5)
                heard = [line for line in app.speech() if "Task " in line]
            # Each is marked, and its sound played, right after it was handed to speech.
            deadline = time.monotonic() + 20
            while (reminded(app) < len(heard) or sounds_played(sounds).count(REMINDER_SOUND) < len(heard)) \
                    and time.monotonic() < deadline:
                time.sleep(0.5)
            app.kill()
            said = app.speech()
            heard = [line for line in said if "Task " in line]
            self.assertEqual([], [line for line in said if SUMMARY.search(line)])
            self.assertEqual(len(heard), len(set(heard)), "each is said once")
            self.assertEqual(DUE_COUNT, len(heard), said[first:first + 40])
            self.assertEqual(DUE_COUNT, reminded(app))
            self.assertEqual(DUE_COUNT, sounds_played(sounds).count(REMINDER_SOUND))

            # The same start, stopped as soon as its pass has said its first reminder.
            app, _ = launch(desk, files=files)
            app.wait_for_speech(re.compile("'Task "), timeout=200)
            stopped = time.monotonic()
            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(0, app.wait_exit(timeout=30), app.output(40))
            # The bound is 2 s; a loaded machine is given some more.
            self.assertLess(time.monotonic() - stopped, 4.0, app.output(40))
            reminded(app)  # every file it wrote reads whole


if __name__ == "__main__":
    unittest.main()
