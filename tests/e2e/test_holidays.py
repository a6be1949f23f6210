"""The calendar's holidays and personal events as a user meets them: a holiday fetched once
is still there at a start without network, from the encrypted offline cache; a personal
event added in its dialog is heard on its date, edited and deleted."""

import ctypes
import datetime
import http.server
import json
import re
import threading
import time
import unittest

import harness
from harness import Desktop, orvane_binary

WELCOME = "Hi Meow! Welcome to Orvane."
CONFIG = "Calderune/Orvane/config.ini"
CACHE = "Calderune/Orvane/data.dat"
EVENTS = "Calderune/Orvane/user_events.json"
CACHE_KEY = "8f3a" * 16  # 64 hex digits: the installation's cache key
OTHER_KEY = "51c0" * 16


class FakeHolidayService:
    """The public-holiday web API on 127.0.0.1: answers the given holidays for every year
    and country asked, and remembers the paths asked for."""

    def __init__(self, holidays):
        self.holidays = holidays
        self.paths = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.paths.append(self.path)
                if re.fullmatch(r"/api/v3/PublicHolidays/\d{4}/[A-Z]{2}", self.path):
                    body, status = json.dumps(service.holidays).encode(), 200
                else:
                    body, status = b"[]", 404
                self.send_response(status)
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        """The service is gone: its port refuses from now on."""
        if self._thread:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join(5)
            self._thread = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def public_holiday(date, name):
    return {"date": date.isoformat(), "localName": name, "name": name, "countryCode": "ID", "fixed": False,
            "global": True, "counties": None, "launchYear": None, "types": ["Public"]}


def wait_for_window(desk, timeout=15.0):
    deadline = time.monotonic() + timeout
    while desk.active_window() is None:
        if time.monotonic() > deadline:
            raise AssertionError("no window got the focus")
        time.sleep(0.1)
    time.sleep(0.5)


def active_title(desk):
    """The _NET_WM_NAME of the window that has the focus, or None."""
    window = desk.active_window()
    if not window:
        return None
    x = harness._Xlib.get()
    dpy = x.XOpenDisplay(desk.display.encode())
    if not dpy:
        return None
    try:
        prop, utf8 = x.XInternAtom(dpy, b"_NET_WM_NAME", 0), x.XInternAtom(dpy, b"UTF8_STRING", 0)
        actual, fmt = harness._Atom(), ctypes.c_int()
        nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        rc = x.XGetWindowProperty(dpy, window, prop, 0, 1024, 0, utf8, ctypes.byref(actual), ctypes.byref(fmt),
                                  ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(data))
        try:
            if rc != 0 or not data.value or fmt.value != 8:
                return None
            return ctypes.string_at(data.value, nitems.value).decode("utf-8", errors="replace")
        finally:
            if data.value:
                x.XFree(data)
    finally:
        x.XCloseDisplay(dpy)


def wait_for_title(desk, title, timeout=10.0):
    """Waits until the focused window's title matches (a str, or a compiled pattern)."""
    deadline = time.monotonic() + timeout
    seen = None
    while time.monotonic() < deadline:
        seen = active_title(desk)
        if seen is not None and (title.search(seen) if isinstance(title, re.Pattern) else seen == title):
            time.sleep(0.4)  # let the toolkit settle the focus inside the window
            return
        time.sleep(0.1)
    raise AssertionError(f"the focused window is {seen!r}, not {title!r}")


def wait_for_output(app, text, timeout=20.0):
    deadline = time.monotonic() + timeout
    while text not in app.output(400):
        if time.monotonic() > deadline or not app.running():
            raise AssertionError(f"the program did not log {text!r}:\n{app.output(40)}")
        time.sleep(0.1)


def accepted_appdata(desk):
    folder = desk.root / f"appdata-{time.monotonic_ns()}"
    (folder / "Calderune/Orvane").mkdir(parents=True)
    (folder / CONFIG).write_text("[Settings]\nagreementaccepted = True\nconfirmonexit = False\n[NASA]\n")
    return folder


def installation_file(desk, url, key=CACHE_KEY):
    path = desk.root / f"installation-{time.monotonic_ns()}.json"
    path.write_text(json.dumps({"PUBLIC_HOLIDAY_API_URL": url, "HOLIDAYS_ENCRYPTION_KEY": key}))
    return path


def skip_near_midnight(test):
    now = datetime.datetime.now()
    if (now + datetime.timedelta(seconds=90)).date() != now.date():
        test.skipTest("too close to midnight: today would change during the test")


