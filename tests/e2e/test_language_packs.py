"""Language packs as a user meets them: the language manager (L) lists the service's packs, a
pack is downloaded beside the program and switched to, and the program speaks German from then
on; the dialog is named for a screen reader, Escape leaves it and the main window has the focus
again."""

import importlib.util
import json
import re
import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, assert_named_for_a_screen_reader, installation_file, prepared_appdata
from harness import Desktop
from hearing import Listener
from language_service import LanguageService, program_folder

MAIN_WINDOW = "Orvane - v1.7.0"
DIALOG = "Language Manager"
CONFIG = "Calderune/Orvane/config.ini"
LISTED = "Language list refreshed. 1 languages available."


def keys(desk, *combos):
    for combo in combos:
        desk.press(combo)
        time.sleep(0.3)


def open_the_manager(desk, service, prepare=None):
    """The program started beside its own copy (`prepare` given its folder first), its language
    manager open on the service's list: the program's folder, the program and the number of
    the list's line in its speech."""
    program = program_folder(desk)
    if prepare:
        prepare(program)
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url)
    app = desk.launch([str(program / "orvane")], appdata=prepared_appdata(desk),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=20)
    desk.wait_for_title(MAIN_WINDOW)
    desk.press("l")
    desk.wait_for_title(DIALOG)
    return program, app, app.wait_for_speech(LISTED, after=n)


class InstallAndSwitch(unittest.TestCase):
    def test_a_downloaded_pack_is_switched_to_and_heard(self):
        with Desktop() as desk, LanguageService(desk) as service:
            program = program_folder(desk)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url)
            app = desk.launch([str(program / "orvane")], appdata=prepared_appdata(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            heard = Listener(desk, app)
            n = app.wait_for_speech(WELCOME, timeout=20)
            desk.wait_for_title(MAIN_WINDOW)

            desk.press("l")
            desk.wait_for_title(DIALOG)
            n = app.wait_for_speech(LISTED, after=n)
            if importlib.util.find_spec("pyatspi"):
                assert_named_for_a_screen_reader(self, desk, DIALOG, {
                    "Browse & Download Languages from the Cloud", "Refresh List", "Help Translate!", "Close",
                    "Reset to Default (English)"})
            # The first row, then "Download / Update", confirmed.
            keys(desk, "Down", "Tab", "Tab", "Tab", "Return")
            desk.wait_for_title("Confirm Download")
            keys(desk, "Return")
            n = app.wait_for_speech("Successfully downloaded Deutsch.", after=n)
            desk.wait_for_title("Success")
            keys(desk, "Return")
            n = app.wait_for_speech(LISTED, after=n)
            pack = program / "locales" / "de"
            self.assertEqual((pack / "LC_MESSAGES" / "messages.mo").read_bytes(), service.catalog)
            metadata = json.loads((pack / "metadata.json").read_text(encoding="ascii"))
            self.assertEqual((metadata["name"], metadata["code"], metadata["server_last_updated"]),
                             ("Deutsch", "de", "2025-01-01"))

            # The row, now installed, then "Switch to Selected".
            keys(desk, "Down", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")
            n = app.wait_for_speech("Sprache gewechselt zu Deutsch. Fast fertig! Diese Übersetzung ist zu 85% fertig.",
                                    after=n)
            desk.wait_for_title(MAIN_WINDOW)
            app.wait_for_speech("Nichts Besonderes an diesem Tag.", after=n)
            self.assertIn("language = de\r\n", app.read_appdata(CONFIG))
            # The switch's own words are not cut by the calendar's reload.
            self.assertEqual(heard.cut_unheard(), [])
            heard.close()

            # Escape leaves the dialog and the main window has the keys again.
            desk.press("l")
            desk.wait_for_title(DIALOG)
            n = app.wait_for_speech(LISTED, after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("F6")
            app.wait_for_speech(re.compile(r"^Volume increased to \d+%$"), after=n)
            app.kill()


class RefusedDownload(unittest.TestCase):
    def test_the_keys_reach_the_dialog_again_after_a_refused_download(self):
        with Desktop() as desk, LanguageService(desk) as service:
            service.routes["/packs/de.mo"] = b"this is no catalogue"
            program, app, n = open_the_manager(desk, service)
            keys(desk, "Down", "Tab", "Tab", "Tab", "Return")
            desk.wait_for_title("Confirm Download")
            keys(desk, "Return")
            n = app.wait_for_speech(re.compile(r"^Error: "), after=n)
            desk.wait_for_title("Error")
            keys(desk, "Return")
            desk.wait_for_title(DIALOG)
            # The download button the user was on has the keys again: Escape leaves.
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertFalse((program / "locales" / "de").exists())
            app.kill()


class PacksThatCannotBeUsed(unittest.TestCase):
    def test_a_damaged_pack_is_refused_and_a_record_without_contributors_is_left_out(self):
        def damaged_pack(program):
            pack = program / "locales" / "zz"
            (pack / "LC_MESSAGES").mkdir(parents=True)
            (pack / "LC_MESSAGES" / "messages.mo").write_text('msgid "Language switched to"\nmsgstr "Zed"\n')
            (pack / "metadata.json").write_text(json.dumps({"name": "Zed", "code": "zz"}))

        with Desktop() as desk, LanguageService(desk) as service:
            service.routes["/languages.php"] = {"languages": [
                {"code": "xx", "name": "Broken", "status": {"percent": 50}},
                {"code": "zz", "name": "Zed", "status": {"percent": 80}, "contributors": ["Zoe"]}]}
            _, app, n = open_the_manager(desk, service, prepare=damaged_pack)
            self.assertIn("ERROR - language_manager - Language list: the record at position 0 lacks what a row shows",
                          app.output(lines=400))
            # The first Down is on the one row, Zed, installed: "Switch to Selected".
            keys(desk, "Down", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")
            app.wait_for_speech("Error: Failed to switch the language: the translation file of 'zz' is damaged: "
                                "bad magic number", after=n)
            desk.wait_for_title("Error")
            keys(desk, "Return")
            desk.wait_for_title(DIALOG)
            self.assertFalse([line for line in app.speech()[n:] if line.startswith("Language switched to")])
            self.assertNotIn("language = zz", app.read_appdata(CONFIG))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


class UpdateCheckAtStart(unittest.TestCase):
    def test_an_installed_pack_the_service_has_a_newer_version_of_is_told(self):
        with Desktop() as desk, LanguageService(desk) as service:
            program = program_folder(desk)
            pack = program / "locales" / "de"
            (pack / "LC_MESSAGES").mkdir(parents=True)
            (pack / "LC_MESSAGES" / "messages.mo").write_bytes(service.catalog)
            (pack / "metadata.json").write_text(json.dumps({
                "name": "Deutsch", "code": "de", "downloaded_at": "2024-06-01T10:00:00",
                "server_last_updated": "2024-06-01", "contributors": []}, indent=2))
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url)
            app = desk.launch([str(program / "orvane")], appdata=prepared_appdata(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech("Update available for: Deutsch.", timeout=20)
            self.assertIn("/languages.php?format=json", service.requests)
            app.kill()


if __name__ == "__main__":
    unittest.main()
