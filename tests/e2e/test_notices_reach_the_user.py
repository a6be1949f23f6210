"""What the program says on its own reaches the user: the welcome comes first and is never
held back, reminders due together are each said, ten at a time, a routine's text said long after a busy
start is said as itself, a key drops only answers (a notice waiting its turn follows the key's
words), one press that fires a routine hotkey cuts once, and no web service delays the start.

The speech library here takes as long to "say" a text as a listener at ORVANE_SPEECH_LOG_RATE
characters a second would need, so that texts wait their turn as they do with real speech."""

import datetime
import json
import os
import re
import signal
import socket
import time
import unittest

from fake_notifications import FakeNotifications
from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import Desktop, orvane_binary
from test_reminders import TASKS, task
from test_routine_hotkeys import ROUTINES

MAIN_WINDOW = "Orvane - v1.7.0"
YEAR = f"We are currently in {datetime.date.today().year}."
OFFLINE = "Event data could not be fetched and is not available in the cache."
SUMMARY = re.compile(r"^And \d+ more messages?\.$")


def spoken_date(day):
    return day.strftime("%A, %d %B %Y")


def hotkey_routine(name, key, actions):
    params = {"ctrl": True, "alt": True, "shift": False, "win": False, "key": key}
    record = {"name": name, "enabled": True, "conditions": [{"type": "global_hotkey", "params": params}],
              "actions": actions, "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


def launch(desk, rate=None, settings="confirmonexit = False\n", files=None, sound_log=None, **installation):
    services = {"PUBLIC_HOLIDAY_API_URL": CLOSED_PORT, "WEB_SERVICE_URL": CLOSED_PORT + "/"}
    services.update(installation)
    env = {"ORVANE_INSTALLATION": str(installation_file(desk, **services))}
    if rate:
        env["ORVANE_SPEECH_LOG_RATE"] = str(rate)
    if sound_log:
        env["ORVANE_SOUND_LOG"] = str(sound_log)
    started = time.monotonic()
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, settings, files), extra_env=env)
    return app, started


class SilentServer:
    """A local address that takes connections and never answers them."""

    def __enter__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.url = f"http://127.0.0.1:{self.sock.getsockname()[1]}"
        return self

    def __exit__(self, *exc):
        self.sock.close()