class OfflineCache(unittest.TestCase):
    def start(self, desk, appdata, installation):
        app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(installation)})
        n = app.wait_for_speech(WELCOME, timeout=15)
        wait_for_window(desk)
        return app, n

    def status_line(self, desk, app, n):
        """Presses SPACE and returns what is said of today, and the index after it."""
        desk.press("space")
        i = app.wait_for_speech(re.compile(r"^(Red Day|Info): |^Nothing special on this date\.$"), after=n,
                                timeout=15)
        return app.speech()[i], i + 1

    def quit(self, desk, app):
        wait_for_window(desk)
        desk.press("q")
        self.assertEqual(0, app.wait_exit(timeout=15), app.output(40))

    def test_a_start_without_network_uses_the_cached_year(self):
        skip_near_midnight(self)
        today = datetime.date.today()
        with Desktop() as desk:
            appdata = accepted_appdata(desk)
            with FakeHolidayService([public_holiday(today, "Lantern Day")]) as service:
                installation = installation_file(desk, service.url)
                app, n = self.start(desk, appdata, installation)
                line, n = self.status_line(desk, app, n)
                self.assertEqual("Red Day: Lantern Day (Public)", line)
                self.assertIn(f"/api/v3/PublicHolidays/{today.year}/ID", service.paths)
                self.quit(desk, app)
            cache = json.loads(app.read_appdata(CACHE))
            self.assertEqual(["nonce", "ciphertext"], list(cache))
            self.assertNotIn(b"Lantern", app.read_appdata(CACHE, binary=True))  # encrypted

            # The service is gone: its address now refuses.
            before = app.read_appdata(CACHE, binary=True)
            app, n = self.start(desk, appdata, installation)
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Red Day: Lantern Day (Public)", line)
            self.assertNotIn("Event data could not be fetched and is not available in the cache.", app.speech())
            # The forced refresh 5 s after start fails; it must neither drop the cached year
            # nor rewrite the file, and it says nothing.
            wait_for_output(app, f"Background precache for year {today.year} completed.")
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Red Day: Lantern Day (Public)", line)
            self.assertEqual(before, app.read_appdata(CACHE, binary=True))
            self.assertNotIn("Network unavailable. Displaying offline data.", app.speech())
            self.quit(desk, app)

            # Another installation key cannot read the file: the program runs on without it.
            app, n = self.start(desk, appdata, installation_file(desk, service.url, OTHER_KEY))
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)
            self.assertIn("Failed to decrypt cache. Starting with empty caches.", app.output(400))
            self.quit(desk, app)


class PersonalEvents(unittest.TestCase):
    def status_line(self, desk, app, n):
        desk.press("space")
        i = app.wait_for_speech(re.compile(r"^(Red Day|Info): |^Nothing special on this date\.$"), after=n,
                                timeout=15)
        return app.speech()[i], i + 1

    def events_file(self, app):
        return json.loads(app.read_appdata(EVENTS))

    def test_add_hear_edit_and_delete_an_event_of_today(self):
        skip_near_midnight(self)
        today = datetime.date.today().isoformat()
        main_window = re.compile(r"^Orvane")
        with Desktop() as desk, FakeHolidayService([]) as service:
            app = desk.launch([orvane_binary()], appdata=accepted_appdata(desk),
                              extra_env={"ORVANE_INSTALLATION": str(installation_file(desk, service.url))})
            n = app.wait_for_speech(WELCOME, timeout=15)
            wait_for_window(desk)
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)

            # Add: the dialog opens on the calendar's date with the focus in the name field.
            desk.press("e")
            wait_for_title(desk, "Add Personal Event")
            desk.type_text("Pottery class")
            desk.press("shift+Tab")  # round to "Save Event"
            desk.press("space")
            n = app.wait_for_speech("Personal event saved. Refreshing data...", after=n)
            n = app.wait_for_speech("Data refresh attempt complete.", after=n, timeout=15)
            self.assertEqual({"specific": {today: {"history": "", "is_red_day": False, "name": "Pottery class",
                                                   "type": "Personal"}}},
                             self.events_file(app))
            wait_for_title(desk, main_window)
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Info: Pottery class (Personal)", line)

            # Edit it from the manager: a new name, and now a day off.
            desk.press("shift+e")
            wait_for_title(desk, "Manage Personal Events")
            desk.press("Down")    # the only row
            desk.press("Return")  # opens the editor
            wait_for_title(desk, "Edit Personal Event")
            desk.press("ctrl+a")
            desk.type_text("Pottery workshop")
            for _ in range(4):  # type, repetition, history, then the check box
                desk.press("Tab")
            desk.press("space")
            desk.press("Tab")  # Cancel
            desk.press("Tab")  # Save Event
            desk.press("space")
            n = app.wait_for_speech("Event updated.", after=n)
            self.assertEqual({"specific": {today: {"history": "", "is_red_day": True, "name": "Pottery workshop",
                                                   "type": "Personal"}}},
                             self.events_file(app))
            wait_for_title(desk, "Manage Personal Events")
            desk.press("Escape")
            n = app.wait_for_speech("Personal event list changed. Refreshing calendar data.", after=n)
            n = app.wait_for_speech("Data refresh attempt complete.", after=n, timeout=15)
            wait_for_title(desk, main_window)
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Red Day: Pottery workshop (Personal)", line)

            # Delete it, answering the question with Yes.
            desk.press("shift+e")
            wait_for_title(desk, "Manage Personal Events")
            desk.press("Down")
            desk.press("Tab")  # Edit...
            desk.press("Tab")  # Delete Event
            desk.press("space")
            wait_for_title(desk, "Confirm Deletion")
            desk.press("Tab")  # from No, the default, to Yes
            desk.press("space")
            n = app.wait_for_speech("Event deleted. You may need to refresh the calendar view to see changes.",
                                    after=n)
            self.assertEqual({"specific": {}}, self.events_file(app))  # the emptied bucket stays
            wait_for_title(desk, "Manage Personal Events")
            desk.press("Escape")
            n = app.wait_for_speech("Personal event list changed. Refreshing calendar data.", after=n)
            n = app.wait_for_speech("Data refresh attempt complete.", after=n, timeout=15)
            wait_for_title(desk, main_window)
            line, n = self.status_line(desk, app, n)
            self.assertEqual("Nothing special on this date.", line)
            app.kill()


if __name__ == "__main__":
    unittest.main()
