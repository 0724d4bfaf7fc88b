#!/usr/bin/env python3
"""Starts the deployed Windows launcher under Wine again and again and closes it each time, counting
the starts whose page draws and the closes after which the process ended with exit code 0, and among
those the ones that ended within PROCESS_END seconds of WM_CLOSE (a figure: a loaded machine slows
every step of Wine's).

Each start is one of these, in a Wine prefix and a virtual display of the run's own, against the real
local HTTPS update server, with a game folder in the store:

  launch           the home page draws; its check ends "Up to date" (the components downloaded and
                   verified by the first start); "Launch PvE!" on the PvE panel starts the Windows tool,
                   which records its arguments; WM_CLOSE.
  update-download  the server announces launcher version 3 and serves an installer signed by another
                   publisher: the launcher downloads and verifies it, refuses it and its update page
                   says so; WM_CLOSE.

A start whose page does not draw, or whose process does not end within PROCESS_HUNG seconds, is
counted and a backtrace of every thread of the launcher is kept beside its screenshot: a window that
stops drawing is a fault to find, never a reason to try again. --busy starts that many processes that
keep a processor busy beside the launcher for the whole run. Exit code 0 when every start drew and
every close ended.

    start_stop_wine.py --after launch|update-download [--starts 20] [--busy 2]
                       --deployed FOLDER --installer-other INSTALLER --build BUILD_DIR --out OUT_DIR
                       --store-file store_file.exe --trust-root trust_root.exe
"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
from winelauncher import (GREEN, ORANGE, PROCESS_END, Launcher, StepFailed, WineRun, on_home_page,  # noqa: E402
                          status_icon_is, try_again, wait_for)

GAME_FOLDER = "C:\\Spiele\\Kelvra"
INSTALLER = "KelvraInstaller.exe"


class Run(WineRun):
    """The world every start of the run shares: one prefix with a game folder in the store."""

    def prepare(self, args):
        super().prepare("wineprefix-start-stop", args.trust_root)
        self.launcher = Launcher(self.wine, os.path.abspath(args.deployed), self.out)
        self.seed_settings(GAME_FOLDER, {"battlebornPath": GAME_FOLDER})
        components = {"Kelvra.dll": self.fixture("Kelvra.dll"), "kelvra_cli.exe": self.fixture("kelvra_cli.exe")}
        if args.after == "launch":
            self.serve({"launcher": 2, "CLI": 3, "DLL": 5}, components)
        else:
            self.serve({"launcher": 3, "CLI": 3, "DLL": 5},
                       dict(components, **{INSTALLER: os.path.abspath(args.installer_other)}))


def launched(run):
    """The home page's check is done and "Launch PvE!" has started the Windows tool."""
    launcher = run.launcher
    launcher.click_text("PLAY")  # the top bar, with the update-status icon
    launcher.wait_for_picture(status_icon_is(GREEN), 120, "the update-status icon turns green")
    record = os.path.join(run.support, "kelvra_cli.exe.args")
    if os.path.exists(record):
        os.remove(record)
    launcher.click_text("PLAY PvE")
    picture = launcher.wait_for_picture(lambda p: p.find("Selected PvE Mission:"), 30, "the PvE panel shows")
    band = picture.band_of(ORANGE)
    if band is None:
        raise StepFailed("no orange launch button on the PvE panel")
    launcher.click(455, band)
    wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0, 60, "the Windows tool starts")


def start_once(run, after, number):
    """One start and close: whether the page drew, and the seconds from WM_CLOSE until the process
    had ended with exit code 0 (None when it did not, or when the start failed before the close)."""
    launcher = run.launcher
    try:
        launcher.start()
        if after == "launch":
            launcher.wait_for_picture(on_home_page, 60, "the home page draws")
        else:
            launcher.wait_for_picture(lambda p: p.share_of(ORANGE) > 0.5 and try_again(p), 120,
                                      "the update page says that the update failed")
    except StepFailed as failure:
        give_up(run, number, "did-not-draw", failure)
        return False, None
    try:
        if after == "launch":
            launched(run)
    except StepFailed as failure:
        give_up(run, number, "did-not-launch", failure)
        return True, None
    try:
        took = launcher.close()
    except StepFailed as failure:  # the close has kept its backtrace
        give_up(run, number, "did-not-end", failure)
        return True, None
    print("start %d: drew, closed in %.1f s" % (number, took), flush=True)
    return True, took


def give_up(run, number, what, failure):
    """Says why the start failed, keeps its screenshot and a backtrace of every thread, and ends what
    is left of the launcher, so that the next start is not handed over to it."""
    print("start %d: %s" % (number, failure), file=sys.stderr, flush=True)
    name = "start-%02d-%s" % (number, what)
    try:
        run.launcher.picture(name)
    except Exception:  # noqa: BLE001 - the window may be gone; the words and the backtrace are what matter
        pass
    run.launcher.backtrace(name)
    subprocess.run(["wine", "taskkill", "/f", "/im", "kelvra-launcher.exe"], env=run.wine.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if run.launcher.process:
        run.launcher.process.kill()
        run.launcher.process.wait()
    run.launcher.process = run.launcher.window = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--after", choices=("launch", "update-download"), required=True)
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--busy", type=int, default=0, help="processes that keep a processor busy meanwhile")
    parser.add_argument("--deployed", required=True, help="the deployed launcher's folder")
    parser.add_argument("--installer-other", required=True, help="an installer signed by another publisher")
    parser.add_argument("--build", required=True, help="the Windows build folder")
    parser.add_argument("--out", required=True, help="the folder for screenshots and backtraces")
    parser.add_argument("--store-file", required=True, help="store_file.exe")
    parser.add_argument("--trust-root", required=True, help="trust_root.exe")
    args = parser.parse_args()

    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.busy)]
    run = Run(args.build, args.out, args.store_file)
    drew, closes = 0, []
    try:
        run.prepare(args)
        for number in range(1, args.starts + 1):
            drawn, took = start_once(run, args.after, number)
            drew += drawn
            closes.append(took)
    finally:
        run.stop()
        for process in busy:
            process.kill()
            process.wait()
    ended = [took for took in closes if took is not None]
    print("after %s, %d busy processes beside: the page drew on %d of %d starts; the process ended with exit "
          "code 0 on %d of %d, within %d s of WM_CLOSE on %d of %d (slowest %.1f s)"
          % (args.after, args.busy, drew, args.starts, len(ended), args.starts, PROCESS_END,
             sum(took <= PROCESS_END for took in ended), args.starts, max(ended, default=0.0)))
    return 0 if drew == len(ended) == args.starts else 1


if __name__ == "__main__":
    sys.exit(main())
