"""Failures the program meets on its own, told as failures and never stored as success: the
developer news whose record cannot be kept (told once a run, and said so once), a web page
where the published version belongs (no version announced or recorded), and a chat answer
with nothing in it (no mood summary stored or announced)."""

import json
import time
import unittest

from diary_files import DIARY_KEY, fernet_encrypt
from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, news_item, prepared_appdata
from harness import Desktop, orvane_binary
from test_mood_summaries import DIARY, KEY, FakeChatService

NEWS = "A news update: Orvane 2 Please press V from the app to read it."
UNKEPT = ("The record of the news already told cannot be kept: the same news may be told again at the next "
          "start.")
PAGE = b"<html><body><h1>404</h1></body></html>"


class FailuresMetOnTheProgramsOwn(unittest.TestCase):
    def test_each_is_told_as_a_failure_and_nothing_is_stored_as_done(self):
        routes = {"/languages/news.json": [news_item(41, "Orvane 2")],
                  "/orvane/update/latest.version": PAGE}
        with Desktop() as desk, FakeNotifications(desk, refuse=True), FakeWebService(routes) as web, \
                FakeChatService(" \n ") as chat:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=web.url,
                                         UPDATE_HOST=web.url, NOTES_ENCRYPTION_KEY=DIARY_KEY,
                                         OPENROUTER_API_URL=chat.url, OPENROUTER_API_KEY=KEY)
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {
                "Calderune/Orvane/data/notes.dat": fernet_encrypt(DIARY_KEY, json.dumps(DIARY).encode()),
                "Calderune/Orvane/latest.version": "1.7.0"})
            (appdata / "Calderune/Orvane/data/news.dat").mkdir()  # a folder where the record goes
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            app.wait_for_speech(NEWS, timeout=30)
            app.wait_for_speech(UNKEPT, timeout=30)

            # The chat's blank answer fails the month's run: nothing kept, nothing announced.
            app.wait_for_log("MoodAnalyzer: Automatic generation failed for 2025-03: ")
            summaries = app.appdata_path("Calderune/Orvane/mood_summaries.json")
            if summaries.exists():
                self.assertNotIn("2025-03", json.loads(summaries.read_text()).get("summaries", {}))
            # The page is no version (the first check runs 15 s after the start).
            app.wait_for_log("Updater: Error parsing versions ('<html><body><h1>404</h1></body></html>' vs '1.7.0')",
                         timeout=40)
            self.assertEqual(app.read_appdata("Calderune/Orvane/latest.version"), "1.7.0")
            self.assertFalse(app.appdata_path("Calderune/Orvane/latest.dat").exists())

            # The news watcher's next pass, a minute after the first, tells nothing again.
            deadline = time.monotonic() + 100
            while sum(path.startswith("/languages/news.json") for path in web.requests) < 2:
                self.assertLess(time.monotonic(), deadline, web.requests)
                time.sleep(0.5)
            time.sleep(1)  # what that pass would say has reached the speech log
            self.assertEqual(app.output(lines=5000).count("The developer news told could not be recorded"), 1)
            said = app.speech()
            self.assertEqual(said.count(NEWS), 1, said)
            self.assertEqual(said.count(UNKEPT), 1, said)
            self.assertFalse([line for line in said if "Mood Summary Ready" in line or "Version 404" in line], said)
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))


if __name__ == "__main__":
    unittest.main()
