"""What Orca says over the feedback form and the legal information dialog: each announced as a
dialog with its title, every field by its own label, the documents' lines as rows, both
pages reached from the keyboard, and the main window once when Escape leaves."""

import unittest

from harness import Desktop
from screen_reader import Audit, Orca, orca_missing
from test_about import DOCUMENTS, FEEDBACK, LEGAL, MAIN_WINDOW, document_rows, start


def heard(row):
    """A row as Orca says it: with a full stop unless it ends with one."""
    return row if row.endswith(".") else row + "."


@unittest.skipIf(orca_missing(), orca_missing())
class HeardThroughOrca(unittest.TestCase):
    def test_feedback_form(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            start(desk)
            orca.wait_for(audit.back[-1], after=0, timeout=30)
            said = audit.open("b", FEEDBACK)
            self.assertEqual(said, [f"{FEEDBACK} dialog.", "Title * text."])
            for heard in (["Message * text."],
                          ["Severity: combo box.", "Minor Issue / Annoyance."],
                          ["Steps to Reproduce (Optional, but very helpful!): text."],
                          ["Email (Optional, for follow-up): text."],
                          ["Automatically attach the latest log file (orvane.log) check box checked."],
                          ["I agree to the terms and data usage policy. check box not checked."],
                          ["Submit push button."],
                          ["Cancel push button."]):
                self.assertEqual(audit.key("Tab", heard[0]), heard)
            audit.back_to_main()

    def test_legal_documents_both_pages(self):
        with Desktop() as desk, Orca(desk) as orca:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            start(desk)
            orca.wait_for(audit.back[-1], after=0, timeout=30)
            license_rows = document_rows(DOCUMENTS / "license.txt")
            disclaimer_rows = document_rows(DOCUMENTS / "disclaimer.txt")
            said = orca.after_key(desk, "F1", expect=heard(license_rows[0]))
            audit.labelled(said, LEGAL)
            self.assertEqual(said[:3], [f"{LEGAL} dialog.", "License Agreement page tab.", "License Agreement."])
            # Line by line: the second line is blank, the third is read.
            orca.after_key(desk, "Down", silent=True)
            self.assertEqual(audit.key("Down", "licence"), [heard(license_rows[2])])
            self.assertEqual(audit.key("End", "licence"), [heard(license_rows[-1])])
            # The page tabs are in the keyboard's reach, and the second page with them.
            self.assertEqual(audit.key("shift+Tab", "page tabs"), ["License Agreement page tab."])
            self.assertEqual(audit.key("Right", "page tabs"), ["Disclaimer page tab."])
            said = audit.key("Tab", "disclaimer")
            self.assertEqual([said[0], said[-1]], ["Disclaimer.", heard(disclaimer_rows[0])])
            self.assertEqual(audit.key("Tab", "close"), ["Close push button."])
            audit.back_to_main()


if __name__ == "__main__":
    unittest.main()
