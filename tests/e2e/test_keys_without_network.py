"""Keys never wait on the network: with a holiday service that takes connections and never
answers, each move says its date at once; offline, moves within one year say the failure
sentence once, not at every step."""

import datetime
import socket
import threading
import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

FAILURE = "Event data could not be fetched and is not available in the cache."
# Far more than a key press takes, far less than a request left hanging (about 9 s before).
BOUND = 2.0


class HangingService:
    """Accepts every connection and never answers, as a captive portal or a dead route does."""

    def __enter__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.held = []
        self.stopped = False
        threading.Thread(target=self._accept, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.getsockname()[1]}"
        return self

    def _accept(self):
        while not self.stopped:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            self.held.append(conn)

    def __exit__(self, *exc):
        self.stopped = True
        self.server.close()
        for conn in self.held:
            conn.close()


def spoken_date(day):
    return day.strftime("%A, %d %B %Y")


def steps_within_the_year(count):
    """The key and the dates it reaches from today, staying inside today's year."""
    today = datetime.date.today()
    forward = (today + datetime.timedelta(days=count)).year == today.year
    step = datetime.timedelta(days=1 if forward else -1)
    return ("Right" if forward else "Left"), [today + step * (i + 1) for i in range(count)]


def start(desk, url):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=url, WEB_SERVICE_URL=CLOSED_PORT + "/")
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "confirmonexit = False\n"),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=20)
    desk.wait_for_window()
    return app, n


class KeysWithoutNetwork(unittest.TestCase):
    def test_a_hanging_service_never_delays_the_spoken_date(self):
        with Desktop() as desk, HangingService() as service:
            app, n = start(desk, service.url)
            key, days = steps_within_the_year(3)
            for day in days:
                began = time.monotonic()
                desk.press(key)
                n = app.wait_for_speech(spoken_date(day), after=n, timeout=15) + 1
                self.assertLess(time.monotonic() - began, BOUND, spoken_date(day))
            app.kill()

    def test_offline_moves_in_one_year_say_the_failure_once(self):
        with Desktop() as desk:
            app, n = start(desk, CLOSED_PORT)
            key, days = steps_within_the_year(5)
            for day in days:
                desk.press(key)
                n = app.wait_for_speech(spoken_date(day), after=n, timeout=15) + 1
            desk.press("space")  # the selected date's line, asked for
            time.sleep(2)
            self.assertEqual(app.speech().count(FAILURE), 1, app.speech())
            app.kill()


if __name__ == "__main__":
    unittest.main()
