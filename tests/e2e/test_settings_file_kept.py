"""config.ini as other writers leave it: a file cut short before its last section is no first
start (the start says so once, keeps the file and the diary stays protected); a diary password
another copy set meanwhile is neither replaced nor removed unchecked; a settings file that cannot
be written makes the agreement's acceptance and the hide hotkey say what stays in effect."""

import time
import unittest

from diary_files import DIARY_KEY, credentials_token
from fixtures import CLOSED_PORT, CONFIG, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
CREDENTIALS = "Calderune/Orvane/data/credential.enc"
INCOMPLETE = ("The settings file config.ini was incomplete, perhaps still being written elsewhere. It is kept as it "
              "is, and the settings it lacks keep their defaults for now.")


def launch(desk, appdata):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                 NOTES_ENCRYPTION_KEY=DIARY_KEY)
    return desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})


def wait_for(test, what, condition, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            test.fail(what)
        time.sleep(0.1)


class CutShort(unittest.TestCase):
    def test_a_file_cut_before_its_last_section_is_said_kept_and_the_diary_stays_protected(self):
        with Desktop() as desk:
            cut = ("[Settings]\r\nagreementaccepted = True\r\nwindowvisible = True\r\n\r\n[Sound]\r\nvolume = 0.5\r\n"
                   "\r\n[Diary]\r\npasswordenabled = True\r\n\r\n")
            appdata = prepared_appdata(desk, files={CREDENTIALS: credentials_token(DIARY_KEY, "open sesame")})
            (appdata / CONFIG).write_text(cut, newline="")
            app = launch(desk, appdata)
            n = app.wait_for_speech(WELCOME, timeout=15)
            app.wait_for_speech(INCOMPLETE, after=n)
            desk.wait_for_title(MAIN_WINDOW)
            # Protection is what the file said: the diary asks for its password.
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(app.appdata_path(CONFIG).read_bytes().decode(), cut, "kept as it is")
            self.assertTrue(app.appdata_path(CREDENTIALS).exists())
            self.assertEqual(app.speech().count(INCOMPLETE), 1, "said once")
            app.kill()


class TwoCopies(unittest.TestCase):
    def test_a_password_set_by_the_other_copy_is_kept_and_is_the_one_asked_for(self):
        with Desktop() as desk:
            app = launch(desk, prepared_appdata(desk))
            n = app.wait_for_speech(WELCOME, timeout=15)
            desk.wait_for_title(MAIN_WINDOW)
            wait_for(self, "the start completed no config.ini",
                     lambda: "passwordenabled = False" in (app.read_appdata(CONFIG) or ""))
            # This copy's Notes page opens showing protection off; then the other copy sets its password.
            desk.press("s")
            desk.wait_for_title("Settings")
            time.sleep(0.5)
            desk.press("ctrl+Next")
            time.sleep(0.3)
            theirs = credentials_token(DIARY_KEY, "theirs")
            app.appdata_path(CREDENTIALS).write_text(theirs)
            path = app.appdata_path(CONFIG)
            path.write_bytes(path.read_bytes().replace(b"passwordenabled = False", b"passwordenabled = True"))
            # Turned on here with another password: refused, their file kept.
            desk.press("space")
            desk.wait_for_title("Set Diary Password")
            desk.type_text("mine")
            desk.press("Tab")
            desk.type_text("mine")
            desk.press("Return")
            desk.wait_for_title("Changed Elsewhere")
            desk.press("Return")
            desk.wait_for_title("Settings")
            self.assertEqual(app.appdata_path(CREDENTIALS).read_text(), theirs)
            # Turned off with this copy's password: checked against their file, which stays.
            desk.press("space")
            desk.wait_for_title("Verify Password to Disable")
            desk.type_text("mine")
            desk.press("Return")
            desk.wait_for_title("Verification Failed")
            desk.press("Return")
            desk.wait_for_title("Settings")
            self.assertEqual(app.appdata_path(CREDENTIALS).read_text(), theirs)
            self.assertIn("passwordenabled = True", app.read_appdata(CONFIG))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # The diary asks for their password, and opens with it.
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.type_text("theirs")
            desk.press("Return")
            desk.wait_for_title("Meow's Diary")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.running())
            app.kill()


class Unwritable(unittest.TestCase):
    def test_the_agreement_accepted_and_the_window_hidden_say_what_stays(self):
        with Desktop() as desk:
            appdata = desk.root / f"appdata-{time.monotonic_ns()}"
            # A folder where the file must go: nothing can be written there, also as root.
            (appdata / CONFIG / "blocked").mkdir(parents=True)
            app = launch(desk, appdata)
            desk.wait_for_title("Orvane User Agreement")
            desk.press("space")  # check the box
            desk.press("Tab")    # to "Agree and Continue"
            desk.press("space")
            n = app.wait_for_speech("The settings could not be saved. The agreement will be asked for again at the "
                                    "next start.", timeout=15)
            app.wait_for_speech(WELCOME, after=n)
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue((appdata / CONFIG).is_dir())
            desk.press("ctrl+shift+super+h")
            n = app.wait_for_speech("Window hidden.", after=n)
            app.wait_for_speech("The settings could not be saved. The window will start shown next time.", after=n)
            app.kill()


if __name__ == "__main__":
    unittest.main()
