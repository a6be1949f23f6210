"""What Orca says over the observatory: the dialog announced with its title, each tab and its
controls by their own labels, and the main window once when Escape leaves."""

import time
import unittest

from harness import Desktop
from screen_reader import Audit, Orca, orca_missing
from test_observatory import MAIN_WINDOW, OBJECTS, TITLE, FakeNasa, answers, start


def to_the_menu_item(desk, orca, audit, app, n):
    """Once Orca has named the main window, the keys to the observatory's menu item."""
    orca.wait_for(audit.back[-1], after=0, timeout=30)
    desk.press("Tab")
    desk.press("Right")
    desk.press("Right")
    for _ in range(5):
        desk.press("Down")
    return app.wait_for_speech("Orvane Observatory (NASA)..., Item 6 of 7", after=n)


@unittest.skipIf(orca_missing(), orca_missing())
class ObservatoryHeardThroughOrca(unittest.TestCase):
    def test_tabs_and_their_controls(self):
        with Desktop() as desk, Orca(desk) as orca, FakeNasa() as nasa:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            app, n = start(desk, nasa)
            n = to_the_menu_item(desk, orca, audit, app, n)

            said = audit.open("Return", TITLE)
            self.assertIn("Earth Watch page tab.", said)
            app.wait_for_speech(OBJECTS, after=n)
            said = audit.key("Tab", "Earth Watch")
            self.assertIn("Scan Sector push button.", said)
            said = audit.key("Tab", "Earth Watch")
            self.assertEqual(said[0], "Auto-Monitor Background check box not checked.")
            for page, first in (("Deep Space", "Horsehead read only text."),
                                ("Blue Marble", "Loading Earth Image... read only text."),
                                ("Red Planet", "Contacting Mars Rovers... read only text."),
                                ("Solar Monitor", "Space Weather (Solar/Geomagnetic)"),
                                ("Exoplanet Hunter", "Latest Exoplanet Discoveries.")):
                said = audit.key("ctrl+alt+Page_Down", page)
                self.assertEqual(said[0], f"{page} page tab.")
                self.assertIn(first, said)
            said = audit.key("Tab", "Exoplanet Hunter")
            self.assertEqual(said, ["Scan Deep Space push button."])
            said = audit.key("Tab", "key field")
            self.assertEqual(said, ["NASA API Key (Optional): password text."])
            said = audit.key("Tab", "close button")
            self.assertEqual(said, ["Close Observatory push button."])
            audit.back_to_main()
            app.kill()

    def test_earth_watch_results_leave_the_user_on_deep_space(self):
        neo = answers()["/neo/rest/v1/feed"]

        def slow_neo(query):
            time.sleep(4)
            return neo

        with Desktop() as desk, Orca(desk) as orca, FakeNasa() as nasa:
            nasa.routes["/neo/rest/v1/feed"] = slow_neo
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            app, n = start(desk, nasa)
            n = to_the_menu_item(desk, orca, audit, app, n)
            said = audit.open("Return", TITLE)
            self.assertIn("Earth Watch page tab.", said)
            said = audit.key("ctrl+alt+Page_Down", "Deep Space")
            self.assertEqual(said[0], "Deep Space page tab.", said)
            mark = orca.mark()
            app.wait_for_speech(OBJECTS, after=n, timeout=20)
            said = orca.settle(mark, quiet=1.5)
            self.assertEqual([s for s in said if "Earth Watch" in s or "table" in s], [], said)
            # The next key goes on from where the user was.
            said = audit.key("Tab", "Deep Space")
            self.assertIn("View Full Image in Browser push button.", said)
            app.kill()


if __name__ == "__main__":
    unittest.main()
