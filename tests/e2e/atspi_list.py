"""Prints, as JSON, the rows a screen reader finds in one named list of one window: the name of
each of its cells, in order. Run in a process of its own with the desktop's DISPLAY and session
bus: python3 atspi_list.py "Window title" "List name"."""

import json
import sys

from atspi_probe import walk, window_named

VIEWS = ("tree table", "table", "tree", "list")


def main(title, name):
    window = window_named(title)
    for acc in walk(window) if window is not None else ():
        if acc.getRoleName() in VIEWS and acc.name == name:
            print(json.dumps([c.name or "" for c in walk(acc) if c is not acc and c.getRoleName() == "table cell"]))
            return 0
    print("null")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
