"""A walk with Orca over the period, mood, horoscope, news, feedback and legal dialogs, each
opened by its key from the main window. At each dialog Orca announces "<title> dialog", the
focus opens on a named control, every Tab stop is showing and read by its own label, no
mnemonic serves two controls, and Escape returns to the main window with one announcement;
last the question before leaving."""

import unittest

from fixtures import FakeWebService
from harness import Desktop
from screen_reader import Orca, Reader, orca_missing, start_heard
from test_orca_feeds import NEWS, READING
from test_orca_period import appdata_with_two_cycles


@unittest.skipIf(orca_missing(), orca_missing())
class FeedsAndFormsWalkedWithOrca(unittest.TestCase):
    def test_dialogs_opened_by_their_keys(self):
        routes = {"/api/v1/get-horoscope/daily": READING, "/languages/news.json": NEWS}
        with Desktop() as desk, Orca(desk) as orca, FakeWebService(routes) as service, Reader(desk) as reader:
            app, audit = start_heard(self, desk, orca, appdata_with_two_cycles(desk), WEB_SERVICE_URL=service.url,
                                     HOROSCOPE_API_URL=service.url)

            for key, title in (("p", "Log Period"), ("z", "Select Your Zodiac Sign"),
                               ("v", "Latest News from the Dev Team"), ("b", "Submit Feedback")):
                audit.walk(reader, key, title)
            # The tracker's Tab switches between its two views, which it says itself.
            audit.walk(reader, "shift+p", "Holistic Cycle Analysis", most=0)
            audit.walk(reader, "F1", "Legal Information", focus="License Agreement page tab.")
            # The question before leaving: its buttons, the default one focused; declined.
            walk = audit.walk(reader, "q", "Confirm Exit")
            self.assertEqual(walk.stops[0]["role"], "push button", walk.stops[0])
            app.kill()


if __name__ == "__main__":
    unittest.main()
