"""Keys pressed faster than a dialog opens: a second Return in a routine item's type chooser,
pressed before the item editor had the keyboard, is not taken for the editor's (it opened the
editor's first list, so that Escape seemed to close a second editor)."""

import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary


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


if __name__ == "__main__":
    unittest.main()
