"""Results built from services that fail or crawl, as a user meets them: each failure is said
with its reason and never as "nothing to report" (the near-Earth objects service answering
500, a weather lookup of an unknown city or one that never answers, quotes that cannot be
fetched), and a slow but steady event calendar is waited for until its event is there."""

import datetime
import http.server
import json
import re
import threading
import time
import unittest

from fixtures import FakeWebService, LocalServer
from harness import Desktop
from test_observatory import FakeNasa, open_observatory
from test_observatory import start as start_with_nasa
from test_weather_horoscope_news import start

SNAPSHOT = re.compile(r"^Good (morning|afternoon|evening), Meow\. ")
SERVICE_KEY = "abc" + "f" * 60
WEATHER_KEY = "0123456789abcdef0123456789abcdef"


class TricklingCalendar(LocalServer):
    """The product's event calendar on 127.0.0.1, answering every year with `body`, sent in
    `pieces` pieces one second apart."""

    def __init__(self, body, pieces):
        self.requests = []
        self.sent_whole = threading.Event()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                service.requests.append(self.path)
                if not re.fullmatch(r"/calendar/[A-Z]+/year/\d{4}", self.path):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                size = -(-len(body) // pieces)
                try:
                    for at in range(0, len(body), size):
                        time.sleep(1)
                        self.wfile.write(body[at:at + size])
                        self.wfile.flush()
                    service.sent_whole.set()
                except OSError:
                    pass

            def log_message(self, *args):
                pass

        self._serve(Handler)


class FailuresAreSaid(unittest.TestCase):
    def test_a_near_earth_service_answering_500_is_said_as_a_failure(self):
        with Desktop() as desk, FakeNasa() as nasa:
            nasa.routes["/neo/rest/v1/feed"] = (500, {"error": "internal"})
            app, n = start_with_nasa(desk, nasa)
            n = open_observatory(desk, app, n)
            i = app.wait_for_speech(re.compile(r"The asteroid service answered with error 500; "
                                               r"(meteor showers only|no meteor shower is active today)\.$"),
                                    after=n, timeout=20)
            self.assertNotIn("No active threats detected.", app.speech()[n:i + 1])
            desk.press("Escape")
            app.kill()

    def test_the_snapshot_says_why_the_weather_is_missing(self):
        def forecast(query):
            if query.get("q", [""])[0].startswith("Pariss"):
                return 404, {"cod": "404", "message": "city not found"}
            time.sleep(30)  # a service that never answers in time
            return {"cod": "200", "list": []}

        with Desktop() as desk, FakeWebService({"/data/2.5/forecast": forecast}) as service:
            app, n = start(desk, "weathercity = Pariss\n", WEATHER_API_URL=service.url,
                            OPENWEATHERMAP_API_KEY=WEATHER_KEY)
            desk.press("w")
            i = app.wait_for_speech(SNAPSHOT, after=n, timeout=30)
            self.assertIn(" City 'Pariss' not found. Please check the spelling in Settings. ", app.speech()[i])
            app.kill()

            # Silence: the snapshot comes within seconds, saying so, not after the lookup's 15 s.
            app, n = start(desk, "weathercity = Oslo\n", WEATHER_API_URL=service.url,
                            OPENWEATHERMAP_API_KEY=WEATHER_KEY)
            pressed = time.monotonic()
            desk.press("w")
            i = app.wait_for_speech(SNAPSHOT, after=n, timeout=30)
            self.assertLess(time.monotonic() - pressed, 12)
            self.assertIn(" The weather service did not answer in time. ", app.speech()[i])
            app.kill()

    def test_y_says_that_the_quotes_could_not_be_fetched(self):
        with Desktop() as desk, FakeWebService({"/quotes/en/all": (500, {"error": "down"})}) as service:
            app, n = start(desk, WEB_SERVICE_URL=service.url, API_KEY=SERVICE_KEY)
            desk.press("y")
            app.wait_for_speech("The quotes could not be fetched: the quote service answered with error 500.",
                                after=n, timeout=20)
            app.kill()


class ASlowEventCalendar(unittest.TestCase):
    def test_a_slow_but_steady_answer_ends_with_its_event_shown(self):
        today = datetime.date.today()
        if (datetime.datetime.now() + datetime.timedelta(seconds=120)).date() != today:
            self.skipTest("too close to midnight: today would change during the test")
        record = {"event_name": "Slow Day", "event_type": "Festival", "is_holiday": 0,
                  "event_full_date": today.isoformat(), "history": ""}
        body = json.dumps([record]).encode()
        body = body[:-2] + b", \"x\": \"" + b"x" * (165 - len(body) - 9) + b"\"}]"
        self.assertEqual(165, len(body))
        with Desktop() as desk, TricklingCalendar(body, 20) as calendar:
            app, n = start(desk, WEB_SERVICE_URL=calendar.url, API_KEY=SERVICE_KEY)
            self.assertTrue(calendar.sent_whole.wait(60), calendar.requests)
            deadline = time.monotonic() + 20
            while True:
                desk.press("space")
                i = app.wait_for_speech(re.compile(r"^(Red Day|Info): |^Nothing special on this date\.$"),
                                        after=n, timeout=15)
                n = i + 1
                if app.speech()[i].startswith("Info: Slow Day"):
                    break
                self.assertLess(time.monotonic(), deadline, app.speech()[i])
                time.sleep(1)
            self.assertNotIn("Custom event data for country ID is unavailable and not in cache.", app.speech())
            self.assertNotIn("Operation timed out", app.output(2000))
            app.kill()


if __name__ == "__main__":
    unittest.main()
