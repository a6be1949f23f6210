"""Task files changed by another program while the task dialogs are open, and typed deadlines.
The tree acts on the step the user heard, or refuses aloud when that step changed; a task file
added outside appears in the open tree; the editor's save keeps a step completed outside; the
deadline field stores the date typed in the forms the go-to-date dialog reads, and refuses
aloud one that is no date. A reminder's Snooze or Mark as Done on a task whose file is gone, or
now holds another task, says so and touches nothing. The editor's save on a file that now holds
another task keeps one of the two whole, as the user answers. The editor's question open while
the file is deleted asks whether to save it again. Two copies of the program on one task folder, each
acting in turn: nothing either did is lost."""

import datetime
import json
import os
import re
import subprocess
import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import GARDEN, prepared_appdata, start_offline
from harness import Desktop, patient
from test_tasks import start as start_tasks

TASKS = "Calderune/Orvane/data/Meow"
MAIN_WINDOW = "Orvane - v1.7.0"
TREE = "Manage Reminder Tasks"
EDITOR = "Add New Task"


def walls(**changes):
    record = dict(GARDEN, task_name="Walls",
                  subtasks=[{"name": "Buy paint", "status": "pending"}, {"name": "Paint wall", "status": "pending"}])
    record.update(changes)
    return record


def activate(desk, app):
    """Gives the focus to the window of `app` (of two copies of the program on one desktop)."""
    env = dict(os.environ, DISPLAY=desk.display)
    deadline = time.monotonic() + patient(10)
    while True:
        found = subprocess.run(["xdotool", "search", "--pid", str(app.pid), "--onlyvisible", "--name", TREE],
                               env=env, capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowactivate", "--sync", found[-1]], env=env, capture_output=True)
            if desk.active_window() == int(found[-1]):
                time.sleep(0.4)
                return
        if time.monotonic() > deadline:
            raise AssertionError(f"the window of program {app.pid} did not take the focus")
        time.sleep(0.2)


class TasksChangedElsewhere(unittest.TestCase):
    def start(self, desk, files):
        return start_tasks(desk, prepared_appdata(desk, "confirmonexit = False\n", {
            f"{TASKS}/{name}": json.dumps(record, indent=4) for name, record in files.items()}))

    def open_tree(self, desk):
        """The task tree, on its first project."""
        desk.press("shift+a")
        desk.wait_for_title(TREE)
        desk.press("Home")

    def open_on_first_step(self, desk, app, n):
        """The task tree, on the first step of Walls, heard; the index of what was heard."""
        self.open_tree(desk)
        desk.press("shift+Right")
        desk.press("Down")
        desk.press("ctrl+p")
        return app.wait_for_speech("Subtask: Buy paint. Status: pending. ", after=n)

    def edit_hour(self, desk, hour):
        """The editor of the tree's first project, its hour typed, back on the name."""
        desk.press("Return")
        desk.wait_for_title("Edit Task / Project")
        desk.press("Tab")  # the hour
        desk.press("ctrl+a")
        desk.type_text(hour)
        desk.press("shift+Tab")  # the name

    def read(self, app, name):
        return json.loads(app.read_appdata(f"{TASKS}/{name}"))

    def change(self, app, name, change):
        record = self.read(app, name)
        change(record)
        app.appdata_path(f"{TASKS}/{name}").write_text(json.dumps(record, indent=4))

    def steps(self, app, name):
        return [f"{s['name']}:{s['status']}" for s in self.read(app, name)["subtasks"]]

    def test_the_tree_acts_on_the_step_heard_and_follows_its_folder(self):
        with Desktop() as desk:
            app, n = self.start(desk, {"Walls.orv": walls()})
            n = self.open_on_first_step(desk, app, n)

            # Swapped outside: Space completes the step heard, not the one now in its place.
            self.change(app, "Walls.orv", lambda r: r["subtasks"].reverse())
            desk.press("space")
            n = app.wait_for_speech("Task Complete. +25 XP.", after=n)
            self.assertEqual(self.steps(app, "Walls.orv"), ["Paint wall:pending", "Buy paint:completed"])
            desk.press("ctrl+p")
            n = app.wait_for_speech(re.compile(r"^Subtask: Buy paint\. Status: completed\. Done at "), after=n)

            # Completed outside while heard as pending: refused aloud, the file left as it is.
            desk.press("Up")
            self.change(app, "Walls.orv", lambda r: r["subtasks"][0].update(status="completed"))
            desk.press("space")
            n = app.wait_for_speech("The step 'Paint wall' was changed elsewhere; the list is read again.", after=n)
            self.assertEqual(self.steps(app, "Walls.orv"), ["Paint wall:completed", "Buy paint:completed"])
            desk.press("ctrl+p")
            n = app.wait_for_speech(re.compile(r"^Subtask: Paint wall\. Status: completed"), after=n)

            # A task file added outside appears in the open tree.
            attic = dict(GARDEN, task_name="Attic", target_date="2030-01-01", subtasks=[])
            app.appdata_path(f"{TASKS}/Attic.orv").write_text(json.dumps(attic, indent=4))
            deadline = time.monotonic() + 15
            while True:
                desk.press("Home")
                desk.press("ctrl+p")
                try:
                    n = app.wait_for_speech(re.compile(r"^Project: Attic\."), after=n, timeout=1)
                    break
                except Exception:
                    if time.monotonic() > deadline:
                        raise
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.running())
            app.kill()

    def test_an_edit_keeps_a_step_completed_elsewhere(self):
        with Desktop() as desk:
            app, n = self.start(desk, {"Walls.orv": walls()})
            self.open_tree(desk)
            desk.press("Return")
            desk.wait_for_title("Edit Task / Project")

            def complete(record):
                record["subtasks"][0]["status"] = "completed"
                record["status"] = "in_progress"
            self.change(app, "Walls.orv", complete)
            desk.press("shift+Tab")
            desk.press("shift+Tab")  # Save
            desk.press("space")
            desk.wait_for_title(TREE)
            self.assertEqual(self.steps(app, "Walls.orv"), ["Buy paint:completed", "Paint wall:pending"])
            self.assertEqual(self.read(app, "Walls.orv")["status"], "in_progress")
            desk.press("Home")
            desk.press("ctrl+p")
            app.wait_for_speech(
                "Project: Walls. Status: in_progress. Progress: 50 percent.  Deadline: No deadline. ", after=n)
            app.kill()

    def test_a_reminder_of_a_task_whose_file_is_gone_or_holds_another_says_so(self):
        now = datetime.datetime.now().replace(microsecond=0)
        due = now - datetime.timedelta(seconds=30)
        if due.date() != now.date():
            self.skipTest("too close to midnight: the tasks' day would change during the test")
        other = dict(GARDEN, task_name="Other thing", time="17:00:00", subtasks=[],
                     created_at="2024-06-02T10:00:00",  # another task: made at another time
                     target_date=(now + datetime.timedelta(days=3)).strftime("%Y-%m-%d"))
        cases = [  # the task, its action, its file then (None: deleted), what is said
            ("Dentist", "0", None, "The task 'Dentist' no longer exists; nothing was changed."),  # Snooze
            ("Bank", "1", None, "The task 'Bank' no longer exists; nothing was changed."),  # Mark as Done
            ("Changed", "1", other,
             "The file of the task 'Changed' now holds the task 'Other thing'; nothing was changed."),
        ]
        tasks = {f"{name}.orv": dict(GARDEN, task_name=name, time=due.strftime("%H:%M:%S"), subtasks=[],
                                     target_date=due.strftime("%Y-%m-%d"))
                 for name, _, _, _ in cases}
        with Desktop() as desk, FakeNotifications(desk) as notes:
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {f"{TASKS}/{name}": json.dumps(record, indent=4)
                                        for name, record in tasks.items()})
            app, n = start_offline(desk, appdata)
            for name, action, then, said in cases:
                shown = notes.wait_for(lambda note, name=name: note["summary"] == f"Task Reminder: {name}")
                path = app.appdata_path(f"{TASKS}/{name}.orv")
                if then is None:
                    path.unlink()
                else:
                    path.write_text(json.dumps(then, indent=4))
                self.assertTrue(notes.invoke_action(shown["id"], action))
                n = app.wait_for_speech(said, after=n)
                if then is None:
                    self.assertFalse(path.exists(), "an action does not bring a deleted task back")
                else:
                    self.assertEqual(self.read(app, f"{name}.orv"), then, "the other task is neither deleted nor changed")
            app.kill()

    def test_the_editors_question_open_while_the_file_is_deleted_asks_again(self):
        with Desktop() as desk:
            app, n = self.start(desk, {"Walls.orv": walls()})
            self.open_tree(desk)
            self.edit_hour(desk, "18")
            self.change(app, "Walls.orv", lambda r: r.update(time="07:00:00"))
            desk.press("shift+Tab")
            desk.press("shift+Tab")  # Save
            desk.press("space")
            desk.wait_for_title("Changed Elsewhere")
            n = app.wait_for_speech("This task was changed elsewhere while you edited it: Time. Keep the saved "
                                    "version of these, or your changes?", after=n)
            app.appdata_path(f"{TASKS}/Walls.orv").unlink()
            desk.press("Return")  # Keep Saved Version
            desk.wait_for_title("Removed Elsewhere")
            n = app.wait_for_speech("The task 'Walls' was removed elsewhere while you edited it. Save it again?",
                                    after=n)
            self.assertFalse(app.appdata_path(f"{TASKS}/Walls.orv").exists(), "not written before the answer")
            desk.press("alt+y")  # Yes: the default, No, goes back to the editor
            desk.wait_for_title(TREE)
            self.assertEqual(self.steps(app, "Walls.orv"), ["Buy paint:pending", "Paint wall:pending"])
            self.assertEqual(self.read(app, "Walls.orv")["time"], "18:00:00")
            app.kill()

    def test_two_copies_on_one_folder_each_acting_in_turn_lose_nothing(self):
        with Desktop() as desk:
            first, n = self.start(desk, {"Walls.orv": walls()})
            self.open_tree(desk)
            desk.press("shift+Right")
            desk.press("Down")  # Buy paint
            desk.press("space")
            n = first.wait_for_speech("Task Complete. +25 XP.", after=n)

            # A second copy on the same folder (its own lock), on the other step.
            tmp = desk.root / f"tmp-{time.monotonic_ns()}"
            tmp.mkdir()
            second, m = start_tasks(desk, first.appdata, extra_env={"TMPDIR": str(tmp)})
            self.open_tree(desk)
            desk.press("shift+Right")
            desk.press("Down")
            desk.press("Down")  # Paint wall
            desk.press("ctrl+p")
            m = second.wait_for_speech("Subtask: Paint wall. Status: pending. ", after=m)
            desk.press("space")
            desk.wait_for_title("Task Completed!")
            desk.type_text("Done by the second")
            desk.press("Tab")
            desk.press("Tab")
            desk.press("space")  # OK
            desk.wait_for_title(TREE)
            m = second.wait_for_speech("Task Complete. +25 XP.", after=m)
            self.assertEqual(self.steps(second, "Walls.orv"), ["Buy paint:completed", "Paint wall:completed"])
            desk.press("Escape")

            # The first copy's open tree shows what the second did, the user on their step.
            activate(desk, first)
            self.wait_for_spoken(desk, first, "Subtask: Buy paint. Status: completed", after=n)
            desk.press("Up")
            desk.press("ctrl+p")
            n = first.wait_for_speech(re.compile(r"^Project: Walls\. Status: completed\..*Note: Done by the second"),
                                      after=n)
            desk.press("space")
            desk.wait_for_title("Confirm")
            desk.press("Return")  # Yes: re-open
            n = first.wait_for_speech("Project 'Walls' re-opened.", after=n)
            record = self.read(first, "Walls.orv")
            self.assertEqual(record["status"], "in_progress")
            self.assertEqual(record["completion_note"], "Done by the second")
            self.assertEqual(self.steps(first, "Walls.orv"), ["Buy paint:completed", "Paint wall:completed"])
            first.kill()
            second.kill()

    def test_a_task_renamed_by_another_copy_while_edited_is_saved_onto_it(self):
        # As the program writes it: the stamp of its first save tells it from every other task.
        trip = walls(task_name="Trip", created_at_utc="2024-05-01T06:00:00.123456")
        with Desktop() as desk:
            app, n = self.start(desk, {"Trip.orv": trip})
            self.open_tree(desk)
            self.edit_hour(desk, "18")
            # Another copy renames it: its file goes with its name.
            app.appdata_path(f"{TASKS}/Voyage.orv").write_text(json.dumps(dict(trip, task_name="Voyage"), indent=4))
            app.appdata_path(f"{TASKS}/Trip.orv").unlink()
            desk.press("shift+Tab")
            desk.press("shift+Tab")  # Save
            desk.press("space")
            desk.wait_for_title("Renamed Elsewhere")
            n = app.wait_for_speech("The task 'Trip' was renamed elsewhere to 'Voyage'. Save your changes onto it?",
                                    after=n)
            desk.press("Return")  # Yes, the default
            desk.wait_for_title(TREE)
            files = sorted(p.name for p in app.appdata_path(TASKS).iterdir())
            self.assertEqual(files, ["Voyage.orv"], "one task, no duplicate")
            record = self.read(app, "Voyage.orv")
            self.assertEqual((record["task_name"], record["time"]), ("Voyage", "18:00:00"))
            # The tree keeps the user on it.
            desk.press("ctrl+p")
            app.wait_for_speech(re.compile(r"^Project: Voyage\."), after=n)
            app.kill()

    def test_an_edit_saved_on_a_file_replaced_by_another_task_keeps_one_of_them_whole(self):
        other = dict(walls(), task_name="Other thing", time="17:00:00", subtasks=[],
                     created_at="2024-06-02T10:00:00")  # another task: made at another time
        question = ("The file of the task 'Walls' now holds another task, 'Other thing'. Keep the saved version, "
                    "that task, as it is, or keep your changes as a task of its own beside it?")
        for answer, keys, said, files in (
                ("keep the other", ["Return"],
                 "Your changes to 'Walls' were not saved. The task 'Other thing' is kept as it is.", ["Walls.orv"]),
                ("save mine", ["Tab", "space"],
                 "Task 'Walls' saved as a task of its own. The task 'Other thing' is kept as it is.",
                 ["Walls.orv", "Walls_2.orv"])):
            with self.subTest(answer), Desktop() as desk:
                app, n = self.start(desk, {"Walls.orv": walls()})
                self.open_tree(desk)
                self.edit_hour(desk, "18")
                replaced = json.dumps(other, indent=4)
                app.appdata_path(f"{TASKS}/Walls.orv").write_text(replaced)
                desk.press("shift+Tab")
                desk.press("shift+Tab")  # Save
                desk.press("space")
                desk.wait_for_title("Changed Elsewhere")
                n = app.wait_for_speech(question, after=n)
                self.assertEqual(app.read_appdata(f"{TASKS}/Walls.orv"), replaced, "nothing written before the answer")
                for key in keys:
                    desk.press(key)
                n = app.wait_for_speech(said, after=n)
                desk.wait_for_title(TREE)
                self.assertEqual(sorted(p.name for p in app.appdata_path(TASKS).iterdir()), files)
                self.assertEqual(app.read_appdata(f"{TASKS}/Walls.orv"), replaced, "the other task left as it is")
                if len(files) == 2:
                    mine = self.read(app, "Walls_2.orv")
                    self.assertEqual((mine["task_name"], mine["time"], mine["created_at"]),
                                     ("Walls", "18:00:00", walls()["created_at"]))
                    self.assertEqual(self.steps(app, "Walls_2.orv"), ["Buy paint:pending", "Paint wall:pending"])
                app.kill()

    def test_the_tree_says_a_step_completed_elsewhere_under_the_cursor(self):
        with Desktop() as desk:
            app, n = self.start(desk, {"Walls.orv": walls()})
            n = self.open_on_first_step(desk, app, n)
            self.change(app, "Walls.orv", lambda r: r["subtasks"][0].update(status="completed"))
            n = app.wait_for_speech("Buy paint: completed elsewhere.", after=n, timeout=15)
            # The next Space acts on what was heard: the step completed goes back to pending.
            desk.press("space")
            n = app.wait_for_speech("Subtask 'Buy paint' marked as pending.", after=n)
            self.assertEqual(self.steps(app, "Walls.orv"), ["Buy paint:pending", "Paint wall:pending"])
            app.kill()

    def test_a_cut_task_file_is_said_at_start_and_in_the_tree(self):
        said = ("The task file Walls.orv cannot be read, so its task is left out until it reads again. It is kept "
                "as it is.")
        cut = json.dumps(walls(), indent=4)[:40]
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {f"{TASKS}/Walls.orv": cut})
            app, n = start_tasks(desk, appdata)
            n = app.wait_for_speech(said, after=n, timeout=15)
            self.open_tree(desk)
            n = app.wait_for_speech(said, after=n)
            self.assertEqual(app.read_appdata(f"{TASKS}/Walls.orv"), cut, "kept as it is")
            app.kill()

    def wait_for_spoken(self, desk, app, text, after):
        """Ctrl+P until the row's progress starts with `text` (the tree's look comes about once a second)."""
        deadline = time.monotonic() + patient(15)
        while True:
            desk.press("ctrl+p")
            try:
                return app.wait_for_speech(re.compile("^" + re.escape(text)), after=after, timeout=1)
            except Exception:
                if time.monotonic() > deadline:
                    raise

    def test_a_typed_deadline_is_stored_as_read_or_refused_aloud(self):
        now = datetime.datetime.now()
        if now.hour == 23 and now.minute >= 45:
            self.skipTest("too close to midnight: the tasks would be due during the test")
        refusal = "The deadline '{}' is not a date. Type it as 2027-12-31, 31 December 2027 or in your date format."
        cases = [  # typed, keys then, stored (None: refused)
            ("2027-12-31", ["Up"], "2028-01-01"),
            ("31/12/2027", [], "2027-12-31"),
            ("13/01/2027", [], "2027-01-13"),
            ("dec 31 2027", [], "2027-12-31"),
            ("2027-02-30", [], None),
        ]
        with Desktop() as desk:
            app, n = self.start(desk, {})
            for i, (typed, keys, stored) in enumerate(cases):
                with self.subTest(typed=typed):
                    name = f"Paint{i}"
                    desk.press("a")
                    desk.wait_for_title(EDITOR)
                    desk.type_text(name)
                    desk.press("Tab")
                    desk.press("ctrl+a")
                    desk.type_text("23")
                    desk.press("Tab")
                    desk.press("ctrl+a")
                    desk.type_text("59")
                    desk.press("Tab")  # second
                    desk.press("Tab")  # Set Deadline
                    desk.press("space")
                    desk.press("Tab")  # the deadline field
                    desk.press("ctrl+a")
                    desk.type_text(typed)
                    for key in keys:
                        desk.press(key)
                    if keys:
                        n = app.wait_for_speech(stored, after=n)
                    desk.press("Tab")
                    if stored is None:
                        n = app.wait_for_speech(refusal.format(typed), after=n)
                    for _ in range(9):  # Browse..., the step field, Add, the list, Remove, Edit Description,
                        desk.press("Tab")  # repetition, advance, Save
                    desk.press("space")
                    if stored is None:
                        desk.wait_for_title("Input Error")
                        n = app.wait_for_speech(refusal.format(typed), after=n + 1)
                        desk.press("Return")
                        desk.wait_for_title(EDITOR)
                        desk.press("Escape")
                        desk.wait_for_title(MAIN_WINDOW)
                        self.assertFalse(app.appdata_path(f"{TASKS}/{name}.orv").exists())
                        continue
                    n = app.wait_for_speech("Task added successfully.", after=n)
                    desk.wait_for_title(MAIN_WINDOW)
                    self.assertEqual(self.read(app, f"{name}.orv")["deadline"], stored)
            self.assertTrue(app.running())
            app.kill()


if __name__ == "__main__":
    unittest.main()
