"""The program's start and end as a user meets them: the agreement at the first start, the
welcome, hiding and showing from anywhere, the volume keys and leaving with and without the
question."""

import importlib.util
import os
import signal
import time
import unittest

from fixtures import CONFIG, WELCOME, prepared_appdata, reader_view, sounds_played
from harness import Desktop, orvane_binary


def wait_for_setting(app, line, timeout=5.0):
    """The window speaks before it saves: waits until config.ini holds the line."""
    deadline = time.monotonic() + timeout
    while line not in (app.read_appdata(CONFIG) or ""):
        if time.monotonic() > deadline:
            raise AssertionError(f"{line!r} not in config.ini")
        time.sleep(0.05)


def start(desk, settings_extra=""):
    """The program on accepted settings, once it has welcomed and its window has the focus."""
    app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, settings_extra))
    n = app.wait_for_speech(WELCOME, timeout=15)
    desk.wait_for_window()
    return app, n


class FirstStart(unittest.TestCase):
    def test_declining_ends_with_code_0_and_asks_again_next_time(self):
        with Desktop() as desk:
            app = desk.launch([orvane_binary()])
            desk.wait_for_window()
            # Focus starts on the box; "Agree" is disabled, so Tab goes to "Cancel and Exit".
            desk.press("Tab")
            desk.press("space")
            self.assertEqual(app.wait_exit(timeout=10), 0)
            self.assertIn("agreementaccepted = False\r\n", app.read_appdata(CONFIG))
            self.assertNotIn(WELCOME, app.speech())
            self.assertNotIn("Starting Orvane application...", app.output(200))

    def test_accepting_saves_it_and_the_next_start_goes_straight_to_the_welcome(self):
        with Desktop() as desk:
            app = desk.launch([orvane_binary()])
            desk.wait_for_window()
            desk.press("space")  # check the box
            desk.press("Tab")    # to "Agree and Continue"
            desk.press("space")
            app.wait_for_speech(WELCOME, timeout=15)
            self.assertIn("agreementaccepted = True\r\n", app.read_appdata(CONFIG))
            # The welcome can come before the window manager hands the new window the focus.
            desk.wait_for_title("Orvane - v1.7.0")
            desk.press("q")
            desk.wait_for_title("Confirm Exit")
            desk.press("Return")  # Yes
            self.assertEqual(app.wait_exit(timeout=15), 0)

            again = desk.launch([orvane_binary()], appdata=app.appdata)
            # The welcome comes only after the agreement step, so hearing it means no dialog asked.
            again.wait_for_speech(WELCOME, timeout=15)
            again.kill()


class AgreementSounds(unittest.TestCase):
    def test_the_close_command_cancels_without_a_sound_and_cancel_and_exit_plays_its_own(self):
        for keys, sounds in (("alt+F4", []), ("Tab space", ["exit.wav"])):
            with self.subTest(keys=keys), Desktop() as desk:
                log = desk.root / "played.log"
                app = desk.launch([orvane_binary()], extra_env={"ORVANE_SOUND_LOG": str(log)})
                desk.wait_for_title("Orvane User Agreement")
                # Checked and unchecked: sounds are heard here, and Tab skips "Agree and Continue".
                desk.press("space")
                desk.press("space")
                deadline = time.monotonic() + 10
                while len(sounds_played(log)) < 2 and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(sounds_played(log), ["button.wav", "button.wav"])
                for key in keys.split():
                    desk.press(key)
                self.assertEqual(app.wait_exit(timeout=10), 0)
                self.assertIn("agreementaccepted = False\r\n", app.read_appdata(CONFIG))
                self.assertEqual(sounds_played(log)[2:], sounds)


