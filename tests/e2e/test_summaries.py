"""What the program says about the day, as a user meets it: the daily snapshot, the time of
the user's country and the event card on the clipboard."""

import datetime
import json
import re
import shutil
import subprocess
import unittest
import zoneinfo

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary


def appdata_of_japan(desk, today):
    """Accepted agreement, country Japan, and two personal events: one today with a history
    and one every year tomorrow."""
    tomorrow = today + datetime.timedelta(days=1)
    events = {
        "specific": {today.isoformat(): {"name": "Picnic", "type": "Personal", "history": "At the lake.",
                                         "is_red_day": False}},
        "recurring": {tomorrow.strftime("%m-%d"): {"name": "Cake day", "type": "Personal", "history": "",
                                                   "is_red_day": False}},
    }
    return prepared_appdata(desk, "country = JP\n", {"Calderune/Orvane/user_events.json": json.dumps(events)})


def clipboard_text(desk):
    xclip = shutil.which("xclip")
    if not xclip:
        raise AssertionError("xclip is not installed (scripts/setup.sh installs it)")
    out = subprocess.run([xclip, "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                         env={"DISPLAY": desk.display}, capture_output=True, timeout=10, check=True)
    return out.stdout.decode("utf-8")


class Summaries(unittest.TestCase):
    def start(self, desk):
        today = datetime.date.today()
        installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
        app = desk.launch([orvane_binary()], appdata=appdata_of_japan(desk, today),
                          extra_env={"ORVANE_INSTALLATION": str(installation)})
        n = app.wait_for_speech(WELCOME, timeout=15)
        desk.wait_for_window()
        return app, n

    def test_snapshot_tells_the_day_in_one_utterance(self):
        with Desktop() as desk:
            app, n = self.start(desk)
            before = datetime.datetime.now()
            desk.press("w")
            i = app.wait_for_speech(re.compile(r"^Good (morning|afternoon|evening), Meow\. "), after=n, timeout=30)
            after = datetime.datetime.now()
            said = app.speech()[i]
            self.assertEqual(before.hour >= 18 or before.hour < 4, after.hour >= 18 or after.hour < 4,
                             "the variant changed while the test ran; run it again")
            if before.hour >= 18 or before.hour < 4:
                tomorrow = (before + datetime.timedelta(days=1)).strftime("%A, %d %B %Y")
                self.assertIn(f"Let's get you prepared for tomorrow, {tomorrow}.", said)
                self.assertIn("Your schedule for tomorrow looks clear so far.", said)
                self.assertIn("Also, a heads-up: 'Cake day' is tomorrow.", said)
                self.assertTrue(said.endswith(" Rest well and get ready for a great day tomorrow."), said)
            else:
                self.assertIn(f"Here's a look at your day for {before.strftime('%A, %d %B %Y')}.", said)
                self.assertIn("Also, a heads-up: 'Cake day' is tomorrow.", said)
                self.assertTrue(said.endswith(" Have a wonderful and productive day!"), said)
            app.kill()

    def test_time_key_speaks_the_time_of_japan(self):
        with Desktop() as desk:
            app, n = self.start(desk)
            tokyo = zoneinfo.ZoneInfo("Asia/Tokyo")
            before = datetime.datetime.now(tokyo)
            desk.press("t")
            i = app.wait_for_speech(re.compile(r"^The current time is "), after=n)
            after = datetime.datetime.now(tokyo)
            expected = {t.strftime("The current time is %I:%M %p") for t in (before, after)}
            self.assertIn(app.speech()[i], expected)
            app.kill()

    def test_event_card_of_today_on_the_clipboard(self):
        with Desktop() as desk:
            app, n = self.start(desk)
            desk.press("ctrl+c")
            app.wait_for_speech("Event details for 'Picnic' have been copied to the clipboard.", after=n, timeout=20)
            today = datetime.date.today().strftime("%A, %d %B %Y")
            self.assertEqual(clipboard_text(desk),
                             "\U0001F5D3\uFE0F Event Info from Orvane\n--------------------\nWhat: Picnic\n"
                             f"When: {today}\nType: Personal\n\nDetails:\nAt the lake.\n--------------------")
            app.kill()


if __name__ == "__main__":
    unittest.main()
