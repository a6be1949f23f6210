"""A walk with Orca over the task, picker and diary dialogs, each opened by its key from the
main window: the task editor, the task tree and the editor opened from it, go-to-date, the
filter, the country choice, the note dialog and the diary's password prompt. At each dialog
Orca announces "<title> dialog", the focus opens on a named control, every Tab stop is showing
and read by its own label, no mnemonic serves two controls, and Escape returns to where the
dialog was opened."""

import json
import unittest

from diary_files import DIARY_KEY, credentials_token, fernet_encrypt
from fixtures import CLOSED_PORT, GARDEN, prepared_appdata
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard

NOTE = {"2025": {"03": {"14": {"21:07:33.250114": {"mood": "happy", "text": "Rain again"}}}}}


@unittest.skipIf(orca_missing(), orca_missing())
class TasksPickersAndDiaryWalkedWithOrca(unittest.TestCase):
    def test_dialogs_opened_by_their_keys(self):
        with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
            files = {"Calderune/Orvane/data/Meow/Garden.orv": json.dumps(GARDEN),
                     "Calderune/Orvane/data/notes.dat": fernet_encrypt(DIARY_KEY, json.dumps(NOTE).encode()),
                     "Calderune/Orvane/data/credential.enc": credentials_token(DIARY_KEY, "pw")}
            appdata = prepared_appdata(desk, "[Diary]\npasswordenabled = True\n", files)
            app, audit = start_heard(self, desk, orca, appdata, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                     NOTES_ENCRYPTION_KEY=DIARY_KEY)

            audit.walk(reader, "a", "Add New Task")
            audit.walk(reader, "A", "Manage Reminder Tasks", close=None)
            orca.after_key(desk, "Home", silent=True)  # the first row chosen
            audit.walk(reader, "Return", "Edit Task / Project", close=None)
            audit.open("Escape", "Manage Reminder Tasks")
            audit.back_to_main()

            for key, title in (("g", "Go to Date"), ("f", "Filter Events"), ("c", "Country Selection"),
                               ("n", "Write New Note"), ("shift+n", "Diary Locked")):
                audit.walk(reader, key, title)
            app.kill()


if __name__ == "__main__":
    unittest.main()
