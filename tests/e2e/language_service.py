"""What the language-pack tests give the program: a program folder of its own (language packs
are installed beside the program), a German catalogue compiled by msgfmt, and a stand-in for the
product's web service that lists the pack and serves its catalogue.

    with Desktop() as desk, LanguageService(desk) as service:
        program = program_folder(desk)
        app = desk.launch([str(program / "orvane")], ...)
"""

import json
import os
import shutil
import subprocess
import time
from pathlib import Path

from fixtures import FakeWebService
from harness import orvane_binary

__all__ = ["GERMAN", "LanguageService", "program_folder"]

# English text -> German, as the pack translates them.
GERMAN = {
    "Language switched to": "Sprache gewechselt zu",
    "Nothing special on this date.": "Nichts Besonderes an diesem Tag.",
    "Almost done! This translation is {percent}% complete.": "Fast fertig! Diese Übersetzung ist zu {percent}% fertig.",
}


def program_folder(desk):
    """The program and what it finds beside it, in a folder of the desktop's own (hard links
    where the file system allows), so that the packs it installs go with the desktop."""
    source = Path(orvane_binary()).parent
    folder = desk.root / f"program-folder-{time.monotonic_ns()}"
    folder.mkdir()
    for name in ("orvane", "nvdaControllerClient32.dll", "sounds"):
        src, dst = source / name, folder / name
        if src.is_dir():
            shutil.copytree(src, dst)
            continue
        try:
            os.link(src, dst)
        except OSError:
            shutil.copy2(src, dst)
    return folder


def compile_catalog(desk, translations):
    """A gettext catalogue (the bytes of a .mo file) holding `translations`."""
    po = desk.root / f"catalog-{time.monotonic_ns()}.po"
    mo = po.with_suffix(".mo")
    entries = ['msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n']
    for english, translated in translations.items():
        entries.append(f"msgid {json.dumps(english, ensure_ascii=False)}\nmsgstr {json.dumps(translated, ensure_ascii=False)}\n")
    po.write_text("\n".join(entries), encoding="utf-8")
    subprocess.run(["msgfmt", "-o", str(mo), str(po)], check=True)
    return mo.read_bytes()


class LanguageService(FakeWebService):
    """The product's web service on 127.0.0.1: languages.php lists one German pack (85 %
    translated) whose catalogue it serves; `url` is its address, `requests` what was asked."""

    def __init__(self, desk):
        self.catalog = compile_catalog(desk, GERMAN)
        super().__init__({"/packs/de.mo": self.catalog})
        self.routes["/languages.php"] = {"languages": [{
            "code": "de", "name": "Deutsch", "status": {"percent": 85}, "contributors": ["Anna", "Bernd"],
            "last_updated": "2025-01-01", "download_url": self.url + "/packs/de.mo"}]}
