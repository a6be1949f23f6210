"""Keys that must answer: each key the program handles says something, or plays the sound it
gives for that key. The tracker's empty prediction view (two cycles 50 days apart give no
average) says that it has nothing; its arrows keep the focus in the view; the history grid's
edges play the error sound; the task editor's "Add" says the new step; the second Space on a
step in the task tree says that it is pending again, as the file then says."""

import datetime
import json
import re
import time
import unittest

from fixtures import CLOSED_PORT, GARDEN, WELCOME, installation_file, prepared_appdata, sounds_played
from harness import Desktop, HarnessError, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
TRACKER = "Holistic Cycle Analysis"
NO_DATA = "No data to display in this view."
TASKS = "Calderune/Orvane/data/Meow"


def two_cycles_50_days_apart():
    first = datetime.date.today() - datetime.timedelta(days=60)
    starts = [first, first + datetime.timedelta(days=50)]
    return json.dumps({"cycles": [{"end_date": (s + datetime.timedelta(days=4)).isoformat(),
                                   "start_date": s.isoformat()} for s in starts]}, indent=4, sort_keys=True)


class KeysAnswered(unittest.TestCase):
    def start(self, desk, files):
        self.played = desk.root / "played.log"
        settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
        app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n", files),
                          extra_env={"ORVANE_INSTALLATION": str(settings), "ORVANE_SOUND_LOG": str(self.played)})
        n = app.wait_for_speech(WELCOME, timeout=15)
        desk.wait_for_title(MAIN_WINDOW)
        return app, n

    def sounds(self):
        return sounds_played(self.played)

    def wait_for_sound(self, name, after, timeout=10.0):
        """The count of sounds played once `name` has been played after the first `after`."""
        deadline = time.monotonic() + timeout
        while name not in self.sounds()[after:]:
            if time.monotonic() > deadline:
                raise HarnessError(f"{name} not played; played since: {self.sounds()[after:]}")
            time.sleep(0.05)
        return len(self.sounds())

    def test_tracker_keys(self):
        with Desktop() as desk:
            app, n = self.start(desk, {"Calderune/Orvane/data/period.json": two_cycles_50_days_apart()})
            desk.press("shift+p")
            desk.wait_for_title(TRACKER)
            n = app.wait_for_speech("Cycle History (Navigate with Arrows, press Tab to switch to Predictions)",
                                    after=n)
            # Each key of the history grid at its edges, and its answer: a sound, or the cell.
            history = [("Left", "error.wav"), ("Up", "error.wav"),
                       ("End", re.compile(r"^Predicted Fertile Window: .*, Row 1 of 2, Column 5 of 5$")),
                       ("Right", "error.wav"), ("ctrl+End", re.compile(r", Row 2 of 2, Column 5 of 5$")),
                       ("Down", "error.wav")]
            for key, answer in history:
                with self.subTest(view="history", key=key):
                    played = len(self.sounds())
                    desk.press(key)
                    if isinstance(answer, str):
                        self.wait_for_sound(answer, played)
                    else:
                        n = app.wait_for_speech(answer, after=n)

            desk.press("Tab")
            n = app.wait_for_speech("Switched to Future Predictions view.", after=n)
            for key in ("Right", "Down", "Left", "Up", "Home", "Page_Down"):
                with self.subTest(view="predictions", key=key):
                    desk.press(key)
                    n = app.wait_for_speech(NO_DATA, after=n + 1)
            # The arrows left the focus in the view: Return presses no button there.
            desk.press("Return")
            desk.press("Tab")
            n = app.wait_for_speech("Switched to Cycle History view.", after=n)
            desk.wait_for_title(TRACKER)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    def test_task_keys(self):
        with Desktop() as desk:
            app, n = self.start(desk, {f"{TASKS}/Garden.orv": json.dumps(GARDEN, indent=4)})

            # The editor's "Add", by Enter in the step field and by the button.
            desk.press("a")
            desk.wait_for_title("Add New Task")
            for _ in range(7):  # hour, minute, second, deadline, sound field, Browse..., the step field
                desk.press("Tab")
            desk.type_text("Weed")
            desk.press("Return")
            n = app.wait_for_speech("Subtask 'Weed' added.", after=n)
            desk.type_text("Mow")
            desk.press("Tab")  # Add
            desk.press("space")
            n = app.wait_for_speech("Subtask 'Mow' added.", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # The tree: Space on a step completes it; the second Space re-opens it and says so.
            desk.press("shift+a")
            desk.wait_for_title("Manage Reminder Tasks")
            desk.press("Home")
            desk.press("shift+Right")
            desk.press("Down")  # Dig
            desk.press("space")
            n = app.wait_for_speech(re.compile(r"^Task Complete\."), after=n)
            desk.press("space")
            n = app.wait_for_speech("Subtask 'Dig' marked as pending.", after=n)
            task = json.loads(app.read_appdata(f"{TASKS}/Garden.orv"))
            self.assertEqual(task["subtasks"][0], {"name": "Dig", "status": "pending"})
            self.assertEqual(task["status"], "pending")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
