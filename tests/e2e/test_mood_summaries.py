"""Monthly mood summaries as a user meets them: at start the program finds a past month of
diary moods, asks the chat service (a stand-in on 127.0.0.1) for its summary, keeps it in
mood_summaries.json and says so on the desktop; "Your Mood Journey" then reads it out. The
dialog is named for a screen reader, Escape leaves it and the main window has the focus again."""

import importlib.util
import json
import re
import time
import unittest

from diary_files import DIARY_KEY, fernet_encrypt
from fake_notifications import FakeNotifications
from fixtures import (CLOSED_PORT, WELCOME, FakePostService, assert_named_for_a_screen_reader, installation_file,
                      prepared_appdata)
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"
DIALOG = "Your Mood Journey"
SUMMARIES = "Calderune/Orvane/mood_summaries.json"
KEY = "sk-or-v1-" + "0123456789abcdef" * 4
SUMMARY = "Hi Meow, March felt bright: mostly happy, with one café-grey day."
# March 2025: happy on two days, sad on one.
DIARY = {"2025": {"03": {
    "03": {"08:00:00.000000": {"mood": "happy", "text": "Sun"}},
    "04": {"08:00:00.000000": {"mood": "sad", "text": "Rain"}, "20:00:00.000000": {"mood": "happy", "text": "Tea"}}}}}


class FakeChatService(FakePostService):
    """A chat-completion service on 127.0.0.1 that answers every request with `content` and
    remembers each (path, headers, body)."""

    def __init__(self, content):
        super().__init__(lambda path, body: (200, {"choices": [{"message": {"role": "assistant",
                                                                            "content": content}}]}))


def start(desk, service):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                 NOTES_ENCRYPTION_KEY=DIARY_KEY, OPENROUTER_API_URL=service.url,
                                 OPENROUTER_API_KEY=KEY)
    notes = fernet_encrypt(DIARY_KEY, json.dumps(DIARY).encode())
    appdata = prepared_appdata(desk, files={"Calderune/Orvane/data/notes.dat": notes})
    return desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})


class AMonthOfMoodsBecomesASummary(unittest.TestCase):
    def test_the_summary_is_asked_for_kept_announced_and_read_out(self):
        with Desktop() as desk, FakeNotifications(desk) as shown, FakeChatService(SUMMARY) as service:
            app = start(desk, service)
            app.wait_for_speech("Orvane is preparing a new mood summary for March 2025...", timeout=15)
            note = shown.wait_for(lambda n: n["summary"] == "New Mood Summary Ready!", timeout=15)
            self.assertEqual(note["body"], "Hi Meow, your summary for March is ready to view in Orvane.")

            (path, headers, body), = service.requests
            self.assertEqual(path, "/api/v1/chat/completions")
            self.assertEqual(headers["Authorization"], "Bearer " + KEY)
            self.assertEqual(list(body), ["model", "messages"])
            self.assertEqual(body["model"], "meta-llama/llama-3.1-8b-instruct")
            self.assertEqual([m["role"] for m in body["messages"]], ["system", "user"])
            self.assertIn("- Happy: 2 days\n- Sad: 1 days\n", body["messages"][1]["content"])

            text = app.read_appdata(SUMMARIES)
            stored = json.loads(text)
            self.assertEqual(stored["summaries"], {"2025-03": SUMMARY})
            self.assertRegex(stored["_metadata"]["last_automatic_generation_utc"],
                             r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?Z$")
            self.assertEqual(text, json.dumps(stored, indent=2, sort_keys=True, ensure_ascii=True))
            self.assertNotIn(KEY, app.output(lines=400))

            app.wait_for_speech(WELCOME, timeout=15)
            desk.wait_for_title(MAIN_WINDOW)
            n = len(app.speech())
            desk.press("o")
            desk.wait_for_title(DIALOG)
            app.wait_for_speech("March 2025: " + SUMMARY, after=n)
            if importlib.util.find_spec("pyatspi"):
                assert_named_for_a_screen_reader(self, desk, DIALOG, {"Available Summaries:", "Close"})
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.running())
            app.kill()


@unittest.skipIf(orca_missing(), orca_missing())
class TheDialogHeardThroughOrca(unittest.TestCase):
    def test_the_dialog_and_its_controls_by_their_labels(self):
        with Desktop() as desk, Orca(desk) as orca, FakeChatService(SUMMARY) as service:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            app = start(desk, service)
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)
            # The summary is stored before the dialog is opened, so that the dialog lists it.
            app.wait_for_speech(re.compile("^Orvane is preparing"), timeout=15)
            deadline = time.monotonic() + 15
            while not app.appdata_path(SUMMARIES).exists():
                self.assertLess(time.monotonic(), deadline, app.output())
                time.sleep(0.1)

            said = audit.open("o", DIALOG)
            self.assertIn("Available Summaries:", said)
            self.assertIn("March 2025.", said)
            said = audit.key("Tab", DIALOG)
            self.assertEqual(said[0], "AI Insight for March 2025 read only text.")
            self.assertIn(SUMMARY, said)
            self.assertEqual(audit.key("Tab", DIALOG), ["Close push button."])
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
