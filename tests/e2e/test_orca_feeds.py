"""What Orca says over the horoscope's and the developer news' dialogs: the sign choice, the
day's reading and the news, each announced as a dialog and every control by its label."""

import unittest

from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from screen_reader import Audit, Orca, orca_missing

MAIN_WINDOW = "Orvane - v1.7.0"
NEWS = [{"id": 7, "title": "Version two", "messages": [{"language_name": "English", "message": "It is here."}],
         "created_at": "2024-03-01T08:05:09Z", "created_by": "Dev Team"}]
READING = {"data": {"date": "Mar 1, 2024", "horoscope_data": "A quiet day.", "mood": "Calm", "lucky_number": 7,
                    "lucky_color": "Blue", "compatibility": "Leo"}}


@unittest.skipIf(orca_missing(), orca_missing())
class FeedDialogsHeardThroughOrca(unittest.TestCase):
    def test_sign_choice_reading_and_news(self):
        routes = {"/api/v1/get-horoscope/daily": READING, "/languages/news.json": NEWS}
        with Desktop() as desk, Orca(desk) as orca, FakeWebService(routes) as service:
            audit = Audit(self, desk, orca, MAIN_WINDOW)
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=service.url,
                                         HOROSCOPE_API_URL=service.url)
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk),
                              extra_env={"ORVANE_INSTALLATION": str(settings)})
            app.wait_for_speech(WELCOME, timeout=15)
            orca.wait_for(audit.back[-1], after=0, timeout=30)

            said = audit.open("z", "Select Your Zodiac Sign")
            self.assertIn("Please choose your sign:", said)
            said = audit.key("Tab", "sign choice") + audit.key("Tab", "sign choice")
            self.assertEqual(sorted(said), ["Cancel push button.", "OK push button."])
            audit.back_to_main()

            audit.open("z", "Select Your Zodiac Sign")
            orca.after_key(desk, "Home", silent=True)  # Aries, where the list already is
            said = audit.open("Return", "Daily Horoscope")
            self.assertIn("Aries - Mar 1, 2024 read only text.", said)
            self.assertEqual(audit.key("Tab", "reading"), ["Change Sign push button."])
            self.assertEqual(audit.key("Tab", "reading"), ["Close push button."])
            audit.back_to_main()

            said = audit.open("v", "Latest News from the Dev Team")
            self.assertIn("News Titles:", said)
            said = audit.key("Tab", "news")
            self.assertIn("Available Languages:", said)
            said = audit.key("Tab", "news")
            self.assertIn("Message: read only text.", said)
            said = audit.key("Tab", "news")
            self.assertIn("Published by: Dev Team on March 01, 2024 at 08:05 UTC", " ".join(said))
            self.assertEqual(audit.key("Tab", "news"), ["Close push button."])
            audit.back_to_main()
            app.kill()


if __name__ == "__main__":
    unittest.main()
