"""Prints, as JSON, the texts a screen reader reads in one window beside its controls: the name
and the text of every label that is showing, in order. Run in a process of its own with the
desktop's DISPLAY and session bus: python3 atspi_labels.py "Window title"."""

import sys

import pyatspi

from atspi_probe import report


def label(acc):
    if acc.getRoleName() != "label" or not acc.getState().contains(pyatspi.STATE_SHOWING):
        return None
    try:
        text = acc.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    return {"name": acc.name or "", "text": text}


if __name__ == "__main__":
    sys.exit(report(sys.argv[1], label))
