"""The weather, the horoscope and the developer news as a user meets them, each service a
stand-in on 127.0.0.1: the snapshot tells the weather of the user's city, the horoscope is
read once a sign is chosen, and a news item is announced at start and read in its dialog."""

import datetime
import importlib.util
import json
import re
import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, FakeWebService, installation_file, prepared_appdata, reader_view
from harness import Desktop, orvane_binary

MAIN_WINDOW = re.compile(r"^Orvane")
WEATHER_KEY = "0123456789abcdef0123456789abcdef"
HAS_ATSPI = importlib.util.find_spec("pyatspi") is not None


def forecast():
    """Three-hour slots from three hours ago to two days ahead: light rain at 21.4 degrees."""
    start = int(time.time()) - 3 * 3600
    return {"cod": "200", "list": [{"dt": start + i * 10800, "main": {"temp": 21.4},
                                    "weather": [{"description": "light rain"}]} for i in range(18)]}


def start(desk, settings_extra="", **installation):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, **installation)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n" + settings_extra),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_window()
    return app, n


class Dialogs(unittest.TestCase):
    def audit(self, desk, title, expected_names):
        """Every focusable control of the dialog has a name, or is a text whose content is
        read; returns them."""
        if not HAS_ATSPI:
            return []
        controls = reader_view(desk, title)
        self.assertEqual([c for c in controls if not c["name"].strip() and not c.get("text", "").strip()], [], title)
        self.assertLessEqual(set(expected_names), {c["name"] for c in controls}, title)
        return controls

    def leave(self, desk, title):
        """Escape leaves the dialog and the main window has the keyboard again."""
        desk.press("Escape")
        deadline = time.monotonic() + 10
        while desk.window_title(desk.active_window()) == title:
            self.assertLess(time.monotonic(), deadline, f"{title} did not close on Escape")
            time.sleep(0.1)
        desk.wait_for_title(MAIN_WINDOW)

    def test_snapshot_tells_the_weather_of_the_city(self):
        with Desktop() as desk, FakeWebService({"/data/2.5/forecast": lambda q: forecast()}) as service:
            app, n = start(desk, "weathercity = Paris\n", WEATHER_API_URL=service.url,
                           OPENWEATHERMAP_API_KEY=WEATHER_KEY)
            desk.press("w")
            i = app.wait_for_speech(re.compile(r"^Good (morning|afternoon|evening), Meow\. "), after=n, timeout=30)
            said = app.speech()[i]
            self.assertTrue("The weather is currently light rain at 21 degrees Celsius." in said or
                            "Tomorrow's forecast is light rain, with a temperature around 21 degrees Celsius." in said,
                            said)
            self.assertEqual(1, len(service.requests))
            self.assertIn("q=Paris%2CID&appid=" + WEATHER_KEY + "&units=metric&lang=en", service.requests[0])
            cache = json.loads(app.read_appdata("Calderune/Orvane/weather_cache.json"))
            self.assertEqual(["paris,id"], list(cache))
            self.assertEqual(["timestamp_utc", "data"], list(cache["paris,id"]))
            self.assertNotIn(WEATHER_KEY, app.output(400))

            # A second snapshot within two hours is told from the cache.
            desk.press("w")
            app.wait_for_speech(re.compile(r"^Good (morning|afternoon|evening), Meow\. "), after=i + 1, timeout=30)
            self.assertEqual(1, len(service.requests))
            app.kill()

    def test_horoscope_is_read_once_a_sign_is_chosen(self):
        reading = {"data": {"date": "Mar 1, 2024", "horoscope_data": "A quiet day suits you.", "mood": "Calm",
                            "lucky_number": 7, "lucky_color": "Blue", "compatibility": "Leo"}}
        with Desktop() as desk, FakeWebService({"/api/v1/get-horoscope/daily": reading}) as service:
            app, n = start(desk, HOROSCOPE_API_URL=service.url)
            desk.press("z")
            desk.wait_for_title("Select Your Zodiac Sign")
            self.audit(desk, "Select Your Zodiac Sign", {"Please choose your sign:", "OK", "Cancel"})
            desk.press("Home")    # Aries
            desk.press("Return")  # chooses it
            n = app.wait_for_speech("Zodiac sign saved.", after=n)
            n = app.wait_for_speech("Consulting the stars...", after=n)
            n = app.wait_for_speech("A quiet day suits you.  Mood: Calm Lucky Number: 7 Lucky Color: Blue "
                                    "Compatibility: Leo", after=n, timeout=15)
            desk.wait_for_title("Daily Horoscope")
            self.assertIn("zodiacsign = aries\r\n", app.read_appdata("Calderune/Orvane/config.ini"))
            self.assertEqual(["/api/v1/get-horoscope/daily?sign=aries&day=today"], service.requests)
            controls = self.audit(desk, "Daily Horoscope", {"Aries - Mar 1, 2024", "Change Sign", "Close"})
            if controls:
                text = next(c for c in controls if c["name"] == "Aries - Mar 1, 2024")
                self.assertTrue(text["text"].startswith("A quiet day suits you.\n\nMood: Calm"), text)
            self.leave(desk, "Daily Horoscope")

            # Later the stored sign is used at once.
            desk.press("z")
            n = app.wait_for_speech("Consulting the stars...", after=n)
            desk.wait_for_title("Daily Horoscope")
            self.leave(desk, "Daily Horoscope")
            self.assertEqual(2, len(service.requests))
            app.kill()

    def test_a_sign_outside_the_twelve_is_chosen_again_and_a_second_press_opens_nothing(self):
        reading = {"data": {"date": "Mar 1, 2024", "horoscope_data": "A quiet day suits you."}}

        def slow(query):
            time.sleep(1.5)
            return reading

        with Desktop() as desk, FakeWebService({"/api/v1/get-horoscope/daily": slow}) as service:
            app, n = start(desk, "zodiacsign = Ophiuchus\n", HOROSCOPE_API_URL=service.url)
            desk.press("z")
            n = app.wait_for_speech("The stored zodiac sign is not valid. Please choose your sign.", after=n)
            desk.wait_for_title("Select Your Zodiac Sign")
            desk.press("Home")    # Aries
            desk.press("Return")
            n = app.wait_for_speech("Zodiac sign saved.", after=n)
            desk.wait_for_title("Daily Horoscope", timeout=15)
            self.assertEqual(["/api/v1/get-horoscope/daily?sign=aries&day=today"], service.requests)
            self.leave(desk, "Daily Horoscope")

            # Z twice, 80 ms apart, while the service takes its time: one request, one window.
            n = len(app.speech())
            desk.press("z", pause=0.08)
            desk.press("z")
            desk.wait_for_title("Daily Horoscope", timeout=15)
            time.sleep(2.0)  # a second reading would have come by now
            self.assertEqual(1, desk.window_titles().count("Daily Horoscope"), desk.window_titles())
            self.assertEqual(2, len(service.requests), service.requests)
            # The second press hears the reading is on its way.
            self.assertEqual(2, app.speech()[n:].count("Consulting the stars..."), app.speech()[n:])
            self.leave(desk, "Daily Horoscope")
            self.assertNotIn("Daily Horoscope", desk.window_titles())
            app.kill()

    def test_a_news_item_is_announced_and_read(self):
        news = [{"id": 41, "title": "Orvane <2> & friends",
                 "messages": [{"language_name": "English", "message": "Version two is here."},
                              {"language_name": "Bahasa Indonesia", "message": "Versi dua sudah ada."}],
                 "created_at": "2024-03-01T08:05:09Z", "created_by": "Dev Team"}]
        with Desktop() as desk, FakeNotifications(desk) as notes, \
                FakeWebService({"/languages/news.json": news}) as service:
            app, n = start(desk, WEB_SERVICE_URL=service.url)
            shown = notes.wait_for(lambda x: x["summary"] == "A news update:", timeout=20)
            self.assertEqual("Orvane &lt;2&gt; &amp; friends\nPlease press V from the app to read it.", shown["body"])
            deadline = time.monotonic() + 10
            while not app.appdata_path("Calderune/Orvane/data/news.dat").exists():
                self.assertLess(time.monotonic(), deadline, "news.dat was not written")
                time.sleep(0.1)
            self.assertEqual("41", app.read_appdata("Calderune/Orvane/data/news.dat"))

            desk.press("v")
            n = app.wait_for_speech("Checking for news...", after=n)
            desk.wait_for_title("Latest News from the Dev Team")
            controls = self.audit(desk, "Latest News from the Dev Team",
                                  {"News Titles:", "Available Languages:", "Message:", "Close"})
            if controls:
                message = next(c for c in controls if c["name"] == "Message:")
                self.assertEqual("Version two is here.", message["text"])
                self.assertIn("Published by: Dev Team on March 01, 2024 at 08:05 UTC",
                              [c.get("text") for c in controls])
            self.leave(desk, "Latest News from the Dev Team")
            self.assertEqual(1, len([x for x in notes.notifications() if x["summary"] == "A news update:"]))
            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))


if __name__ == "__main__":
    unittest.main()
