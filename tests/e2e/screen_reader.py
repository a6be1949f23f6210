"""The Orca screen reader on a harness Desktop: what it says, key by key.

    with Desktop() as desk, Orca(desk) as orca:
        app = desk.launch([orvane_binary()], ...)
        said = orca.after_key(desk, "g", expect=re.compile(r"^Go to Date dialog"))

Orca runs with its speech output and braille off and without echoing keys; every text it
would speak is a "SPEECH OUTPUT:" record of its debug log. Orca refuses to start beside
another Orca of the same user, which parallel test runs on one machine are; it is started
through its own start-up code with that check left out, each instance on its own desktop and
bus.
"""

import json
import re
import shutil
import subprocess
import sys
import time
from collections import defaultdict
from pathlib import Path

from fixtures import CLOSED_PORT, WELCOME, installation_file, today_said
from harness import HarnessError, _spawn, _stop, _tail, orvane_binary, patient

__all__ = ["Orca", "Audit", "Reader", "Walk", "orca_missing", "role_alone", "start_heard"]

MAIN_WINDOW = "Orvane - v1.7.0"

ORCA_SCRIPT = "/usr/bin/orca"
# A record of the debug log starts with its time; the lines of a longer text follow indented.
# An utterance's record ends with its voice, so a record still being written does not match.
_RECORD = re.compile(rb"^\d\d:\d\d:\d\d\.\d+ - ", re.M)
_SAID = re.compile(r"SPEECH OUTPUT: '(.*)'\{[^{}]*\}\s*$", re.S)
_INDENT = "\n" + " " * 18

# Orca's own launcher, loaded as a module so that its main() runs without the check for other
# Orca processes of the user and keeps the interpreter's process name. Its debug log is
# written line by line, so that a test reads each utterance as it comes.
_LAUNCHER = r"""
import runpy, sys
from orca import debug, settings
settings.enableKeyEcho = False
debug.debugLevel = debug.LEVEL_INFO
debug.debugFile = open(sys.argv[2], "w", buffering=1, encoding="utf-8", errors="replace")
main = runpy.run_path(sys.argv[1], run_name="orca_launcher")["main"]
main.__globals__["otherOrcas"] = lambda: []
main.__globals__["setProcessName"] = lambda name: False
sys.argv = ["orca"] + sys.argv[3:]
sys.exit(main())
"""

# What Orca says of a control with no label: its role first.
_ROLES = re.compile(r"^(panel|text|read only text|push button|toggle button|combo box|check box|radio button|"
                    r"spin button|page tab|table|list|list item|menu|menu item|slider|label)\b")


def orca_missing():
    """Why Orca cannot run here, or None when it can."""
    if not shutil.which("orca") or not shutil.which(ORCA_SCRIPT):
        return "Orca is not installed (apt-get install orca; scripts/setup.sh installs it)"
    return None


def role_alone(said):
    """The utterances of one key's answer that name a control by its role alone. Orca says a
    table's name and its size ("table with 3 rows 1 column") apart, the name first."""
    return [s for i, s in enumerate(said)
            if _ROLES.match(s) and not (s.startswith("table with") and i > 0)]


def _interpreter():
    """The Python that Orca's launcher names (Orca's modules live only there)."""
    with open(ORCA_SCRIPT, "rb") as f:
        first = f.readline().decode(errors="replace")
    return first[2:].strip().split()[0] if first.startswith("#!") else sys.executable


