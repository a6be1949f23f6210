"""The diary as a user meets it: a note written with a mood is found in the diary under its
date and mood, edited and deleted; with a password set, the diary asks for it and refuses a
wrong one; a password file that cannot be read keeps the diary locked until the user sets a
new password; a diary file that cannot be read is kept, the user is told so each time, and no
note is asked for that could not be kept; every dialog is named for a screen reader, Escape
leaves it and the main window has the focus again; an edit of a note that another copy of the
program changed meanwhile writes over neither text, says what the note is now, and the open diary
shows the note as the file holds it."""

import importlib.util
import json
import re
import time
import unittest

from diary_files import DIARY_KEY, credentials_token, fernet_decrypt, fernet_encrypt
from fixtures import (CLOSED_PORT, WELCOME, assert_named_for_a_screen_reader, installation_file, prepared_appdata,
                      reader_rows, today_said)
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
DIARY = "Meow's Diary"
NOTES = "Calderune/Orvane/data/notes.dat"
CREDENTIALS = "Calderune/Orvane/data/credential.enc"
NOTE_ROW = re.compile(r"^\d\d:\d\d [AP]M: ")


def start(desk, settings_extra="", files=None):
    """The program on accepted settings with the diary key of the tests, once it has welcomed
    and its main window has the focus."""
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                 NOTES_ENCRYPTION_KEY=DIARY_KEY)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, settings_extra, files),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def wait_for_rows(desk, title, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        found = reader_rows(desk, title)
        if predicate(found):
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"the tree of {title!r} shows {found!r}")
        time.sleep(0.3)


def open_diary(desk):
    desk.press("shift+n")
    desk.wait_for_title(DIARY)


def walk_to_the_note(desk):
    """From the newest year (open when the diary opens): into its month, day, mood and note."""
    desk.press("Down")
    for _ in range(6):
        desk.press("Right")
        time.sleep(0.15)


class WriteReadEditDelete(unittest.TestCase):
    def test_a_note_with_a_mood_from_writing_to_deleting(self):
        with Desktop() as desk:
            app, n = start(desk)

            # Write: the text, then the second mood of the list ("Happy"), then Enter.
            desk.press("n")
            desk.wait_for_title("Write New Note")
            desk.type_text("Rain again")
            desk.press("Tab")
            desk.press("Down")
            desk.press("shift+Tab")
            desk.press("Return")
            deadline = time.monotonic() + 10
            while not app.appdata_path(NOTES).exists():
                self.assertLess(time.monotonic(), deadline, app.output())
                time.sleep(0.1)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            tree = json.loads(fernet_decrypt(DIARY_KEY, app.read_appdata(NOTES)))
            (year, months), = tree.items()
            (month, days), = months.items()
            (day, notes), = days.items()
            (time_key, note), = notes.items()
            self.assertEqual(note, {"mood": "happy", "text": "Rain again"})

            # Read: the note is under its year, month, day and mood.
            open_diary(desk)
            walk_to_the_note(desk)
            shown = wait_for_rows(desk, DIARY, lambda r: any(NOTE_ROW.match(x) for x in r))
            self.assertEqual(shown[0], year)
            self.assertTrue(shown[1].startswith(month + " - "), shown)
            self.assertTrue(shown[2].startswith(day + " ("), shown)
            self.assertEqual(shown[3], "Happy")
            self.assertRegex(shown[4], NOTE_ROW.pattern + "Rain again$")

            # Edit: Enter on the note, a new text, Enter.
            desk.press("Return")
            desk.wait_for_title(re.compile(r"^Edit Note - " + f"{day}/{month}/{year} " + r"\d\d:\d\d [AP]M$"))
            desk.press("ctrl+a")
            desk.type_text("Sun at last")
            desk.press("Return")
            n = app.wait_for_speech("Note updated successfully.", after=n)
            desk.wait_for_title(DIARY)
            # Filled anew with its rows still open, the user on the note they edited.
            wait_for_rows(desk, DIARY, lambda r: r[:4] == shown[:4] and len(r) == 5 and r[4].endswith(": Sun at last"))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # Delete: the note again, "Delete Note", Yes.
            open_diary(desk)
            walk_to_the_note(desk)
            wait_for_rows(desk, DIARY, lambda r: any(x.endswith(": Sun at last") for x in r))
            desk.press("Tab")
            desk.press("Tab")
            desk.press("space")
            desk.wait_for_title("Confirm Deletion")
            desk.press("alt+y")
            n = app.wait_for_speech("Note deleted.", after=n)
            desk.wait_for_title(DIARY)
            wait_for_rows(desk, DIARY, lambda r: r == ["No notes yet. Press 'n' in the main window to add one!"])
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(fernet_decrypt(DIARY_KEY, app.read_appdata(NOTES)), b"{}")
            self.assertTrue(app.running())
            app.kill()


