"""Every item editor of the routine editor, walked with Orca as a user opens it: from the
routine editor, "Add..." (or "Add Action..."), the type chosen in the list, the editor walked
round by Tab and each row of its check lists by Down. The faults it returns: a control that
Orca announced by another control's text, or by its own more than once.

    faults = walk_item_editors(self, "condition", CONDITION_EDITORS)
    self.assertEqual(faults, [])
"""

import json
import re
import time

from fixtures import prepared_appdata
from harness import Desktop, HarnessError, patient
from screen_reader import Orca, Reader, Walk, start_heard

__all__ = ["walk_item_editors"]

EDITOR = "Edit Routine"
ROUTINE = {"name": "Crowded", "enabled": True, "condition_logic": "and",
           "conditions": [{"type": "time", "params": {"comparison": "before", "value": "00:00"}}],
           "actions": [{"type": "lock_screen", "params": {}}]}
# A dialog of the program that an editor opens instead of itself, when the computer lacks
# what the editor offers (no power plans).
_NOT_HERE = "Error"
_LISTS = ("table", "tree table", "list")
# What Orca adds after a row's own text.
_ROW_TAIL = re.compile(r"( check box (not )?checked)?\.?$")


def _row_faults(title, said):
    """A check list's row said by its own text once: the text before what Orca adds."""
    if not said:
        return [f"{title}: Down in a list said nothing"]
    text = _ROW_TAIL.sub("", said[0])
    times = " ".join(said).count(text)
    return [] if text and times == 1 else [f"{title}: the row {text!r} said {times} times in {said}"]


def _opened(reader, title, timeout=15.0):
    """The window that took the focus: the editor `title`, or the one shown in its place."""
    deadline = time.monotonic() + patient(timeout)
    seen = None
    while time.monotonic() < deadline:
        seen = reader.ask("focus")
        if seen and seen.get("window") in (title, _NOT_HERE):
            return seen["window"]
        time.sleep(0.1)
    raise HarnessError(f"{title} did not open; the focus: {seen!r}")


def walk_item_editors(test, kind, editors):
    """Walks the editors (chooser position, editor title) of `kind`, "condition" or "action";
    the faults found, every editor's."""
    add = "Add..." if kind == "condition" else "Add Action..."
    chooser = "Add Condition" if kind == "condition" else "Add Action"
    faults = []
    with Desktop() as desk, Orca(desk) as orca, Reader(desk) as reader:
        # Two routines, so that the list of routines to control has a row to go down to.
        quiet = dict(ROUTINE, name="Quiet")
        appdata = prepared_appdata(desk, "confirmonexit = False\n",
                                   {"Calderune/Orvane/routines/crowded.json": json.dumps(ROUTINE, indent=4),
                                    "Calderune/Orvane/routines/quiet.json": json.dumps(quiet, indent=4)})
        app, audit = start_heard(test, desk, orca, appdata)
        audit.open("shift+m", "Manage Routines")
        orca.after_key(desk, "Home", silent=True)
        audit.open("Return", EDITOR)
        for place, title in editors:
            reader.tab_to(desk, EDITOR, add)
            audit.open("space", chooser)
            desk.press("Home")
            for _ in range(place):
                desk.press("Down")
            # The chooser's list says the type it is on; Return on it opens that editor.
            after = orca.mark()
            desk.press("Return")
            if _opened(reader, title) == _NOT_HERE:
                orca.after_key(desk, "Escape")
                reader.focus_in(EDITOR)
                continue
            said = orca.settle(after, first=8.0)
            # What the chooser said last can come after the mark on a loaded machine.
            opened = [i for i, line in enumerate(said) if line.startswith(f"{title} dialog")]
            walk = Walk(audit, reader, title)
            walk.said.append(audit.labelled(said[opened[0]:] if opened else said, title))
            walk.check_mnemonics()
            walk.round()
            faults += walk.own_label_faults()
            for control in walk.stops:
                if control["role"] in _LISTS:
                    reader.tab_to(desk, title, control["name"])
                    faults += _row_faults(title, orca.after_key(desk, "Down"))
            orca.after_key(desk, "Escape")
            try:
                reader.focus_in(EDITOR)
            except HarnessError:
                faults.append(f"{title}: Escape did not return to the routine editor")
                break
        app.kill()
    return faults