class Orca:
    """Orca started on a Desktop, before the programs it is to hear."""

    def __init__(self, desk, startup_timeout=30.0):
        folder = desk.root / "orca"
        folder.mkdir()
        self.log = folder / "debug.log"
        self._read = 0   # bytes of the log taken in
        self._said = []  # the utterances of the records taken in
        self._rest = b""  # the last record, which may still be growing
        env = dict(desk.env)
        env.update({"XDG_CONFIG_HOME": str(folder / "config"), "XDG_DATA_HOME": str(folder / "data")})
        self._proc = _spawn([_interpreter(), "-c", _LAUNCHER, ORCA_SCRIPT, str(self.log), "--disable", "speech",
                             "--disable", "braille"], env, str(folder), folder / "output.log")
        try:
            deadline = time.monotonic() + patient(startup_timeout)
            while "ORCA: Starting registry" not in self._text():
                if self._proc.poll() is not None or time.monotonic() > deadline:
                    raise HarnessError("Orca did not start:\n" + _tail(folder / "output.log"))
                time.sleep(0.1)
            time.sleep(0.5)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        _stop(self._proc)

    def _text(self):
        try:
            return self.log.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def utterances(self):
        """Everything Orca has said so far, one text an utterance."""
        try:
            with open(self.log, "rb") as f:
                f.seek(self._read)
                data = f.read()
        except FileNotFoundError:
            return []
        self._read += len(data)
        buf = self._rest + data
        starts = [m.start() for m in _RECORD.finditer(buf)]
        if starts:
            self._said += self._parse(buf[:starts[-1]])
            buf = buf[starts[-1]:]
        self._rest = buf
        return self._said + self._parse(buf)

    @staticmethod
    def _parse(records):
        said = []
        for record in _RECORD.split(records):
            m = _SAID.match(record.decode("utf-8", errors="replace").replace(_INDENT, "\n"))
            if m and m.group(1).strip():
                said.append(m.group(1).strip())
        return said

    def mark(self):
        """A position in what was said, for `after=`."""
        return len(self.utterances())

    def settle(self, after, quiet=0.6, first=0.0, timeout=10.0):
        """What was said from `after` on, once Orca has said nothing new for `quiet` seconds.
        With `first`, waits that long for a first utterance before counting the quiet."""
        first = patient(first)
        deadline = time.monotonic() + max(patient(timeout), first + quiet)
        started = time.monotonic()
        seen, since = None, started
        while time.monotonic() < deadline:
            now = self.utterances()[after:]
            if now != seen:
                seen, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet and (now or time.monotonic() - started >= first):
                break
            time.sleep(0.05)
        return seen or []

    def settle_after_line(self, after, prefix, timeout=5.0):
        """What was said from `after` on, once something has followed the line starting with
        `prefix` (or `timeout` has passed) and Orca has then gone quiet."""
        deadline = time.monotonic() + patient(timeout)
        while time.monotonic() < deadline:
            said = self.utterances()[after:]
            at = [i for i, line in enumerate(said) if line.startswith(prefix)]
            if at and len(said) > at[0] + 1:
                break
            time.sleep(0.05)
        return self.settle(after)

    def wait_for(self, expected, after, timeout=15.0):
        """Waits until an utterance from `after` on equals `expected` (a str) or matches it (a
        compiled regular expression, searched); then lets Orca finish, and returns everything
        said from `after` on."""
        deadline = time.monotonic() + patient(timeout)
        while True:
            said = self.utterances()[after:]
            if any(expected.search(s) if isinstance(expected, re.Pattern) else s == expected for s in said):
                return self.settle(after)
            if time.monotonic() > deadline:
                what = expected.pattern if isinstance(expected, re.Pattern) else expected
                raise HarnessError(f"Orca did not say {what!r}; it said {said!r}")
            time.sleep(0.05)

    def after_key(self, desk, combo, expect=None, silent=False):
        """Presses a key and returns what Orca said to it: up to `expect` (see wait_for) and
        what follows at once; with `silent`, whatever it says within a generous pause (the
        key is expected to make it say nothing); else its first answer, however long it takes."""
        after = self.mark()
        desk.press(combo)
        if expect is not None:
            return self.wait_for(expect, after)
        if silent:
            return self.settle(after, quiet=1.5)
        return self.settle(after, first=8.0)


