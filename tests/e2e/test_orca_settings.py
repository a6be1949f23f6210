"""What Orca says over the settings dialog, its hotkeys page and the password dialog: each
dialog announced as a dialog, every control by its own label, lists with their rows."""

import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, Reader, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


@unittest.skipIf(orca_missing(), orca_missing())
class SettingsHeardThroughOrca(unittest.TestCase):
    def test_settings_pages_and_password_dialog(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            said = audit.open("s", "Settings")
            self.assertIn("Confirm before exiting the application check box checked.", said)
            for _ in range(3):
                audit.key("Tab", "general page")
            self.assertIn("City for Weather Forecast:", " ".join(audit.key("Tab", "general page")))
            self.assertIn("Date Format: combo box.", " ".join(audit.key("Tab", "general page")))
            audit.key("Tab", "general page")
            said = audit.key("Tab", "general page")
            self.assertEqual(said[:2], ["Welcome message format: text.", "Hi {username}! Welcome to Orvane. selected."])
            said = audit.key("ctrl+Next", "notes page")
            self.assertIn("Encrypt diary with a password check box not checked.", said)
            said = audit.open("space", "Set Diary Password")
            self.assertIn("Enter new password: password text.", said)
            desk.type_text("moon")
            self.assertIn("Confirm new password: password text.", audit.key("Tab", "password dialog"))
            self.assertIn("Show Passwords check box not checked.", audit.key("Tab", "password dialog"))
            # Shown, the first password takes the focus with the caret after its text: a key adds to it.
            desk.press("space")
            with Reader(desk) as reader:
                deadline = time.monotonic() + 10
                while reader.focus_in("Set Diary Password")["name"] != "Enter new password:" and \
                        time.monotonic() < deadline:
                    time.sleep(0.1)
                orca.settle(orca.mark(), quiet=1.0)
                desk.type_text("s")
                while reader.focus_in("Set Diary Password").get("text") != "moons" and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual(reader.focus_in("Set Diary Password").get("text"), "moons")
            orca.after_key(desk, "Escape", expect="Encrypt diary with a password check box not checked.")
            # The hotkeys page: both lists are read with their rows, the editor by its labels.
            said = " ".join(audit.key("ctrl+Next", "hotkeys page"))
            self.assertIn("Hotkeys page tab.", said)
            self.assertIn("Actions.", said)
            self.assertIn("Action: Select/Calculate Date Distance", said)
            said = " ".join(audit.key("Tab", "hotkeys page"))
            self.assertIn("Assigned Hotkeys for Selected Action.", said)
            self.assertIn("table with 1 row 2 columns", said)
            self.assertIn("Remove Selected Hotkey push button.", audit.key("Tab", "hotkeys page"))
            for modifier in ("Ctrl", "Alt", "Shift", "Win"):
                self.assertIn(f"{modifier} check box not checked.", audit.key("Tab", "hotkeys page"))
            self.assertIn("Key: text.", audit.key("Tab", "hotkeys page"))
            self.assertIn("Local.", audit.key("Tab", "hotkeys page"))
            self.assertIn("Add as New Hotkey push button.", audit.key("Tab", "hotkeys page"))
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
