"""A walk with Orca over the observatory, opened from the spoken menu, and over each of its six
tabs: the dialog announced as "<title> dialog", the focus opens on a named control, every Tab
stop of each tab is showing and read by its own label, no mnemonic serves two controls, and
Escape returns to the main window with one announcement."""

import unittest

from harness import Desktop
from screen_reader import Audit, Orca, Reader, Walk, orca_missing
from test_observatory import MAIN_WINDOW, OBJECTS, TITLE, FakeNasa, start


@unittest.skipIf(orca_missing(), orca_missing())
class ObservatoryWalkedWithOrca(unittest.TestCase):
    def test_every_tab(self):
        with Desktop() as desk, Orca(desk) as orca, FakeNasa() as nasa, Reader(desk) as reader:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            app, n = start(desk, nasa)
            orca.wait_for(audit.back[-1], after=0, timeout=30)
            for combo in ("Tab", "Right", "Right", "Down", "Down", "Down", "Down", "Down"):
                desk.press(combo)
            n = app.wait_for_speech("Orvane Observatory (NASA)..., Item 6 of 7", after=n)
            audit.walk(reader, "Return", TITLE, close=None)
            app.wait_for_speech(OBJECTS, after=n)
            # The pages turn from the list too, which keeps Ctrl+Page Down otherwise.
            reader.tab_to(desk, TITLE, "Real-Time Tracking: Near-Earth Asteroids & Active Meteor Showers.")
            self.assertIn("Deep Space page tab.", audit.key("ctrl+Page_Down", TITLE))
            self.assertIn("Earth Watch page tab.", audit.key("ctrl+Page_Up", TITLE))
            for _ in range(5):
                audit.key("ctrl+alt+Page_Down", TITLE)
                walk = Walk(audit, reader, TITLE)
                walk.check_mnemonics()
                walk.round()
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