class NoticesReachTheUser(unittest.TestCase):
    def test_twelve_reminders_due_at_start_are_each_heard_without_notifications(self):
        due = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(minutes=1)
        if due.date() != datetime.date.today():
            self.skipTest("too close to midnight")
        names = [f"Task {i:02}" for i in range(12)]
        files = {f"{TASKS}/Task_{i:02}.orv": json.dumps(task(name, due), indent=4) for i, name in enumerate(names)}

        def marked(app):
            return [name for i, name in enumerate(names)
                    if json.loads(app.read_appdata(f"{TASKS}/Task_{i:02}.orv"))["notified_final"] is True]

        for service in ["none", "refusing"]:
            with self.subTest(service), Desktop() as desk:
                notes = FakeNotifications(desk, refuse=True) if service == "refusing" else None
                try:
                    app, _ = launch(desk, files=files)
                    app.wait_for_speech(YEAR, timeout=20)
                    for name in names:
                        app.wait_for_speech(re.compile(re.escape(name)), timeout=60)
                    time.sleep(2)
                    said = app.speech()
                    self.assertEqual(WELCOME, said[0], said)
                    for name in names:
                        self.assertEqual(1, sum(1 for line in said if name in line), (name, said))
                    self.assertEqual([], [line for line in said if SUMMARY.search(line)], said)
                    self.assertEqual(names, marked(app))
                    app.kill()
                finally:
                    if notes:
                        notes.close()

    def test_notices_wait_for_a_keys_words_and_one_press_cuts_once(self):
        files = {
            f"{ROUTINES}/water.json": hotkey_routine("Water", "w", [{"type": "tts", "params": {"text": "Drink some water."}}]),
            f"{ROUTINES}/later.json": hotkey_routine("Later", "l", [
                {"type": "delay", "params": {"seconds": 1}},
                {"type": "tts", "params": {"text": "Stretch your legs."}}]),
        }
        today = datetime.date.today()
        rate = 8
        with Desktop() as desk:
            app, _ = launch(desk, rate=rate, files=files)
            n = app.wait_for_speech(YEAR, timeout=40) + 1
            desk.wait_for_title(MAIN_WINDOW)
            time.sleep(len(YEAR) / rate + 0.5)  # the start has been said

            # A routine hotkey pressed in the program's own window: its words are not cut by
            # the same press reaching the window.
            desk.press("ctrl+alt+w")
            n = app.wait_for_speech("Drink some water.", after=n, timeout=10) + 1
            time.sleep(len("Drink some water.") / rate + 0.5)
            self.assertEqual([], app.speech()[n:])

            # A notice that arrives while an answer is said waits behind it; a key then cuts
            # the answer and its words come first, the notice after them.
            desk.press("ctrl+alt+l")
            desk.press("Right")
            n = app.wait_for_speech(spoken_date(today + datetime.timedelta(days=1)), after=n, timeout=10) + 1
            time.sleep(1.5)  # the routine's text has arrived; the date takes 3 s to say
            desk.press("Left")
            m = app.wait_for_speech(spoken_date(today), after=n, timeout=10)
            app.wait_for_speech("Stretch your legs.", after=m + 1, timeout=15)
            self.assertEqual("[cancel]", app.speech()[m - 1])
            app.kill()

    def test_a_routine_text_after_a_long_start_is_said_as_itself(self):
        due = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(minutes=1)
        if due.date() != datetime.date.today():
            self.skipTest("too close to midnight")
        files = {f"{TASKS}/Task_{i:02}.orv": json.dumps(task(f"Task {i:02}", due), indent=4) for i in range(12)}
        files[f"{ROUTINES}/water.json"] = hotkey_routine(
            "Water", "w", [{"type": "delay", "params": {"seconds": 3}},
                           {"type": "tts", "params": {"text": "Drink some water."}},
                           {"type": "tts", "params": {"text": "And stand up."}}])
        with Desktop() as desk:
            app, _ = launch(desk, rate=40, files=files)
            app.wait_for_speech(WELCOME, timeout=20)
            desk.wait_for_title(MAIN_WINDOW)
            desk.press("ctrl+alt+w")  # its texts come while the reminders are still being said
            n = app.wait_for_speech("Drink some water.", timeout=60)
            app.wait_for_speech("And stand up.", after=n, timeout=15)
            for i in range(12):
                app.wait_for_speech(re.compile(f"Task {i:02}"), timeout=60)
            said = app.speech()
            self.assertEqual([], [line for line in said if SUMMARY.search(line)], said)
            # Heard whole once; a text cut by the key is said again, once.
            for i in range(12):
                at = [k for k, line in enumerate(said) if f"Task {i:02}" in line]
                cut = [k for k in at if k + 1 < len(said) and said[k + 1] == "[cancel]"]
                self.assertEqual(1, len(at) - len(cut), said)
            app.kill()

    def test_no_web_service_holds_the_start(self):
        hosts = ["UPDATE_HOST", "WEB_SERVICE_URL", "PUBLIC_HOLIDAY_API_URL", "WEATHER_API_URL", "HOROSCOPE_API_URL",
                 "NTFY_SERVER_URL", "IPINFO_API_URL", "DICTIONARY_API_URL", "OPENROUTER_API_URL", "NASA_API_HOST",
                 "NASA_IMAGES_HOST", "NASA_EXOPLANET_HOST", "NASA_EONET_HOST", "NVDA_DLL_HOST"]

        def welcome_after(desk, url):
            app, started = launch(desk, **({h: url for h in hosts} if url else {}))
            app.wait_for_speech(WELCOME, timeout=20)
            took = time.monotonic() - started
            desk.wait_for_title(MAIN_WINDOW, timeout=10)
            # Its end waits, within bounds, for the requests under way.
            os.kill(app.pid, signal.SIGTERM)
            app.wait_exit(timeout=20)
            return took

        with Desktop() as desk, SilentServer() as silent:
            alone = welcome_after(desk, None)
            for what, url in [("never answers", silent.url), ("refuses", CLOSED_PORT),
                              ("does not resolve", "https://orvane-update.invalid")]:
                with self.subTest(what):
                    took = welcome_after(desk, url)
                    # Without a host the welcome comes within a fraction of a second; a start
                    # that waited on a service took 5 to 11 s.
                    self.assertLess(took, alone + 1.0, f"{what}: {took:.2f} s, {alone:.2f} s without hosts")


if __name__ == "__main__":
    unittest.main()
