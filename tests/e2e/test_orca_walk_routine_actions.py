"""Every action editor of the routine editor walked with Orca (routine_walk.py): each control
announced by its own label, once; each row of a check list by its own text, once. Lock Screen
has no editor; the power plan editor opens only where the computer has power plans."""

import unittest

from routine_walk import walk_item_editors
from screen_reader import orca_missing

# Each editor by its place in the "Add Action" list.
EDITORS = [(0, "Edit Enable/Disable Routines Action"), (1, "Edit Send Notification to Phone Action"),
           (2, "Edit Text-to-Speech Action"), (3, "Edit Notification Action"), (4, "Edit Set Power Plan Action"),
           (5, "Edit Control Volume Action"), (6, "Edit Smart Lookup Action"), (7, "Edit Type Text Action"),
           (8, "Edit Set Variable Action"), (9, "Edit Modify Variable Action"), (10, "Edit Open Application Action"),
           (11, "Edit Control Window Action"), (12, "Edit Close Application Action"),
           (13, "Edit Open Website Action"), (14, "Edit Play Sound Action"),
           (16, "Edit Send Keystrokes to Window Action"), (17, "Edit Delay Action")]


@unittest.skipIf(orca_missing(), orca_missing())
class ActionEditorsWalkedWithOrca(unittest.TestCase):
    def test_each_control_by_its_own_label(self):
        self.assertEqual(walk_item_editors(self, "action", EDITORS), [])


if __name__ == "__main__":
    unittest.main()
