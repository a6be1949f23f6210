"""Prints, as JSON, the texts a screen reader reads in one window beside its controls: the name
and the text of every label that is showing, in order. Run in a process of its own with the
desktop's DISPLAY and session bus: python3 atspi_labels.py "Window title"."""

import json
import sys

import pyatspi

from atspi_probe import walk, window_named


def main(title):
    window = window_named(title)
    if window is None:
        print("null")
        return 1
    found = []
    for acc in walk(window):
        if acc.getRoleName() == "label" and acc.getState().contains(pyatspi.STATE_SHOWING):
            try:
                text = acc.queryText().getText(0, -1)
            except NotImplementedError:
                text = ""
            found.append({"name": acc.name or "", "text": text})
    print(json.dumps(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
