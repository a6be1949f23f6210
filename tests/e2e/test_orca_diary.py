"""What Orca says over the diary: the note dialog's controls by their labels, the password
prompt, the diary's tree walked down to a note and read, the note opened for editing and the
deletion question."""

import json
import re
import unittest

from diary_files import DIARY_KEY, credentials_token, fernet_encrypt
from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"
NOTE = {"2025": {"03": {"14": {"21:07:33.250114": {"mood": "happy", "text": "Rain again"}}}}}


@unittest.skipIf(orca_missing(), orca_missing())
class DiaryHeardThroughOrca(unittest.TestCase):
    def test_note_dialog_password_tree_editor_and_question(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                         NOTES_ENCRYPTION_KEY=DIARY_KEY)
            files = {"Calderune/Orvane/data/notes.dat": fernet_encrypt(DIARY_KEY, json.dumps(NOTE).encode()),
                     "Calderune/Orvane/data/credential.enc": credentials_token(DIARY_KEY, "pw")}
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "[Diary]\npasswordenabled = True\n",
                                                                          files),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            said = audit.open("n", "Write New Note")
            self.assertIn("Write your note here. Press Enter to save, Escape to close. text.", said)
            self.assertIn("Current Mood: combo box.", audit.key("Tab", "note dialog"))
            self.assertEqual(audit.key("Tab", "note dialog"), ["Cancel push button."])
            audit.back_to_main()

            said = audit.open("shift+n", "Diary Locked")
            self.assertTrue(any(s.startswith("Enter diary password:") for s in said), said)
            desk.type_text("pw")
            said = audit.open("Return", "Meow's Diary")
            # The newest year, the row the tree opens on, is read as the diary opens.
            self.assertIn("2025 expanded", " ".join(said))

            said = []
            for combo in ("Down", "Right", "Right", "Right", "Right", "Right", "Right"):
                said += audit.key(combo, "diary")
            heard = " ".join(said)
            for text in ("03 - March", "14 (Friday)", "Happy", "09:07 PM: Rain again"):
                self.assertIn(text, heard)

            said = audit.open("Return", "Edit Note - 14/03/2025 09:07 PM")
            self.assertIn("Edit your note. Press Enter to save changes, Escape to cancel. text.", said)
            audit.open("Escape", "Meow's Diary")
            self.assertEqual(audit.key("Tab", "diary"), ["Edit Note push button."])
            self.assertEqual(audit.key("Tab", "diary"), ["Delete Note push button."])
            said = audit.open("Return", "Confirm Deletion")
            self.assertIn("Are you sure you want to delete the note from 14/03/2025 at 09:07 PM?", said[0])
            audit.open("Escape", "Meow's Diary")
            audit.back_to_main()
            self.assertTrue(app.running())
            app.kill()


if __name__ == "__main__":
    unittest.main()
