"""What the end-to-end tests give the program before it starts: its data folder, its
installation settings and a stand-in for the public-holiday web service.

    with Desktop() as desk, FakeHolidayService([...]) as service:
        app = desk.launch([orvane_binary()], appdata=prepared_appdata(desk, "country = JP\\n"),
                          extra_env={"ORVANE_INSTALLATION": str(installation_file(
                              desk, PUBLIC_HOLIDAY_API_URL=service.url))})
        app.wait_for_speech(WELCOME)
        settings = app.read_appdata(CONFIG)

Files and folders are made under the Desktop's own folder, so they go with it.
"""

import datetime
import http.server
import json
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from harness import orvane_binary

__all__ = ["WELCOME", "CONFIG", "CLOSED_PORT", "GARDEN", "today_said", "prepared_appdata", "installation_file",
           "FakeHolidayService", "FakeWebService", "FakePostService", "LocalServer"]

WELCOME = "Hi Meow! Welcome to Orvane."
CONFIG = "Calderune/Orvane/config.ini"
# Nothing listens there: a service pointed at it is refused at once, so nothing waits on the network.
CLOSED_PORT = "http://127.0.0.1:9"
# A task file as the program writes it: a project due in 2030 with two pending steps, made long
# enough ago that completing it earns points.
GARDEN = {"task_name": "Garden", "time": "09:00:00", "sound_file": None, "repetition_type": "none",
          "repetition_days": [], "enable_advanced_reminders": False, "advanced_reminder_intervals_days": [],
          "target_date": "2030-05-15", "notified_final": False, "last_notified_date": "",
          "sent_advanced_reminders": [], "created_at": "2024-05-01T08:00:00", "deadline": None,
          "subtasks": [{"name": "Dig", "status": "pending"}, {"name": "Rake", "status": "pending"}],
          "status": "pending"}


def news_item(item_id, title):
    """A developer-news item the news dialog can show, so that it is announced."""
    return {"id": item_id, "title": title,
            "messages": [{"language_name": "English", "message": "Version two is here."}],
            "created_at": "2024-03-01T08:05:09Z", "created_by": "Dev Team"}


def today_said():
    """Today's date as the program says it."""
    return datetime.date.today().strftime("%A, %d %B %Y")


def prepared_appdata(desk, settings_extra="", files=None):
    """A fresh APPDATA folder whose config.ini already holds the accepted agreement, followed
    by the lines `settings_extra` of [Settings], and the `files` given ({path under APPDATA:
    text})."""
    folder = desk.root / f"appdata-{time.monotonic_ns()}"
    (folder / CONFIG).parent.mkdir(parents=True)
    # With the line ends the program writes: lines it adds take the file's own.
    text = "[Settings]\nagreementaccepted = True\n" + settings_extra + "[NASA]\n"
    (folder / CONFIG).write_bytes(text.replace("\r\n", "\n").replace("\n", "\r\n").encode())
    for relative, text in (files or {}).items():
        path = folder / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder


def sounds_played(log):
    """The file names of the sounds an ORVANE_SOUND_LOG file tells were played, in order."""
    text = log.read_text() if log.exists() else ""
    return [line.split(" ")[0].rsplit("/", 1)[-1] for line in text.splitlines()]


def installation_file(desk, **settings):
    """A fresh installation settings file holding `settings` (for ORVANE_INSTALLATION)."""
    path = desk.root / f"installation-{time.monotonic_ns()}.json"
    path.write_text(json.dumps(settings))
    return path


def start_offline(desk, appdata):
    """The program on `appdata` with its holiday service pointed at a closed local port, once
    it has welcomed; the number of the welcome's line in its speech."""
    installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=CLOSED_PORT)
    app = desk.launch([orvane_binary()], appdata=appdata, extra_env={"ORVANE_INSTALLATION": str(installation)})
    return app, app.wait_for_speech(WELCOME, timeout=15)


class FakeWebService:
    """A web service on 127.0.0.1 with canned JSON answers: `routes` maps a path (without its
    query) to a value, a (status, value) pair, or a function of the query (a dict of lists)
    giving either (bytes are sent as they are); `fallback`, a function of the path, answers the
    other paths (else 404). It
    remembers every path asked for, with its query. With `keep_alive` it keeps each connection
    for the client's next request, as web services do; close() still ends those connections."""

    def __init__(self, routes, fallback=None, keep_alive=False):
        self.routes = routes
        self.fallback = fallback
        self.requests = []
        self._connections = set()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1" if keep_alive else "HTTP/1.0"

            def do_GET(self):
                path, _, query = self.path.partition("?")
                service.requests.append(self.path)
                answer = service.routes.get(path)
                if callable(answer):
                    answer = answer(urllib.parse.parse_qs(query))
                elif answer is None and service.fallback:
                    answer = service.fallback(path)
                if answer is None:
                    status, value = 404, {"error": "not found"}
                elif isinstance(answer, tuple):
                    status, value = answer
                else:
                    status, value = 200, answer
                raw = isinstance(value, bytes)
                body = value if raw else json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/octet-stream" if raw else "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def process_request(self, request, client_address):
                service._connections.add(request)
                super().process_request(request, client_address)

            def shutdown_request(self, request):
                service._connections.discard(request)
                super().shutdown_request(request)

        self._server = Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        """The service is gone: its port refuses from now on."""
        if self._thread:
            self._server.shutdown()
            self._server.server_close()
            for connection in list(self._connections):
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self._thread.join(5)
            self._thread = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class LocalServer:
    """A threaded web server on 127.0.0.1 for a request handler class, stopped when its block
    ends."""

    def _serve(self, handler):
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()


