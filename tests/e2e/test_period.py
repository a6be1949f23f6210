"""The period tracker as a user meets it: P logs the start and the end of a period on the date
on screen, Shift+P opens the tracker, whose history and prediction grids are walked and heard
cell by cell, and show what the log holds now when another copy of the program logged a cycle
meanwhile; a period left open asks for its end by a desktop notification, or aloud when no
notification can be shown."""

import datetime
import importlib.util
import json
import unittest

from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata, reader_view
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
PERIOD_LOG = "Calderune/Orvane/data/period.json"
TRACKER = "Holistic Cycle Analysis"
CHECK_IN = ("Hi Meow, just checking in. If your period has finished, don't forget to log the end date "
            "in Orvane!")


def long_date(d):
    return d.strftime("%A, %d %B %Y")


def window_before(start):
    return f"{(start - datetime.timedelta(days=18)).strftime('%d %b')} - " \
           f"{(start - datetime.timedelta(days=12)).strftime('%d %b')}"


def log_text(cycles):
    """period.json as the program writes it."""
    return json.dumps({"cycles": [{"end_date": e, "start_date": s} for s, e in cycles]}, indent=4, sort_keys=True)


def start(desk, settings="", log=None):
    files = {PERIOD_LOG: log} if log is not None else {}
    appdata = prepared_appdata(desk, "confirmonexit = False\n" + settings, files)
    installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
    app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(installation)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def not_near_midnight(test):
    now = datetime.datetime.now()
    if (now + datetime.timedelta(minutes=3)).date() != now.date():
        test.skipTest("too close to midnight: today would change during the test")


