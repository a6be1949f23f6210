"""Keys never wait on the network: with a holiday service that takes connections and never
answers, each move says its date at once; with one that answers late, the views, the time, the
history, the date's details and a typed date answer at once and the holidays are said when they
come, once; offline, moves within one year say the failure sentence once, not at every step."""

import datetime
import re
import socket
import threading
import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, FakeHolidayService, installation_file, prepared_appdata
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


def public_holiday(day, name):
    return {"date": day.isoformat(), "localName": name, "name": name, "countryCode": "ID", "fixed": False,
            "global": True, "counties": None, "launchYear": None, "types": ["Public"]}


def week_title(day):
    start = day - datetime.timedelta(days=day.weekday())
    end = start + datetime.timedelta(days=6)
    return f"Week of {start.strftime('%d %b')} - {end.strftime('%d %b %Y')}"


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


# Late, but within the service's own time limit.
LATE = 8.0


class KeysWhileTheServiceIsLate(unittest.TestCase):
    def answer_within_bound(self, desk, app, key, expected, n):
        began = time.monotonic()
        desk.press(key)
        i = app.wait_for_speech(expected, after=n, timeout=15)
        self.assertLess(time.monotonic() - began, BOUND, f"{key}: {app.speech()[n:]}")
        return i + 1

    def test_views_time_and_history_answer_at_once_and_the_holidays_follow(self):
        today = datetime.date.today()
        later = datetime.date(today.year + 3, 6, 2)

        def late_days(year):
            time.sleep(LATE)
            return [public_holiday(today, "Lantern Day")] if year == today.year else \
                [public_holiday(later, "Mountain Day")] if year == later.year else []

        with Desktop() as desk, FakeHolidayService(late_days) as service:
            app, n = start(desk, service.url)
            weekday = today.strftime("%A")
            # The first load at start is still under way.
            n = self.answer_within_bound(
                desk, app, "x", f"Weekly View. {week_title(today)}. Current selection: {weekday}: Loading...", n)
            n = self.answer_within_bound(desk, app, "t", re.compile(r"^The current time is "), n)
            n = self.answer_within_bound(
                desk, app, "i", "Event data for this year is not yet available. Please try again shortly.", n)
            # When the days come: the week's selection, and the date's line the history promised.
            n = app.wait_for_speech(f"{weekday}: Lantern Day", after=n, timeout=20) + 1
            n = app.wait_for_speech("Red Day: Lantern Day (Public)", after=n, timeout=10) + 1

            # A typed date in a year not loaded is said once, at once; its week too.
            desk.press("x")  # yearly
            desk.press("x")  # daily
            n = app.wait_for_speech(re.compile(r"^Daily View\. "), after=n) + 1
            desk.press("g")
            desk.wait_for_title("Go to Date")
            desk.type_text(later.isoformat())
            n = self.answer_within_bound(desk, app, "Return", spoken_date(later), n)
            n = self.answer_within_bound(
                desk, app, "x", f"Weekly View. {week_title(later)}. Current selection: "
                                f"{later.strftime('%A')}: Loading...", n)
            n = app.wait_for_speech(f"{later.strftime('%A')}: Mountain Day", after=n, timeout=20) + 1
            self.assertEqual(1, app.speech().count(spoken_date(later)), app.speech())
            self.assertEqual(1, sum(f"/PublicHolidays/{later.year}/" in p for p in service.paths), service.paths)
            app.kill()

    def test_keys_in_a_year_still_coming_answer_at_once_and_its_line_follows_once(self):
        today = datetime.date.today()
        back = datetime.date(today.year - 2, 3, 4)

        def late_days(year):
            time.sleep(LATE)
            return [public_holiday(today, "Lantern Day")] if year == today.year else []

        with Desktop() as desk, FakeHolidayService(late_days) as service:
            app, n = start(desk, service.url)
            # The first load at start is still under way: the date at once, each time.
            for _ in range(2):
                n = self.answer_within_bound(desk, app, "space", spoken_date(today), n)
            n = self.answer_within_bound(
                desk, app, "f", "Event data for this year is not yet available. Please try again shortly.", n)
            n = self.answer_within_bound(desk, app, "w", "Preparing your daily snapshot...", n)
            app.wait_for_speech(re.compile(r"^Good (morning|afternoon|evening), Meow\. "), after=n, timeout=30)
            n = app.wait_for_speech("Red Day: Lantern Day (Public)", after=n, timeout=20) + 1
            time.sleep(1)
            self.assertEqual(1, app.speech().count("Red Day: Lantern Day (Public)"), app.speech())
            n = len(app.speech())

            # A typed date in another year, then back in the year held: each said once.
            for day in (back, today):
                time.sleep(0.5)  # the window has the keyboard back from the dialog before
                desk.press("g")
                desk.wait_for_title("Go to Date")
                desk.type_text(day.isoformat())
                n = self.answer_within_bound(desk, app, "Return", spoken_date(day), n)
            time.sleep(1.5)
            self.assertEqual(1, app.speech()[n - 1:].count(spoken_date(today)), app.speech())
            app.kill()


if __name__ == "__main__":
    unittest.main()
