"""Feedback and the legal documents as a user meets them: B opens the feedback form, the
report typed there reaches the product's web service (a stand-in on 127.0.0.1) and the
dialog ends after the thank-you; F1 opens the licence and disclaimer, both pages are read
line by line, and Escape leaves with the keys back on the main window."""

import importlib.util
import json
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

from fixtures import (CLOSED_PORT, WELCOME, FakePostService, assert_named_for_a_screen_reader, installation_file,
                      prepared_appdata, reader_view)
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
FEEDBACK = "Submit Feedback"
LEGAL = "Legal Information"
DOCUMENTS = Path(orvane_binary()).parent / "documents"


class FakeFeedbackService(FakePostService):
    """The product's feedback endpoint: answers every report with `status`."""

    def __init__(self, status=200):
        super().__init__(lambda path, body: (status, "ok"))


def start(desk, web_service=CLOSED_PORT, files=None):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=web_service)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, files=files),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def document_rows(path):
    return [line.strip() for line in path.read_text(encoding="utf-8").splitlines()]


def list_rows(desk, title, name, timeout=20.0):
    """The rows a screen reader reads in the list `name` of the window `title`."""
    probe = Path(__file__).with_name("atspi_list.py")
    deadline = time.monotonic() + timeout
    while True:
        r = subprocess.run([sys.executable, str(probe), title, name], env=desk.env, capture_output=True, text=True,
                           timeout=60)
        found = json.loads(r.stdout or "null")
        if found is not None or time.monotonic() > deadline:
            return found
        time.sleep(0.5)


def showing_lists(desk):
    """The names of the document lists on screen in the legal dialog."""
    return [c["name"] for c in reader_view(desk, LEGAL) if c["role"] in ("table", "tree table", "list")]