class PeriodTracker(unittest.TestCase):
    def assert_named_for_a_screen_reader(self, desk, title, expected):
        if not importlib.util.find_spec("pyatspi"):
            return
        controls = reader_view(desk, title)
        self.assertEqual([c for c in controls if not c["name"].strip()], [], title)
        self.assertLessEqual(expected, {c["name"] for c in controls}, title)

    def test_log_a_period_and_walk_the_tracker(self):
        not_near_midnight(self)
        today = datetime.date.today()
        earlier = today - datetime.timedelta(days=28)
        first = (earlier.isoformat(), (earlier + datetime.timedelta(days=4)).isoformat())
        with Desktop() as desk:
            app, n = start(desk, log=log_text([first]))

            # Started today: the prompt opens on its first choice.
            desk.press("p")
            desk.wait_for_title("Log Period")
            self.assert_named_for_a_screen_reader(desk, "Log Period",
                                                  {f"What would you like to log for {long_date(today)}?", "OK",
                                                   "Cancel"})
            desk.press("Return")
            n = app.wait_for_speech(f"Period started on {today.isoformat()}.", after=n)
            desk.wait_for_title(MAIN_WINDOW)

            # Ended four days later: the calendar moves there first.
            for _ in range(4):
                desk.press("Right")
            ended = today + datetime.timedelta(days=4)
            n = app.wait_for_speech(long_date(ended), after=n)
            desk.press("p")
            desk.wait_for_title("Log Period")
            desk.press("Down")
            desk.press("Return")
            n = app.wait_for_speech(f"Period ended on {ended.isoformat()}.", after=n)
            self.assertEqual(app.read_appdata(PERIOD_LOG), log_text([first, (today.isoformat(), ended.isoformat())]))

            # Escape leaves the prompt too, and the keyboard is back in the calendar.
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("p")
            desk.wait_for_title("Log Period")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # The tracker opens on the newest cycle; the keys walk the history.
            desk.press("shift+p")
            desk.wait_for_title(TRACKER)
            self.assert_named_for_a_screen_reader(desk, TRACKER, {"Refresh Analysis", "Close"})
            desk.press("Down")
            n = app.wait_for_speech("Cycle No.: 1, Row 2 of 2, Column 1 of 5", after=n)
            desk.press("Right")
            n = app.wait_for_speech(f"Start Date: {long_date(earlier)}, Row 2 of 2, Column 2 of 5", after=n)
            desk.press("Right")
            n = app.wait_for_speech("Duration & Length: Period: 5 days, Row 2 of 2, Column 3 of 5", after=n)
            desk.press("Up")
            n = app.wait_for_speech("Duration & Length: Period: 5 days, Cycle: 28 days, Row 1 of 2, Column 3 of 5",
                                    after=n)

            # Tab: the predictions, from one average cycle after the newest start.
            desk.press("Tab")
            n = app.wait_for_speech("Switched to Future Predictions view.", after=n)
            n = app.wait_for_speech("Prediction No.: Pred. #3, Row 1 of 12, Column 1 of 5", after=n)
            desk.press("ctrl+End")
            last = today + datetime.timedelta(days=28 * 12)
            n = app.wait_for_speech(f"Est. Fertile Window: {window_before(last)}, Row 12 of 12, Column 5 of 5",
                                    after=n)
            desk.press("Home")
            n = app.wait_for_speech("Prediction No.: Pred. #14, Row 12 of 12, Column 1 of 5", after=n)

            # Back to the history, where it was left.
            desk.press("Tab")
            n = app.wait_for_speech("Switched to Cycle History view.", after=n)
            n = app.wait_for_speech("Duration & Length: Period: 5 days, Cycle: 28 days, Row 1 of 2, Column 3 of 5",
                                    after=n)

            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # The calendar has the keys again.
            desk.press("Left")
            app.wait_for_speech(long_date(ended - datetime.timedelta(days=1)), after=n)
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))

    def test_the_open_tracker_shows_a_cycle_logged_elsewhere_and_keeps_its_cycle(self):
        cycles = [("2025-01-01", "2025-01-05"), ("2025-01-29", "2025-02-02")]
        with Desktop() as desk:
            app, n = start(desk, log=log_text(cycles))
            desk.press("shift+p")
            desk.wait_for_title(TRACKER)
            desk.press("Down")
            n = app.wait_for_speech("Cycle No.: 1, Row 2 of 2, Column 1 of 5", after=n)
            # Another copy of the program logs a newer cycle while the tracker is open.
            app.appdata_path(PERIOD_LOG).write_text(log_text(cycles + [("2025-02-26", "2025-03-02")]))
            desk.press("alt+r")
            n = app.wait_for_speech("Analysis refreshed.", after=n)
            # The cursor stayed on the oldest cycle, now the third row of three.
            desk.press("Right")
            n = app.wait_for_speech("Start Date: Wednesday, 01 January 2025, Row 3 of 3, Column 2 of 5", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    def test_a_cycle_that_is_no_date_is_named_and_the_rest_stays_usable(self):
        not_near_midnight(self)
        today = datetime.date.today()
        earlier = today - datetime.timedelta(days=60)
        later = earlier + datetime.timedelta(days=28)
        log = json.dumps({"cycles": [
            {"start_date": earlier.isoformat(), "end_date": (earlier + datetime.timedelta(days=4)).isoformat()},
            {"start_date": "2026-02-30", "end_date": None},
            {"start_date": later.isoformat(), "end_date": (later + datetime.timedelta(days=4)).isoformat()}]})
        with Desktop() as desk:
            app, n = start(desk, log=log)
            n = app.wait_for_speech("A period log entry was left out: 2026-02-30 is not a valid date.", after=n)

            # The two good cycles are shown.
            desk.press("shift+p")
            desk.wait_for_title(TRACKER)
            desk.press("Right")
            n = app.wait_for_speech(f"Start Date: {long_date(later)}, Row 1 of 2, Column 2 of 5", after=n)
            desk.press("Down")
            n = app.wait_for_speech(f"Start Date: {long_date(earlier)}, Row 2 of 2, Column 2 of 5", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # The cycle that is no date is no open period: a start can be logged, and the file keeps it.
            desk.press("p")
            desk.wait_for_title("Log Period")
            desk.press("Return")
            app.wait_for_speech(f"Period started on {today.isoformat()}.", after=n)
            stored = json.loads(app.read_appdata(PERIOD_LOG))["cycles"]
            self.assertEqual(4, len(stored))
            self.assertEqual({"start_date": "2026-02-30", "end_date": None}, stored[1])
            app.kill()

    def test_an_open_period_asks_for_its_end(self):
        not_near_midnight(self)
        today = datetime.date.today()
        log = log_text([((today - datetime.timedelta(days=4)).isoformat(), None)])
        with Desktop() as desk, FakeNotifications(desk) as notes:
            app, n = start(desk, "periodnotifications = True\n", log)
            shown = notes.wait_for(lambda note: note["summary"] == "Period Check-in", timeout=20)
            self.assertEqual(CHECK_IN, shown["body"])
            self.assertEqual(20000, shown["expire_timeout"])
            self.assertNotIn(f"Period Check-in. {CHECK_IN}", app.speech())
            app.kill()

    def test_without_a_notification_service_the_check_in_is_spoken(self):
        not_near_midnight(self)
        today = datetime.date.today()
        log = log_text([((today - datetime.timedelta(days=5)).isoformat(), None)])
        with Desktop() as desk:
            app, n = start(desk, "periodnotifications = True\n", log)
            app.wait_for_speech(f"Period Check-in. {CHECK_IN}", after=n, timeout=20)
            app.kill()


if __name__ == "__main__":
    unittest.main()
