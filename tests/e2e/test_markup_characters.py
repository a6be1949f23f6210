"""Names that hold "&", "<" and ">" as a user meets them: a personal event of today named
"Tom & Jerry <b>" is shown in the main window with its "&", and a screen reader finds it so
over AT-SPI; a task of that name is reminded by a desktop notification whose body shows the
name as written (escaped for a service that reads markup) and is said as written."""

import datetime
import json
import re
import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import WELCOME, FakeHolidayService, _probe, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
import test_reminders as reminders  # its helpers only: a module, so its tests are not run again here

MAIN_WINDOW = "Orvane - v1.7.0"
EVENTS = "Calderune/Orvane/user_events.json"
NAME = "Tom & Jerry <b>"


class MarkupCharacters(unittest.TestCase):
    def test_an_event_and_a_task_named_with_them_show_as_written(self):
        now = datetime.datetime.now().replace(microsecond=0)
        if (now + datetime.timedelta(seconds=120)).date() != now.date():
            self.skipTest("too close to midnight: today would change during the test")
        events = {"specific": {now.date().isoformat(): {"history": "", "is_red_day": False, "name": NAME,
                                                         "type": "Personal"}}}
        files = {EVENTS: json.dumps(events),
                 f"{reminders.TASKS}/Tom_and_Jerry.orv": json.dumps(reminders.task(NAME, now - datetime.timedelta(seconds=30)), indent=4)}
        with Desktop() as desk, FakeHolidayService([]) as service, FakeNotifications(desk) as notes:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=service.url)
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(installation)})
            n = app.wait_for_speech(WELCOME, timeout=15)

            shown = notes.wait_for(lambda note: note["summary"] == f"Task Reminder: {NAME}", timeout=20)
            self.assertIn("Tom &amp; Jerry &lt;b&gt;", shown["body"])
            self.assertNotIn("<b>", shown["body"])
            n = app.wait_for_speech(re.compile(re.escape(NAME)), after=n, timeout=10)

            # The day's line as the window shows it, and as a screen reader reads it there.
            desk.wait_for_title(MAIN_WINDOW)
            deadline = time.monotonic() + 20
            while True:
                labels = _probe(desk, "atspi_labels.py", MAIN_WINDOW, 20)
                lines = [label for label in labels if "Jerry" in label["text"] or "Jerry" in label["name"]]
                if lines or time.monotonic() > deadline:
                    break
                time.sleep(0.5)
            self.assertTrue(lines, labels)
            for label in lines:
                self.assertIn("Tom & Jerry", label["text"])
                self.assertIn("Tom & Jerry", label["name"])
            desk.press("space")
            said = app.speech()[app.wait_for_speech(re.compile(r"^(Red Day|Info): "), after=n + 1, timeout=15)]
            self.assertIn("Tom & Jerry", said)
            app.kill()


if __name__ == "__main__":
    unittest.main()
