"""The calendar's holidays and personal events as a user meets them: a holiday fetched once
is still there at a start without network, from the encrypted offline cache; a personal
event added in its dialog is heard on its date, edited and deleted."""

import datetime
import json
import re
import time
import unittest

from fixtures import WELCOME, FakeHolidayService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

CACHE = "Calderune/Orvane/data.dat"
EVENTS = "Calderune/Orvane/user_events.json"
CACHE_KEY = "8f3a" * 16  # 64 hex digits: the installation's cache key
OTHER_KEY = "51c0" * 16
MAIN_WINDOW = re.compile(r"^Orvane")


def public_holiday(date, name):
    return {"date": date.isoformat(), "localName": name, "name": name, "countryCode": "ID", "fixed": False,
            "global": True, "counties": None, "launchYear": None, "types": ["Public"]}


def holiday_installation(desk, url, key=CACHE_KEY):
    return installation_file(desk, PUBLIC_HOLIDAY_API_URL=url, HOLIDAYS_ENCRYPTION_KEY=key)


def skip_near_midnight(test):
    now = datetime.datetime.now()
    if (now + datetime.timedelta(seconds=90)).date() != now.date():
        test.skipTest("too close to midnight: today would change during the test")


def start(desk, appdata, installation):
    app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(installation)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_window()
    return app, n


def status_line(desk, app, n):
    """Presses SPACE and returns what is said of today, and the index after it."""
    desk.press("space")
    i = app.wait_for_speech(re.compile(r"^(Red Day|Info): |^Nothing special on this date\.$"), after=n, timeout=15)
    return app.speech()[i], i + 1


class OfflineCache(unittest.TestCase):
    def quit(self, desk, app):
        desk.wait_for_window()
        desk.press("q")
        self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))

    def test_a_start_without_network_uses_the_cached_year(self):
        skip_near_midnight(self)
        today = datetime.date.today()
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n")
            with FakeHolidayService([public_holiday(today, "Lantern Day")]) as service:
                installation = holiday_installation(desk, service.url)
                app, n = start(desk, appdata, installation)
                line, n = status_line(desk, app, n)
                self.assertEqual("Red Day: Lantern Day (Public)", line)
                self.assertIn(f"/api/v3/PublicHolidays/{today.year}/ID", service.paths)
                self.quit(desk, app)
            cache = json.loads(app.read_appdata(CACHE))
            self.assertEqual(["nonce", "ciphertext"], list(cache))
            self.assertNotIn(b"Lantern", app.read_appdata(CACHE, binary=True))  # encrypted

            # The service is gone: its address now refuses.
            before = app.read_appdata(CACHE, binary=True)
            app, n = start(desk, appdata, installation)
            line, n = status_line(desk, app, n)
            self.assertEqual("Red Day: Lantern Day (Public)", line)
            self.assertNotIn("Event data could not be fetched and is not available in the cache.", app.speech())
            # The forced refresh 5 s after start fails; it must neither drop the cached year
            # nor rewrite the file, and it says nothing.
            app.wait_for_log(f"Background precache for year {today.year} completed.")
            line, n = status_line(desk, app, n)
            self.assertEqual("Red Day: Lantern Day (Public)", line)
            self.assertEqual(before, app.read_appdata(CACHE, binary=True))
            self.assertNotIn("Network unavailable. Displaying offline data.", app.speech())
            self.quit(desk, app)

            # Another installation key cannot read the file: the program runs on without it.
            app, n = start(desk, appdata, holiday_installation(desk, service.url, OTHER_KEY))
            line, n = status_line(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)
            self.assertIn("Failed to decrypt cache. Starting with empty caches.", app.output(400))
            self.quit(desk, app)


class PersonalEvents(unittest.TestCase):
    def events_file(self, app):
        return json.loads(app.read_appdata(EVENTS))

    def leave_manager(self, desk, app, n):
        """Once the event manager has the focus again, closes it: the calendar reloads and
        has the focus. Returns what is then said of today, and the index after it."""
        desk.wait_for_title("Manage Personal Events")
        desk.press("Escape")
        n = app.wait_for_speech("Personal event list changed. Refreshing calendar data.", after=n)
        n = app.wait_for_speech("Data refresh attempt complete.", after=n, timeout=15)
        desk.wait_for_title(MAIN_WINDOW)
        return status_line(desk, app, n)

    def test_add_hear_edit_and_delete_an_event_of_today(self):
        skip_near_midnight(self)
        today = datetime.date.today().isoformat()
        with Desktop() as desk, FakeHolidayService([]) as service:
            appdata = prepared_appdata(desk, "confirmonexit = False\n")
            app, n = start(desk, appdata, holiday_installation(desk, service.url))
            line, n = status_line(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)

            # Add: the dialog opens on the calendar's date with the focus in the name field.
            desk.press("e")
            desk.wait_for_title("Add Personal Event")
            desk.type_text("Pottery class")
            desk.press("shift+Tab")  # round to "Save Event"
            desk.press("space")
            n = app.wait_for_speech("Personal event saved. Refreshing data...", after=n)
            n = app.wait_for_speech("Data refresh attempt complete.", after=n, timeout=15)
            self.assertEqual({"specific": {today: {"history": "", "is_red_day": False, "name": "Pottery class",
                                                   "type": "Personal"}}},
                             self.events_file(app))
            desk.wait_for_title(MAIN_WINDOW)
            line, n = status_line(desk, app, n)
            self.assertEqual("Info: Pottery class (Personal)", line)

            # Edit it from the manager: a new name, and now a day off.
            desk.press("shift+e")
            desk.wait_for_title("Manage Personal Events")
            desk.press("Down")    # the only row
            desk.press("Return")  # opens the editor
            desk.wait_for_title("Edit Personal Event")
            desk.press("ctrl+a")
            desk.type_text("Pottery workshop")
            for _ in range(4):  # type, repetition, history, then the check box
                desk.press("Tab")
            desk.press("space")
            desk.press("Tab")  # Cancel
            desk.press("Tab")  # Save Event
            desk.press("space")
            n = app.wait_for_speech("Event updated.", after=n)
            self.assertEqual({"specific": {today: {"history": "", "is_red_day": True, "name": "Pottery workshop",
                                                   "type": "Personal"}}},
                             self.events_file(app))
            line, n = self.leave_manager(desk, app, n)
            self.assertEqual("Red Day: Pottery workshop (Personal)", line)

            # Delete it, answering the question with Yes.
            desk.press("shift+e")
            desk.wait_for_title("Manage Personal Events")
            desk.press("Down")
            desk.press("Tab")  # Edit...
            desk.press("Tab")  # Delete Event
            desk.press("space")
            desk.wait_for_title("Confirm Deletion")
            desk.press("Tab")  # from No, the default, to Yes
            desk.press("space")
            n = app.wait_for_speech("Event deleted. You may need to refresh the calendar view to see changes.",
                                    after=n)
            self.assertEqual({"specific": {}}, self.events_file(app))  # the emptied bucket stays
            line, n = self.leave_manager(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)
            app.kill()


if __name__ == "__main__":
    unittest.main()
