"""Whether each text the program said could be heard: its speech log read every 5 ms, with
the time each line came, beside the times of the keys the test pressed on the Desktop.

    with Desktop() as desk:
        app = desk.launch([...])
        with Listener(desk, app) as heard:
            ...
            test.assertEqual(heard.cut_unheard(), [])

A text followed by a "[cancel]" sooner than a fast listener (25 characters a second) could
hear it, with no key pressed since it began, is a text the user never got."""

import threading
import time

__all__ = ["Listener", "FAST_LISTENER"]

FAST_LISTENER = 25.0  # characters a second
POLL = 0.005


class Listener:
    def __init__(self, desk, app):
        self._desk = desk
        self._path = app.speech_log
        self._lines = []  # (arrival time, line)
        self._since = []  # for each line, the last read that had not seen it yet
        self._read_at = time.monotonic()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._stop.set()
        self._thread.join(timeout=2)

    def _poll(self):
        offset, pending = 0, b""
        while not self._stop.is_set():
            # On a loaded machine a poll can come late: a line was written at some moment
            # between the read before it and the read that saw it.
            before = time.monotonic()
            try:
                with open(self._path, "rb") as f:
                    f.seek(offset)
                    data = f.read()
            except FileNotFoundError:
                data = b""
            if data:
                now = time.monotonic()
                offset += len(data)
                pending += data
                *complete, pending = pending.split(b"\n")
                for line in complete:
                    self._since.append(self._read_at)
                    self._lines.append((now, line.decode("utf-8", errors="replace")))
            self._read_at = before
            self._stop.wait(POLL)

    def lines(self):
        """Every complete line so far, with the time it came."""
        return list(self._lines)

    def cut_unheard(self):
        """Each text cut before it could be heard with no key pressed since it began, as
        (text, seconds it had, seconds it needed)."""
        keys = list(self._desk.key_times)
        cut = []
        text = None
        for (at, line), since in zip(self.lines(), list(self._since)):
            if line != "[cancel]":
                text = (since, line)
                continue
            if text is None:
                continue
            began, said = text
            text = None
            # Each line is known only to lie between two reads of the log.
            if any(began - POLL <= k <= at for k in keys):
                continue
            needed = len(said) / FAST_LISTENER
            if at - began + POLL < needed:
                cut.append((said, round(at - began, 3), round(needed, 3)))
        return cut