class Password(unittest.TestCase):
    def test_the_diary_asks_for_its_password_and_refuses_a_wrong_one(self):
        with Desktop() as desk:
            app, n = start(desk, "[Diary]\npasswordenabled = True\n",
                           {CREDENTIALS: credentials_token(DIARY_KEY, "open sesame")})
            # Refused: said, and the diary stays shut.
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.type_text("open sesame ")
            desk.press("Return")
            n = app.wait_for_speech("Incorrect password.", after=n)
            desk.wait_for_title(MAIN_WINDOW)
            # Escape at the prompt: nothing said of the diary.
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # The right one opens it; writing never asks.
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.type_text("open sesame")
            desk.press("Return")
            desk.wait_for_title(DIARY)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("n")
            desk.wait_for_title("Write New Note")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # Each return to the calendar says the date, and nothing else is said.
            self.assertEqual([line for line in app.speech()[n + 1:] if line != "[cancel]"], [today_said()] * 4)
            self.assertTrue(app.appdata_path(CREDENTIALS).exists())
            app.kill()

    def test_a_password_file_that_cannot_be_read_keeps_the_diary_locked_until_the_user_chooses(self):
        with Desktop() as desk:
            app, n = start(desk, "[Diary]\npasswordenabled = True\n", {CREDENTIALS: "junk"})
            told = ("Your diary password file could not be read. It has been kept as it is, and your diary stays "
                    "protected.")
            # Escape at the question: the diary stays shut, protection on, the file kept.
            desk.press("shift+n")
            n = app.wait_for_speech(told, after=n)
            desk.wait_for_title("Diary Password")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertIn("passwordenabled = True", app.read_appdata("Calderune/Orvane/config.ini"))
            self.assertEqual(app.read_appdata(CREDENTIALS), "junk")
            # A new password, typed twice: the diary opens, and asks for it next time.
            desk.press("shift+n")
            n = app.wait_for_speech(told, after=n)
            desk.wait_for_title("Diary Password")
            desk.press("Return")  # Set New Password
            desk.wait_for_title("Set Diary Password")
            desk.type_text("new one")
            desk.press("Tab")
            desk.type_text("new one")
            desk.press("Return")
            n = app.wait_for_speech("Your new diary password is set.", after=n)
            desk.wait_for_title(DIARY)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.type_text("new one")
            desk.press("Return")
            desk.wait_for_title(DIARY)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertNotEqual(app.read_appdata(CREDENTIALS), "junk")
            app.kill()

    def test_a_diary_file_that_cannot_be_read_is_kept_and_no_note_is_asked_for(self):
        with Desktop() as desk:
            app, n = start(desk, files={NOTES: "not a diary"})
            told = ("Your diary file could not be read, so it has been left as it is. New notes cannot be saved "
                    "until it can be read again.")
            for _ in range(2):
                desk.press("n")
                n = app.wait_for_speech(told, after=n + 1)
                # No note dialog: the next key is the calendar's, which says the time.
                desk.press("t")
                n = app.wait_for_speech(re.compile(r"^The current time is "), after=n + 1)
                self.assertEqual(desk.window_title(desk.active_window()), MAIN_WINDOW)
            # The diary's view tells it too, each time it opens.
            open_diary(desk)
            n = app.wait_for_speech(told, after=n + 1)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertNotIn("Failed to save note.", app.speech())
            self.assertEqual(app.read_appdata(NOTES), "not a diary")
            app.kill()


