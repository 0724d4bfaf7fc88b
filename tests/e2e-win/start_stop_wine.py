#!/usr/bin/env python3
"""Starts the deployed Windows launcher under Wine again and again and closes it each time, counting
the starts whose page draws and the closes after which the process ended within PROCESS_END seconds
with exit code 0.

Each start is one of these, in a Wine prefix and a virtual display of the run's own, against the real
local HTTPS update server, with a game folder in the store:

  launch           the home page draws; its check ends "Up to date" (the components downloaded and
                   verified by the first start); "Launch PvE!" on the PvE panel starts the Windows tool,
                   which records its arguments; WM_CLOSE.
  update-download  the server announces launcher version 3 and serves an installer signed by another
                   publisher: the launcher downloads and verifies it, refuses it and its update page
                   says so; WM_CLOSE.

A start whose page does not draw, or whose process does not end, is counted and a backtrace of every
thread of the launcher is kept beside its screenshot: a window that stops drawing is a fault to find,
never a reason to try again. --busy starts that many processes that keep a processor busy beside the
launcher for the whole run. Exit code 0 when every start drew and every close ended in time.

    start_stop_wine.py --after launch|update-download [--starts 20] [--busy 2]
                       --deployed FOLDER --installer-other INSTALLER --build BUILD_DIR --out OUT_DIR
                       --store-file store_file.exe --trust-root trust_root.exe
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
from winelauncher import (GREEN, ORANGE, PROCESS_END, Launcher, StepFailed, WineRun, on_home_page,  # noqa: E402
                          status_icon_is, try_again, wait_for)

GAME_FOLDER = "C:\\Spiele\\Kelvra"
SETTINGS = {"battlebornPath": GAME_FOLDER}
INSTALLER = "KelvraInstaller.exe"


class Run(WineRun):
    """The world every start of the run shares: one prefix with a game folder in the store."""

    def prepare(self, args):
        super().prepare("wineprefix-start-stop", args.trust_root)
        self.launcher = Launcher(self.wine, os.path.abspath(args.deployed), self.out)
        game = self.wine.host_path(GAME_FOLDER + "\\Binaries\\Win64")
        os.makedirs(game)
        open(os.path.join(game, "Battleborn.exe"), "wb").close()
        os.makedirs(self.support)
        subprocess.run(["wine", self.store_file, "write", self.support_windows + "\\settings.dat"],
                       input=json.dumps(SETTINGS).encode(), env=self.wine.env, check=True)
        components = {"Kelvra.dll": self.fixture("Kelvra.dll"), "kelvra_cli.exe": self.fixture("kelvra_cli.exe")}
        if args.after == "launch":
            self.serve({"launcher": 2, "CLI": 3, "DLL": 5}, components)
        else:
            self.serve({"launcher": 3, "CLI": 3, "DLL": 5},
                       dict(components, **{INSTALLER: os.path.abspath(args.installer_other)}))

    def backtrace(self, name):
        """Every thread of each running launcher process, as winedbg sees it, into name.txt."""
        processes = subprocess.run(["winedbg", "--command", "info process"], env=self.wine.env,
                                   capture_output=True, text=True).stdout
        with open(os.path.join(self.out, name + ".txt"), "w") as out:
            out.write(processes)
            for line in processes.splitlines():
                pid = re.search(r"\b[0-9a-f]{8}\b", line)
                if pid and "kelvra-launcher.exe" in line.lower():
                    out.write("\n== threads of %s\n" % pid.group())
                    out.write(subprocess.run(["winedbg", "--command", "bt all", "0x" + pid.group()],
                                             env=self.wine.env, capture_output=True, text=True).stdout)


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
    """One start and close; (drew, ended in time), each with its words when not."""
    launcher = run.launcher
    try:
        launcher.start()
        if after == "launch":
            launcher.wait_for_picture(on_home_page, 60, "the home page draws")
        else:
            launcher.wait_for_picture(lambda p: p.share_of(ORANGE) > 0.5 and try_again(p), 120,
                                      "the update page says that the update failed")
    except StepFailed as failure:
        keep_evidence(run, "start-%02d-did-not-draw" % number)
        return str(failure), "not closed: the page did not draw"
    try:
        if after == "launch":
            launched(run)
        took = launcher.close()
        print("start %d: drew, closed in %.1f s" % (number, took), flush=True)
        return None, None
    except StepFailed as failure:
        keep_evidence(run, "start-%02d-did-not-end" % number)
        return None, str(failure)


def keep_evidence(run, name):
    try:
        run.launcher.picture(name)
    except Exception:  # noqa: BLE001 - the window may be gone; the backtrace is what matters
        pass
    run.backtrace(name)
    # The frozen launcher goes, so that the next start is not handed over to it.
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
    drew = ended = 0
    try:
        run.prepare(args)
        for number in range(1, args.starts + 1):
            not_drawn, not_ended = start_once(run, args.after, number)
            drew += not_drawn is None
            ended += not_ended is None
            for words in filter(None, (not_drawn, not_ended)):
                print("start %d: %s" % (number, words), file=sys.stderr, flush=True)
    finally:
        run.stop()
        for process in busy:
            process.kill()
            process.wait()
    print("after %s, %d busy processes beside: the page drew on %d of %d starts; the process ended within %d s "
          "with exit code 0 on %d of %d" % (args.after, args.busy, drew, args.starts, PROCESS_END, ended, args.starts))
    return 0 if drew == ended == args.starts else 1


if __name__ == "__main__":
    sys.exit(main())