class Audit:
    """Steps of a test through the program's windows, each checked against what Orca says:
    a dialog is announced as "<title> dialog", no control by its role alone, and the main
    window once, by its title, when the focus comes back to it; with the program (`app`)
    known, the program then says the date the user is on, once."""

    def __init__(self, test, desk, orca, main_window, app=None):
        self.test, self.desk, self.orca, self.app = test, desk, orca, app
        self.main_window = main_window
        self.back = [f"{main_window} frame."]

    def labelled(self, said, where):
        self.test.assertEqual(role_alone(said), [], f"{where}: {said}")
        return said

    def open(self, combo, title, focus=None):
        """Opens a dialog with a key; what Orca said, up to `focus` (the line the control that
        takes the focus makes it say) when one is given."""
        after = self.orca.mark()
        self.desk.press(combo)
        said = self.orca.wait_for(re.compile("^" + re.escape(title) + " dialog"), after)
        # A loaded machine can pause between the dialog's line and the focused control's.
        if focus is not None and focus not in said:
            said = self.orca.wait_for(focus, after)
        elif focus is None:
            said = self.orca.settle_after_line(after, f"{title} dialog")
        # On a loaded machine the end of what the previous key caused can come after the mark.
        opened = [i for i, line in enumerate(said) if line.startswith(f"{title} dialog")]
        self.test.assertTrue(opened, said)
        return self.labelled(said[opened[0]:], title)

    def key(self, combo, where):
        """A key inside a dialog; what Orca said, which must be something."""
        said = self.orca.after_key(self.desk, combo)
        self.test.assertTrue(said, f"{where}: Orca said nothing after {combo}")
        return self.labelled(said, where)

    def walk(self, reader, combo, title, focus=None, most=40, close="Escape"):
        """Opens a dialog with `combo` and walks it (see Walk): announced as "<title> dialog",
        the focus on a named control, every Tab stop showing and announced by its own label,
        no mnemonic twice; then `close` (None: left open) returns to the main window. With
        `most` 0 the dialog keeps Tab for itself and is not walked round."""
        walk = Walk(self, reader, title)
        walk.said.append(self.open(combo, title, focus))
        walk.check_mnemonics()
        if most:
            walk.round(most)
        else:
            walk.check_stop("when it opened")
        if close:
            self.back_to_main(close)
        return walk

    def back_to_main(self, combo="Escape", date=None):
        """`combo` returns to the main window: Orca names it once, by its title, and the program
        says `date` (today's by default), once; with `date` False the program is not heard."""
        heard_from = len(self.app.speech()) if self.app else 0
        said = self.orca.after_key(self.desk, combo, expect=self.back[-1])
        # On a loaded machine the end of what the previous key caused can come after the mark.
        start = said.index(self.back[0]) if self.back[0] in said else 0
        self.test.assertEqual(said[start:], self.back)
        self.test.assertEqual([s for s in said if self.main_window in s], self.back, said)
        if self.app and date is not False:
            date = date or today_said()
            self.app.wait_for_speech(date, after=heard_from, timeout=20)
            # Said once: nothing repeats it once the window has settled.
            self.orca.settle(self.orca.mark(), quiet=1.0)
            spoken = self.app.speech()[heard_from:]
            self.test.assertEqual(spoken.count(date), 1, f"back in the main window the program said {spoken}")


