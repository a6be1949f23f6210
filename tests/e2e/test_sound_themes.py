"""Sound themes and packs as a user meets them: a theme created on the Sounds page, one of its
sounds replaced by a WAV file of the user's, made active and then heard; a pack downloaded
from the product's service and applied, its own sound heard at once. The page's dialogs are
named for a screen reader, Escape leaves them and the main window has the focus again."""

import hashlib
import http.server
import importlib.util
import io
import json
import math
import re
import struct
import threading
import time
import unittest
import wave

from fixtures import CLOSED_PORT, WELCOME, FakeWebService, LocalServer, assert_named_for_a_screen_reader, \
    installation_file, move_focus_to, prepared_appdata, reader_view
from harness import Desktop, HarnessError, orvane_binary
from hearing import Listener

MAIN_WINDOW = "Orvane - v1.7.0"
CONFIG = "Calderune/Orvane/config.ini"
SOUNDS = "Calderune/Orvane/sounds"
# The controls are found by their names, as a screen reader finds them.
HAS_ATSPI = importlib.util.find_spec("pyatspi") is not None


def wav_bytes(hz, seconds=0.1, rate=22050):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * hz * i / rate)))
                               for i in range(int(seconds * rate))))
    return out.getvalue()


def theme_archive(sounds):
    """A theme archive: a 4-byte index length and the JSON index in an 8192-byte header, then the sounds."""
    index, offset, body = {}, 8192, b""
    for name, data in sounds.items():
        index[name] = {"offset": offset, "size": len(data)}
        offset += len(data)
        body += data
    text = json.dumps(index).encode()
    return (struct.pack("<I", len(text)) + text).ljust(8192, b"\0") + body


def digest(data):
    return hashlib.sha256(data).hexdigest()


def choose_file(desk, path, back_to):
    """Types the file's path into the desktop's file chooser and opens it."""
    desk.wait_for_title("Select a WAV file")
    time.sleep(1)
    desk.press("ctrl+l")
    time.sleep(0.3)
    desk.type_text(str(path))
    for _ in range(3):
        time.sleep(0.5)
        desk.press("Return")  # an early one may only take the completion the chooser offers
        try:
            desk.wait_for_title(back_to, timeout=3)
            return
        except HarnessError:
            if desk.window_title(desk.active_window()) != "Select a WAV file":
                raise
    desk.wait_for_title(back_to)


class Session:
    """The program started with its sound trace, on the Sounds page of the settings dialog."""

    def __init__(self, desk, web_service=CLOSED_PORT, themes=None):
        self.desk = desk
        self.trace = desk.root / f"played-{time.monotonic_ns()}.log"
        settings = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT, WEB_SERVICE_URL=web_service)
        appdata = prepared_appdata(desk)
        for name, data in (themes or {}).items():
            (appdata / SOUNDS).mkdir(parents=True, exist_ok=True)
            (appdata / SOUNDS / name).write_bytes(data)
        self.app = desk.launch([orvane_binary()], appdata=appdata,
                               extra_env={"ORVANE_INSTALLATION": str(settings), "ORVANE_SOUND_LOG": str(self.trace)})
        self.n = self.app.wait_for_speech(WELCOME, timeout=15)
        desk.wait_for_title(MAIN_WINDOW)

    def said(self, text, timeout=10.0):
        self.n = self.app.wait_for_speech(text, after=self.n, timeout=timeout)

    def open_sounds_page(self):
        """The focus on the theme choice."""
        self.desk.press("s")
        self.desk.wait_for_title("Settings")
        time.sleep(0.5)
        # Through the tab strip: a page turned by Ctrl+Page Down from inside a list stays put.
        for key in ("shift+Tab", "End", "Left", "Tab"):
            self.desk.press(key)
            time.sleep(0.2)

    def open_manager(self, packs):
        """The sound-pack manager opened from the Sounds page, its list of `packs` told."""
        move_focus_to(self.desk, "Settings", "Get More Online...")
        self.desk.press("space")
        self.desk.wait_for_title(MANAGER)
        self.said(f"Soundpack list refreshed. {packs} packs available.")

    def edit_confirmation_sound(self):
        """The theme editor of the selected theme opened, its Confirmation row chosen."""
        move_focus_to(self.desk, "Settings", "Edit Selected...")
        self.desk.press("space")
        self.desk.wait_for_title(EDITOR)
        move_focus_to(self.desk, EDITOR, "Sound Event")
        for key in ("Home", "Down", "Down"):
            self.desk.press(key)

    def leave_to_main_window(self, *titles):
        """Escape out of each window in `titles`, then out of the main window's dialog, and the
        program ended."""
        for title in titles:
            self.desk.press("Escape")
            self.desk.wait_for_title(title)
        self.desk.press("Escape")
        self.desk.wait_for_title(MAIN_WINDOW)
        self.app.kill()

    def played(self):
        try:
            return self.trace.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_played(self, line, after, timeout=10.0):
        deadline = time.monotonic() + timeout
        while line not in self.played()[after:]:
            if time.monotonic() > deadline:
                raise AssertionError(f"not played: {line!r}; played: {self.played()[after:]!r}\n{self.app.output()}")
            time.sleep(0.05)


