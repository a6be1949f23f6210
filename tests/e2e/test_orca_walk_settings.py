"""A walk with Orca over the settings dialogs, each opened as a user opens it: every page of
the settings notebook, the password dialogs, the new sound theme's name, the sound-pack manager
and the language manager. At each dialog Orca announces "<title> dialog", the focus opens on a
named control, every Tab stop is showing and read by its own label, no mnemonic serves two
controls, and Escape returns to where the dialog was opened."""

import unittest

from fixtures import FakeWebService, prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, Walk, orca_missing, start_heard

SERVICE = {"/sounds.php": {"soundpacks": [{"name": "Birdsong", "filename": "birdsong.orv", "author": "Ann",
                                           "downloads": 5}]},
           "/languages.php": {"languages": [{"code": "de", "name": "Deutsch", "status": {"percent": 85},
                                             "contributors": ["Anna"], "last_updated": "2025-01-01",
                                             "download_url": "http://127.0.0.1:9/de.mo"}]}}


@unittest.skipIf(orca_missing(), orca_missing())
class SettingsWalkedWithOrca(unittest.TestCase):
    def test_settings_pages_and_their_dialogs(self):
        with Desktop() as desk, Orca(desk) as orca, FakeWebService(SERVICE) as service, Reader(desk) as reader:
            app, audit = start_heard(self, desk, orca, prepared_appdata(desk), WEB_SERVICE_URL=service.url)

            # Every page of the notebook: the first from the control it opens on, then each from its
            # tab.
            audit.walk(reader, "s", "Settings", close=None)
            pages = []
            for _ in range(4):
                reader.tab_to(desk, "Settings", pages[-1] if pages else "General", key="shift+Tab")
                said = audit.key("Right", "Settings")
                pages += [s[:-len(" page tab.")] for s in said if s.endswith(" page tab.")]
                walk = Walk(audit, reader, "Settings")
                walk.check_mnemonics()
                walk.round()
            self.assertEqual(pages, ["Notes", "Hotkeys", "Sounds", "User"])

            # The sounds page: the new theme's name, then the pack manager.
            reader.tab_to(desk, "Settings", "User", key="shift+Tab")
            self.assertIn("Sounds page tab.", audit.key("Left", "Settings"))
            reader.tab_to(desk, "Settings", "Create New...")
            walk = audit.walk(reader, "space", "Create New Sound Theme", close=None)
            self.assertIn("Enter a name for the new theme: text.", sum(walk.said, []))
            orca.after_key(desk, "Escape", expect="Create New... push button.")
            reader.tab_to(desk, "Settings", "Get More Online...")
            audit.walk(reader, "space", "Soundpack Manager", close=None)
            orca.after_key(desk, "Escape", expect="Get More Online... push button.")
            audit.back_to_main()

            audit.walk(reader, "l", "Language Manager")
            app.kill()


if __name__ == "__main__":
    unittest.main()