class FakePostService(LocalServer):
    """A web service on 127.0.0.1 that takes JSON by POST: `answer` gives, for the path and
    the decoded body, the status and the value sent back as JSON (and, as a third member, further
    headers of the answer). It remembers every request as (path, headers, decoded body). With
    `hold`, it reads a request's body only after that many seconds; with `read_rate`, at that
    many bytes a second (a slow line). A body that never arrived whole is counted in `cut` and
    not answered."""

    def __init__(self, answer, hold=0.0, read_rate=None):
        self.requests = []
        self.started = 0  # requests whose headers came in
        self.cut = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                service.started += 1
                time.sleep(hold)
                length = int(self.headers.get("Content-Length", 0))
                if read_rate:
                    raw = bytearray()
                    while len(raw) < length:
                        block = self.rfile.read(min(length - len(raw), read_rate // 10))
                        if not block:
                            break
                        raw += block
                        time.sleep(0.1)
                else:
                    raw = self.rfile.read(length)
                if len(raw) < length:
                    service.cut += 1
                    self.close_connection = True
                    return
                body = json.loads(raw)
                service.requests.append((self.path, dict(self.headers), body))
                status, value, *extra = answer(self.path, body)
                data = json.dumps(value).encode()
                self.send_response(status)
                for name, header in (extra[0] if extra else {}).items():
                    self.send_header(name, header)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self._serve(Handler)


class FakeHolidayService(FakeWebService):
    """The public-holiday web API on 127.0.0.1. For every year and country asked it answers
    `holidays`: a list of records, or a function of the year (an int) giving them. It
    remembers the paths asked for."""

    def __init__(self, holidays, keep_alive=False):
        self.holidays = holidays

        def answer(path):
            m = re.fullmatch(r"/api/v3/PublicHolidays/(\d{4})/[A-Z]{2}", path)
            if not m:
                return 404, []
            return self.holidays(int(m.group(1))) if callable(self.holidays) else self.holidays

        super().__init__({}, fallback=answer, keep_alive=keep_alive)

    @property
    def paths(self):
        return self.requests


def _probe(desk, script, title, timeout):
    """What a probe script of this folder prints (JSON) about the window, once it finds it."""
    probe = Path(__file__).with_name(script)
    deadline = time.monotonic() + timeout
    while True:
        r = subprocess.run([sys.executable, str(probe), title], env=desk.env, capture_output=True, text=True,
                           timeout=60)
        found = json.loads(r.stdout or "null")
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"no accessible window {title!r}: {r.stderr[-500:]}")
        time.sleep(0.5)


def reader_view(desk, title, timeout=20.0):
    """The focusable controls a screen reader finds in the window (role, name, and the text of
    those that hold one)."""
    return _probe(desk, "atspi_probe.py", title, timeout)


def reader_rows(desk, title, timeout=20.0):
    """The rows a screen reader reads in the window's first tree or list (empty cells left out)."""
    return [name for name in _probe(desk, "atspi_rows.py", title, timeout) if name]


def assert_focus_reported(test, desk, title, presses):
    """Tab `presses` times through the window: after each key exactly one control reports the
    focus over AT-SPI, and it carries a name. Returns the names in order."""
    names = []
    for _ in range(presses):
        focused = [c for c in reader_view(desk, title) if c.get("focused")]
        test.assertEqual(len(focused), 1, f"{title}: focused after {names}: {focused}")
        test.assertTrue(focused[0]["name"].strip(), f"{title}: {focused[0]}")
        names.append(focused[0]["name"])
        desk.press("Tab")
        time.sleep(0.3)
    return names


def move_focus_to(desk, title, name, key="Tab", most=12):
    """Presses `key` until the control named `name` has the focus in the window `title`."""
    for _ in range(most + 1):
        if any(c["focused"] and c["name"] == name for c in reader_view(desk, title)):
            return
        desk.press(key)
        time.sleep(0.2)
    raise AssertionError(f"{name!r} never had the focus in {title!r}")


def assert_named_for_a_screen_reader(test, desk, title, expected, skip_roles=()):
    """Every focusable control of the window (but those of `skip_roles`) has a name, and the
    names `expected` are among them."""
    controls = [c for c in reader_view(desk, title) if c["role"] not in skip_roles]
    test.assertEqual([c for c in controls if not c["name"].strip()], [], title)
    test.assertLessEqual(set(expected), {c["name"] for c in controls}, title)