EDITOR = "Edit Sound Theme: Rain.orv"
MANAGER = "Soundpack Manager"


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class ThemeOfTheUsersOwn(unittest.TestCase):
    def test_a_created_theme_with_a_replaced_sound_is_heard_once_active(self):
        with Desktop() as desk:
            s = Session(desk)
            bell = wav_bytes(1234)
            bell_file = desk.root / "bell.wav"
            bell_file.write_bytes(bell)
            s.open_sounds_page()
            move_focus_to(desk, "Settings", "Create New...")
            desk.press("space")
            desk.wait_for_title("Create New Sound Theme")
            desk.type_text("Rain")
            desk.press("Return")
            s.said("Theme 'Rain' created.")
            desk.wait_for_title("Settings")
            self.assertTrue(s.app.appdata_path(f"{SOUNDS}/Rain.orv").exists())

            desk.press("shift+Tab")
            desk.press("shift+Tab")  # the theme choice
            desk.press("Down")
            s.said("Sound theme set to Rain")
            self.assertIn("theme = Rain.orv", s.app.read_appdata(CONFIG))
            s.edit_confirmation_sound()
            move_focus_to(desk, EDITOR, "Assign New Sound...")
            desk.press("space")
            choose_file(desk, bell_file, back_to=EDITOR)
            move_focus_to(desk, EDITOR, "OK")
            desk.press("space")
            s.said("Theme updated successfully.")
            desk.wait_for_title("Settings")

            # Back on the default theme and then on Rain: its confirmation is the user's bell.
            move_focus_to(desk, "Settings", "Edit Selected...")
            for _ in range(3):
                desk.press("shift+Tab")
            mark = len(s.played())
            desk.press("Up")
            s.said("Sound theme set to default")
            desk.press("Down")
            s.said("Sound theme set to Rain")
            s.wait_played(f"confirm.wav {digest(bell)}", after=mark)
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            s.app.kill()


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class ThemeChosenFromTheList(unittest.TestCase):
    def test_each_choice_from_the_opened_list_is_confirmed_once_and_the_list_closes(self):
        with Desktop() as desk:
            s = Session(desk, themes={"Rain.orv": theme_archive({"confirm.wav": wav_bytes(900)})})
            s.open_sounds_page()
            mark = len(s.app.speech())
            for keys, said in ((("space", "Return"), "default"),  # the theme already active
                               (("space", "Down", "Return"), "Rain"),  # a change, told by the toolkit alone
                               (("space", "Return"), "Rain"),
                               (("space", "Escape"), None),  # nothing chosen
                               (("Up",), "default")):  # the list is closed: the choice takes the keys
                for key in keys:
                    desk.press(key)
                    time.sleep(0.4)
                if said:
                    s.said(f"Sound theme set to {said}")
            confirmations = [line for line in s.app.speech()[mark:] if line.startswith("Sound theme set to")]
            self.assertEqual(confirmations, [f"Sound theme set to {name}"
                                             for name in ("default", "Rain", "Rain", "default")])
            self.assertIn("theme = default.orv", s.app.read_appdata(CONFIG))
            desk.press("Escape")
            desk.wait_for_title(MAIN_WINDOW)
            s.app.kill()


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class PackFromTheService(unittest.TestCase):
    def test_the_fourth_of_five_packs_is_downloaded_applied_and_its_own_sound_heard(self):
        chirp = wav_bytes(2100)
        pack = theme_archive({"success.wav": chirp})
        with Desktop() as desk, FakeWebService({}) as service:
            service.routes["/sounds.php"] = {"soundpacks": [
                {"name": name, "filename": f"{name.lower()}.orv", "author": "Ann", "downloads": 5,
                 "description": f"{name} sounds.", "download_url": service.url + f"/packs/{name.lower()}.orv"}
                for name in ("Chimes", "Plain", "Rain", "Birdsong", "Wind")]}
            service.routes["/packs/birdsong.orv"] = pack
            s = Session(desk, service.url)
            heard = Listener(desk, s.app)
            s.open_sounds_page()
            s.open_manager(packs=5)
            self.assertIn("/sounds.php?format=json&sort=newest", service.requests)
            move_focus_to(desk, MANAGER, "Soundpacks")
            desk.press("End")
            desk.press("Up")  # Birdsong, the fourth
            move_focus_to(desk, MANAGER, "Download")
            desk.press("space")
            desk.wait_for_title("Confirm Download")
            desk.press("Return")
            s.said("Successfully downloaded Birdsong.")
            desk.wait_for_title("Success")
            desk.press("Return")
            s.said("Soundpack list refreshed. 5 packs available.")
            self.assertEqual(s.app.read_appdata(f"{SOUNDS}/birdsong.orv", binary=True), pack)

            desk.wait_for_title(MANAGER)
            # The focus is on the downloaded pack's row, chosen again, ready to be applied.
            self.assertEqual([c["name"] for c in reader_view(desk, MANAGER) if c["focused"]], ["Soundpacks", "Birdsong"])
            mark = len(s.played())
            move_focus_to(desk, MANAGER, "Apply Soundpack")
            desk.press("space")
            s.said("Soundpack applied successfully.")
            s.wait_played(f"success.wav {digest(chirp)}", after=mark)
            time.sleep(1)
            self.assertEqual(heard.cut_unheard(), [])
            heard.close()
            self.assertIn("theme = birdsong.orv", s.app.read_appdata(CONFIG))
            s.leave_to_main_window("Settings")


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class PacksThatCannotBeHad(unittest.TestCase):
    def test_a_pack_over_plain_http_is_refused_and_one_whose_archive_went_is_not_applied(self):
        pack = theme_archive({"success.wav": wav_bytes(2100)})
        with Desktop() as desk, FakeWebService({}) as service:
            service.routes["/sounds.php"] = {"soundpacks": [
                {"name": "Remote", "filename": "remote.orv", "author": "Ann", "downloads": 5,
                 "download_url": "http://192.0.2.2:9/remote.orv"},
                {"name": "Birdsong", "filename": "birdsong.orv", "author": "Bo", "downloads": 2,
                 "download_url": service.url + "/packs/birdsong.orv"}]}
            s = Session(desk, service.url)
            installed = s.app.appdata_path(f"{SOUNDS}/birdsong.orv")
            installed.parent.mkdir(parents=True, exist_ok=True)
            installed.write_bytes(pack)
            s.open_sounds_page()
            s.open_manager(packs=2)
            move_focus_to(desk, MANAGER, "Soundpacks")
            desk.press("Home")  # the first row, Remote
            move_focus_to(desk, MANAGER, "Download")
            desk.press("space")
            desk.wait_for_title("Confirm Download")
            desk.press("Return")
            s.said("Error: the address does not use https")
            desk.wait_for_title("Error")
            desk.press("Return")
            desk.wait_for_title(MANAGER)
            self.assertFalse(s.app.appdata_path(f"{SOUNDS}/remote.orv").exists())

            # Birdsong, installed, its archive removed behind the manager's back: Apply fails aloud.
            installed.unlink()
            move_focus_to(desk, MANAGER, "Soundpacks", key="shift+Tab")
            desk.press("End")
            move_focus_to(desk, MANAGER, "Apply Soundpack")
            desk.press("space")
            s.said("Error: Theme not found.")
            desk.wait_for_title("Error")
            desk.press("Return")
            desk.wait_for_title(MANAGER)
            self.assertNotIn("birdsong.orv", s.app.read_appdata(CONFIG))
            self.assertNotIn("Soundpack applied successfully.", s.app.speech())
            s.leave_to_main_window("Settings")


