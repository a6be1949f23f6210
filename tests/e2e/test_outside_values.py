"""Values from the web services that are no values: a temperature far beyond any measured is left
out of the snapshot as a missing one is, and null members of a reading are said as missing."""

import re
import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import FakeWebService, news_item
from harness import Desktop
from test_weather_horoscope_news import WEATHER_KEY, start

SNAPSHOT = re.compile(r"^Good (morning|afternoon|evening), Meow\. ")


class OutsideValues(unittest.TestCase):
    def test_a_temperature_beyond_any_is_left_out_of_the_snapshot(self):
        begin = int(time.time()) - 3 * 3600
        forecast = {"cod": "200", "list": [{"dt": begin + i * 10800, "main": {"temp": 1e300},
                                            "weather": [{"description": "light rain"}]} for i in range(18)]}
        with Desktop() as desk, FakeWebService({"/data/2.5/forecast": lambda q: forecast}) as service:
            app, n = start(desk, "weathercity = Paris\n", WEATHER_API_URL=service.url,
                           OPENWEATHERMAP_API_KEY=WEATHER_KEY)
            desk.press("w")
            i = app.wait_for_speech(SNAPSHOT, after=n, timeout=30)
            said = app.speech()[i]
            self.assertEqual(1, len(service.requests))
            self.assertNotIn("degrees", said)
            self.assertNotIn("light rain", said)
            # Told from the cache the same way.
            desk.press("w")
            index = app.wait_for_speech(SNAPSHOT, after=i + 1, timeout=30)
            said = app.speech()[index]
            self.assertEqual(1, len(service.requests))
            self.assertNotIn("degrees", said)
            app.kill()

    def test_null_members_of_a_reading_are_said_as_unknown(self):
        reading = {"data": {"date": None, "horoscope_data": "A quiet day suits you.", "mood": "Calm",
                            "lucky_number": None, "lucky_color": None, "compatibility": "Leo"}}
        with Desktop() as desk, FakeWebService({"/api/v1/get-horoscope/daily": reading}) as service:
            app, n = start(desk, "zodiacsign = aries\n", HOROSCOPE_API_URL=service.url)
            desk.press("z")
            n = app.wait_for_speech("Consulting the stars...", after=n)
            app.wait_for_speech("A quiet day suits you.  Mood: Calm Lucky Number: Unknown Lucky Color: Unknown "
                                "Compatibility: Leo", after=n, timeout=15)
            desk.wait_for_title("Daily Horoscope")
            self.assertNotIn("null", " ".join(app.speech()[n:]))
            desk.press("Escape")
            app.kill()

    def test_developer_news_with_a_null_title_is_a_new_announcement(self):
        routes = {"/languages/news.json": [news_item(41, None)]}
        with Desktop() as desk, FakeNotifications(desk, refuse=True), FakeWebService(routes) as web:
            app, n = start(desk, WEB_SERVICE_URL=web.url)
            app.wait_for_speech("A news update: New Announcement Please press V from the app to read it.", after=n,
                                timeout=30)
            self.assertFalse([line for line in app.speech() if "null" in line], app.speech())
            app.kill()


if __name__ == "__main__":
    unittest.main()
