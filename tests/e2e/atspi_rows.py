"""Prints, as JSON, the rows a screen reader finds in the first tree or list of one window:
the name of each of its cells, in order (collapsed branches hide their rows). Run in a process
of its own with the desktop's DISPLAY and session bus: python3 atspi_rows.py "Window title"."""

import json
import sys

from atspi_probe import walk, window_named

VIEWS = ("tree table", "table", "tree", "list")


def main(title):
    window = window_named(title)
    for acc in walk(window) if window is not None else ():
        if acc.getRoleName() in VIEWS:
            print(json.dumps([c.name or "" for c in walk(acc) if c is not acc and c.getRoleName() == "table cell"]))
            return 0
    print("null")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