class TricklingPack(LocalServer):
    """A pack server on 127.0.0.1 whose body comes one byte a second, as over a failing line;
    `stopped` is set once the program has hung up."""

    def __init__(self, body):
        self.stopped = threading.Event()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    for at in range(len(body)):
                        self.wfile.write(body[at:at + 1])
                        self.wfile.flush()
                        time.sleep(1)
                except OSError:
                    service.stopped.set()

            def log_message(self, *args):
                pass

        self._serve(Handler)


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class ALongDownload(unittest.TestCase):
    def test_a_trickling_pack_is_heard_as_it_comes_and_escape_withdraws_it(self):
        pack = theme_archive({"success.wav": wav_bytes(2100)})
        with Desktop() as desk, FakeWebService({}) as service, TricklingPack(pack) as trickle:
            service.routes["/sounds.php"] = {"soundpacks": [
                {"name": "Trickle", "filename": "trickle.orv", "author": "Ann", "downloads": 1,
                 "download_url": trickle.url + "/trickle.orv"}]}
            s = Session(desk, service.url)
            s.open_sounds_page()
            s.open_manager(packs=1)
            move_focus_to(desk, MANAGER, "Download")  # the only row is chosen already
            desk.press("space")
            desk.wait_for_title("Confirm Download")
            desk.press("Return")
            s.said("Downloading Trickle...")
            s.said(re.compile(r"^Downloading Trickle: (\d+ bytes|1 byte) of \d+ KB received\.$"), timeout=15)
            desk.wait_for_title(MANAGER)
            desk.press("Escape")
            s.said("The download of Trickle was cancelled. Nothing was installed.")
            self.assertTrue(trickle.stopped.wait(10), "the transfer goes on after the withdrawal")
            time.sleep(1)
            self.assertEqual(desk.window_title(desk.active_window()), MANAGER, "the first Escape closes nothing")
            self.assertFalse(s.app.appdata_path(f"{SOUNDS}/trickle.orv").exists())
            self.assertFalse(any(line.startswith("Successfully downloaded") for line in s.app.speech()))
            s.leave_to_main_window("Settings")


@unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
class ThemeDeletedUnderItsEditor(unittest.TestCase):
    def test_ok_on_a_theme_deleted_elsewhere_refuses_aloud_and_makes_nothing_again(self):
        with Desktop() as desk:
            s = Session(desk, themes={"Rain.orv": theme_archive({"confirm.wav": wav_bytes(900)})})
            s.open_sounds_page()
            desk.press("Down")
            s.said("Sound theme set to Rain")
            s.edit_confirmation_sound()
            move_focus_to(desk, EDITOR, "Reset to Default")
            desk.press("space")
            # Another copy of the program deletes the theme meanwhile.
            s.app.appdata_path(f"{SOUNDS}/Rain.orv").unlink()
            move_focus_to(desk, EDITOR, "OK")
            desk.press("space")
            s.said("The theme 'Rain' was deleted elsewhere while you edited it. Your changes were not stored.")
            desk.wait_for_title("Error")
            desk.press("Return")
            desk.wait_for_title(EDITOR)
            self.assertFalse(s.app.appdata_path(f"{SOUNDS}/Rain.orv").exists(), "the deletion stays")
            self.assertNotIn("Theme updated successfully.", s.app.speech())
            s.leave_to_main_window("Settings")


class DialogsForAScreenReader(unittest.TestCase):
    @unittest.skipUnless(HAS_ATSPI, "python3-pyatspi is not installed")
    def test_the_page_the_editor_and_the_manager_name_every_control(self):
        with Desktop() as desk:
            s = Session(desk, web_service="")  # the product's service not configured
            s.open_sounds_page()
            assert_named_for_a_screen_reader(self, desk, "Settings", {
                "Get More Online...", "Create New...", "Edit Selected...", "Close"},
                skip_roles=("page tab list",))
            for _ in range(3):
                desk.press("Tab")
            desk.press("space")
            desk.wait_for_title("Edit Sound Theme: default.orv")
            assert_named_for_a_screen_reader(self, desk, "Edit Sound Theme: default.orv", {
                "Sound Event", "Preview", "OK", "Cancel"})
            desk.press("Escape")
            desk.wait_for_title("Settings")
            for _ in range(2):
                desk.press("shift+Tab")  # Get More Online...
            desk.press("space")  # the manager opens and says at once that it cannot list packs
            s.said("Error: The sound-pack service is not configured.")
            desk.wait_for_title("Error")
            desk.press("Return")
            desk.wait_for_title("Soundpack Manager")
            assert_named_for_a_screen_reader(self, desk, "Soundpack Manager", {
                "Search...", "Sort by", "Soundpacks", "Refresh List", "Close"})
            s.leave_to_main_window("Settings")


if __name__ == "__main__":
    unittest.main()
