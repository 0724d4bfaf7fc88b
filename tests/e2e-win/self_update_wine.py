#!/usr/bin/env python3
"""The Windows launcher replaces itself under Wine: installed by its installer, updated by the newer
launcher's installer that the update server announces, as a player's launcher is.

Runs in a Wine prefix and a virtual display of its own against the real local HTTPS update server,
which announces launcher version 3 and serves KelvraInstaller.exe of a version-3 launcher (the same
launcher, built with version 3). One screenshot per step in the output folder.

  1. KelvraInstaller.exe of version 2 installs it silently into the user's programs folder; the
     player's game folder and a setting are in the store, as after a first run;
  2. the server announces version 3 but still offers the installer of version 2.0 (the signed
     installer of the running launcher): it is downloaded once and never started in 60 s, the update
     page says what the server offers and what it announced and offers "Try again", and the launcher
     stays;
  3. an installer signed by another publisher is refused: the update page says so and offers "Try
     again", nothing is started, and the launcher stays;
  4. an installer cut short in transfer is refused the same way, by a version-2 launcher started again;
  5. "Try again" with the whole installer: the update page shows while it downloads, the launcher ends
     with exit code 0, the installer's window replaces the files;
  6. the launcher that the installer starts is version 3 (its version resource), reaches the home
     page, its check ends "Up to date" (a green icon), and the settings are kept.

    self_update_wine.py --installer V2_INSTALLER --installer3 V3_INSTALLER --installer3-other V3_OTHER
                        --build BUILD_DIR --out OUT_DIR --store-file store_file.exe --trust-root trust_root.exe
"""

import os
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
from winelauncher import (GREEN, ORANGE, Launcher, StepFailed, WineRun, command_line, contents,  # noqa: E402
                          expect, on_home_page, status_icon_is, try_again, wait_for, walk_through,
                          windows_program_runs)

GAME_FOLDER = "C:\\Spiele\\Kelvra"
VERSIONS = {"launcher": 3, "CLI": 3, "DLL": 5}
SETTINGS = {"battlebornPath": GAME_FOLDER, "mouseSensitivityY": "64.0"}
INSTALLER_TITLE = "Kelvra Launcher 3.0"
INSTALLER = "KelvraInstaller.exe"
# How long a launcher offered the installer of its own version is watched for starting it.
WATCHED_FOR_A_LOOP = 60
# At this rate the version-3 installer takes some seconds to download: long enough to see the update page.
SLOW_INSTALLER = "_rate@%s/4000000" % INSTALLER
CUT_INSTALLER = "_truncate@%s/1000000" % INSTALLER


def file_version(path):
    """The file version in a Windows program's version resource, as four numbers."""
    data = contents(path)
    # The signature of the fixed file information that follows the resource's key: the bare signature
    # also stands in the code of a program that checks version resources itself, the launcher's.
    key = data.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    at = data.find(struct.pack("<I", 0xFEEF04BD), key) if key >= 0 else -1
    if at < 0:
        raise StepFailed("%s has no version resource" % path)
    high, low = struct.unpack_from("<II", data, at + 8)
    return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


class InstallerWatcher:
    """Looks for the installer's process and window every fifth of a second until stopped, and keeps a
    screenshot of the window when it first shows."""

    def __init__(self, run):
        self.run = run
        self.process_seen = False
        self.window_seen = False
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stopped.wait(0.2):
            self.process_seen = self.process_seen or windows_program_runs(INSTALLER, self.run.wine)
            if not self.window_seen and self.run.launcher.find_window(INSTALLER_TITLE):
                self.window_seen = True
                self.run.screenshot("installer")

    def stop(self):
        self._stopped.set()
        self._thread.join()


class Run(WineRun):
    """The self-update's world: a prefix in which the launcher is installed by its installer."""

    def prepare(self, args):
        super().prepare("wineprefix-self-update", args.trust_root)
        self.installer2 = os.path.abspath(args.installer)
        self.installer3 = os.path.abspath(args.installer3)
        self.installer3_other = os.path.abspath(args.installer3_other)
        local = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], env=self.wine.env,
                               capture_output=True, text=True, check=True).stdout.strip()
        self.installed_windows = local + "\\Programs\\Kelvra Launcher"
        self.installed = self.wine.host_path(self.installed_windows)
        self.launcher = Launcher(self.wine, self.installed, self.out)

    def serve_installer(self, installer, directives=""):
        self.serve(VERSIONS, {INSTALLER: installer, "Kelvra.dll": self.fixture("Kelvra.dll"),
                              "kelvra_cli.exe": self.fixture("kelvra_cli.exe")}, directives)

    def screenshot(self, name):
        """The whole display, for a window other than the launcher's, as the next step's picture."""
        self.launcher.shots += 1
        self.display_picture("%02d-%s" % (self.launcher.shots, name))