class AgreementForAScreenReader(unittest.TestCase):
    @unittest.skipUnless(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
    def test_every_focusable_control_of_the_agreement_has_a_name(self):
        with Desktop() as desk:
            app = desk.launch([orvane_binary()])
            desk.wait_for_title("Orvane User Agreement")
            controls = reader_view(desk, "Orvane User Agreement")
            self.assertEqual([c for c in controls if not c["name"].strip()], [])
            self.assertLessEqual({"I have read and agree to the terms.", "Cancel and Exit"},
                                 {c["name"] for c in controls})
            app.kill()


class RunningProgram(unittest.TestCase):
    def test_hotkey_hides_and_shows_and_volume_keys_step_and_say_it(self):
        with Desktop() as desk:
            app, n = start(desk)
            desk.press("ctrl+shift+super+h")
            n = app.wait_for_speech("Window hidden.", after=n)
            wait_for_setting(app, "windowvisible = False\r\n")
            desk.press("ctrl+shift+super+h")
            n = app.wait_for_speech("Window shown.", after=n)
            wait_for_setting(app, "windowvisible = True\r\n")
            desk.wait_for_window()
            desk.press("F6")
            n = app.wait_for_speech("Volume increased to 60%", after=n)
            desk.press("F6")
            n = app.wait_for_speech("Volume increased to 70%", after=n)
            desk.press("F5")
            n = app.wait_for_speech("Volume decreased to 60%", after=n)
            wait_for_setting(app, "volume = 0.6\r\n")
            app.kill()

    def test_exit_asks_and_no_keeps_it_running(self):
        with Desktop() as desk:
            app, n = start(desk)
            desk.press("q")
            desk.wait_for_title("Confirm Exit")
            desk.press("Escape")  # No
            time.sleep(0.5)
            self.assertTrue(app.running())
            desk.wait_for_window()
            desk.press("F6")
            app.wait_for_speech("Volume increased to 60%", after=n)
            desk.press("q")
            desk.wait_for_title("Confirm Exit")
            desk.press("Return")  # Yes
            self.assertEqual(app.wait_exit(timeout=15), 0)
            out = app.output(200)
            self.assertIn("Application exiting.", out)
            self.assertIn("Orvane application has shut down.", out)

    def test_welcome_with_a_foreign_placeholder_is_said_as_written(self):
        with Desktop() as desk:
            extra = "welcomemessage = Hi {username}, {name} and { stay\n"
            app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, extra))
            app.wait_for_speech("Hi Meow, {name} and { stay", timeout=15)
            self.assertTrue(app.running())
            app.kill()

    def test_exit_without_confirmation_closes_at_once(self):
        with Desktop() as desk:
            app, _ = start(desk, "confirmonexit = False\n")
            desk.press("q")
            self.assertEqual(app.wait_exit(timeout=15), 0)


class StopSignals(unittest.TestCase):
    def test_term_and_int_run_the_normal_close_and_end_with_code_0(self):
        for sig, extra in ((signal.SIGTERM, ""), (signal.SIGINT, "windowvisible = False\n")):
            with self.subTest(signal=sig.name), Desktop() as desk:
                # Even the exit question, when it is up, gives way to the signal.
                app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, extra))
                app.wait_for_speech(WELCOME, timeout=15)
                if not extra:
                    desk.wait_for_window()
                    desk.press("q")
                    desk.wait_for_title("Confirm Exit")
                os.kill(app.pid, sig)
                self.assertEqual(app.wait_exit(timeout=5), 0)
                out = app.output(200)
                self.assertIn("Application exiting.", out)
                self.assertIn("Saved final window visibility state: " + ("True" if not extra else "False"), out)
                self.assertIn("Orvane application has shut down.", out)
                # A line already holding the value stays as it was written.
                self.assertRegex(app.read_appdata(CONFIG),
                                 "windowvisible = " + ("True" if not extra else "False") + "\r?\n")

    def test_the_agreement_gives_way_to_a_stop_signal(self):
        with Desktop() as desk:
            app = desk.launch([orvane_binary()])
            desk.wait_for_window()
            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(app.wait_exit(timeout=5), 0)
            self.assertIn("agreementaccepted = False\r\n", app.read_appdata(CONFIG))


if __name__ == "__main__":
    unittest.main()
