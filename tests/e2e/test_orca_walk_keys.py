"""The keys that must answer in the program's dialogs, walked with Orca: each dialog opened by
its key from the main window, then each key of its row pressed; after every key the focus is on
a showing, named control of the dialog, Orca says what the key led to and the program says its
own words; Escape then leaves for the main window from wherever the keys left the focus."""

import json
import re
import time
import unittest

from fixtures import GARDEN, prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, Walk, orca_missing, start_heard
from test_orca_period import appdata_with_two_cycles

SUMMARIES = {"summaries": {"2025-01": "A calm start.", "2025-02": "Busy weeks.", "2025-03": "Spring at last."}}
EVENTS = {"specific": {"2030-09-20": {"name": "Harvest Fair", "type": "Personal", "history": "", "is_red_day": False},
                       "2030-10-11": {"name": "Lantern Walk", "type": "Personal", "history": "", "is_red_day": False}},
          "recurring": {}}

# The key that opens the dialog, its title, and its keys: each with what Orca says to it (a
# pattern searched in its utterances, None: anything) and the program's own words (or None).
DIALOGS = [
    ("shift+p", "Holistic Cycle Analysis", [("alt+r", None, "Analysis refreshed.")]),
    ("s", "Settings", [("ctrl+Tab", r"^Notes page tab", None), ("ctrl+Page_Down", r"^Hotkeys page tab", None),
                       ("ctrl+shift+Tab", r"^Notes page tab", None), ("ctrl+Tab", r"^Hotkeys page tab", None),
                       ("ctrl+Tab", r"^Sounds page tab", None)]),
    ("o", "Your Mood Journey", [("ctrl+End", r"^January 2025", "January 2025: A calm start."),
                                ("ctrl+Home", r"^March 2025", "March 2025: Spring at last.")]),
    ("shift+a", "Manage Reminder Tasks", [("Down", r"Garden", None)]),
    ("shift+e", "Manage Personal Events", [("Down", r"^Lantern Walk", None)]),
]


@unittest.skipIf(orca_missing(), orca_missing())
class KeysAnsweredWithOrca(unittest.TestCase):
    def test_every_key_of_the_table(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            appdata = appdata_with_two_cycles(desk)
            for relative, record in (("Calderune/Orvane/mood_summaries.json", SUMMARIES),
                                     ("Calderune/Orvane/data/Meow/Garden.orv", GARDEN),
                                     ("Calderune/Orvane/user_events.json", EVENTS)):
                path = appdata / relative
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(json.dumps(record, indent=4))
            app, audit = start_heard(self, desk, orca, appdata)
            for opener, title, keys in DIALOGS:
                with self.subTest(dialog=title):
                    walk = Walk(audit, reader, title)
                    try:
                        audit.open(opener, title)
                        walk.check_stop("when it opened")
                        for key, heard, spoken in keys:
                            n, after = len(app.speech()), orca.mark()
                            desk.press(key)
                            said = orca.settle(after, first=3.0) if heard is None else orca.wait_for(
                                re.compile(heard), after)
                            audit.labelled(said, f"{title}, {key}")
                            walk.check_stop(f"after {key}")
                            if spoken:
                                app.wait_for_speech(spoken, after=n)
                    finally:
                        audit.back_to_main()
            app.kill()

    def test_keys_typed_while_a_dialog_opens_reach_it(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            app, audit = start_heard(self, desk, orca, prepared_appdata(desk))
            # The name typed at once after the key that opens the form.
            desk.press("e", pause=0)
            desk.type_text("Anna")
            deadline = time.monotonic() + 10
            while reader.focus_in("Add Personal Event").get("text") != "Anna" and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(reader.focus_in("Add Personal Event").get("text"), "Anna")
            audit.back_to_main()
            # A Tab at once after S moves on from the first check box (it had re-focused that box).
            desk.press("s", pause=0)
            desk.press("Tab")
            second = "Play sound on application startup"
            deadline = time.monotonic() + 10
            while reader.focus_in("Settings")["name"] != second and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(reader.focus_in("Settings")["name"], second)
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
