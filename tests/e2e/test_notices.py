"""The notices the program gives on its own (the period check-in, the developer news, the
monthly mood summary and the update notice) on a desktop whose notification service refuses
them: each is said in its place, none is logged as shown, and each is recorded as given once
the user has heard it."""

import datetime
import json
import time
import unittest

from diary_files import DIARY_KEY, fernet_encrypt
from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from test_mood_summaries import DIARY, KEY, SUMMARY, FakeChatService

CHECK_IN = ("Period Check-in. Hi Meow, just checking in. If your period has finished, don't forget to log the end "
            "date in Orvane!")
# The speech log writes a line break as a blank.
NEWS = "A news update: Orvane <2> & friends Please press V from the app to read it."
# A title that ends its own sentence takes no further full stop.
MOOD = "New Mood Summary Ready! Hi Meow, your summary for March is ready to view in Orvane."
UPDATE = ("Orvane Update Available. Version 9.9.9 is now available. Please presss U from the Main window to Install "
          "the new update.")


def wait_for_file(app, relative, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not app.appdata_path(relative).exists():
        if time.monotonic() > deadline:
            raise AssertionError(f"{relative} was not written")
        time.sleep(0.1)
    return app.read_appdata(relative)


class NoticesOnADesktopThatRefusesThem(unittest.TestCase):
    def test_each_notice_is_said_instead_and_recorded_as_heard(self):
        today = datetime.date.today()
        if (datetime.datetime.now() + datetime.timedelta(minutes=3)).date() != today:
            self.skipTest("too close to midnight: today would change during the test")
        period = json.dumps({"cycles": [{"end_date": None, "start_date": (today - datetime.timedelta(days=4)).isoformat()}]},
                            indent=4, sort_keys=True)
        news = [{"id": 41, "title": "Orvane <2> & friends",
                 "messages": [{"language_name": "English", "message": "Version two is here."}],
                 "created_at": "2024-03-01T08:05:09Z", "created_by": "Dev Team"}]
        routes = {"/languages/news.json": news, "/orvane/update/latest.version": b"9.9.9"}
        with Desktop() as desk, FakeNotifications(desk, refuse=True) as notes, FakeWebService(routes) as web, \
                FakeChatService(SUMMARY) as chat:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=web.url,
                                         UPDATE_HOST=web.url, NOTES_ENCRYPTION_KEY=DIARY_KEY,
                                         OPENROUTER_API_URL=chat.url, OPENROUTER_API_KEY=KEY)
            appdata = prepared_appdata(desk, "confirmonexit = False\nperiodnotifications = True\n", {
                "Calderune/Orvane/data/notes.dat": fernet_encrypt(DIARY_KEY, json.dumps(DIARY).encode()),
                "Calderune/Orvane/data/period.json": period})
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            for said in (CHECK_IN, NEWS, MOOD):
                app.wait_for_speech(said, timeout=30)
            app.wait_for_speech(UPDATE, timeout=40)  # the first update check runs 15 s after the start

            # The desktop was asked for each and refused each; nothing claims it was shown.
            asked = notes.notifications()
            self.assertTrue(all(n["refused"] for n in asked), asked)
            self.assertLessEqual({"Period Check-in", "A news update:", "New Mood Summary Ready!",
                                  "Orvane Update Available"}, {n["summary"] for n in asked})
            log = app.output(lines=3000)
            self.assertNotIn("Showed notification", log)
            # Each under its own name: none of these was sent by a routine.
            self.assertIn("WARNING - updater - Notification 'Orvane Update Available' could not be shown", log)
            self.assertIn("WARNING - mood_analyzer - Notification 'New Mood Summary Ready!' could not be shown", log)
            self.assertNotIn("- routines - Action: Notification", log)

            # Heard, so given: the news item and the day's update notice are recorded.
            self.assertEqual("41", wait_for_file(app, "Calderune/Orvane/data/news.dat"))
            reminder = json.loads(wait_for_file(app, "Calderune/Orvane/latest.dat"))
            self.assertEqual({"date": today.isoformat(), "version": "9.9.9"}, reminder)
            # Each was said once, and no error box of the toolkit came up in front of the window.
            for said in (CHECK_IN, NEWS, MOOD, UPDATE):
                self.assertEqual(1, app.speech().count(said), said)
            self.assertEqual("Orvane - v1.7.0", desk.window_title(desk.active_window()))
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))


if __name__ == "__main__":
    unittest.main()