class Feedback(unittest.TestCase):
    def test_a_bug_report_reaches_the_service_and_the_dialog_ends(self):
        with Desktop() as desk, FakeFeedbackService() as service:
            app, n = start(desk, service.url, files={"Calderune/Orvane/orvane.log": "line one\nline two\n"})
            desk.press("b")
            desk.wait_for_title(FEEDBACK)
            if importlib.util.find_spec("pyatspi"):
                assert_named_for_a_screen_reader(self, desk, FEEDBACK, [
                    "Title *", "Message *",
                    "Steps to Reproduce (Optional, but very helpful!):", "Email (Optional, for follow-up):",
                    "Automatically attach the latest log file (orvane.log)",
                    "I agree to the terms and data usage policy.", "Submit", "Cancel"])
            # The focus starts in the title; Tab walks the form in its order.
            desk.type_text("Crash on start")
            desk.press("Tab")
            desk.type_text("It stops at once.")
            for _ in range(5):  # severity, steps, e-mail, attachment, agreement
                desk.press("Tab")
            desk.press("space")
            # Tab from the agreement reaches Submit first.
            desk.press("Tab")
            desk.press("space")
            desk.wait_for_title("Success", timeout=20)
            desk.press("Return")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(len(service.requests), 1)
            path, headers, report = service.requests[0]
            self.assertEqual(path, "/feedback.php")
            self.assertEqual(headers.get("Content-Type"), "application/json")
            self.assertEqual(report["feedback_type"], "bug_report")
            self.assertEqual(report["title"], "Crash on start")
            self.assertEqual(report["message"], "It stops at once.")
            self.assertEqual(report["bug_severity"], "medium")
            self.assertEqual(report["file_content"], ["line one", "line two"])
            self.assertEqual(report["system_info_client"]["app_name"], "Orvane")
            # The keys are the main window's again.
            desk.press("Tab")
            app.wait_for_speech("Main Menu. Use arrows to navigate. Press Tab to exit menu.", after=n)
            app.kill()

    def test_the_menu_item_opens_it_and_escape_leaves_without_sending(self):
        with Desktop() as desk, FakeFeedbackService() as service:
            app, n = start(desk, service.url)
            desk.press("Tab")
            desk.press("Left")
            desk.press("Up")
            n = app.wait_for_speech("Send Feedback..., Item 8 of 8", after=n)
            desk.press("Return")
            desk.wait_for_title(FEEDBACK)
            desk.type_text("Never sent")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # Back in the menu, on the same item.
            desk.press("Up")
            app.wait_for_speech("View Developer News..., Item 7 of 8", after=n)
            self.assertEqual(service.requests, [])
            app.kill()


    def test_a_redirect_or_a_server_error_is_a_failure_and_the_form_stays(self):
        """A redirect is never followed to the page that would answer 200; it and a server error
        are told as failures, and the form stays with what was typed."""
        answers = [(302, "", {"Location": "/thanks"}), (500, "down for maintenance")]
        with Desktop() as desk, FakePostService(lambda path, body: answers[0]) as service:
            app, n = start(desk, service.url)
            desk.press("b")
            desk.wait_for_title(FEEDBACK)
            fill_and_submit(desk, "Redirected", "Never taken elsewhere.")
            for status in (302, 500):
                desk.wait_for_title("Server Error", timeout=20)
                app.wait_for_log(f"The feedback service refused the report: HTTP {status}")
                desk.press("Return")
                desk.wait_for_title(FEEDBACK)
                answers.pop(0)
                if answers:
                    desk.press("space")  # Submit again, where the focus came back
            self.assertIn("(sent on to /thanks, not followed)", app.output(lines=400))
            self.assertEqual([r[0] for r in service.requests], ["/feedback.php", "/feedback.php"])
            self.assertEqual(service.requests[1][2]["title"], "Redirected")
            self.assertNotIn("Feedback submitted successfully! Thank you for helping improve Orvane.", app.speech())
            app.kill()

    def test_a_long_upload_on_a_slow_line_is_told_as_it_goes_and_taken(self):
        """The time limit is on each wait, not on the whole upload: a large log on a slow line
        goes out, its progress said while it goes, and the service takes it."""
        log = "".join(f"line {i} {'x' * 90}\n" for i in range(120_000))
        with Desktop() as desk, FakePostService(lambda path, body: (200, "ok"), read_rate=1_000_000) as service:
            app, n = start(desk, service.url, files={"Calderune/Orvane/orvane.log": log})
            desk.press("b")
            desk.wait_for_title(FEEDBACK)
            fill_and_submit(desk, "Slow line", "A large log.")
            app.wait_for_speech(re.compile(r"Sending feedback: \d{1,2}% sent\."), after=n, timeout=30)
            desk.wait_for_title("Success", timeout=60)
            desk.press("Return")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertEqual(len(service.requests), 1)
            self.assertEqual(len(service.requests[0][2]["file_content"]), 120_000)
            app.kill()

    def test_escape_while_the_report_is_on_its_way(self):
        """Escape leaves at once: a report not yet all gone out is withdrawn and nothing more of it
        goes out (the log says what had); one the service already holds says so, is answered,
        and the answer is said."""
        thanks = "Feedback submitted successfully! Thank you for helping improve Orvane."
        gone = ("The feedback report has already gone out and cannot be withdrawn. Its answer will be said when it "
                "comes.")
        # Larger than what the sockets hold, so that it cannot all go out while the service waits.
        log = "".join(f"line {i} {'x' * 90}\n" for i in range(170_000))
        for case, hold, delay in (("withdrawn", 8.0, 0.0), ("answered late", 0.0, 4.0)):
            with self.subTest(case), Desktop() as desk, FakePostService(
                    lambda path, body: (time.sleep(delay), (200, "ok"))[1], hold=hold) as service:
                app, n = start(desk, service.url, files={"Calderune/Orvane/orvane.log": log})
                desk.press("b")
                desk.wait_for_title(FEEDBACK)
                desk.type_text("Slow")
                desk.press("Tab")
                desk.type_text("Sent while the line is slow.")
                for _ in range(5):
                    desk.press("Tab")
                desk.press("space")
                desk.press("Tab")
                desk.press("space")
                # Under way: its headers in, or, to be answered late, its whole body.
                deadline = time.monotonic() + 20
                while not (service.requests if delay else service.started) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(service.started, 1)
                # Part of it out (past the wait for the service's "continue"), or, to be answered
                # late, the program has seen its last byte go.
                time.sleep(2.0 if hold else 1.0)
                desk.press("Escape")
                desk.wait_for_title(MAIN_WINDOW, timeout=5)
                if case == "withdrawn":
                    while not service.cut and time.monotonic() < deadline + hold:
                        time.sleep(0.1)
                    self.assertEqual((service.cut, service.requests), (1, []))
                    self.assertNotIn(thanks, app.speech()[n:])
                    app.wait_for_log("Feedback withdrawn after ")
                    self.assertIn("bytes had gone out (computer_name_reported, feedback_type, title, message",
                                  app.output(lines=400))
                else:
                    n = app.wait_for_speech(gone, after=n, timeout=20)
                    app.wait_for_speech(thanks, after=n, timeout=20)
                    self.assertEqual(len(service.requests), 1)
                app.kill()


def fill_and_submit(desk, title, message):
    """Types the title and message, ticks the agreement and presses Submit."""
    desk.type_text(title)
    desk.press("Tab")
    desk.type_text(message)
    for _ in range(5):  # severity, steps, e-mail, attachment, agreement
        desk.press("Tab")
    desk.press("space")
    desk.press("Tab")
    desk.press("space")


class Legal(unittest.TestCase):
    def test_f1_shows_both_documents_line_by_line(self):
        with Desktop() as desk:
            app, n = start(desk)
            desk.press("F1")
            desk.wait_for_title(LEGAL)
            if importlib.util.find_spec("pyatspi"):
                self.assertEqual(list_rows(desk, LEGAL, "License Agreement"), document_rows(DOCUMENTS / "license.txt"))
                # The rows are the document's lines, a blank line an empty row.
                assert_named_for_a_screen_reader(self, desk, LEGAL, ["License Agreement", "Close"],
                                                 skip_roles=("table cell", "page tab list"))
                # The keys start in the licence; Shift+Tab reaches the page tabs, Right the second page.
                desk.press("shift+Tab")
                desk.press("Right")
                deadline = time.monotonic() + 10
                while "Disclaimer" not in showing_lists(desk) and time.monotonic() < deadline:
                    time.sleep(0.3)
                self.assertEqual(showing_lists(desk), ["Disclaimer"])
                self.assertEqual(list_rows(desk, LEGAL, "Disclaimer"), document_rows(DOCUMENTS / "disclaimer.txt"))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("Tab")
            app.wait_for_speech("Main Menu. Use arrows to navigate. Press Tab to exit menu.", after=n)
            app.kill()


if __name__ == "__main__":
    unittest.main()