class Reader:
    """What a screen reader finds on a Desktop, asked after each key (atspi_session.py)."""

    def __init__(self, desk):
        self._proc = subprocess.Popen([sys.executable, str(Path(__file__).with_name("atspi_session.py"))],
                                      env=desk.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._proc.poll() is None:
            self._proc.stdin.close()
            try:
                self._proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._proc.stdout.close()

    def ask(self, command):
        self._proc.stdin.write(command + "\n")
        self._proc.stdin.flush()
        line = self._proc.stdout.readline()
        if not line:
            raise HarnessError("the accessibility reader ended")
        return json.loads(line)

    def focus_in(self, title, timeout=8.0):
        """The control with the keyboard focus, once it is one of the window `title`."""
        deadline = time.monotonic() + patient(timeout)
        seen = None
        while time.monotonic() < deadline:
            seen = self.ask("focus")
            if seen and "error" not in seen and seen["window"] == title:
                return seen
            time.sleep(0.1)
        raise HarnessError(f"no control of {title!r} has the focus; the focus: {seen!r}")

    def mnemonics(self, title):
        return self.ask("mnemonics " + title) or []

    def texts(self, title):
        """The showing texts of window `title` that are not a group's name."""
        return self.ask("texts " + title) or []

    def tab_to(self, desk, title, name, most=40, key="Tab"):
        """Presses `key` until the control named `name` of the window `title` has the focus."""
        for _ in range(most):
            if self.focus_in(title)["name"] == name:
                return
            desk.press(key)
        raise HarnessError(f"{title}: Tab never reached {name!r}")


def _on_window(control):
    """Whether the control lies inside its window, with a size (a control pushed off the dialog
    by its neighbours still reports itself showing)."""
    if "extents" not in control:
        return control["showing"]
    x, y, w, h = control["extents"]
    left, top, width, height = control["window_extents"]
    return (control["showing"] and w > 0 and h > 0 and x >= left - 2 and y >= top - 2 and x + w <= left + width + 2
            and y + h <= top + height + 2)


def _identity(control):
    return control["role"], control["name"], tuple(control.get("extents", ()))


class Walk:
    """A dialog walked by Tab with Orca and the accessibility tree: what each stop said and was."""

    def __init__(self, audit, reader, title):
        self.audit, self.reader, self.title = audit, reader, title
        self.test = audit.test
        self.said = []
        self.stops = []
        self.heard = []  # (stop, what Orca said as the focus came to it), for the stops of the round

    def check_stop(self, where):
        control = self.reader.focus_in(self.title)
        self.test.assertTrue(_on_window(control), f"{self.title}, {where}: the focus is on a control not showing: "
                                                   f"{control}")
        self.test.assertTrue(control["name"].strip() or control.get("text", "").strip(),
                             f"{self.title}, {where}: the focus is on a control without a name: {control}")
        return control

    def check_mnemonics(self):
        owners = defaultdict(list)
        for letter, role, name in self.reader.mnemonics(self.title):
            owners[letter].append(f"{name} {role}")
        clashes = {letter: names for letter, names in owners.items() if len(names) > 1}
        self.test.assertEqual(clashes, {}, f"{self.title}: one mnemonic for several controls")

    def round(self, most=40):
        """Tab until the focus is back on the control it started on: every stop announced by its
        own label, showing and named. Returns what Orca said at each stop."""
        first = self.check_stop("when it opened")
        self.stops = [first]
        opened = [s for s in (self.said[-1] if self.said else []) if not s.startswith(f"{self.title} dialog")]
        self.heard = [(first, opened)] if self.said else []
        for n in range(most):
            self.said.append(self.audit.key("Tab", f"{self.title}, Tab {n + 1}"))
            control = self.check_stop(f"Tab {n + 1}")
            if _identity(control) == _identity(first):
                return self.said
            self.stops.append(control)
            self.heard.append((control, self.said[-1]))
        self.test.fail(f"{self.title}: Tab did not come round to {first} within {most} stops")

    def own_label_faults(self):
        """The stops of the round that Orca did not announce by their own label: their name
        unsaid (another text labels them) or said more than once."""
        faults = []
        for control, said in self.heard:
            name = control["name"].strip() or control.get("text", "").strip()
            times = " ".join(said).count(name)
            if times != 1:
                faults.append(f"{self.title}: {control['role']} {name!r} said {times} times in {said}")
        return faults


def start_heard(test, desk, orca, appdata, **installation):
    """The program on `appdata` (its holiday service on a closed port, the other installation
    settings given), once Orca has heard its main window; the program and an Audit of it."""
    settings = installation_file(desk, **{"PUBLIC_HOLIDAY_API_URL": CLOSED_PORT, **installation})
    app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(settings)})
    audit = Audit(test, desk, orca, MAIN_WINDOW, app)
    app.wait_for_speech(WELCOME, timeout=15)
    orca.wait_for(audit.back[-1], after=0, timeout=30)
    return app, audit
