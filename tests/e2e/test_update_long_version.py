"""A stored version text far longer than any version: the update check, 15 s after the start,
refuses it in the log and the program goes on. A published version followed by thousands of
line feeds is that version, and the user is told of it."""

import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary


class LongStoredVersion(unittest.TestCase):
    def test_the_check_refuses_it_and_the_program_goes_on(self):
        routes = {"/orvane/update/latest.version": b"9.9.9"}
        with Desktop() as desk, FakeWebService(routes) as web:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, UPDATE_HOST=web.url)
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {
                "Calderune/Orvane/latest.version": "9" * 100000 + ".1"})
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            deadline = time.monotonic() + 60
            while "Updater: Error parsing versions" not in app.output(lines=400):
                self.assertTrue(app.running(), app.output(40))
                self.assertLess(time.monotonic(), deadline, app.output(40))
                time.sleep(0.2)
            self.assertIn("longer than a version can be", app.output(lines=400))
            self.assertNotIn("Version 9.9.9 is now available", " ".join(app.speech()))
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))


class PublishedVersionWithLineFeeds(unittest.TestCase):
    def test_it_is_trimmed_before_it_is_measured_and_told(self):
        routes = {"/orvane/update/latest.version": b"9.9.9" + b"\n" * 5000}
        with Desktop() as desk, FakeNotifications(desk, refuse=True), FakeWebService(routes) as web:
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, UPDATE_HOST=web.url)
            appdata = prepared_appdata(desk, "confirmonexit = False\n", {"Calderune/Orvane/latest.version": "1.7.0"})
            app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            # Said in place of the notification the desktop refuses; the first check runs 15 s in.
            app.wait_for_speech("Orvane Update Available. Version 9.9.9 is now available. Please presss U from the "
                                "Main window to Install the new update.", timeout=40)
            self.assertNotIn("Could not fetch remote version", app.output(lines=400))
            app.kill()


if __name__ == "__main__":
    unittest.main()