def walk(run):
    launcher = run.launcher
    installed_exe = os.path.join(run.installed, "kelvra-launcher.exe")

    def refused(name):
        """The update page after a refused installer: its failure line and "Try again", and no installer
        running."""
        picture = launcher.wait_for_picture(lambda p: p.share_of(ORANGE) > 0.5 and try_again(p), 120,
                                            "the update page says that the update failed and offers Try again")
        if windows_program_runs(INSTALLER, run.wine):
            raise StepFailed("an installer was started: " + picture.text())
        launcher.picture(name)

    def version_2_installed():
        installer = subprocess.run(["wine", run.installer2, "/S"], env=run.wine.env)
        expect("the installer's exit code", installer.returncode, 0)
        expect("the installed launcher's version", file_version(installed_exe), (2, 0, 0, 0))
        run.seed_settings(GAME_FOLDER, SETTINGS)

    def own_version_refused():
        # Until the new installer reaches every server, a content network serves the old one beside the
        # new versions.json: started, it would put version 2 back, which would download it again.
        run.serve_installer(run.installer2)
        watcher = InstallerWatcher(run)
        try:
            started = time.monotonic()
            launcher.start()
            picture = launcher.wait_for_picture(
                lambda p: p.share_of(ORANGE) > 0.5 and try_again(p) and p.find("offers the installer of version"),
                120, "the update page says which installer the server offers and offers Try again")
            launcher.picture("own-version-refused")
            if "2.0" not in picture.text():
                raise StepFailed("the failure line does not name version 2.0: " + picture.text())
            time.sleep(max(0.0, WATCHED_FOR_A_LOOP - (time.monotonic() - started)))
        finally:
            watcher.stop()
        expect("an installer process was seen", watcher.process_seen, False)
        expect("downloads of the installer", run.requests_for(INSTALLER), 1)
        if launcher.process.poll() is not None or not launcher.launcher_window():
            raise StepFailed("the launcher is gone")
        wait_for(lambda: "is the installer of version 2.0, not of version 3" in launcher.console(), 10,
                 "the console says which installer the server offers")
        launcher.close()

    def other_publisher_refused():
        run.serve_installer(run.installer3_other)
        launcher.start()
        refused("other-publisher-refused")
        wait_for(lambda: "not signed by the update publisher" in launcher.console(), 10,
                 "the console says that the installer is not the publisher's")
        launcher.close()

    def cut_short_refused():
        run.serve_installer(run.installer3, CUT_INSTALLER)
        launcher.start()
        refused("cut-short-refused")

    def try_again_runs_the_installer():
        run.serve_installer(run.installer3, SLOW_INSTALLER)
        # The refusals' "nothing started" rests on seeing the installer's process here. Once the launcher
        # has ended, the installer may do its work, close its window and start the new launcher within
        # seconds, while the run is still reading a picture: a watcher looks for it all along.
        watcher = InstallerWatcher(run)
        try:
            launcher.click(*try_again(launcher.picture()))
            launcher.wait_for_picture(
                lambda p: p.share_of(ORANGE) > 0.5 and p.find("Updating the Kelvra launcher") and not try_again(p),
                30, "the update page shows while the installer downloads")
            launcher.picture("update-page-downloading")
            wait_for(lambda: launcher.process.poll() is not None, 120, "the launcher ends to let the installer run")
            expect("the launcher's exit code", launcher.process.returncode, 0)

            def replaced():
                try:
                    return file_version(installed_exe) == (3, 0, 0, 0)
                except (OSError, StepFailed):  # the folders are being swapped
                    return False
            wait_for(replaced, 180, "the installer replaces the launcher")
        finally:
            watcher.stop()
        expect("the installer's process is seen", watcher.process_seen, True)

    def version_3_started():
        launcher.adopt(180)
        launcher.wait_for_picture(on_home_page, 120, "version 3 shows the home page")
        launcher.click_text("PLAY")  # the top bar, with the update-status icon
        launcher.wait_for_picture(status_icon_is(GREEN), 120, "the update-status icon turns green")
        expect("the installed launcher's version", file_version(installed_exe), (3, 0, 0, 0))
        stored = run.stored_settings()
        for key, value in SETTINGS.items():
            expect("the stored " + key, stored.get(key), value)
        launcher.picture("version-3-up-to-date")
        launcher.close()

    run.step("version 2 installed by its installer", version_2_installed)
    run.step("the installer of the running version is downloaded once and never started", own_version_refused)
    run.step("an installer signed by another publisher is refused", other_publisher_refused)
    run.step("an installer cut short is refused", cut_short_refused)
    run.step("Try again downloads and starts the installer", try_again_runs_the_installer)
    run.step("version 3 starts and is up to date", version_3_started)


def main():
    args = command_line(("--installer", "KelvraInstaller.exe of the build's launcher"),
                        ("--installer3", "KelvraInstaller.exe of the version-3 launcher"),
                        ("--installer3-other", "the same signed by another publisher"))
    return walk_through(lambda args: Run(args.build, args.out, args.store_file), args, walk)


if __name__ == "__main__":
    sys.exit(main())
