"""End-to-end harness: a private X desktop, the program under test, and its keyboard.

    with Desktop() as desk:
        app = desk.launch([orvane_binary()])
        app.wait_for_speech("Welcome")
        desk.wait_for_title(re.compile(r"^Orvane"))
        desk.press("ctrl+d")
        app.wait_for_speech(re.compile(r"^Today is "), after=1)
        desk.press("alt+F4")
        assert app.wait_exit() == 0
        settings = app.read_appdata("Calderune/Orvane/config.ini")

A Desktop is Xvfb on a free display, the openbox window manager (without one, a new
window does not get the keyboard focus) and a private D-Bus session bus. Each program
it launches gets a fresh APPDATA and HOME, ORVANE_SPEECH_LOG pointing to a file of its
own and a fresh working folder. Everything started is killed, and every temporary
folder removed, when the Desktop closes, also when a test fails. The Desktop also
tells which window has the focus and a window's title, and waits until some window has
the focus (wait_for_window) or one of a given title has it (wait_for_title).

What the program under test needs on top (its settings, fake web services) is in
fixtures.py.

Only the standard library: X is reached through ctypes (libX11, libXtst).
"""

import atexit
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path


def _keep_local_time_near_midday():
    """The tests and the programs they start run in a fixed-offset zone where it is now about
    noon, so that a test which sets a task hours ahead never crosses midnight, whenever it runs."""
    hour = time.gmtime().tm_hour
    offset = 12 - hour  # local = UTC + offset, from -11 to +12
    os.environ["TZ"] = f"Etc/GMT{-offset:+d}" if offset else "Etc/UTC"  # the sign of Etc/GMT is inverted
    time.tzset()


_keep_local_time_near_midday()

__all__ = ["Desktop", "Program", "HarnessError", "orvane_binary"]


class HarnessError(RuntimeError):
    """The harness could not do what was asked (a time-out, a process that would not start)."""


def orvane_binary():
    """The program built by CMake (ORVANE_BIN, set by CTest)."""
    path = os.environ.get("ORVANE_BIN", "")
    if not path or not os.access(path, os.X_OK):
        raise HarnessError(f"the program is not built (ORVANE_BIN={path!r})")
    return path


# --- Xlib through ctypes -------------------------------------------------------------

_KeySym = ctypes.c_ulong
_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong


def _load(name, soname):
    try:
        return ctypes.CDLL(soname)
    except OSError:
        found = ctypes.util.find_library(name)
        if not found:
            raise HarnessError(f"lib{name} is not installed")
        return ctypes.CDLL(found)


