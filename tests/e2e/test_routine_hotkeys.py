"""Routine hotkeys as the program runs them: a routine whose hotkey condition's combination is
pressed anywhere on the desktop fires, one whose combination cannot be pressed is named in the
log and keeps the others working, a routine that is off does not fire by its keys (switching one
off while the program runs is covered by the hotkey service's unit tests), and a routine file
renamed or given another hotkey by another program keeps its hotkey working."""

import json
import time
import unittest

from fixtures import prepared_appdata, start_offline
from harness import Desktop
from test_routine_desktop_actions import open_pad, pad_text, typing_pad
from test_settings import KEYS, MAIN_WINDOW, add_hotkey, open_settings_on_page, place_of

ROUTINES = "Calderune/Orvane/routines"


def routine(name, key, enabled=True, say=None, actions=(), **flags):
    params = {"ctrl": False, "alt": False, "shift": False, "win": False, "key": key}
    params.update(flags)
    actions = ([{"type": "tts", "params": {"text": say}}] if say else []) + list(actions)
    record = {"name": name, "enabled": enabled, "conditions": [{"type": "global_hotkey", "params": params}],
              "actions": actions, "condition_logic": "and"}
    return json.dumps(record, indent=4).replace("\n", "\r\n")


PING = {f"{ROUTINES}/ping.json": routine("Ping", "j", say="Ping ran", ctrl=True, alt=True)}


def triggered(name):
    return f" - INFO - orvane.events - Routine '{name}' triggered."


def started(desk, files):
    """The program on routine files `files`, its window up; the program and a reader of its log."""
    appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
    app, _ = start_offline(desk, appdata)
    desk.wait_for_window()

    def log():
        return app.output_log.read_text(errors="replace")
    return app, log


def started_with(test, desk, files, registered):
    """As started(), once the hotkey service registered exactly `registered`."""
    app, log = started(desk, files)
    test.assertEqual(1, count_within(log, f"Hotkey service started with {registered} registered.", 1, 10),
                     app.output(80))
    return app, log


