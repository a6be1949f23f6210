"""Every text is heard: what the program says on its own, one text after another, is said in
full and in order; only a key cuts what is being said, and then at once. Each road below is one
where a notice used to be cut by the next text within milliseconds."""

import datetime
import json
import re
import time
import unittest

from diary_files import DIARY_KEY, fernet_encrypt
from fixtures import CLOSED_PORT, WELCOME, FakePostService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from hearing import Listener

MAIN_WINDOW = "Orvane - v1.7.0"
YEAR = f"We are currently in {datetime.date.today().year}."
OFFLINE = "Event data could not be fetched and is not available in the cache."


def launch(desk, settings="", files=None, **installation):
    services = {"PUBLIC_HOLIDAY_API_URL": CLOSED_PORT, "WEB_SERVICE_URL": CLOSED_PORT + "/",
                "NOTES_ENCRYPTION_KEY": DIARY_KEY}
    services.update(installation)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, settings, files),
                      extra_env={"ORVANE_INSTALLATION": str(installation_file(desk, **services))})
    return app, Listener(desk, app)


class TheProgramsOwnTextsAreSaidInFull(unittest.TestCase):
    def assert_heard_in_order(self, app, heard, texts, timeout=20):
        n = 0
        for text in texts:
            n = app.wait_for_speech(text, after=n, timeout=timeout) + 1
        self.assertEqual(heard.cut_unheard(), [])

    def test_a_first_start_without_network(self):
        with Desktop() as desk:
            app, heard = launch(desk)
            with heard:
                self.assert_heard_in_order(app, heard, [WELCOME, OFFLINE, YEAR])
                time.sleep(1)
                self.assertNotIn("[cancel]", app.speech())

                # A key cuts what is being said at once, before the key's own text.
                desk.wait_for_title(MAIN_WINDOW)
                pressed = time.monotonic()
                desk.press("Right")
                tomorrow = datetime.date.today() + datetime.timedelta(days=1)
                n = app.wait_for_speech(tomorrow.strftime("%A, %d %B %Y"))
                time.sleep(0.05)
                lines = heard.lines()
                cut = next(at for at, line in lines if line == "[cancel]")
                self.assertEqual(app.speech()[n - 1], "[cancel]")
                self.assertLess(cut - pressed, 0.5)
            app.kill()

    def test_a_start_with_a_month_of_moods_due(self):
        diary = {"2025": {"03": {"03": {"08:00:00.000000": {"mood": "happy", "text": "Sun"}}}}}
        answer = {"choices": [{"message": {"role": "assistant", "content": "March was bright."}}]}
        with Desktop() as desk, FakePostService(lambda path, body: (200, answer)) as chat:
            app, heard = launch(desk, files={"Calderune/Orvane/data/notes.dat":
                                             fernet_encrypt(DIARY_KEY, json.dumps(diary).encode())},
                                OPENROUTER_API_URL=chat.url, OPENROUTER_API_KEY="sk-or-v1-" + "ab" * 32)
            with heard:
                app.wait_for_speech("Orvane is preparing a new mood summary for March 2025...", timeout=20)
                self.assert_heard_in_order(app, heard, [WELCOME, YEAR])
            app.kill()

    def test_a_damaged_period_log_then_a_logged_start(self):
        today = datetime.date.today()
        with Desktop() as desk:
            app, heard = launch(desk, "confirmonexit = False\n", {"Calderune/Orvane/data/period.json": "{ not json"})
            with heard:
                self.assert_heard_in_order(app, heard, [WELCOME, YEAR])
                desk.wait_for_title(MAIN_WINDOW)
                desk.press("p")
                desk.wait_for_title("Log Period")
                desk.press("Return")
                self.assert_heard_in_order(app, heard, [
                    re.compile(r"^The period data file could not be read\. It was kept as period\.json\.damaged-"),
                    f"Period started on {today.isoformat()}."])
            app.kill()

    def test_a_damaged_password_file_with_the_diary_locked(self):
        with Desktop() as desk:
            app, heard = launch(desk, "[Diary]\npasswordenabled = True\n",
                                {"Calderune/Orvane/data/credential.enc": "not a token"})
            with heard:
                self.assert_heard_in_order(app, heard, [WELCOME, YEAR])
                desk.wait_for_title(MAIN_WINDOW)
                desk.press("shift+n")
                app.wait_for_speech(re.compile(r"^Your diary password file could not be read"), timeout=20)
                time.sleep(1)
                self.assertEqual(heard.cut_unheard(), [])
            app.kill()


if __name__ == "__main__":
    unittest.main()