def diary_text(tree):
    return fernet_encrypt(DIARY_KEY, json.dumps(tree, indent=4, sort_keys=True).encode())


def notes_in(app):
    """Time key -> text of every note notes.dat holds now."""
    tree = json.loads(fernet_decrypt(DIARY_KEY, app.read_appdata(NOTES)))
    return {time_key: note["text"] for months in tree.values() for days in months.values()
            for times in days.values() for time_key, note in times.items()}


class ChangedElsewhere(unittest.TestCase):
    def test_an_edit_after_the_note_was_edited_outside_keeps_both_texts_and_says_so(self):
        first = {"2024": {"03": {"05": {"09:00:00.000000": {"mood": "happy", "text": "As opened"}}}}}
        with Desktop() as desk:
            app, n = start(desk, files={NOTES: diary_text(first)})
            open_diary(desk)
            walk_to_the_note(desk)
            wait_for_rows(desk, DIARY, lambda r: any(x.endswith(": As opened") for x in r))
            desk.press("Return")
            desk.wait_for_title("Edit Note - 05/03/2024 09:00 AM")

            # Another copy of the program rewrites the note while the editor is open.
            theirs = {"2024": {"03": {"05": {"09:00:00.000000": {"mood": "happy", "text": "Their words"}}}}}
            app.appdata_path(NOTES).write_text(diary_text(theirs))
            desk.press("ctrl+a")
            desk.type_text("My words")
            desk.press("Return")
            n = app.wait_for_speech("This note was changed elsewhere, so your changes were not saved. It now reads: "
                                    "Their words (Happy). Press Enter to save yours in its place, or Escape to keep "
                                    "it as it is.", after=n)
            self.assertEqual(notes_in(app), {"09:00:00.000000": "Their words"})
            self.assertNotIn("Note updated successfully.", app.speech()[n:])
            desk.wait_for_title("Edit Note - 05/03/2024 09:00 AM")  # the user's text is still theirs to save

            # Told what it is now, Escape keeps it: the diary shows it as the file holds it.
            desk.press("Escape")
            desk.wait_for_title(DIARY)
            wait_for_rows(desk, DIARY, lambda r: any(x.endswith(": Their words") for x in r))
            self.assertEqual(notes_in(app), {"09:00:00.000000": "Their words"})

            # Edited again, the user's words go in only with the other text heard first.
            desk.press("Return")
            desk.wait_for_title("Edit Note - 05/03/2024 09:00 AM")
            desk.press("ctrl+a")
            desk.type_text("My words")
            desk.press("Return")
            n = app.wait_for_speech("Note updated successfully.", after=n)
            self.assertEqual(notes_in(app), {"09:00:00.000000": "My words"})
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


class DialogsForAScreenReader(unittest.TestCase):
    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_focusable_control_of_the_diary_dialogs_has_a_name(self):
        with Desktop() as desk:
            app, _ = start(desk, "[Diary]\npasswordenabled = True\n",
                           {CREDENTIALS: credentials_token(DIARY_KEY, "pw")})
            for key, title, then, expected in (
                    ("n", "Write New Note", None,
                     {"Write your note here. Press Enter to save, Escape to close.", "Cancel"}),
                    ("shift+n", "Diary Locked", None, {"Enter diary password:"}),
                    ("shift+n", DIARY, "pw", {"Diary Notes", "Edit Note", "Delete Note", "Close Diary"})):
                desk.press(key)
                if then:
                    desk.wait_for_title("Diary Locked")
                    desk.type_text(then)
                    desk.press("Return")
                desk.wait_for_title(title)
                # A tree's rows are read by their text cell; its icon cells have no text of their own.
                assert_named_for_a_screen_reader(self, desk, title, expected, skip_roles=("table cell",))
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
