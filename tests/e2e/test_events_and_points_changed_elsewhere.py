"""Personal events and experience points changed by another program while the program is open:
the events manager deletes only the event the user heard, experience points are added to what
the file holds, and two copies of the program on one folder, each acting in turn on personal
events, lose nothing of the other's."""

import datetime
import json
import re
import time
import unittest

from fixtures import CLOSED_PORT, GARDEN, WELCOME, installation_file, prepared_appdata, start_offline
from harness import Desktop, orvane_binary

EVENTS = "Calderune/Orvane/user_events.json"
POINTS = "Calderune/Orvane/gamification.json"
TASKS = "Calderune/Orvane/data/Meow"
MAIN_WINDOW = "Orvane - v1.7.0"
MANAGER = "Manage Personal Events"
TREE = "Manage Reminder Tasks"


def event(name, history=""):
    return {"history": history, "is_red_day": False, "name": name, "type": "Personal"}


def totals(xp, tasks, words):
    return {"xp": xp, "total_tasks_completed": tasks, "total_words_written": words, "current_rank": "Novice",
            "history": []}


def skip_near_midnight(test):
    now = datetime.datetime.now()
    if (now + datetime.timedelta(minutes=3)).date() != now.date():
        test.skipTest("too close to midnight: today would change during the test")


