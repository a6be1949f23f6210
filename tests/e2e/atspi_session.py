"""A screen reader's view of the desktop, asked for line by line: one process stays connected
to the accessibility bus, so a test can ask after every key. Run with the desktop's DISPLAY and
session bus; each line read on standard input is a command, each answer one line of JSON:

    focus              the control with the keyboard focus in the active window, or null
    mnemonics TITLE    the keyboard mnemonics of the showing controls of window TITLE
    texts TITLE        the showing texts of window TITLE that name no group around them
"""

import json
import sys

import pyatspi

# The rows of a table or list are not controls of their own: the walk stops at the view.
_VIEWS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST}


def _children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def _walk(acc, depth=0):
    yield acc
    if depth > 40 or acc.getRole() in _VIEWS:
        return
    for child in _children(acc):
        if child is not None:
            yield from _walk(child, depth + 1)


def _windows():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None:
            for window in _children(app):
                if window is not None:
                    yield window


def _name(acc):
    """A notebook with the focus is named by its page tab that is showing."""
    if acc.getRole() == pyatspi.ROLE_PAGE_TAB_LIST:
        for tab in _children(acc):
            if tab is not None and tab.getState().contains(pyatspi.STATE_SELECTED):
                return tab.name or ""
    return acc.name or ""


def _description(acc):
    """The control's description, or the texts that describe it."""
    if acc.description:
        return acc.description
    texts = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_DESCRIBED_BY:
            texts += [relation.getTarget(i).name or "" for i in range(relation.getNTargets())]
    return " ".join(t for t in texts if t)


def _describe(acc, window):
    states = acc.getState()
    found = {"role": acc.getRoleName(), "name": _name(acc), "window": window.name or "",
             "showing": states.contains(pyatspi.STATE_SHOWING), "description": _description(acc)}
    try:
        found["text"] = acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    try:
        extents = acc.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        found["extents"] = [extents.x, extents.y, extents.width, extents.height]
        outer = window.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        found["window_extents"] = [outer.x, outer.y, outer.width, outer.height]
    except NotImplementedError:
        pass
    return found


def focus():
    for window in _windows():
        if not window.getState().contains(pyatspi.STATE_ACTIVE):
            continue
        # A notebook reports the focus beside its page tab: the innermost focused one counts.
        focused = [acc for acc in _walk(window) if acc.getState().contains(pyatspi.STATE_FOCUSED)]
        focused = [acc for acc in focused if acc is not window]
        if focused:
            return _describe(focused[-1], window)
    return None


def _showing_in(title):
    """Every showing object of the window `title`, or None when there is no such window."""
    for window in _windows():
        if window.name == title:
            return [acc for acc in _walk(window) if acc.getState().contains(pyatspi.STATE_SHOWING)]
    return None


def mnemonics(title):
    """[[letter, role, name], ...] of every showing control of the window with a mnemonic."""
    showing = _showing_in(title)
    if showing is None:
        return None
    found = []
    for acc in showing:
        try:
            action = acc.queryAction()
        except NotImplementedError:
            continue
        if action.nActions < 1:
            continue
        binding = (action.getKeyBinding(0) or "").split(";")[0]
        if binding:
            found.append([binding.lower(), acc.getRoleName(), acc.name or ""])
    return found


def texts(title):
    """[text, ...] of every showing label of the window, but a group's own name."""
    showing = _showing_in(title)
    if showing is None:
        return None
    found = []
    for acc in (acc for acc in showing if acc.getRole() == pyatspi.ROLE_LABEL):
        try:
            text = acc.queryText().getText(0, -1).strip()
        except NotImplementedError:
            text = (acc.name or "").strip()
        if text and not (acc.parent is not None and acc.parent.name == text):
            found.append(text)
    return found


COMMANDS = {"focus": lambda _: focus(), "mnemonics": mnemonics, "texts": texts}


def main():
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        try:
            answer = COMMANDS[command](argument) if command in COMMANDS else None
        except Exception as e:  # an object gone while it was read: asked again by the caller
            answer = {"error": str(e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