class _Xlib:
    """The few Xlib and XTest calls the harness needs, with their C signatures."""

    _instance = None

    @classmethod
    def get(cls):
        if cls._instance is None:
            cls._instance = cls()
        return cls._instance

    def __init__(self):
        x = _load("X11", "libX11.so.6")
        t = _load("Xtst", "libXtst.so.6")
        p = ctypes.c_void_p
        sigs = {
            "XOpenDisplay": (p, [ctypes.c_char_p]),
            "XCloseDisplay": (ctypes.c_int, [p]),
            "XSync": (ctypes.c_int, [p, ctypes.c_int]),
            "XFlush": (ctypes.c_int, [p]),
            "XFree": (ctypes.c_int, [p]),
            "XDefaultRootWindow": (_Window, [p]),
            "XInternAtom": (_Atom, [p, ctypes.c_char_p, ctypes.c_int]),
            "XGetWindowProperty": (ctypes.c_int, [p, _Window, _Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                                  _Atom, ctypes.POINTER(_Atom), ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                                  ctypes.POINTER(ctypes.c_void_p)]),
            "XStringToKeysym": (_KeySym, [ctypes.c_char_p]),
            "XDisplayKeycodes": (ctypes.c_int, [p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]),
            "XGetKeyboardMapping": (ctypes.POINTER(_KeySym), [p, ctypes.c_ubyte, ctypes.c_int,
                                                              ctypes.POINTER(ctypes.c_int)]),
            "XChangeKeyboardMapping": (ctypes.c_int, [p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(_KeySym),
                                                      ctypes.c_int]),
            "XSetErrorHandler": (p, [p]),
        }
        for name, (res, args) in sigs.items():
            fn = getattr(x, name)
            fn.restype, fn.argtypes = res, args
            setattr(self, name, fn)
        self.XTestFakeKeyEvent = t.XTestFakeKeyEvent
        self.XTestFakeKeyEvent.restype = ctypes.c_int
        self.XTestFakeKeyEvent.argtypes = [p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # Xlib's default error handler ends the process; a stale window is not worth that.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, p, p)(lambda d, e: 0)
        self.XSetErrorHandler(ctypes.cast(self._on_error, p))


# Names a test may use for keys, beside X's own keysym names ("Return", "F5", "a").
_KEY_ALIASES = {
    "ctrl": "Control_L", "control": "Control_L", "alt": "Alt_L", "shift": "Shift_L",
    "super": "Super_L", "win": "Super_L", "windows": "Super_L", "altgr": "ISO_Level3_Shift",
    "enter": "Return", "return": "Return", "esc": "Escape", "escape": "Escape", "tab": "Tab",
    "space": "space", "backspace": "BackSpace", "delete": "Delete", "del": "Delete", "insert": "Insert",
    "home": "Home", "end": "End", "pageup": "Prior", "pgup": "Prior", "pagedown": "Next", "pgdn": "Next",
    "up": "Up", "down": "Down", "left": "Left", "right": "Right", "menu": "Menu", "plus": "plus",
    "minus": "minus", "apps": "Menu",
}
_MODIFIER_KEYSYMS = {"Control_L", "Alt_L", "Shift_L", "Super_L", "ISO_Level3_Shift"}


def _char_keysym(ch):
    code = ord(ch)
    if ch == "\n":
        return 0xFF0D  # Return
    if ch == "\t":
        return 0xFF09  # Tab
    if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF:
        return code
    return 0x01000000 | code


class Keyboard:
    """Synthetic key presses through XTest, and the few window properties the harness
    reads, on one display connection."""

    def __init__(self, display_name):
        self._x = _Xlib.get()
        self._dpy = self._x.XOpenDisplay(display_name.encode())
        if not self._dpy:
            raise HarnessError(f"cannot open display {display_name}")
        lo, hi = ctypes.c_int(), ctypes.c_int()
        self._x.XDisplayKeycodes(self._dpy, ctypes.byref(lo), ctypes.byref(hi))
        self._min, self._max = lo.value, hi.value
        self._spare_used = {}  # keysym -> spare keycode bound to it
        self._load_mapping()

    def _load_mapping(self):
        per = ctypes.c_int()
        count = self._max - self._min + 1
        syms = self._x.XGetKeyboardMapping(self._dpy, self._min, count, ctypes.byref(per))
        self._per = per.value
        self._map = {}
        for i in range(count):
            self._map[self._min + i] = [syms[i * self._per + j] for j in range(self._per)]
        self._x.XFree(syms)
        self._spares = [kc for kc, s in self._map.items() if not any(s)]

    def close(self):
        if self._dpy:
            for kc in self._spare_used.values():
                self._bind(kc, 0)
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def _bind(self, keycode, keysym):
        row = (_KeySym * self._per)(*([keysym, keysym] + [0] * (self._per - 2)))
        self._x.XChangeKeyboardMapping(self._dpy, keycode, self._per, row, 1)
        self._x.XSync(self._dpy, 0)
        self._map[keycode] = list(row)

    def _locate(self, keysym):
        """(keycode, needs_shift) for a keysym, binding a spare keycode when no key has it."""
        for level in (0, 1):
            for kc, syms in self._map.items():
                if len(syms) > level and syms[level] == keysym:
                    return kc, level == 1
        if keysym in self._spare_used:
            return self._spare_used[keysym], False
        if not self._spares:
            # Reuse the oldest binding.
            oldest = next(iter(self._spare_used))
            self._spares.append(self._spare_used.pop(oldest))
        kc = self._spares.pop(0)
        self._bind(kc, keysym)
        self._spare_used[keysym] = kc
        time.sleep(0.05)  # let clients take in the new mapping before the key arrives
        return kc, False

    def _keysym(self, token):
        name = _KEY_ALIASES.get(token.lower(), token)
        if len(name) == 1:
            return _char_keysym(name)
        sym = self._x.XStringToKeysym(name.encode())
        if not sym:
            raise HarnessError(f"unknown key name {token!r}")
        return sym

    def _event(self, keycode, down):
        self._x.XTestFakeKeyEvent(self._dpy, keycode, 1 if down else 0, 0)

    def press(self, combo, pause=0.05):
        """Presses and releases a key or a combination: "a", "F5", "Return", "ctrl+alt+d",
        "shift+Tab", "ctrl++" (the plus key). Modifiers go down first and up last."""
        tokens = combo.split("+")
        if combo.endswith("++"):
            tokens = tokens[:-2] + ["+"]
        tokens = [t for t in tokens if t != ""] or [combo]
        codes = []
        shift_kc, _ = self._locate(self._keysym("Shift_L"))
        for t in tokens:
            kc, shifted = self._locate(self._keysym(t))
            if shifted and shift_kc not in codes:
                codes.append(shift_kc)
            codes.append(kc)
        self._strike(codes, pause)

    def type_text(self, text, pause=0.02):
        """Types text character by character (any Unicode character)."""
        for ch in text:
            sym = _char_keysym(ch)
            kc, shifted = self._locate(sym)
            codes = ([self._locate(self._keysym("Shift_L"))[0]] if shifted else []) + [kc]
            self._strike(codes, pause)

    def _strike(self, codes, pause):
        """Presses the keycodes in order and releases them in reverse."""
        for kc in codes:
            self._event(kc, True)
        for kc in reversed(codes):
            self._event(kc, False)
        self._x.XSync(self._dpy, 0)
        if pause:
            time.sleep(pause)

    def _property(self, window, name, kind, longs, bits, convert):
        """convert(data, item count) of a window property whose items have `bits` bits,
        or None when it is not set (or the window is gone)."""
        x = self._x
        atom = x.XInternAtom(self._dpy, name.encode(), 0)
        actual_type, fmt = _Atom(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        rc = x.XGetWindowProperty(self._dpy, window, atom, 0, longs, 0, kind,
                                  ctypes.byref(actual_type), ctypes.byref(fmt), ctypes.byref(nitems),
                                  ctypes.byref(after), ctypes.byref(data))
        try:
            if rc != 0 or not data.value or fmt.value != bits:
                return None
            return convert(data.value, nitems.value)
        finally:
            if data.value:
                x.XFree(data)

    def root_property(self, name):
        """The first 32-bit item of a root window property, or None when it is not set."""
        return self._property(self._x.XDefaultRootWindow(self._dpy), name, 0, 1, 32,
                              lambda data, n: ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if n else None)

    def root_windows(self, name):
        """The window ids of a root window property that lists windows (_NET_CLIENT_LIST)."""
        return self._property(self._x.XDefaultRootWindow(self._dpy), name, 0, 4096, 32,
                              lambda data, n: list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:n])) or []

    def text_property(self, window, name):
        """A UTF-8 text property of a window (such as _NET_WM_NAME), or None when it is not set."""
        utf8 = self._x.XInternAtom(self._dpy, b"UTF8_STRING", 0)
        return self._property(window, name, utf8, 1024, 8,
                              lambda data, n: ctypes.string_at(data, n).decode("utf-8", errors="replace"))


