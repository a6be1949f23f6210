"""Keys the user types stay theirs: text typed in a field is kept when a global hotkey takes the
keyboard for a moment, a hotkey that would take a typed key from every program is not grabbed
(another window of the desktop still gets it), and a dialog the user was told is open is never
hidden while it takes the keys."""

import json
import re
import time
import unittest

from fixtures import move_focus_to, prepared_appdata, reader_view, start_offline
from harness import Desktop
from test_routine_desktop_actions import PAD_TITLE, open_pad, pad_text, typing_pad

ROUTINES = "Calderune/Orvane/routines"
KEYS = "Calderune/Orvane/keys.cfg"
MAIN_WINDOW = "Orvane - v1.7.0"


def routine_text(name, key, say, **flags):
    params = {"ctrl": False, "alt": False, "shift": False, "win": False, "key": key}
    params.update(flags)
    record = {"name": name, "enabled": True, "conditions": [{"type": "global_hotkey", "params": params}],
              "actions": [{"type": "tts", "params": {"text": say}}], "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def focused_text(desk, title):
    focused = [c for c in reader_view(desk, title) if c.get("focused")]
    return focused[0].get("text") if focused else None


def wait_for_focused_text(desk, title, expected, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        text = focused_text(desk, title)
        if text == expected or time.monotonic() > deadline:
            return text
        time.sleep(0.3)


class TypedTextKept(unittest.TestCase):
    def test_a_global_hotkey_between_two_keys_leaves_the_typed_text_as_it_was(self):
        files = {f"{ROUTINES}/ping.json": routine_text("Ping", "p", "Ping from a routine", ctrl=True, alt=True)}
        with Desktop() as desk:
            app, n = start_offline(desk, prepared_appdata(desk, "confirmonexit = False\n", files))
            desk.wait_for_window()

            pressed = {"snapshot": 0, "routine": 0}

            def snapshot():
                desk.press("ctrl+shift+super+d")
                pressed["snapshot"] += 1
                app.wait_for_log("Action: run_snapshot_narrative", count=pressed["snapshot"])

            def routine():
                desk.press("ctrl+alt+p")
                pressed["routine"] += 1
                app.wait_for_log("Routine 'Ping' triggered.", count=pressed["routine"])

            def open_city():
                desk.press("s")
                desk.wait_for_title("Settings")
                move_focus_to(desk, "Settings", "City for Weather Forecast:")
                return "Settings"

            def open_user_name():
                desk.press("s")
                desk.wait_for_title("Settings")
                time.sleep(0.5)
                desk.press("shift+Tab")  # to the tabs
                desk.press("End")  # the last tab, User
                time.sleep(0.2)
                desk.press("Tab")
                return "Settings"

            def open_event_name():
                desk.press("e")
                desk.wait_for_title("Add Personal Event")
                return "Add Personal Event"

            for opening, hotkey in ((open_city, snapshot), (open_user_name, routine), (open_event_name, snapshot)):
                with self.subTest(opening.__name__):
                    title = opening()
                    time.sleep(0.5)
                    desk.type_text("abc")
                    self.assertEqual("abc", wait_for_focused_text(desk, title, "abc"))
                    hotkey()
                    desk.wait_for_title(title)
                    time.sleep(0.5)  # the focus is back once the hotkey's keys are let go
                    desk.type_text("z")
                    self.assertEqual("abcz", wait_for_focused_text(desk, title, "abcz"))
                    desk.press("Escape")
                    desk.wait_for_title(MAIN_WINDOW)
            app.kill()


class TypedKeysNotTaken(unittest.TestCase):
    def test_a_hotkey_that_types_a_letter_is_not_grabbed_and_the_other_window_gets_the_letter(self):
        keys = {"show_help_dialog": [{"description": "Dialog: Show Help", "key": "Q", "modifiers": ["SHIFT"],
                                      "scope": "global"}]}
        files = {f"{ROUTINES}/mum.json": routine_text("Mum", "m", "Mum ran"),
                 f"{ROUTINES}/accent.json": routine_text("Accent", "\u00e9", "Accent ran", ctrl=True),
                 f"{ROUTINES}/ping.json": routine_text("Ping", "p", "Ping from a routine", ctrl=True, alt=True),
                 KEYS: json.dumps(keys, indent=2)}
        with Desktop() as desk:
            app, n = start_offline(desk, prepared_appdata(desk, "confirmonexit = False\n", files))
            desk.wait_for_window()
            typed = " is not used: without Ctrl, Alt or Win the routine would run whenever the key is typed."
            app.wait_for_speech("Warning: The hotkey M of the routine Mum" + typed, after=n)
            app.wait_for_speech("Warning: The hotkey CTRL+\u00e9 of the routine Accent is not used: this keyboard "
                                "layout has no key for it.", after=n)
            app.wait_for_speech("Warning: The shortcut SHIFT+Q of Dialog: Show Help was not made a global hotkey: "
                                "without Ctrl, Alt or Win it would take that key from every program.", after=n)
            app.wait_for_log("Hotkey service started with ['<ctrl>+<alt>+p'] registered.")

            pad, written = open_pad(desk)
            desk.type_text("xQy mum")
            desk.press("shift+Q")
            self.assertEqual("xQy mumQ", pad_text(written, "xQy mumQ"))
            log = app.output_log.read_text(errors="replace")
            self.assertNotIn("Routine 'Mum' triggered", log)
            self.assertNotIn("Mum ran", " ".join(app.speech()))
            self.assertNotIn("Help", " ".join(desk.window_titles()))
            pad.kill()
            app.kill()


class DialogNotHiddenWhileOpen(unittest.TestCase):
    def test_the_hide_hotkey_leaves_the_exit_question_in_front_and_says_so(self):
        with Desktop() as desk:
            app, n = start_offline(desk, prepared_appdata(desk, "confirmonexit = True\n"))
            desk.wait_for_window()
            desk.press("q")
            desk.wait_for_title("Confirm Exit")
            time.sleep(0.5)
            refused = re.compile(r"^Window not hidden\. The dialog Confirm Exit is open, focus on \w+ push button\. "
                                 r"Close it first\.$")
            for _ in range(2):
                desk.press("ctrl+shift+super+h")
                n = app.wait_for_speech(refused, after=n) + 1
            self.assertNotIn("Window hidden.", app.speech())
            self.assertIn(MAIN_WINDOW, desk.window_titles())
            # The keys go where the user was told: the question answers them.
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            time.sleep(0.5)
            self.assertTrue(app.running())
            self.assertNotIn("Confirm Exit", desk.window_titles())
            app.kill()


if __name__ == "__main__":
    unittest.main()
