"""A tiny X program standing in for the real one in the harness's own test.

It opens a window, writes "ready" to ORVANE_SPEECH_LOG once it has the keyboard focus,
then one line "key <name>" for each key it receives ("a", "A", "ctrl+alt+d",
"shift+Tab", "ü"), and on Escape says "bye" and ends with exit code 3. At start it
writes APPDATA/selftest/started.txt holding its working folder.
"""

import ctypes
import os
import sys
from pathlib import Path

KEY_PRESS, FOCUS_IN = 2, 9
KEY_PRESS_MASK, FOCUS_CHANGE_MASK = 1 << 0, 1 << 21
SHIFT, CONTROL, MOD1 = 1 << 0, 1 << 2, 1 << 3
ESCAPE = 0xFF1B


class XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("key", XKeyEvent), ("pad", ctypes.c_long * 24)]


def is_modifier(keysym):
    return 0xFFE1 <= keysym <= 0xFFEE or keysym in (0xFE03, 0xFF7E, 0xFF7F)


def key_name(x, event):
    keysym = ctypes.c_ulong()
    buf = ctypes.create_string_buffer(32)
    x.XLookupString(ctypes.byref(event.key), buf, len(buf), ctypes.byref(keysym), None)
    sym = keysym.value
    if is_modifier(sym):
        return None
    state = event.key.state
    prefix = ("ctrl+" if state & CONTROL else "") + ("alt+" if state & MOD1 else "")
    if 0x20 < sym <= 0x7E or 0xA0 <= sym <= 0xFF:
        return prefix + chr(sym)
    if sym & 0xFF000000 == 0x01000000:
        return prefix + chr(sym & 0xFFFFFF)
    name = x.XKeysymToString(sym)
    return prefix + ("shift+" if state & SHIFT else "") + (name.decode() if name else hex(sym))


def main():
    log = Path(os.environ["ORVANE_SPEECH_LOG"])

    def say(text):
        with open(log, "a", encoding="utf-8") as f:
            f.write(text + "\n")

    started = Path(os.environ["APPDATA"]) / "selftest" / "started.txt"
    started.parent.mkdir(parents=True, exist_ok=True)
    started.write_text(os.getcwd(), encoding="utf-8")

    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XLookupString.argtypes = [ctypes.POINTER(XKeyEvent), ctypes.c_char_p, ctypes.c_int,
                                ctypes.POINTER(ctypes.c_ulong), ctypes.c_void_p]
    x.XKeysymToString.restype = ctypes.c_char_p
    x.XKeysymToString.argtypes = [ctypes.c_ulong]

    dpy = x.XOpenDisplay(None)
    if not dpy:
        print("no display", file=sys.stderr)
        return 1
    win = x.XCreateSimpleWindow(dpy, x.XDefaultRootWindow(dpy), 10, 10, 300, 120, 1, 0, 0xFFFFFF)
    x.XSelectInput(dpy, win, KEY_PRESS_MASK | FOCUS_CHANGE_MASK)
    x.XStoreName(dpy, win, b"harness self-test")
    x.XMapWindow(dpy, win)
    x.XFlush(dpy)

    ready = False
    event = XEvent()
    while True:
        x.XNextEvent(dpy, ctypes.byref(event))
        if event.type == FOCUS_IN and not ready:
            ready = True
            say("ready")
        elif event.type == KEY_PRESS:
            name = key_name(x, event)
            if name is None:
                continue
            say("key " + name)
            if name == "Escape":
                say("bye")
                return 3


if __name__ == "__main__":
    sys.exit(main())
