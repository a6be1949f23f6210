"""Prints, as JSON, what a screen reader finds in one window of the desktop: every focusable
control that is showing, with its role, its name and the text it holds. Run in a process of
its own with the desktop's DISPLAY and session bus: python3 atspi_probe.py "Window title"."""

import json
import sys

import pyatspi


def walk(acc, depth=0):
    yield acc
    if depth > 40:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def window_named(title):
    """The first window of any application whose accessible name is `title`, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == title:
                return window
    return None


def report(title, pick):
    """Prints, as JSON, what `pick` makes of each accessible of the window `title` that it does
    not pass over (None); "null" when there is no such window."""
    window = window_named(title)
    if window is None:
        print("null")
        return 1
    print(json.dumps([found for acc in walk(window) if (found := pick(acc)) is not None]))
    return 0


def focusable_control(acc):
    states = acc.getState()
    if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)):
        return None
    control = {"role": acc.getRoleName(), "name": acc.name or "", "focused": states.contains(pyatspi.STATE_FOCUSED)}
    try:
        control["text"] = acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    return control


def main(title):
    return report(title, focusable_control)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
