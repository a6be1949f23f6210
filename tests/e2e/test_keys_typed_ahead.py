"""Keys pressed faster than a dialog opens: a second Return in a routine item's type chooser,
pressed before the item editor had the keyboard, is not taken for the editor's (it opened the
editor's first list, so that Escape seemed to close a second editor); letters typed on at once
reach the editor's first field, none lost; a key held down opens its dialog once, and its
repeats are not typed into it."""

import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata, reader_view
from harness import Desktop, orvane_binary


def started(desk):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n"),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_window()
    return app


def focused_text(desk, title, expected, timeout=10):
    """The text of the focused control of the window, once it is `expected` or `timeout` s passed."""
    deadline = time.monotonic() + timeout
    while True:
        focused = [c for c in reader_view(desk, title) if c.get("focused")]
        text = focused[0].get("text") if focused else None
        if text == expected or time.monotonic() > deadline:
            return text
        time.sleep(0.3)


class TypedAhead(unittest.TestCase):
    def test_a_second_return_in_the_type_chooser_does_not_reach_the_editor(self):
        with Desktop() as desk:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n"),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            desk.wait_for_window()
            desk.press("shift+m")
            desk.wait_for_title("Manage Routines")
            desk.press("alt+a")
            desk.wait_for_title("Add New Routine")
            desk.type_text("Morning")
            desk.press("alt+a")
            desk.wait_for_title("Add Condition")
            desk.press("Return", pause=0.03)  # "Time of Day", whose editor opens on a list
            desk.press("Return")
            desk.wait_for_title("Edit Time Condition")
            time.sleep(1.0)
            self.assertEqual(1, desk.window_titles().count("Edit Time Condition"), desk.window_titles())
            # One Escape leaves the one editor: nothing was opened inside it.
            desk.press("Escape")
            desk.wait_for_title("Add New Routine")
            self.assertNotIn("Edit Time Condition", desk.window_titles())
            app.kill()

    def test_letters_typed_on_after_the_choosers_return_reach_the_editors_field(self):
        with Desktop() as desk:
            app = started(desk)
            desk.press("shift+m")
            desk.wait_for_title("Manage Routines")
            desk.press("alt+a")
            desk.wait_for_title("Add New Routine")
            desk.type_text("Morning")
            desk.press("alt+n")
            desk.wait_for_title("Add Action")
            desk.press("Down")
            desk.press("Down")  # "Speak a Text", whose editor opens on its text field
            time.sleep(0.3)
            desk.press("Return", pause=0.005)
            desk.type_text("Hello there", pause=0.005)
            desk.wait_for_title("Edit Text-to-Speech Action")
            self.assertEqual("Hello there", focused_text(desk, "Edit Text-to-Speech Action", "Hello there"))
            app.kill()

    def test_a_key_held_down_opens_its_dialog_once_and_types_nothing_into_it(self):
        with Desktop() as desk:
            app = started(desk)
            keyboard = desk._keyboard
            code, _ = keyboard._locate(keyboard._keysym("e"))
            keyboard._event(code, True)
            keyboard._x.XFlush(keyboard._dpy)
            desk.wait_for_title("Add Personal Event")
            time.sleep(1.5)  # past the keyboard's repeat delay
            keyboard._event(code, False)
            keyboard._x.XFlush(keyboard._dpy)
            time.sleep(0.5)
            self.assertEqual(1, desk.window_titles().count("Add Personal Event"), desk.window_titles())
            self.assertEqual("", focused_text(desk, "Add Personal Event", ""))
            desk.type_text("Pottery")
            self.assertEqual("Pottery", focused_text(desk, "Add Personal Event", "Pottery"))
            app.kill()


if __name__ == "__main__":
    unittest.main()
