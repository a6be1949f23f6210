"""What Orca says over the dialogs of personal events and their histories: the editor and its
error box, the manager with the editor and the deletion question over it, the choice of a
history and the history, the choice of an event to share and the exit question."""

import datetime
import json
import re
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"


def appdata_with_two_histories(desk):
    """Accepted agreement and two personal events today, each with a history."""
    today = datetime.date.today()
    events = {
        "specific": {today.isoformat(): {"name": "Picnic", "type": "Personal", "history": "At the lake.",
                                         "is_red_day": False}},
        "recurring": {today.strftime("%m-%d"): {"name": "Cake day", "type": "Birthday", "history": "Baked.",
                                                "is_red_day": False}},
    }
    return prepared_appdata(desk, "", {"Calderune/Orvane/user_events.json": json.dumps(events)})


@unittest.skipIf(orca_missing(), orca_missing())
class PersonalEventsHeardThroughOrca(unittest.TestCase):
    def test_editor_manager_histories_sharing_and_exit(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            app = desk.launch([orvane_binary()], appdata=appdata_with_two_histories(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            # The editor: every control by its own label, its group's label once.
            said = audit.open("e", "Add Personal Event")
            self.assertIn("Event Name: text.", said)
            for _ in range(6):  # to the Save button
                said += audit.key("Tab", "editor")
            self.assertIn("Type combo box.", said)
            self.assertEqual(said.count("Type & Repetition panel."), 1, said)
            self.assertIn("History/Description (Optional): text.", said)
            self.assertEqual(said[-1], "Save Event push button.")
            said = audit.open("Return", "Input Error")  # no name
            self.assertEqual(said[0], "Input Error dialog Event name cannot be empty.")
            audit.open("Return", "Add Personal Event")
            audit.back_to_main()

            # The manager, and the dialogs it opens over itself.
            said = audit.open("E", "Manage Personal Events")
            audit.key("Down", "manager")
            self.assertEqual(audit.key("Tab", "manager"), ["Edit... push button."])
            audit.open("Return", "Edit Personal Event")
            audit.open("Escape", "Manage Personal Events")
            self.assertEqual(audit.key("Tab", "manager"), ["Delete Event push button."])
            said = audit.open("Return", "Confirm Deletion")
            self.assertIn("Are you sure you want to permanently delete the event", said[0])
            audit.open("Escape", "Manage Personal Events")
            audit.back_to_main()

            said = audit.open("i", "Multiple Histories Found")
            said = audit.open("Return", "History for: " + said[-1].rstrip("."))
            self.assertEqual(audit.key("Tab", "history"), ["Close push button."])
            audit.back_to_main()

            audit.open("ctrl+c", "Select Event to Share")
            audit.back_to_main()

            said = audit.open("q", "Confirm Exit")
            self.assertEqual(said[0], "Confirm Exit dialog Are you sure you want to exit?")
            desk.press("Return")
            self.assertEqual(app.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