def count_within(log, text, count, timeout):
    """How often `text` is in the log once it is there `count` times, or `timeout` s passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and log().count(text) < count:
        time.sleep(0.1)
    return log().count(text)


class RoutineHotkeys(unittest.TestCase):
    def test_a_hotkey_fires_its_routine_from_anywhere(self):
        files = {
            f"{ROUTINES}/greet.json": routine("Greet", "h", say="Good day from a routine", ctrl=True, alt=True),
            f"{ROUTINES}/broken_key.json": routine("Broken key", "f25", ctrl=True),
            f"{ROUTINES}/off.json": routine("Off", "j", enabled=False, ctrl=True, alt=True),
        }
        with Desktop() as desk:
            appdata = prepared_appdata(desk, "confirmonexit = False\n", files)
            app, _ = start_offline(desk, appdata)
            desk.wait_for_window()

            def log():
                return app.output_log.read_text(errors="replace")

            def wait_for(text, count=1, timeout=10):
                deadline = time.monotonic() + timeout
                while time.monotonic() < deadline and log().count(text) < count:
                    time.sleep(0.1)
                return log().count(text)

            self.assertEqual(1, wait_for("Hotkey service started with ['<ctrl>+<alt>+h'] registered."), app.output(80))
            self.assertIn("Hotkey '<ctrl>+f25' of routine 'Broken key' cannot be registered", log())

            desk.press("ctrl+alt+h")
            app.wait_for_speech("Good day from a routine", timeout=10)
            self.assertEqual(1, wait_for(triggered("Greet")), app.output(80))
            desk.press("ctrl+alt+j")
            time.sleep(1)
            self.assertEqual(1, log().count(triggered("Greet")), app.output(80))
            self.assertNotIn(triggered("Off"), log())
            self.assertNotIn("<ctrl>+<alt>+j", log())

            desk.press("ctrl+alt+h")
            self.assertEqual(2, wait_for(triggered("Greet"), 2), app.output(80))

            desk.press("q")
            self.assertEqual(0, app.wait_exit(timeout=15), app.output(80))
            self.assertIn("Hotkey service stopped.", log())

    def test_a_routine_sending_its_own_hotkey_runs_once_per_press(self):
        send = {"type": "send_keys_to_window",
                "params": {"title_text": "Orvane", "process_name": "", "keys": ["ctrl", "alt", "j"]}}
        files = {f"{ROUTINES}/echo.json": routine("Echo", "j", say="Echo ran", actions=[send], ctrl=True, alt=True)}
        with Desktop() as desk:
            app, log = started(desk, files)
            self.assertEqual(1, count_within(log, "Hotkey service started with ['<ctrl>+<alt>+j'] registered.", 1, 10),
                             app.output(80))
            desk.press("ctrl+alt+j")
            app.wait_for_speech("Echo ran", timeout=10)
            self.assertEqual(1, count_within(log, "keystrokes ['ctrl', 'alt', 'j']", 1, 10), app.output(80))
            # Its own keystrokes would start it again at once, and again, without end.
            self.assertEqual(1, count_within(log, triggered("Echo"), 2, 10), app.output(80))
            self.assertTrue(app.running())

            desk.press("ctrl+alt+j")
            self.assertEqual(2, count_within(log, triggered("Echo"), 2, 10), app.output(80))
            self.assertEqual(2, count_within(log, triggered("Echo"), 3, 5), app.output(80))
            app.kill()

    def test_keys_sent_while_the_user_holds_the_modifiers_arrive_as_named_and_leave_them_held(self):
        pad_title = "Orvane test pad"
        send = {"type": "send_keys_to_window",
                "params": {"title_text": pad_title, "process_name": "", "keys": ["k"]}}
        files = {f"{ROUTINES}/sender.json": routine("Sender", "j", say="Sender ran", actions=[send], ctrl=True,
                                                   alt=True)}
        with Desktop() as desk:
            app, log = started(desk, files)
            pad, written = open_pad(desk, pad_title)
            self.assertEqual(1, count_within(log, "Hotkey service started with ['<ctrl>+<alt>+j'] registered.", 1, 10),
                             app.output(80))
            keyboard = desk._keyboard

            def key(name, down):
                code, _ = keyboard._locate(keyboard._keysym(name))
                keyboard._event(code, down)
                keyboard._x.XSync(keyboard._dpy, 0)

            # As a person presses: Ctrl, Alt, J down, J up a moment later, the modifiers held on.
            key("Control_L", True)
            time.sleep(0.1)
            key("Alt_L", True)
            time.sleep(0.1)
            key("j", True)
            time.sleep(0.15)
            key("j", False)
            self.assertEqual(1, count_within(log, "keystrokes ['k']", 1, 10), app.output(80))
            self.assertEqual(1, count_within(log, triggered("Sender"), 1, 10), app.output(80))
            # The user's next tap, Ctrl and Alt never let go, is the whole combination again (a tap
            # while the routine still runs is ignored for it, so the user taps again).
            deadline = time.monotonic() + 15
            while log().count(triggered("Sender")) < 2 and time.monotonic() < deadline:
                key("j", True)
                time.sleep(0.15)
                key("j", False)
                count_within(log, triggered("Sender"), 2, 0.5)
            self.assertEqual(2, log().count(triggered("Sender")), app.output(80))
            self.assertEqual(2, count_within(log, "keystrokes ['k']", 2, 10), app.output(80))
            time.sleep(0.5)
            key("Alt_L", False)
            key("Control_L", False)
            # The pad got the routine's k twice, as named, and none of the hotkey's presses.
            self.assertEqual("kk", pad_text(written, "kk"))
            # Nothing stays pressed: a plain key typed now is plain.
            desk.type_text("m")
            self.assertEqual("kkm", pad_text(written, "kkm"))
            pad.kill()
            app.kill()

    def test_a_routine_hotkey_pressed_over_another_window_reaches_nothing_there(self):
        with Desktop() as desk:
            app, log = started_with(self, desk, PING, "['<ctrl>+<alt>+j']")
            pad, written = open_pad(desk)
            desk.type_text("ab")
            desk.press("ctrl+alt+j")
            app.wait_for_speech("Ping ran", timeout=10)
            desk.type_text("cd")
            # Ctrl+J would have been a line break there.
            self.assertEqual("abcd", pad_text(written, "abcd"))
            self.assertEqual(1, log().count(triggered("Ping")), app.output(80))
            pad.kill()
            app.kill()

    def test_a_global_key_a_routine_holds_is_refused_on_the_hotkeys_page(self):
        with Desktop() as desk:
            app, log = started_with(self, desk, PING, "['<ctrl>+<alt>+j']")
            before = app.read_appdata(KEYS)
            n = len(app.speech())
            open_settings_on_page(desk, 2)
            add_hotkey(desk, place_of("check_for_updates", before), "j", scope_global=True, modifiers=("ctrl", "alt"))
            desk.wait_for_title("Hotkey in Use")
            desk.press("Return")
            desk.wait_for_title("Settings")
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            self.assertNotIn("New hotkey added.", "\n".join(app.speech()[n:]))
            self.assertEqual(json.loads(app.read_appdata(KEYS))["check_for_updates"],
                             json.loads(before)["check_for_updates"])
            # The key stays the routine's.
            desk.press("ctrl+alt+j")
            app.wait_for_speech("Ping ran", timeout=10, after=n)
            app.kill()

    def test_a_hotkey_the_program_holds_stays_the_programs_and_is_said_once(self):
        files = {
            f"{ROUTINES}/hide.json": routine("Hide too", "h", say="Hide routine ran", ctrl=True, shift=True, win=True),
            f"{ROUTINES}/quick.json": routine("Quick", "q", say="Quick routine ran", ctrl=True, alt=True),
        }
        with Desktop() as desk:
            app, log = started(desk, files)
            self.assertEqual(1, count_within(log, "Hotkey service started with ['<ctrl>+<alt>+q'] registered.", 1, 10),
                             app.output(80))
            told = ("Warning: The hotkey CTRL+SHIFT+WIN+H of the routine Hide too is not used: it is the program's "
                    "hotkey for Global: Show/Hide Main Window, which keeps it.")
            app.wait_for_speech(told, timeout=10)
            for n in (1, 2, 3):
                desk.press("ctrl+alt+q")
                self.assertEqual(n, count_within(log, triggered("Quick"), n, 10), app.output(80))
            desk.press("ctrl+shift+super+h")  # the program's own
            app.wait_for_log("Action: toggle_hide_show_window")
            time.sleep(1)
            self.assertNotIn(triggered("Hide too"), log())
            self.assertEqual(1, app.speech().count(told))
            app.kill()

    def test_a_second_copy_on_one_folder_is_refused_the_hotkey_and_one_press_runs_the_routine_once(self):
        with Desktop() as desk:
            first, log = started_with(self, desk, PING, "['<ctrl>+<alt>+j']")
            second, n2 = start_offline(desk, first.appdata)
            desk.wait_for_window()
            second.wait_for_speech("Warning: Could not register the hotkey ALT+CTRL+J of the routine Ping. It might "
                                   "already be in use by another program.", timeout=15, after=n2)
            second.wait_for_log("Hotkey service started with [] registered.")
            desk.press("ctrl+alt+j")
            first.wait_for_speech("Ping ran", timeout=10)
            time.sleep(1.5)
            self.assertEqual(1, log().count(triggered("Ping")), first.output(80))
            self.assertNotIn(triggered("Ping"), second.output_log.read_text(errors="replace"))
            second.kill()
            first.kill()

    def test_a_routine_file_renamed_or_given_another_hotkey_elsewhere_keeps_working(self):
        files = {f"{ROUTINES}/greet.json": routine("Greet", "h", say="Good day from a routine", ctrl=True, alt=True)}
        with Desktop() as desk:
            app, log = started(desk, files)
            self.assertEqual(1, count_within(log, "Hotkey service started with ['<ctrl>+<alt>+h'] registered.", 1, 10),
                             app.output(80))
            folder = app.appdata_path(ROUTINES)
            (folder / "greet.json").rename(folder / "morning.json")
            desk.press("ctrl+alt+h")
            n = app.wait_for_speech("Good day from a routine", timeout=10)
            self.assertIn("Routine 'Greet' is now stored in morning.json; hotkey <ctrl>+<alt>+h runs it from there.",
                          log())

            (folder / "morning.json").write_text(routine("Greet", "k", say="Good day from a routine", ctrl=True,
                                                         alt=True), newline="")
            registered = "The routine hotkeys changed in the routine files; registering ['<ctrl>+<alt>+k'] again."
            self.assertEqual(1, count_within(log, registered, 1, 30), app.output(80))
            self.assertEqual(1, count_within(log, "Hotkey service started with ['<ctrl>+<alt>+k'] registered.", 1, 5),
                             app.output(80))
            desk.press("ctrl+alt+k")
            app.wait_for_speech("Good day from a routine", timeout=10, after=n + 1)
            self.assertNotIn("no longer enabled", log())
            app.kill()


if __name__ == "__main__":
    unittest.main()
