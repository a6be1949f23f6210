"""The main menu as a user meets it: Tab opens it, the arrows walk its categories and items
and say where they are, Return opens the shortcut help and the country choice, and a new
country is saved and said."""

import importlib.util
import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

from fixtures import (CLOSED_PORT, CONFIG, WELCOME, assert_focus_reported, assert_named_for_a_screen_reader,
                      installation_file, prepared_appdata)
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
HINT = "Main Menu. Use arrows to navigate. Press Tab to exit menu."
CATEGORIES = [("All", 28), ("File", 6), ("View", 7), ("Actions", 3), ("Manage", 4), ("Help", 8)]
FIRST_ITEMS = {"All": "Add Task...", "File": "Add Task...", "View": "Cycle View (Daily/Weekly/Yearly)",
               "Actions": "Get Daily Snapshot", "Manage": "Manage Tasks...",
               "Help": "View License & Disclaimer..."}


def start(desk, sound_log=None):
    """The program on accepted settings, its public services pointed at a closed local port,
    once it has welcomed and its main window has the focus."""
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
    env = {"ORVANE_INSTALLATION": str(settings)}
    if sound_log:
        env["ORVANE_SOUND_LOG"] = str(sound_log)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk), extra_env=env)
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


class MainMenu(unittest.TestCase):
    def test_walk_open_help_and_change_country(self):
        with Desktop() as desk:
            played = desk.root / "played.log"
            app, n = start(desk, played)

            def sounds_since(mark):
                text = played.read_text() if played.exists() else ""
                return [line.split(" ")[0] for line in text[mark:].splitlines()], len(text)

            desk.press("Tab")
            n = app.wait_for_speech(HINT, after=n)
            n = app.wait_for_speech("Add Task..., Item 1 of 28", after=n)

            # Items wrap at both ends.
            desk.press("Up")
            n = app.wait_for_speech("Send Feedback..., Item 28 of 28", after=n)
            desk.press("Down")
            n = app.wait_for_speech("Add Task..., Item 1 of 28", after=n)

            # Every category in turn, and round to the start.
            for name, count in CATEGORIES[1:] + CATEGORIES[:1]:
                desk.press("Right")
                n = app.wait_for_speech(name, after=n)
                n = app.wait_for_speech(f"{FIRST_ITEMS[name]}, Item 1 of {count}", after=n)

            # Help, from the left end.
            desk.press("Left")
            n = app.wait_for_speech("Help", after=n)
            for _ in range(5):
                desk.press("Down")
            n = app.wait_for_speech("View Keyboard Shortcuts..., Item 6 of 8", after=n)
            time.sleep(0.3)
            _, mark = sounds_since(0)
            desk.press("Return")
            desk.wait_for_title("Help - Keyboard Shortcuts")
            time.sleep(0.5)
            # Opening plays its own sound only: the list's first row is selected before it listens.
            opened, mark = sounds_since(mark)
            self.assertNotIn("select.wav", opened)
            desk.press("Down")
            deadline = time.monotonic() + 5
            moved = []
            while "select.wav" not in moved and time.monotonic() < deadline:
                time.sleep(0.1)
                moved = sounds_since(mark)[0]
            self.assertIn("select.wav", moved)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)

            # Still in the menu, on the same item.
            desk.press("Up")
            n = app.wait_for_speech("Check for Updates..., Item 5 of 8", after=n)
            desk.press("Up")
            n = app.wait_for_speech("Change Country..., Item 4 of 8", after=n)
            desk.press("Return")
            desk.wait_for_title("Country Selection")
            for _ in range(3):  # Indonesia, Philippines, South Korea, Japan
                desk.press("Down")
            desk.press("Return")
            n = app.wait_for_speech("Country changed to Japan", after=n)
            self.assertIn("country = JP\r\n", app.read_appdata(CONFIG))
            desk.wait_for_title(MAIN_WINDOW)

            desk.press("Tab")
            n = app.wait_for_speech("Back to Calendar.", after=n)
            # The calendar has the keys again.
            desk.press("F6")
            app.wait_for_speech("Volume increased to 60%", after=n)
            app.kill()

    def test_the_routine_manager_opens_from_the_menu(self):
        with Desktop() as desk:
            app, n = start(desk)
            desk.press("Tab")
            n = app.wait_for_speech(HINT, after=n)
            desk.press("Left")
            n = app.wait_for_speech("Help", after=n)
            desk.press("Left")
            n = app.wait_for_speech("Manage", after=n)
            desk.press("Down")
            n = app.wait_for_speech("Manage Personal Events..., Item 2 of 4", after=n)
            desk.press("Down")
            n = app.wait_for_speech("Manage Routines..., Item 3 of 4", after=n)
            desk.press("Return")
            desk.wait_for_title("Manage Routines")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertTrue(app.running())
            app.kill()


class DialogsForAScreenReader(unittest.TestCase):
    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_focusable_control_of_the_help_and_country_dialogs_has_a_name(self):
        with Desktop() as desk:
            app, _ = start(desk)
            for key, title, expected in (("h", "Help - Keyboard Shortcuts",
                                          {"Help - Keyboard Shortcuts", "Local Hotkeys (In-App Only)", "Close"}),
                                         ("c", "Country Selection", {"Choose country:", "Japan", "OK", "Cancel"})):
                desk.press(key)
                desk.wait_for_title(title)
                assert_named_for_a_screen_reader(self, desk, title, expected)
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW)
            app.kill()

    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_control_that_takes_the_focus_reports_it_by_its_own_label(self):
        with Desktop() as desk:
            app, _ = start(desk)
            for key, title, presses, expected in (("f", "Filter Events", 3, "Filter by Event Type"),
                                                  ("e", "Add Personal Event", 3, "Type")):
                desk.press(key)
                desk.wait_for_title(title)
                time.sleep(0.5)
                self.assertIn(expected, assert_focus_reported(self, desk, title, presses))
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
