"""Every condition editor of the routine editor walked with Orca (routine_walk.py): each control
announced by its own label, once; each row of a check list by its own text, once."""

import unittest

from routine_walk import walk_item_editors
from screen_reader import orca_missing

# Each editor by its place in the "Add Condition" list.
EDITORS = [(0, "Edit Time Condition"), (1, "Edit Day of Week Condition"), (2, "Edit Event Occurs Condition"),
           (3, "Edit Recurring Condition"), (4, "Edit Battery Condition"), (5, "Edit Charging Status Condition"),
           (6, "Edit Variable Matches Condition"), (7, "Edit Sustained System Usage Condition"),
           (8, "Edit WiFi Network Condition"), (9, "Edit WiFi Adapter Status"),
           (10, "Edit Bluetooth Adapter Status"), (11, "Edit Active Window Title Condition"),
           (12, "Edit Global Hotkey Condition"), (13, "Edit Application Status Condition"),
           (14, "Edit Monitor Clipboard Condition"), (15, "Edit User Idle Condition")]


@unittest.skipIf(orca_missing(), orca_missing())
class ConditionEditorsWalkedWithOrca(unittest.TestCase):
    def test_each_control_by_its_own_label(self):
        self.assertEqual(walk_item_editors(self, "condition", EDITORS), [])


if __name__ == "__main__":
    unittest.main()
