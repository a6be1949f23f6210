"""The settings dialog as a user meets it: a new user name, trimmed of blanks of any script, is
said on saving and greets the user at the next start; diary protection turned on with a password locks the diary at once; a
key added to an action and saved runs that action; two saves of the open dialog keep a change
made in config.ini elsewhere, and its pages then show it; the dialogs are named for a screen reader, Escape leaves them and the main window has the
focus again."""

import importlib.util
import json
import re
import time
import unittest

from diary_files import DIARY_KEY
from fixtures import CLOSED_PORT, WELCOME, assert_named_for_a_screen_reader, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
CREDENTIALS = "Calderune/Orvane/data/credential.enc"
CONFIG = "Calderune/Orvane/config.ini"
KEYS = "Calderune/Orvane/keys.cfg"


def start(desk, appdata=None, welcome=WELCOME):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                 NOTES_ENCRYPTION_KEY=DIARY_KEY)
    app = desk.launch([orvane_binary()], appdata=appdata or prepared_appdata(desk),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(welcome, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def open_settings_on_page(desk, pages_on):
    """The settings dialog (S), moved `pages_on` tabs to the right. A page turned while the
    focus is inside the notebook takes the focus to its first control."""
    desk.press("s")
    desk.wait_for_title("Settings")
    time.sleep(0.5)
    for _ in range(pages_on):
        desk.press("ctrl+Next")
        time.sleep(0.2)


def open_user_name_field(desk):
    """The settings dialog with the focus in the User page's name field."""
    open_settings_on_page(desk, 0)
    desk.press("shift+Tab")  # to the tabs
    desk.press("End")  # the last tab, User
    time.sleep(0.2)
    desk.press("Tab")


def save_user_name(desk, name):
    """The settings dialog's User page: the name typed in place of the one there, and Save User Name."""
    open_user_name_field(desk)
    desk.press("ctrl+a")
    desk.type_text(name)
    desk.press("Tab")
    desk.press("space")


def place_of(action, keys_text):
    """The row of an action in the Hotkeys page's list (by name), from the text of keys.cfg."""
    return sorted(json.loads(keys_text)).index(action)


def add_hotkey(desk, row, key, scope_global=False, modifiers=()):
    """On the Hotkeys page, its action list focused: `key` with `modifiers` ("ctrl", "alt",
    "shift", "win") added to the action of that row."""
    desk.press("Home")
    for _ in range(row):
        desk.press("Down")
    # The bindings (the focus chooses the first, which enables Remove), Remove, the four
    # modifiers, the key field (its text selected, so typing replaces it).
    for place in range(7):
        desk.press("Tab")
        if place >= 2 and place < 6 and ("ctrl", "alt", "shift", "win")[place - 2] in modifiers:
            desk.press("space")
    desk.type_text(key)
    desk.press("Tab")  # scope: Local
    if scope_global:
        desk.press("Right")
    desk.press("Tab")
    desk.press("space")  # Add as New Hotkey


class UserName(unittest.TestCase):
    def test_a_new_name_is_said_and_greets_the_user_at_the_next_start(self):
        with Desktop() as desk:
            app, n = start(desk)
            open_user_name_field(desk)
            # Blanks of other scripts are blanks: two ideographic spaces are no name.
            desk.press("ctrl+a")
            desk.type_text("\u3000\u3000")
            desk.press("Tab")
            desk.press("space")
            desk.wait_for_title("Input Error")
            desk.press("Return")
            desk.wait_for_title("Settings")
            self.assertNotIn("User name changed", " ".join(app.speech()[n:]))
            desk.press("ctrl+a")
            desk.type_text("\u00a0Ann\u3000 ")
            desk.press("Tab")
            desk.press("space")
            n = app.wait_for_speech("User name changed to: Ann", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertIn("username = Ann\r\n", app.read_appdata(CONFIG))
            app.kill()

            again, _ = start(desk, appdata=app.appdata, welcome="Hi Ann! Welcome to Orvane.")
            again.kill()


class ChangedElsewhere(unittest.TestCase):
    def test_two_saves_of_the_open_dialog_keep_a_change_made_elsewhere(self):
        with Desktop() as desk:
            app, n = start(desk)
            deadline = time.monotonic() + 10
            while "[Sound]" not in app.read_appdata(CONFIG):  # the start completes the file
                self.assertLess(time.monotonic(), deadline, "the start wrote no config.ini")
                time.sleep(0.1)
            open_settings_on_page(desk, 0)
            # Another copy of the program changes the city and the name while the dialog is open.
            text = app.read_appdata(CONFIG)
            for old, new in (("weathercity = \r\n", "weathercity = Paris\r\n"),
                             ("username = Meow\r\n", "username = Bob\r\n")):
                self.assertIn(old, text)
                text = text.replace(old, new)
            app.appdata_path(CONFIG).write_bytes(text.encode())
            desk.press("Tab")
            desk.press("space")  # Play sound on application startup: off
            for _ in range(7):
                desk.press("Tab")  # to Save Settings
            desk.press("space")
            n = app.wait_for_speech("settings saved.", after=n)
            desk.press("space")
            n = app.wait_for_speech("settings saved.", after=n)
            saved = app.read_appdata(CONFIG)
            self.assertIn("weathercity = Paris\r\n", saved)
            self.assertIn("username = Bob\r\n", saved)
            self.assertIn("playstartupsound = False\r\n", saved)
            # The User page shows the name stored now: saving it writes nothing back. Back to the
            # first control, to the tabs, the last tab, its name field and Save User Name.
            for _ in range(9):
                desk.press("shift+Tab")
            desk.press("End")
            time.sleep(0.2)
            desk.press("Tab")
            desk.press("Tab")
            desk.press("space")
            n = app.wait_for_speech("User name is already Bob.", after=n)
            self.assertIn("username = Bob\r\n", app.read_appdata(CONFIG))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


def set_password(desk, password):
    """The protection box ticked (it has the focus) and `password` typed twice."""
    desk.press("space")
    desk.wait_for_title("Set Diary Password")
    desk.type_text(password)
    desk.press("Tab")
    desk.type_text(password)
    desk.press("Return")


class DiaryProtection(unittest.TestCase):
    def test_turned_on_with_a_password_the_diary_is_locked_at_once(self):
        with Desktop() as desk:
            app, n = start(desk)
            open_settings_on_page(desk, 1)
            set_password(desk, "open sesame")
            n = app.wait_for_speech("Diary encryption enabled.", after=n)
            desk.wait_for_title("Settings")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.appdata_path(CREDENTIALS).exists())
            self.assertIn("passwordenabled = True", app.read_appdata(CONFIG))
            desk.press("shift+n")
            desk.wait_for_title("Diary Locked")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    def test_a_password_longer_than_the_hash_reads_is_refused_and_nothing_is_set(self):
        with Desktop() as desk:
            app, n = start(desk)
            open_settings_on_page(desk, 1)
            set_password(desk, "a" * 72 + "XYZ")
            desk.wait_for_title("Input Error")
            self.assertFalse(app.appdata_path(CREDENTIALS).exists())
            self.assertNotIn("passwordenabled = True", app.read_appdata(CONFIG))
            desk.press("Return")
            desk.wait_for_title("Settings")
            # The box is clear again: ticked anew, the longest password taken is set.
            set_password(desk, "a" * 72)
            app.wait_for_speech("Diary encryption enabled.", after=n)
            self.assertTrue(app.appdata_path(CREDENTIALS).exists())
            desk.wait_for_title("Settings")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


class Hotkeys(unittest.TestCase):
    def test_a_key_added_to_an_action_and_saved_runs_it(self):
        with Desktop() as desk:
            app, n = start(desk)
            open_settings_on_page(desk, 2)  # the focus in the action list
            add_hotkey(desk, place_of("show_settings_dialog", app.read_appdata(KEYS)), "j")
            n = app.wait_for_speech("New hotkey added. Press 'Save All Changes' to make it permanent.", after=n)
            desk.press("alt+s")
            n = app.wait_for_speech("Applying hotkey changes...", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertIn('"key": "J"', app.read_appdata(KEYS))
            desk.press("j")
            desk.wait_for_title("Settings")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


    def test_a_global_key_without_a_modifier_is_refused(self):
        with Desktop() as desk:
            app, n = start(desk)
            before = app.read_appdata(KEYS)
            open_settings_on_page(desk, 2)
            add_hotkey(desk, place_of("check_for_updates", before), "m", scope_global=True)
            desk.wait_for_title("Input Error")
            desk.press("Return")
            desk.wait_for_title("Settings")
            desk.press("alt+s")
            app.wait_for_speech("Applying hotkey changes...", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(json.loads(app.read_appdata(KEYS))["check_for_updates"],
                             json.loads(before)["check_for_updates"])
            self.assertNotIn("New hotkey added.", "\n".join(app.speech()[n:]))
            app.kill()

    def test_an_unreadable_keys_file_is_said_kept_and_replaced_only_by_the_users_own_keys(self):
        with Desktop() as desk:
            told = ("Your hotkeys could not be read from keys.cfg. The default hotkeys are used for now; the file is "
                    "kept as it is until you save hotkeys of your own.")
            app, n = start(desk, appdata=prepared_appdata(desk, files={KEYS: "{not json"}))
            n = app.wait_for_speech(told, after=n)
            desk.press("h")
            desk.wait_for_title("Error")  # "Could not load hotkey information.", and no help
            desk.press("Return")
            desk.wait_for_title(MAIN_WINDOW)

            # Another setting saved, then the Hotkeys page saved without a change.
            save_user_name(desk, "Ann")
            n = app.wait_for_speech("User name changed to: Ann", after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            open_settings_on_page(desk, 2)
            desk.press("alt+s")
            n = app.wait_for_speech("No hotkey was changed. The hotkey file that could not be read is kept as it is.",
                                    after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(app.read_appdata(KEYS), "{not json")
            self.assertEqual([], list(app.appdata_path(KEYS).parent.glob("keys.cfg.damaged-*")))
            self.assertEqual(1, app.speech().count(told))

            # The user's own key: the damaged file is set aside, and where it went is said.
            open_settings_on_page(desk, 2)
            add_hotkey(desk, 0, "j")  # to the first action
            n = app.wait_for_speech("New hotkey added. Press 'Save All Changes' to make it permanent.", after=n)
            desk.press("alt+s")
            n = app.wait_for_speech(re.compile(r"^The hotkey file that could not be read was kept as "
                                               r"keys\.cfg\.damaged-\d{8}-\d{6}\.$"), after=n)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            kept = list(app.appdata_path(KEYS).parent.glob("keys.cfg.damaged-*"))
            self.assertEqual(1, len(kept))
            self.assertEqual("{not json", kept[0].read_text())
            self.assertIn('"key": "J"', app.read_appdata(KEYS))
            desk.press("h")
            desk.wait_for_title("Help - Keyboard Shortcuts")
            desk.press("Escape")
            app.kill()


class DialogsForAScreenReader(unittest.TestCase):
    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_focusable_control_of_the_settings_dialogs_has_a_name(self):
        with Desktop() as desk:
            app, _ = start(desk)
            open_settings_on_page(desk, 0)
            # A choice's focusable part is read by the entry it shows; the choice carries the label.
            # The tab strip is read by its tabs; a name of its own (the dialog's) keeps Orca from
            # announcing the dialog.
            assert_named_for_a_screen_reader(self, desk, "Settings", {
                "Confirm before exiting the application", "City for Weather Forecast:", "Welcome message format:",
                "Save Settings", "Close"}, skip_roles=("page tab list",))
            desk.press("ctrl+Next")
            desk.press("space")
            desk.wait_for_title("Set Diary Password")
            assert_named_for_a_screen_reader(self, desk, "Set Diary Password", {
                "Enter new password:", "Confirm new password:", "Show Passwords", "OK", "Cancel"})
            desk.press("Escape")
            desk.wait_for_title("Settings")
            desk.press("ctrl+Next")
            time.sleep(0.2)
            # The page's lists and editor, once an action is chosen (the focus on the list chooses one).
            assert_named_for_a_screen_reader(self, desk, "Settings", {
                "Actions", "Assigned Hotkeys for Selected Action", "Ctrl", "Alt", "Shift", "Win", "Key:", "Local",
                "Add as New Hotkey", "Reset Selected Action to Defaults", "Save All Changes"},
                skip_roles=("page tab list",))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
