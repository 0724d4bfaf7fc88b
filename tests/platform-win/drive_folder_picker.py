#!/usr/bin/env python3
"""Opens the launcher's Windows folder picker in Wine's common item dialog and drives it like a user.

Starts its own virtual display (Xvfb) and its own Wine prefix and server, because Wine's other tests
run without a display and a Wine server keeps the display driver it started with. Each case runs
pick_folder.exe once, waits for the dialog (found by its title), types and presses keys with
xdotool, and compares the one line the program prints.

Usage: drive_folder_picker.py PICK_FOLDER_EXE WORK_FOLDER
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winedesktop import Display, Wine, xdotool  # noqa: E402

TITLE = "Select the folder Battleborn is installed in"
# A folder with a blank in its name, made in the prefix before the dialog opens. Its name keeps to
# ASCII: a letter that the virtual display's keyboard map lacks (ü) is typed by xdotool through a
# spare key bound for a moment, and Wine drops it; with a German map loaded into every keyboard first,
# ü still went missing in about one run of five.
GAME_FOLDER = "C:\\Spiele\\Kelvra Spiel"


def wait_for_dialog(wine, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = xdotool(wine, "search", "--onlyvisible", "--name", TITLE)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.3)
    return None


def pick(wine, program, keys, shot):
    """Runs the picker, waits for its dialog, performs keys (a list of xdotool argument lists) and
    returns the program's printed line, or a text saying what went wrong."""
    process = subprocess.Popen(["wine", program], env=wine.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        window = wait_for_dialog(wine)
        if window is None:
            return "no dialog appeared"
        # The dialog puts the focus on its name field while it is set up; give it a moment to settle.
        time.sleep(1.0)
        xdotool(wine, "windowfocus", "--sync", window)
        for step in keys:
            xdotool(wine, *step)
            time.sleep(0.5)
        output, _ = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        subprocess.run(["import", "-window", "root", shot], env=wine.env)
        return "the dialog did not close (see " + shot + ")"
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return output.decode("utf-8", "replace").strip()


def main():
    program, work = sys.argv[1], sys.argv[2]
    display = Display()
    wine = None
    failures = 0
    try:
        wine = Wine(os.path.join(work, "wineprefix-picker"), display.name)
        os.makedirs(wine.host_path(GAME_FOLDER))
        cases = [
            ("typed folder with a blank, confirmed",
             [["type", "--delay", "40", GAME_FOLDER], ["key", "Return"]], GAME_FOLDER),
            ("Escape", [["key", "Escape"]], "cancelled"),
        ]
        for number, (name, keys, expected) in enumerate(cases, 1):
            actual = pick(wine, program, keys, os.path.join(work, f"folder-picker-case-{number}.png"))
            passed = actual == expected
            failures += not passed
            print(f"{'PASS' if passed else 'FAIL'}: {name}: printed {actual!r}" +
                  ("" if passed else f", expected {expected!r}"), flush=True)
    finally:
        if wine:
            wine.close()
        display.close()
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
