"""The observatory as a user meets it: the main menu opens it, Earth Watch and the picture of
the day arrive and are said, an Earth Watch row is read out, every tab is reached from the
keyboard and says its data, every control has a name for a screen reader, and Escape leaves
with the keys back on the main window. NASA's services are a stand-in on 127.0.0.1."""

import datetime
import importlib.util
import json
import re
import time
import unittest

from fixtures import CLOSED_PORT, FakeWebService, installation_file, prepared_appdata, reader_view, WELCOME
from harness import Desktop, orvane_binary

MAIN_WINDOW = "Orvane - v1.7.0"
TITLE = "Orvane Observatory"
HINT = "Main Menu. Use arrows to navigate. Press Tab to exit menu."
# Today's meteor showers come first, whichever day the test runs on.
OBJECTS = re.compile(r"^\d+ Objects detected\.$")
FIRST_ROW = re.compile(r"^(Meteor Shower: [A-Za-z ]+\. (Peak Activity! \U0001F320|Active phase)"
                       r"|Asteroid \(2026 AB\)\. Dia: 0\.200km\. Miss: 1,500 km\. Speed: 1,000 kph\. Safe)$")


def answers():
    today = datetime.date.today().isoformat()
    neo = {"name": "2026 AB", "is_potentially_hazardous_asteroid": False,
           "estimated_diameter": {"kilometers": {"estimated_diameter_min": 0.1, "estimated_diameter_max": 0.3}},
           "close_approach_data": [{"miss_distance": {"kilometers": "1500.2"},
                                    "relative_velocity": {"kilometers_per_hour": "1000"}}]}
    return {
        "/neo/rest/v1/feed": {"near_earth_objects": {today: [neo]}},
        "/planetary/apod": {"title": "Horsehead", "explanation": "Dust.", "url": "https://apod.example/a.jpg"},
        "/EPIC/api/natural/images": [{"date": "2015-10-31 00:36:33", "image": "epic_1b", "caption": "Earth",
                                      "centroid_coordinates": {"lat": 7.0, "lon": 15}}],
        "/search": {"collection": {"items": [{"data": [{"title": "Jezero", "date_created": "2025-05-01T00:00:00Z"}],
                                              "links": [{"href": "https://images.example/m.jpg"}]}]}},
        "/DONKI/notifications": [{"messageType": "CME", "messageIssueTime": "2026-01-01T00:00Z", "messageBody": "b"},
                                 {"messageType": "FLR", "messageIssueTime": "2026-01-02T00:00Z", "messageBody": "c"}],
        "/TAP/sync": [{"pl_name": "b", "disc_year": 2026, "sy_dist": 10.5, "pl_rade": 1.2, "pl_bmasse": 3}],
    }


class FakeNasa(FakeWebService):
    """NASA's open API, image library and exoplanet archive in one local server."""

    def __init__(self):
        super().__init__(answers())

    def asked(self):
        """The paths asked for, without their queries."""
        return [r.partition("?")[0] for r in self.requests]


def start(desk, nasa):
    settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=CLOSED_PORT + "/",
                                 NASA_API_HOST=nasa.url, NASA_IMAGES_HOST=nasa.url, NASA_EXOPLANET_HOST=nasa.url)
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk),
                      extra_env={"ORVANE_INSTALLATION": str(settings)})
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_title(MAIN_WINDOW)
    return app, n


def open_observatory(desk, app, n):
    desk.press("Tab")
    n = app.wait_for_speech(HINT, after=n)
    desk.press("Right")
    n = app.wait_for_speech("File", after=n)
    desk.press("Right")
    n = app.wait_for_speech("View", after=n)
    for _ in range(5):
        desk.press("Down")
    n = app.wait_for_speech("Orvane Observatory (NASA)..., Item 6 of 7", after=n)
    desk.press("Return")
    desk.wait_for_title(TITLE)
    return n


class Observatory(unittest.TestCase):
    def test_open_walk_the_tabs_and_hear_each_tabs_data(self):
        with Desktop() as desk, FakeNasa() as nasa:
            app, n = start(desk, nasa)
            n = open_observatory(desk, app, n)
            app.wait_for_speech(OBJECTS, after=n)
            app.wait_for_speech("Picture of the Day: Horsehead", after=n)
            self.assertEqual(sorted(set(nasa.asked())), ["/neo/rest/v1/feed", "/planetary/apod"])

            # The list has the focus, on its first row.
            desk.press("Return")
            n = app.wait_for_speech(FIRST_ROW, after=n)

            # Ctrl+Alt+Page Down goes to the next tab and into it; Tab reaches its load button.
            for spoken, tabs in (("Picture of the Day: Horsehead", 2),
                                 ("Earth Image Found. EPIC Earth: 2015-10-31 00:36:33", 1),
                                 ("New Message from Mars Rover NASA Archive", 1),
                                 ("2 Space Weather alerts found.", 1),
                                 ("1 Exoplanets loaded.", 1)):
                desk.press("ctrl+alt+Page_Down")
                for _ in range(tabs):
                    desk.press("Tab")
                desk.press("space")
                n = app.wait_for_speech(spoken, after=n, timeout=15)

            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            # Back in the menu, on the same item, with the keys of the main window.
            desk.press("Down")
            app.wait_for_speech("Horoscope..., Item 7 of 7", after=n)
            app.kill()

    def test_a_key_typed_while_the_scan_ends_is_stored_whole_when_the_dialog_closes(self):
        neo = answers()["/neo/rest/v1/feed"]

        def slow_neo(query):
            time.sleep(4)
            return neo

        with Desktop() as desk, FakeNasa() as nasa:
            nasa.routes["/neo/rest/v1/feed"] = slow_neo
            app, n = start(desk, nasa)
            n = open_observatory(desk, app, n)
            # From the list, back past the tabs and the close button to the key field.
            for _ in range(4):
                desk.press("shift+Tab")
                time.sleep(0.3)
            for letter in "abcdefghijklmnop":
                desk.type_text(letter)
                time.sleep(0.4)
            app.wait_for_speech(OBJECTS, after=n)
            self.assertNotIn("api_key = abc", app.read_appdata("Calderune/Orvane/config.ini"))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertIn("api_key = abcdefghijklmnop\r\n", app.read_appdata("Calderune/Orvane/config.ini"))
            app.kill()

    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_focusable_control_has_a_name(self):
        with Desktop() as desk, FakeNasa() as nasa:
            app, n = start(desk, nasa)
            n = open_observatory(desk, app, n)
            app.wait_for_speech(OBJECTS, after=n)
            expected = [{"Scan Sector", "Auto-Monitor Background"}, {"Reload Data"}, {"Find Satellite"},
                        {"Ping Rovers"}, {"Check Solar Activity", "Space Weather (Solar/Geomagnetic)"},
                        {"Scan Deep Space", "Latest Exoplanet Discoveries"}]
            for page, names in enumerate(expected):
                if page:
                    desk.press("ctrl+alt+Page_Down")
                controls = reader_view(desk, TITLE)
                found = {c["name"] for c in controls}
                deadline = time.monotonic() + 10
                while not names <= found and time.monotonic() < deadline:
                    controls = reader_view(desk, TITLE)
                    found = {c["name"] for c in controls}
                unnamed = [c for c in controls if not c["name"].strip()]
                self.assertEqual(unnamed, [], page)
                self.assertLessEqual(names | {"NASA API Key (Optional):", "Close Observatory"}, found, page)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            app.kill()


if __name__ == "__main__":
    unittest.main()