class EventsAndPointsChangedElsewhere(unittest.TestCase):
    def events(self, app):
        return json.loads(app.read_appdata(EVENTS))

    def write_events(self, app, doc):
        app.appdata_path(EVENTS).write_text(json.dumps(doc))

    def ask_delete(self, desk):
        """From the manager's first row: Delete Event, and the question open."""
        desk.press("Down")
        desk.press("Tab")  # Edit...
        desk.press("Tab")  # Delete Event
        desk.press("space")
        desk.wait_for_title("Confirm Deletion")

    def name_and_save(self, desk, title, name):
        """In the event editor `title`, with the focus in the name field: the name, then Save."""
        desk.wait_for_title(title)
        desk.press("ctrl+a")
        desk.type_text(name)
        desk.press("shift+Tab")  # round to "Save Event"
        desk.press("space")

    def answer_yes(self, desk):
        desk.press("Tab")  # from No, the default, to Yes
        desk.press("space")

    def test_the_managers_delete_after_an_outside_rename_deletes_nothing(self):
        today = datetime.date.today().isoformat()
        skip_near_midnight(self)
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {EVENTS: json.dumps({"specific": {today: event("Gamma")}})})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+e")
            desk.wait_for_title(MANAGER)
            self.ask_delete(desk)  # the question names "Gamma"

            # Meanwhile another program writes another event to that date.
            self.write_events(app, {"specific": {today: event("Mum's birthday", "Born 1950.")}})
            self.answer_yes(desk)
            n = app.wait_for_speech("The event on this date was changed elsewhere and is now 'Mum's birthday'. "
                                    "Nothing was deleted.", after=n)
            self.assertEqual({"specific": {today: event("Mum's birthday", "Born 1950.")}}, self.events(app))

            # The user is back on that date's row, now heard as it is: the next Delete asks
            # about it and deletes it.
            desk.wait_for_title(MANAGER)
            desk.press("space")  # Delete Event has the focus again
            desk.wait_for_title("Confirm Deletion")
            self.answer_yes(desk)
            n = app.wait_for_speech("Event deleted. You may need to refresh the calendar view to see changes.",
                                    after=n)
            self.assertEqual({"specific": {}}, self.events(app))
            app.kill()

    def test_a_save_into_an_emptied_events_file_is_refused_and_the_file_kept(self):
        skip_near_midnight(self)
        kept = {"recurring": {"01-01": event("Gamma")}}
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {EVENTS: json.dumps(kept)})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+e")  # the program reads the file with its event
            desk.wait_for_title(MANAGER)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # A writer has emptied the file and not yet written it.
            app.appdata_path(EVENTS).write_text("")
            desk.press("e")
            self.name_and_save(desk, "Add Personal Event", "Trip")
            desk.wait_for_title("Save Error")
            self.assertEqual("", app.read_appdata(EVENTS))
            desk.press("Return")
            desk.wait_for_title("Add Personal Event")

            # The write ends: Save again goes onto what the file holds.
            self.write_events(app, kept)
            desk.press("space")  # Save Event has the focus again
            n = app.wait_for_speech("Personal event saved. Refreshing data...", after=n)
            doc = self.events(app)
            self.assertEqual(kept["recurring"], doc["recurring"])
            self.assertEqual(["Trip"], [e["name"] for e in doc["specific"].values()])
            app.kill()

    def test_a_stray_line_in_the_events_file_is_said_at_start_and_in_the_manager(self):
        damaged = json.dumps({"recurring": {"01-01": event("Gamma")}}, indent=4) + "\n<<<<<<< stray line\n"
        told = re.compile(r"^The personal events file .*user_events\.json cannot be read: it is damaged or "
                          r"incomplete")
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {EVENTS: damaged})
            time.sleep(3)  # an old fault, no write under way
            app, n = start_offline(desk, appdata)
            n = app.wait_for_speech(told, after=n)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+e")
            desk.wait_for_title(MANAGER)
            n = app.wait_for_speech(told, after=n + 1)
            # Said once there: the manager's looks stay silent while it stays as it is.
            time.sleep(2.5)
            self.assertEqual([], [line for line in app.speech()[n + 1:] if told.search(line)])
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # Space on a day: never a day without events, unsaid.
            desk.press("space")
            app.wait_for_speech(re.compile(r"Your personal events are left out: the file .*user_events\.json cannot "
                                           r"be read\.$"), after=n)
            self.assertEqual(damaged, app.read_appdata(EVENTS))
            app.kill()

    def test_an_event_said_from_a_file_that_went_bad_is_said_as_last_read(self):
        skip_near_midnight(self)
        today = datetime.date.today().isoformat()
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                       {EVENTS: json.dumps({"specific": {today: event("Picnic")}}, indent=4)})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("space")
            n = app.wait_for_speech(re.compile(r"Picnic \(Personal\)$"), after=n)
            # A stray line added later: the day's event comes from the last reading, and is said so.
            with open(app.appdata_path(EVENTS), "a") as file:
                file.write("\n<<<<<<< stray line\n")
            time.sleep(3)
            desk.press("space")
            app.wait_for_speech(re.compile(r"Picnic \(Personal\) Your personal events are said as the file "
                                           r".*user_events\.json last held them: it cannot be read now\.$"), after=n)
            self.assertEqual([], [line for line in app.speech()[n:] if "are left out" in line])
            app.kill()

    def test_points_are_added_to_an_outside_raise(self):
        project = dict(GARDEN, subtasks=[{"name": s, "status": "pending"} for s in ("Dig", "Rake", "Sow")])
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {
                f"{TASKS}/Garden.orv": json.dumps(project, indent=4),
                POINTS: json.dumps(totals(150, 3, 10), indent=4)})
            app, n = start_offline(desk, appdata)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+a")
            desk.wait_for_title(TREE)
            desk.press("Home")
            desk.press("shift+Right")
            desk.press("Down")  # Dig
            desk.press("space")
            n = app.wait_for_speech("Task Complete. +25 XP.", after=n)
            self.assertEqual(totals(175, 4, 10), json.loads(app.read_appdata(POINTS)))

            # Another copy raised the totals: the next step adds to them.
            app.appdata_path(POINTS).write_text(json.dumps(totals(5000, 8, 300), indent=4))
            desk.press("Down")  # Rake
            desk.press("space")
            n = app.wait_for_speech("Task Complete. +25 XP.", after=n)
            self.assertEqual(totals(5025, 9, 300), json.loads(app.read_appdata(POINTS)))

            # Half written by a sync client: kept as it is, and no points, said.
            half = json.dumps(totals(6000, 50, 300), indent=4)[:40]
            app.appdata_path(POINTS).write_text(half)
            desk.press("Down")  # Sow: the last step also completes the project
            desk.press("space")
            desk.wait_for_title("Task Completed!")
            desk.press("Escape")
            n = app.wait_for_speech("Task Complete. No points were added: the experience points file cannot be "
                                    "read just now. It was kept as it is.", after=n)
            self.assertEqual(half, app.read_appdata(POINTS))
            app.kill()

    def test_two_copies_on_one_folder_acting_in_turn_lose_nothing(self):
        today = datetime.date.today()
        skip_near_midnight(self)
        with Desktop() as desk_a, Desktop() as desk_b:
            appdata = prepared_appdata(desk_a, "confirmonexit = False\n", {
                EVENTS: json.dumps({"recurring": {today.strftime("%m-%d"): event("Beta")}})})
            tmp_b = desk_b.root / "tmp"
            tmp_b.mkdir()
            a, n_a = start_offline(desk_a, appdata)
            b, n_b = self.start_second(desk_b, appdata, tmp_b)
            desk_a.wait_for_title(MAIN_WINDOW)
            desk_b.wait_for_title(MAIN_WINDOW)

            # B's manager is open on the file as it was; A adds an event of today.
            desk_b.press("shift+e")
            desk_b.wait_for_title(MANAGER)
            desk_a.press("e")
            self.name_and_save(desk_a, "Add Personal Event", "Alpha")
            n_a = a.wait_for_speech("Personal event saved. Refreshing data...", after=n_a)

            # B deletes the event it listed; A's new one stays.
            self.ask_delete(desk_b)  # the first row: Beta, of every year
            self.answer_yes(desk_b)
            n_b = b.wait_for_speech("Event deleted. You may need to refresh the calendar view to see changes.",
                                    after=n_b)
            self.assertEqual({"recurring": {}, "specific": {today.isoformat(): event("Alpha")}}, self.events(a))

            # A edits its event from its own manager, opened after B's delete: Beta stays deleted.
            desk_a.wait_for_title(MAIN_WINDOW)
            desk_a.press("shift+e")
            desk_a.wait_for_title(MANAGER)
            desk_a.press("Down")
            desk_a.press("Return")
            desk_a.wait_for_title("Edit Personal Event")
            for _ in range(3):  # type, repetition, history
                desk_a.press("Tab")
            desk_a.type_text("From A.")
            for _ in range(3):  # the check box, Cancel, Save Event
                desk_a.press("Tab")
            desk_a.press("space")
            n_a = a.wait_for_speech("Event updated.", after=n_a)

            # B, its manager still open, renames the event it lists; A's history stays.
            desk_b.press("shift+Tab")  # from Delete Event to Edit...
            desk_b.press("shift+Tab")  # to the table
            desk_b.press("Home")
            desk_b.press("Return")
            self.name_and_save(desk_b, "Edit Personal Event", "Alpha and Beta")
            n_b = b.wait_for_speech("Event updated.", after=n_b)
            self.assertEqual({"recurring": {}, "specific": {today.isoformat(): event("Alpha and Beta", "From A.")}},
                             self.events(a))
            a.kill()
            b.kill()

    def start_second(self, desk, appdata, tmp):
        """A second copy on the same folder: its own lock folder, so it is let run."""
        installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
        app = desk.launch([orvane_binary()], appdata=appdata,
                          extra_env={"ORVANE_INSTALLATION": str(installation), "TMPDIR": str(tmp)})
        return app, app.wait_for_speech(WELCOME, timeout=15)


if __name__ == "__main__":
    unittest.main()
