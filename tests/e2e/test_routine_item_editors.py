"""The edit dialogs of routine items as a user meets them: from the routine manager, a new
routine gets one item through its editor, filled from the keyboard; the editor is read over
AT-SPI (every control named), and the saved routine file holds the item's params. One road
per group of editors: events and times, messages, variables, windows and programs. A value
changed by hand in a routine file opens as its default, said aloud, and is saved mended."""

import json
import unittest

from fixtures import CLOSED_PORT, WELCOME, assert_named_for_a_screen_reader, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
ROUTINES = "Calderune/Orvane/routines"
NOTICE = "Some saved values of this item could not be read, so their defaults are shown."
CONDITIONS = ["Time of Day", "Day of the Week", "An Event Occurs", "Run Every", "Battery Level", "Charging Status",
              "Variable Matches", "System Usage", "Specific WiFi Network", "WiFi Adapter Status",
              "Bluetooth Adapter Status", "Active Window Title", "Global Hotkey is Pressed", "Application is Running",
              "Monitor Clipboard", "User is Idle"]
ACTIONS = ["Enable/Disable Another Routine", "Send Notification to Phone", "Speak a Text", "Show Notification",
           "Set Power Plan", "Control Volume", "Smart Lookup", "Type Text Automatically", "Set Variable",
           "Modify Variable", "Open Application/Command", "Control Window", "Close Application"]


class RoutineItemEditors(unittest.TestCase):
    def add_routine_with_item(self, name, kind, label, title, names, fill):
        """Opens the manager, adds routine `name` with one item of type `label` ("condition" or
        "action") whose editor, titled `title`, must name `names` for a screen reader and is
        filled by `fill(desk)`; saves it and returns the stored routine."""
        with Desktop() as desk:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n"),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            n = app.wait_for_speech(WELCOME, timeout=15)
            desk.wait_for_title(MAIN_WINDOW)

            desk.press("Tab")
            for _ in range(4):
                desk.press("Right")
            n = app.wait_for_speech("Manage Tasks..., Item 1 of 4", after=n)
            desk.press("Down")
            desk.press("Down")
            n = app.wait_for_speech("Manage Routines..., Item 3 of 4", after=n)
            desk.press("Return")
            desk.wait_for_title("Manage Routines")
            desk.press("alt+a")
            desk.wait_for_title("Add New Routine")
            desk.type_text(name)

            def open_editor():
                # The type chooser lists the types in their table's order.
                desk.press("alt+a" if kind == "condition" else "alt+n")
                desk.wait_for_title("Add Condition" if kind == "condition" else "Add Action")
                for _ in range((CONDITIONS if kind == "condition" else ACTIONS).index(label)):
                    desk.press("Down")
                desk.press("Return")
                desk.wait_for_title(title)

            open_editor()
            assert_named_for_a_screen_reader(self, desk, title, names)
            # Escape leaves the editor without an item; the routine editor has the focus again.
            desk.press("Escape")
            desk.wait_for_title("Add New Routine")
            open_editor()
            fill(desk)
            desk.press("alt+o")
            desk.wait_for_title("Add New Routine")
            desk.press("alt+v")
            n = app.wait_for_speech(f"Routine '{name}' saved.", after=n)
            desk.wait_for_title("Manage Routines")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            files = sorted(p for p in app.appdata_path(ROUTINES).iterdir())
            self.assertEqual([p.name for p in files], [name.lower() + ".json"])
            stored = json.loads(files[0].read_text())
            desk.press("alt+F4")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            return stored

    def test_time_condition(self):
        def fill(desk):
            desk.press("Tab")  # the comparison stays "Is exactly"
            desk.press("ctrl+a")
            desk.type_text("7")
            desk.press("Tab")
            desk.press("ctrl+a")
            desk.type_text("5")

        stored = self.add_routine_with_item("Morning", "condition", "Time of Day", "Edit Time Condition",
                                            ["Hour (0-23):", "Minute (0-59):"], fill)
        self.assertEqual(stored["conditions"], [{"type": "time", "params": {"comparison": "equal_to", "value": "07:05"}}])

    def test_phone_notification_action(self):
        def fill(desk):
            desk.press("Tab")  # from the server choice to the topic
            desk.type_text("  family-alerts ")
            desk.press("Tab")
            desk.press("Tab")  # past "Generate Secure Topic"
            desk.type_text("Dinner")

        stored = self.add_routine_with_item(
            "Dinner", "action", "Send Notification to Phone", "Edit Send Notification to Phone Action",
            ["Topic Name (a secret name for your channel):", "Generate Secure Topic", "Notification Title:",
             "Notification Message:"], fill)
        self.assertEqual(stored["actions"], [{"type": "send_to_phone", "params": {
            "server_type": "default", "custom_server_url": "", "topic": "family-alerts", "title": "Dinner",
            "message": ""}}])

    def test_set_variable_action(self):
        def fill(desk):
            desk.type_text(" Mode ")
            desk.press("Tab")
            desk.type_text("focus {{clipboard}}")

        stored = self.add_routine_with_item(
            "Focus", "action", "Set Variable", "Edit Set Variable Action",
            ["Variable Name (no spaces or special characters):",
             "Set Value to (placeholders like {{clipboard}} are supported):"], fill)
        self.assertEqual(stored["actions"], [{"type": "set_variable", "params": {
            "variable_name": "Mode", "variable_value": "focus {{clipboard}}"}}])

    def test_close_application_action(self):
        def fill(desk):
            desk.type_text("notepad")

        stored = self.add_routine_with_item("Quiet", "action", "Close Application", "Edit Close Application Action",
                                            ["Enter the process name to close:"], fill)
        self.assertEqual(stored["actions"], [{"type": "close_application", "params": {"process_name": "notepad.exe"}}])

    def test_a_value_changed_by_hand_opens_as_its_default_and_is_said(self):
        stored = {"name": "Late", "enabled": True, "condition_logic": "and",
                  "conditions": [{"type": "time", "params": {"comparison": "after", "value": "half past ten"}}],
                  "actions": []}
        files = {f"{ROUTINES}/late.json": json.dumps(stored, indent=4).replace("\n", "\r\n")}
        with Desktop() as desk:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n", files),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            n = app.wait_for_speech(WELCOME, timeout=15)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("shift+m")
            desk.wait_for_title("Manage Routines")
            desk.press("Down")
            desk.press("alt+e")
            desk.wait_for_title("Edit Routine")
            for _ in range(3):  # Enabled, the logic, the condition list
                desk.press("Tab")
            desk.press("Down")
            desk.press("alt+e")
            desk.wait_for_title("Edit Time Condition")
            n = app.wait_for_speech(NOTICE, after=n)
            desk.press("alt+o")
            desk.wait_for_title("Edit Routine")
            desk.press("alt+v")
            n = app.wait_for_speech("Routine 'Late' updated.", after=n)
            desk.wait_for_title("Manage Routines")
            saved = json.loads(app.read_appdata(f"{ROUTINES}/late.json"))
            self.assertEqual(saved["conditions"], [{"type": "time", "params": {"comparison": "after", "value": "12:00"}}])
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)


if __name__ == "__main__":
    unittest.main()
