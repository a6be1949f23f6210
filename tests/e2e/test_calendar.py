"""The calendar as a user meets it: typing a date to go to, moving by day, week, month and
year, cycling the three views, filtering the dates and clearing the filter, measuring the days
between two dates and hearing a date's events, each checked in what the program said.

The public-holiday service is a small local server that gives every year the same four days
off; the product's own calendar service is a closed local port."""

import datetime
import time
import unittest

from fixtures import CLOSED_PORT, WELCOME, FakeHolidayService, installation_file, prepared_appdata
from harness import Desktop, orvane_binary

DAYS_OFF = [("01-01", "New Year's Day"), ("05-29", "Ascension Day"), ("06-20", "Midsummer"),
            ("12-25", "Christmas Day")]


def days_off(year):
    return [{"date": f"{year}-{md}", "localName": name, "name": name, "types": ["Public"]} for md, name in DAYS_OFF]


class CalendarKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeHolidayService(days_off)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def start(self, desk):
        settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=self.service.url, WEB_SERVICE_URL=CLOSED_PORT + "/")
        app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk),
                          extra_env={"ORVANE_INSTALLATION": str(settings)})
        n = app.wait_for_speech(f"We are currently in {datetime.date.today().year}.", timeout=20)
        app.wait_for_speech(WELCOME, timeout=15)
        desk.wait_for_window()
        return app, n

    def go_to(self, desk, app, text, n):
        """G, the typed text and Return; the date is said when the window is back."""
        desk.press("g")
        time.sleep(1.0)  # the dialog opens and takes the focus
        desk.type_text(text)
        desk.press("Return")
        time.sleep(0.5)
        return n

    def test_a_returning_start_says_the_welcome_before_the_year(self):
        with Desktop() as desk:
            app, _ = self.start(desk)  # the first start keeps this year's days in its cache
            app.kill()
            settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/")
            again = desk.launch([orvane_binary()], appdata=app.appdata,
                                extra_env={"ORVANE_INSTALLATION": str(settings)})
            year = f"We are currently in {datetime.date.today().year}."
            n = again.wait_for_speech(year, timeout=20)
            self.assertIn(WELCOME, again.speech()[:n])
            again.kill()

    def test_typed_date_moves_views_and_events(self):
        with Desktop() as desk:
            app, n = self.start(desk)
            today = datetime.date.today()
            desk.press("d")
            n = app.wait_for_speech("Already on today's date: " + today.strftime("%A, %d %B %Y"), after=n)

            self.go_to(desk, app, "dec 25 2025", n)
            n = app.wait_for_speech("Thursday, 25 December 2025", after=n, timeout=15)
            n = app.wait_for_speech("Red Day: Christmas Day (Public)", after=n)

            self.go_to(desk, app, "2025-05-10", n)
            n = app.wait_for_speech("Saturday, 10 May 2025", after=n)
            self.go_to(desk, app, "10:30", n)  # a time alone: today's date
            n = app.wait_for_speech(today.strftime("%A, %d %B %Y"), after=n, timeout=15)
            self.go_to(desk, app, "2025-05-10", n)
            n = app.wait_for_speech("Saturday, 10 May 2025", after=n)
            desk.press("Right")
            n = app.wait_for_speech("Sunday, 11 May 2025", after=n)
            desk.press("Down")
            n = app.wait_for_speech("Wednesday, 11 June 2025", after=n)
            desk.press("Prior")  # PAGEUP: a year back, into a year not held yet
            n = app.wait_for_speech("Tuesday, 11 June 2024", after=n, timeout=15)
            desk.press("Next")
            n = app.wait_for_speech("Wednesday, 11 June 2025", after=n, timeout=15)
            desk.press("Left")
            n = app.wait_for_speech("Tuesday, 10 June 2025", after=n)

            desk.press("x")
            n = app.wait_for_speech("Weekly View. Week of 09 Jun - 15 Jun 2025. Current selection: Tuesday: Clear",
                                    after=n)
            desk.press("Down")  # a week on
            n = app.wait_for_speech("Tuesday: Clear", after=n + 1)
            desk.press("Right")
            desk.press("Right")
            desk.press("Right")
            n = app.wait_for_speech("Friday: Midsummer", after=n)
            desk.press("x")
            n = app.wait_for_speech("Yearly View. Year Overview: 2025. Current selection: June: 1 holidays", after=n)
            desk.press("Up")
            n = app.wait_for_speech("May: 1 holidays", after=n)
            desk.press("x")
            n = app.wait_for_speech("Daily View. Tuesday, 20 May 2025", after=n)
            desk.press("space")
            n = app.wait_for_speech("Nothing special on this date.", after=n)
            app.kill()

    def test_filter_and_distance(self):
        with Desktop() as desk:
            app, n = self.start(desk)
            self.go_to(desk, app, "2025-05-10", n)
            n = app.wait_for_speech("Saturday, 10 May 2025", after=n, timeout=15)

            desk.press("m")
            n = app.wait_for_speech("First date selected: Saturday, 10 May 2025. Navigate to a second date and "
                                    "press This Key again.", after=n)
            for _ in range(3):
                desk.press("Right")
            n = app.wait_for_speech("Tuesday, 13 May 2025", after=n)
            desk.press("m")
            n = app.wait_for_speech("The distance between Saturday, 10 May 2025 and Tuesday, 13 May 2025 is 3 days.",
                                    after=n)

            desk.press("f")
            time.sleep(1.0)  # the dialog opens; the first radio button has the focus
            desk.press("Down")  # to "Red Dates Only"
            desk.press("space")  # choose it
            time.sleep(0.3)
            desk.press("alt+a")
            n = app.wait_for_speech("Filters applied.", after=n)
            n = app.wait_for_speech("Current date is now hidden by filter. Finding nearest visible date...", after=n)
            n = app.wait_for_speech("Thursday, 29 May 2025", after=n)
            n = app.wait_for_speech("Red Day: Ascension Day (Public)", after=n)
            desk.press("Right")  # skips to the next day off
            n = app.wait_for_speech("Friday, 20 June 2025", after=n)
            desk.press("Left")
            n = app.wait_for_speech("Thursday, 29 May 2025", after=n)

            desk.press("f")
            time.sleep(1.0)
            desk.press("alt+r")
            time.sleep(0.5)  # a button pressed by its access key answers a moment later
            desk.press("alt+a")
            n = app.wait_for_speech("Filters reset.", after=n)
            n = app.wait_for_speech("Thursday, 29 May 2025", after=n)
            desk.press("Right")
            n = app.wait_for_speech("Friday, 30 May 2025", after=n)
            app.kill()


if __name__ == "__main__":
    unittest.main()
