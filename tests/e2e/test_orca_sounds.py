"""What Orca says over the Sounds page, the theme editor and the sound-pack manager: each
window announced as a dialog, every control by its own label; the manager's Tab order follows
its buttons as laid out, and its delete question opens on No."""

import unittest

from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, Reader, orca_missing
from test_sound_themes import theme_archive, wav_bytes

MAIN_WINDOW = "Orvane - v1.7.0"


@unittest.skipIf(orca_missing(), orca_missing())
class SoundsHeardThroughOrca(unittest.TestCase):
    def test_sounds_page_theme_editor_and_pack_manager(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader, FakeWebService({"/sounds.php": {"soundpacks": [
                {"name": "Birdsong", "filename": "birdsong.orv", "author": "Ann", "downloads": 5}]}}) as service:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url)
            appdata = prepared_appdata(desk)
            pack = appdata / "Calderune/Orvane/sounds/birdsong.orv"
            pack.parent.mkdir(parents=True)
            pack.write_bytes(theme_archive({"success.wav": wav_bytes(2100)}))
            app = desk.launch([orvane_binary()], appdata=appdata,
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            audit.open("s", "Settings")
            audit.key("shift+Tab", "tabs")
            audit.key("End", "tabs")
            self.assertIn("Sounds page tab.", audit.key("Left", "tabs"))
            self.assertIn("Active Theme: combo box.", audit.key("Tab", "sounds page"))
            self.assertIn("Get More Online... push button.", audit.key("Tab", "sounds page"))
            self.assertIn("Create New... push button.", audit.key("Tab", "sounds page"))
            self.assertIn("Edit Selected... push button.", audit.key("Tab", "sounds page"))

            said = audit.open("space", "Edit Sound Theme: default.orv")
            self.assertTrue(any("Sound Event" in s for s in said), said)
            self.assertIn("Preview push button.", audit.key("Tab", "theme editor"))
            orca.after_key(desk, "Escape", expect="Edit Selected... push button.")

            audit.key("shift+Tab", "sounds page")
            audit.key("shift+Tab", "sounds page")
            said = audit.open("space", "Soundpack Manager")
            app.wait_for_speech("Soundpack list refreshed. 1 packs available.")
            self.assertTrue(any("Search..." in s for s in said), said)
            self.assertTrue(any(s.startswith("Sort by") for s in audit.key("Tab", "pack manager")))
            said = audit.key("Tab", "pack manager")  # one stop for the sort box
            self.assertTrue(any("Soundpacks" in s for s in said), said)
            # An installed pack chosen: Tab goes along the buttons as they stand.
            orca.after_key(desk, "Home", silent=True)
            stops = []
            for _ in range(6):
                audit.key("Tab", "pack manager")
                stops.append(reader.focus_in("Soundpack Manager")["name"])
            self.assertEqual(stops, ["Description", "Refresh List", "Download", "Apply Soundpack", "Delete", "Close"])
            audit.key("shift+Tab", "pack manager")
            said = audit.open("space", "Confirm Delete", focus="No push button.")
            self.assertEqual(said[0], "Confirm Delete dialog Are you sure you want to delete 'Birdsong'?")
            orca.after_key(desk, "Escape", expect="Delete push button.")
            orca.after_key(desk, "Escape", expect="Get More Online... push button.")
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