# --- processes -------------------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1

# A wait for something that must happen is bounded, never timed: the bound only ends a test that
# has already failed. On a loaded machine (the suite beside other suites, a sanitizer build, every
# core busy) everything takes several times as long, so every such bound is stretched by this
# factor. Checks of how quickly something happens measure the time themselves.
PATIENCE = float(os.environ.get("ORVANE_E2E_PATIENCE", "4"))


def patient(seconds):
    """The bound of a wait for something that must happen, stretched for a loaded machine."""
    return seconds * PATIENCE


# How long a program may take to close after SIGTERM (the program's own goal is 2 s).
PROGRAM_STOP_BOUND = 5.0


def _die_with_parent():
    # A killed test run leaves no X server behind.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _spawn(argv, env, cwd, log_path, pass_fds=()):
    log = open(log_path, "ab")
    try:
        return subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True, pass_fds=pass_fds, preexec_fn=_die_with_parent)
    finally:
        log.close()


def _stop(proc, grace=3.0):
    """Ends a process started by the harness, and its process group: TERM, then KILL."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)  # whatever of its group is left
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


def _read_fd_line(fd, timeout):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 64)
        if not chunk:
            return None
        data += chunk
    return data.decode().strip()


def _tail(path, lines=30):
    """The last `lines` lines of a file (all of it with None)."""
    try:
        text = Path(path).read_text(errors="replace")
    except OSError:
        return ""
    return text if lines is None else "\n".join(text.splitlines()[-lines:])


class Program:
    """A program started on a Desktop, with its own APPDATA, HOME, working folder and speech log."""

    def __init__(self, proc, root, appdata, home, cwd, speech_log, output_log):
        self._proc = proc
        self.root = root
        self.appdata = appdata
        self.home = home
        self.cwd = cwd
        self.speech_log = speech_log
        self.output_log = output_log

    @property
    def pid(self):
        return self._proc.pid

    def running(self):
        return self._proc.poll() is None

    # What was said.

    def speech(self):
        """Every complete line of the speech log so far ("[cancel]" for a cancel)."""
        try:
            data = self.speech_log.read_bytes()
        except FileNotFoundError:
            return []
        text = data.decode("utf-8", errors="replace")
        lines = text.split("\n")
        return lines[:-1]  # the last piece is a line still being written (or "")

    def wait_for_speech(self, expected, timeout=10.0, after=0):
        """Waits until a line from index `after` on equals `expected` (a str) or matches it
        (a compiled regular expression, searched). Returns the line's index, so a later wait
        can start after it. Raises HarnessError on time-out or when the program ends first."""
        deadline = time.monotonic() + patient(timeout)
        while True:
            lines = self.speech()
            for i in range(after, len(lines)):
                line = lines[i]
                if (expected.search(line) if isinstance(expected, re.Pattern) else line == expected):
                    return i
            exited = not self.running()
            if exited or time.monotonic() > deadline:
                what = expected.pattern if isinstance(expected, re.Pattern) else expected
                why = f"the program ended with {self._proc.returncode}" if exited else f"{timeout} s passed"
                raise HarnessError(f"not said: {what!r} ({why}).\nSaid since line {after}: {lines[after:]!r}\n"
                                   f"Program output:\n{self.output()}")
            time.sleep(0.05)

    def wait_for_log(self, text, count=1, timeout=20.0):
        """Waits until the program's log holds `text` at least `count` times. Raises
        HarnessError on time-out or when the program ended without logging it."""
        deadline = time.monotonic() + patient(timeout)
        while True:
            logged = _tail(self.output_log, lines=None).count(text)
            if logged >= count:
                return
            if not self.running() or time.monotonic() > deadline:
                raise HarnessError(f"logged {logged} of {count} times: {text!r}\n{self.output(60)}")
            time.sleep(0.1)

    # What was written.

    def appdata_path(self, relative):
        return self.appdata / relative

    def read_appdata(self, relative, binary=False):
        """A file under APPDATA, as bytes or UTF-8 text (line ends kept as written)."""
        data = (self.appdata / relative).read_bytes()
        return data if binary else data.decode("utf-8")

    def output(self, lines=40):
        """The last lines of what the program wrote to stdout and stderr (its log)."""
        return _tail(self.output_log, lines)

    # Its end.

    def wait_exit(self, timeout=10.0):
        """The exit code (negative: the signal that ended it). Raises HarnessError on time-out."""
        try:
            return self._proc.wait(timeout=patient(timeout))
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not end within {timeout} s.\nOutput:\n{self.output()}") from None

    def kill(self):
        """Stops the program as a logout would (SIGTERM). One that has not ended within
        PROGRAM_STOP_BOUND is killed, and fails the test rather than being killed unnoticed."""
        stuck = False
        if self._proc.poll() is None:
            try:
                os.kill(self._proc.pid, signal.SIGTERM)
                self._proc.wait(timeout=PROGRAM_STOP_BOUND)
            except ProcessLookupError:
                pass
            except subprocess.TimeoutExpired:
                stuck = True
        _stop(self._proc)
        if stuck:
            raise HarnessError(f"did not end within {PROGRAM_STOP_BOUND} s of SIGTERM: {self._proc.args[0]}")


class Desktop:
    """Xvfb + openbox + a private D-Bus session bus, and the programs launched on it."""

    def __init__(self, size=(1280, 800), window_manager=True, dbus=True, startup_timeout=15.0):
        self._size = size
        self._want_wm = window_manager
        self._want_dbus = dbus
        self._timeout = patient(startup_timeout)
        self._procs = []  # every process started, in order
        self._programs = []  # the programs among them, which must end on SIGTERM
        self._keyboard = None
        self._closed = False
        self.key_times = []  # time.monotonic() of each key pressed or character typed, in order
        self.root = Path(tempfile.mkdtemp(prefix="orvane-e2e-"))
        self.display = None
        self.env = {}
        atexit.register(self.close)

    # Set-up and tear-down.

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        logs = self.root / "logs"
        logs.mkdir()
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        # Nothing of the caller's own session (display, bus, per-user folders) leaks in.
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "APPDATA", "ORVANE_SPEECH_LOG",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")
                and not k.startswith(("DBUS_", "XDG_SESSION_", "XDG_RUNTIME_"))}
        base.update({"HOME": str(self.root / "home"), "XDG_RUNTIME_DIR": str(runtime), "SDL_AUDIODRIVER": "dummy"})
        (self.root / "home").mkdir()

        # Xvfb picks a free display itself and names it on the pipe once it accepts clients.
        width, height = self._size
        number = self._start_announcing(
            lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", f"{width}x{height}x24",
                        "-nolisten", "tcp", "-noreset", "+extension", "XTEST"],
            base, logs / "xvfb.log")
        if not number:
            raise HarnessError("Xvfb did not start:\n" + _tail(logs / "xvfb.log"))
        self.display = f":{number}"
        base["DISPLAY"] = self.display

        if self._want_dbus:
            bus = self.root / "bus"
            address = self._start_announcing(
                lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            f"--address=unix:path={bus}", f"--print-address={fd}"],
                base, logs / "dbus.log")
            if not address:
                raise HarnessError("the D-Bus session bus did not start:\n" + _tail(logs / "dbus.log"))
            base["DBUS_SESSION_BUS_ADDRESS"] = address

        self.env = base
        self._keyboard = Keyboard(self.display)

        if self._want_wm:
            self._procs.append(_spawn(["openbox", "--sm-disable"], base, str(self.root), logs / "openbox.log"))
            deadline = time.monotonic() + self._timeout
            # An EWMH window manager announces itself on the root window.
            while self._keyboard.root_property("_NET_SUPPORTING_WM_CHECK") is None:
                if time.monotonic() > deadline or self._procs[-1].poll() is not None:
                    raise HarnessError("openbox did not start:\n" + _tail(logs / "openbox.log"))
                time.sleep(0.05)
        return self

    def _start_announcing(self, argv_for, env, log_path):
        """Starts a server that writes one line on a file descriptor once it takes clients
        (argv_for(fd) gives its command), and returns that line, or None on time-out."""
        r, w = os.pipe()
        try:
            self._procs.append(_spawn(argv_for(w), env, str(self.root), log_path, pass_fds=(w,)))
            os.close(w)
            w = -1
            return _read_fd_line(r, self._timeout)
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def close(self):
        """Kills every process started here (programs first, the X server last) and removes
        the temporary folders. Safe to call more than once."""
        if self._closed:
            return
        self._closed = True
        if self._keyboard:
            try:
                self._keyboard.close()
            except Exception:
                pass
            self._keyboard = None
        # A program still running is stopped as a logout or a service manager would; one that
        # does not end on its own fails the test rather than being killed unnoticed.
        stuck = []
        for proc in self._programs:
            if proc.poll() is None:
                try:
                    os.kill(proc.pid, signal.SIGTERM)
                    proc.wait(timeout=PROGRAM_STOP_BOUND)
                except ProcessLookupError:
                    pass
                except subprocess.TimeoutExpired:
                    stuck.append(proc.args[0] if proc.args else str(proc.pid))
        self._programs.clear()
        for proc in reversed(self._procs):
            _stop(proc)
        self._procs.clear()
        shutil.rmtree(self.root, ignore_errors=True)
        atexit.unregister(self.close)
        if stuck:
            raise HarnessError(f"did not end within {PROGRAM_STOP_BOUND} s of SIGTERM: {', '.join(stuck)}")

    # Programs.

    def launch(self, argv, appdata=None, extra_env=None, speech_log=None):
        """Starts argv with DISPLAY and the session bus of this desktop. Each launch gets a
        fresh folder holding APPDATA, HOME, the working folder and the speech log; pass the
        `appdata` of an earlier Program to start again on the same data."""
        n = sum(1 for _ in self.root.glob("program-*"))
        root = self.root / f"program-{n}"
        home, cwd = root / "home", root / "cwd"
        for d in (home, cwd):
            d.mkdir(parents=True)
        if appdata is None:
            appdata = root / "appdata"
            appdata.mkdir()
        speech_log = Path(speech_log) if speech_log else root / "speech.log"
        env = dict(self.env)
        env.update({"APPDATA": str(appdata), "HOME": str(home), "ORVANE_SPEECH_LOG": str(speech_log)})
        env.update(extra_env or {})
        output = root / "output.log"
        proc = _spawn([str(a) for a in argv], env, str(cwd), output)
        self._procs.append(proc)
        self._programs.append(proc)
        return Program(proc, root, Path(appdata), home, cwd, speech_log, output)

    # Keyboard.

    def press(self, combo, pause=0.05):
        """See Keyboard.press: "ctrl+alt+d", "F5", "Return", "shift+Tab"."""
        self.key_times.append(time.monotonic())
        self._keyboard.press(combo, pause)

    def type_text(self, text, pause=0.02):
        for ch in text:
            self.key_times.append(time.monotonic())
            self._keyboard.type_text(ch, pause)

    # Windows.

    def active_window(self):
        """The window the window manager says has the focus (an X id), or None."""
        return self._keyboard.root_property("_NET_ACTIVE_WINDOW") or None

    def window_titles(self):
        """The titles of the windows the window manager lists, in its order."""
        return [self.window_title(w) for w in self._keyboard.root_windows("_NET_CLIENT_LIST")]

    def window_title(self, window):
        """The title (_NET_WM_NAME) of an X window, or None."""
        return self._keyboard.text_property(window, "_NET_WM_NAME") if window else None

    def wait_for_window(self, timeout=15.0):
        """Waits until some window has the focus. Raises HarnessError on time-out."""
        deadline = time.monotonic() + patient(timeout)
        while self.active_window() is None:
            if time.monotonic() > deadline:
                raise HarnessError("no window got the focus")
            time.sleep(0.1)
        time.sleep(0.5)  # let the toolkit settle the focus inside the window

    def wait_for_title(self, title, timeout=10.0):
        """Waits until the focused window's title equals `title` (a str) or matches it (a
        compiled regular expression, searched). Raises HarnessError on time-out."""
        deadline = time.monotonic() + patient(timeout)
        seen = None
        while time.monotonic() < deadline:
            seen = self.window_title(self.active_window())
            if seen is not None and (title.search(seen) if isinstance(title, re.Pattern) else seen == title):
                time.sleep(0.4)  # let the toolkit settle the focus inside the window
                return
            time.sleep(0.1)
        what = title.pattern if isinstance(title, re.Pattern) else title
        raise HarnessError(f"the focused window is {seen!r}, not {what!r}")


def _on_term(signum, frame):
    raise SystemExit(128 + signum)  # so that atexit and `with` blocks still clean up


try:
    if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _on_term)
except ValueError:
    pass  # imported outside the main thread
