"""Prints, as JSON, the rows a screen reader finds in the first tree or list of one window:
the name of each row's cell, in order (collapsed branches hide their rows). Run in a process
of its own with the desktop's DISPLAY and session bus: python3 atspi_rows.py "Window title"."""

import json
import sys

import pyatspi

VIEWS = ("tree table", "table", "tree", "list")


def walk(acc, depth=0):
    yield acc
    if depth > 40:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for window in app:
            if window is None or window.name != title:
                continue
            for acc in walk(window):
                if acc.getRoleName() in VIEWS:
                    rows = [c.name or "" for c in walk(acc) if c is not acc and c.getRoleName() == "table cell"]
                    print(json.dumps(rows))
                    return 0
    print("null")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
