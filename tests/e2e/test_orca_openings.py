"""Every dialog of the main window opened by its key, with Orca: what Orca says first is the
dialog's title and then the control with the focus, by its own label and hint, and none of the
dialog's other texts; Escape brings the user back to the calendar, where the program says the
date they are on, once, and Orca the window's title at most once."""

import json
import unittest

from fixtures import GARDEN, FakeWebService, prepared_appdata, today_said
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard
from test_orca_walk_settings import SERVICE

# The key, the dialog's title, and for a message box its message, which it says with its title.
DIALOGS = [
    ("F1", "Legal Information", None),
    ("g", "Go to Date", None),
    ("h", "Help - Keyboard Shortcuts", None),
    ("s", "Settings", None),
    ("f", "Filter Events", None),
    ("l", "Language Manager", None),
    ("c", "Country Selection", None),
    ("b", "Submit Feedback", None),
    ("a", "Add New Task", None),
    ("shift+a", "Manage Reminder Tasks", None),
    ("e", "Add Personal Event", None),
    ("shift+e", "Manage Personal Events", None),
    ("n", "Write New Note", None),
    ("shift+n", "Meow's Diary", None),
    ("shift+m", "Manage Routines", None),
    ("p", "Log Period", None),
    ("shift+p", "Holistic Cycle Analysis", None),
    ("o", "Your Mood Journey", None),
    ("z", "Select Your Zodiac Sign", None),
    ("q", "Confirm Exit", "Are you sure you want to exit?"),
]
# Orca reads a dialog's loose texts of three words or more.
LOOSE = 3


@unittest.skipIf(orca_missing(), orca_missing())
class DialogsOpenOnTheirOwnWords(unittest.TestCase):
    def test_every_dialog_by_its_key_and_back_to_the_date(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader, FakeWebService(SERVICE) as service:
            appdata = prepared_appdata(desk, files={"Calderune/Orvane/data/Meow/Garden.orv": json.dumps(GARDEN)})
            app, audit = start_heard(self, desk, orca, appdata, WEB_SERVICE_URL=service.url)
            for key, title, message in DIALOGS:
                with self.subTest(dialog=title):
                    try:
                        self.check_opening(reader, title, message, audit.open(key, title))
                    finally:
                        audit.back_to_main()
            # The one dialog that only the spoken menu opens, and back in the menu no date.
            for key in ("Tab", "Right", "Right", "Down", "Down", "Down", "Down", "Down"):
                desk.press(key)
            n = app.wait_for_speech("Orvane Observatory (NASA)..., Item 6 of 7")
            try:
                self.check_opening(reader, "Orvane Observatory", None, audit.open("Return", "Orvane Observatory"))
            finally:
                audit.back_to_main(date=False)
            orca.settle(orca.mark(), quiet=1.5)
            self.assertNotIn(today_said(), app.speech()[n:])
            app.kill()

    def check_opening(self, reader, title, message, said):
        opening = f"{title} dialog {message}" if message else f"{title} dialog"
        self.assertEqual(said[0].rstrip("."), opening.rstrip("."), said)
        if message:
            return
        # What follows names the group and page around the focused control, then the control.
        focus = reader.focus_in(title)
        own = f"{focus['name']} {focus.get('description', '')}"
        heard = " ".join(s for s in said[1:] if not s.endswith((" panel.", " page tab.")))
        loose = [t for t in reader.texts(title) if len(t.split()) >= LOOSE and t not in own and t in heard]
        self.assertEqual(loose, [], f"{title}: read besides its focused control: {said}")


if __name__ == "__main__":
    unittest.main()
