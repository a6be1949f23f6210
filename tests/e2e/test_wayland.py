"""The program on a Wayland desktop: a headless weston, once with XWayland beside it and once with
no X server at all. It starts, welcomes, says once what this desktop does not let it do, and a
start set to be hidden shows the window, as no hotkey could show it. SIGTERM ends it cleanly."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from fixtures import CLOSED_PORT, WELCOME, installation_file, prepared_appdata
from harness import HarnessError, Program, _spawn, _stop, _tail, orvane_binary

UNAVAILABLE = ("On this Wayland desktop, global hotkeys, routine hotkeys, window control and typing are "
               "not available.")
SHOWN_INSTEAD = "No global hotkey can show the window, so it starts visible."
SOCKET = "orvane-wayland"


class Weston:
    """A headless weston compositor (with XWayland when asked) and the programs launched on it."""

    def __init__(self, xwayland, timeout=15.0):
        self._xwayland = xwayland
        self._timeout = timeout
        self._procs = []
        self.root = Path(tempfile.mkdtemp(prefix="orvane-wayland-"))
        self.env = {}

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for proc in reversed(self._procs):
            _stop(proc)
        self._procs.clear()
        shutil.rmtree(self.root, ignore_errors=True)

    def _start(self):
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        (self.root / "home").mkdir()
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "APPDATA", "ORVANE_SPEECH_LOG")
                and not k.startswith(("DBUS_", "XDG_"))}
        base.update({"HOME": str(self.root / "home"), "XDG_RUNTIME_DIR": str(runtime), "SDL_AUDIODRIVER": "dummy",
                     # No session bus: nothing may wait for one.
                     "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        argv = ["weston", "--backend=headless-backend.so", f"--socket={SOCKET}", "--idle-time=0"]
        if self._xwayland:
            # XWayland's socket folder, as an X server would make it.
            Path("/tmp/.X11-unix").mkdir(mode=0o1777, exist_ok=True)
            argv.append("--xwayland")
        log = self.root / "weston.log"
        self._procs.append(_spawn(argv, base, str(self.root), log))
        deadline = time.monotonic() + self._timeout
        display = None
        while not (runtime / SOCKET).exists() or (self._xwayland and display is None):
            if time.monotonic() > deadline or self._procs[-1].poll() is not None:
                raise HarnessError("weston did not start:\n" + _tail(log))
            if self._xwayland:
                for line in _tail(log, 200).splitlines():
                    if "xserver listening on display " in line:
                        display = line.rsplit(" ", 1)[-1]
            time.sleep(0.05)
        base["WAYLAND_DISPLAY"] = SOCKET
        if display:
            base["DISPLAY"] = display
        self.env = base

    def launch(self, appdata):
        root = self.root / f"program-{sum(1 for _ in self.root.glob('program-*'))}"
        home, cwd = root / "home", root / "cwd"
        for d in (home, cwd):
            d.mkdir(parents=True)
        speech_log, output = root / "speech.log", root / "output.log"
        installation = installation_file(self, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
        env = dict(self.env)
        env.update({"APPDATA": str(appdata), "HOME": str(home), "ORVANE_SPEECH_LOG": str(speech_log),
                    "ORVANE_INSTALLATION": str(installation)})
        proc = _spawn([orvane_binary()], env, str(cwd), output)
        self._procs.append(proc)
        return Program(proc, root, Path(appdata), home, cwd, speech_log, output)


@unittest.skipUnless(shutil.which("weston"), "weston is not installed")
class OnWayland(unittest.TestCase):
    def start_and_end(self, wl, settings):
        app = wl.launch(prepared_appdata(wl, "confirmonexit = False\n" + settings))
        n = app.wait_for_speech(WELCOME, timeout=30)
        app.wait_for_speech(UNAVAILABLE, after=n, timeout=15)
        time.sleep(1.0)
        self.assertEqual(1, app.speech().count(UNAVAILABLE), app.speech())
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(0, app.wait_exit(timeout=15), app.output(60))
        self.assertIn("This is a Wayland session: global hotkeys, routine hotkeys, window control and typing are "
                      "not available.", app.output(400))
        return app

    def check_desktop(self, xwayland):
        with Weston(xwayland) as wl:
            shown = self.start_and_end(wl, "")
            self.assertNotIn(SHOWN_INSTEAD, shown.speech())
            hidden = self.start_and_end(wl, "windowvisible = False\n")
            self.assertIn(SHOWN_INSTEAD, hidden.speech())
            self.assertIn("Application started in visible mode.", hidden.output(400))

    def test_with_xwayland(self):
        self.check_desktop(xwayland=True)

    def test_without_any_x_server(self):
        self.check_desktop(xwayland=False)


if __name__ == "__main__":
    unittest.main()
