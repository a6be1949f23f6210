"""What Orca says over the language manager: announced as a dialog with its list, every row
read cell by cell, every button by its label, the download's confirmation, and the main
window again after Escape."""

import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop
from language_service import LanguageService, program_folder
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"
LIST = "Browse & Download Languages from the Cloud."
ROW = ["Deutsch.", "de.", "85%", "Anna, Bernd.", "Not Installed."]


def start(desk, orca, audit, service):
    """The program started beside its own copy, Orca on its main window: the folder and the
    program."""
    program = program_folder(desk)
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url)
    app = desk.launch([str(program / "orvane")], appdata=prepared_appdata(desk),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    app.wait_for_speech(WELCOME, timeout=20)
    orca.wait_for(audit.back[-1], after=0, timeout=30)
    return program, app


@unittest.skipIf(orca_missing(), orca_missing())
class LanguageManagerHeardThroughOrca(unittest.TestCase):
    def test_list_buttons_and_confirmation(self):
        with Desktop() as desk, Orca(desk) as orca, LanguageService(desk) as service:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            program, app = start(desk, orca, audit, service)

            said = audit.open("l", "Language Manager")
            self.assertIn(LIST, said)
            app.wait_for_speech("Language list refreshed. 1 languages available.")
            self.assertEqual(audit.key("Down", "list"), ROW)
            for label in ("Refresh List", "Help Translate!", "Download / Update", "Close",
                          "Reset to Default (English)"):
                self.assertEqual(audit.key("Tab", "buttons"), [f"{label} push button."])
            said = audit.key("Tab", "back to the list")
            self.assertEqual(said[0], LIST)
            self.assertEqual(said[-5:], ROW)

            for _ in range(3):
                orca.after_key(desk, "Tab")
            said = audit.key("Return", "confirmation")
            self.assertEqual(said, ["Confirm Download dialog Download language pack for Deutsch (de)?",
                                    "Yes push button."])
            said = orca.after_key(desk, "Escape", expect="Download / Update push button.")
            self.assertIn("Language Manager dialog.", said)
            audit.back_to_main()
            self.assertFalse((program / "locales").exists())
            app.kill()


    def test_the_first_down_in_a_fresh_list_is_on_its_first_row(self):
        with Desktop() as desk, Orca(desk) as orca, LanguageService(desk) as service:
            first = service.routes["/languages.php"]["languages"][0]
            service.routes["/languages.php"]["languages"].append(
                dict(first, code="fr", name="Francais", contributors=["Cleo"]))
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            program, app = start(desk, orca, audit, service)

            audit.open("l", "Language Manager")
            app.wait_for_speech("Language list refreshed. 2 languages available.")
            self.assertEqual(audit.key("Down", "first row"), ROW)
            self.assertEqual(audit.key("Down", "second row"), ["Francais.", "fr.", "85%", "Cleo.", "Not Installed."])
            self.assertEqual(audit.key("Up", "first row again"), ROW)
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
