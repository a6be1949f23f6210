"""What Orca says over a first start and the main window's own dialogs: the agreement, the
keys of the calendar and its menu (nothing: they do not move the focus), the shortcut help
page by page, the country, a typed date and its error box, the filter and the legal notice."""

import re
import unittest

from fixtures import CLOSED_PORT, CONFIG, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


@unittest.skipIf(orca_missing(), orca_missing())
class MainWindowHeardThroughOrca(unittest.TestCase):
    def test_first_start_and_the_dialogs_of_the_main_window(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            appdata = prepared_appdata(desk)
            (appdata / CONFIG).unlink()  # a first start
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})

            said = orca.wait_for(re.compile(r"^Orvane User Agreement dialog"), after=0, timeout=30)
            # Announced as a dialog by its title (Orca may join the first text to it).
            self.assertTrue(said[0].startswith("Orvane User Agreement dialog"), said)
            self.assertIn("I have read and agree to the terms. check box not checked.", audit.labelled(said, "agreement"))
            self.assertEqual(audit.key("Tab", "agreement"), ["Cancel and Exit push button."])
            audit.key("Tab", "agreement")  # the agreement text
            audit.key("Tab", "agreement")  # the check box again
            self.assertEqual(audit.key("space", "agreement"), ["checked"])
            self.assertEqual(audit.key("Tab", "agreement"), ["Agree and Continue push button."])
            audit.back_to_main("Return")
            n = app.wait_for_speech(WELCOME, timeout=15)

            # Keys that change what the window shows and says, never where the focus is.
            mark = orca.mark()
            for key in ("Right", "Left", "Down", "Up", "Tab", "Down", "Right", "Tab"):
                desk.press(key)
            app.wait_for_speech("Back to Calendar.", after=n)
            self.assertEqual(orca.settle(mark, quiet=1.5), [])

            # The shortcut help: both pages by Ctrl+Tab and Ctrl+PageDown, and from the tab strip.
            audit.open("h", "Help - Keyboard Shortcuts")
            self.assertIn("Global Hotkeys page tab.", audit.key("ctrl+Tab", "help"))
            self.assertIn("Local Hotkeys page tab.", audit.key("ctrl+Next", "help"))
            self.assertIn("Close push button.", audit.key("Tab", "help"))
            self.assertEqual(audit.key("Tab", "help"), ["Local Hotkeys page tab."])
            self.assertEqual(audit.key("Right", "help"), ["Global Hotkeys page tab."])
            audit.back_to_main()

            said = audit.open("c", "Country Selection")
            self.assertIn("Choose country:", said)
            audit.key("Tab", "country")
            audit.back_to_main()

            audit.open("g", "Go to Date")
            desk.type_text("zzz")
            said = audit.open("Return", "Parsing Error")
            self.assertIn("Could not understand the date format 'zzz'.", said[0])
            audit.open("Return", "Go to Date")
            audit.back_to_main()

            # The filter's group labels are said once each, by the controls they name.
            said = audit.open("f", "Filter Events")
            for key in ("Tab", "Tab", "Tab", "Tab"):
                said += audit.key(key, "filter")
            self.assertEqual(said.count("Filter by Red Date Status panel."), 1, said)
            self.assertEqual(said.count("Filter by Event Type combo box."), 1, said)
            self.assertFalse([s for s in said if "Filter by Red Date Status Filter by" in s], said)
            audit.back_to_main()

            said = audit.open("F1", "Legal Information", focus="License Agreement page tab.")
            self.assertIn("License Agreement page tab.", said)
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
