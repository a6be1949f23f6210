"""What Orca says over the period prompt and the tracker dialog: each is announced as a dialog
with its title, the prompt's list by its question, the tracker's focus on the view it shows,
and the main window once when Escape leaves."""

import datetime
import json
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


def appdata_with_two_cycles(desk):
    today = datetime.date.today()
    starts = [today - datetime.timedelta(days=56), today - datetime.timedelta(days=28)]
    log = {"cycles": [{"end_date": (s + datetime.timedelta(days=4)).isoformat(), "start_date": s.isoformat()}
                      for s in starts]}
    return prepared_appdata(desk, "", {"Calderune/Orvane/data/period.json": json.dumps(log, indent=4)})


@unittest.skipIf(orca_missing(), orca_missing())
class PeriodTrackerHeardThroughOrca(unittest.TestCase):
    def test_prompt_and_tracker(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=appdata_with_two_cycles(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            said = audit.open("p", "Log Period")
            today = datetime.date.today().strftime("%A, %d %B %Y")
            self.assertIn(f"What would you like to log for {today}?", said)
            self.assertIn("Log Start of Period.", said)
            audit.back_to_main()

            # The focus is on the view the program names, and follows it to the other view.
            history = "Cycle History (Navigate with Arrows, press Tab to switch to Predictions)"
            said = audit.open("shift+p", "Holistic Cycle Analysis", focus=f"{history} panel.")
            app.wait_for_speech(history)
            said = audit.key("Tab", "tracker")
            self.assertIn("Future Predictions (Navigate with Arrows, press Tab to switch to History) panel.", said)
            said = audit.key("Tab", "tracker")
            self.assertIn(f"{history} panel.", said)
            # Tab is the views'; the buttons answer their Alt keys, which the dialog names.
            app.wait_for_speech("Refresh Analysis: Alt+R, Close: Alt+C.")
            n = len(app.speech())
            desk.press("alt+r")
            n = app.wait_for_speech("Refreshing analysis...", after=n)
            app.wait_for_speech("Analysis refreshed.", after=n)
            orca.settle(orca.mark())
            audit.back_to_main("alt+c")
            app.kill()


if __name__ == "__main__":
    unittest.main()
