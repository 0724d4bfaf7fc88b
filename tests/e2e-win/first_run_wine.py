#!/usr/bin/env python3
"""The deployed Windows launcher's first run under Wine, driven as a player would drive it.

Runs "kelvra-launcher.exe" from the deployed folder (the one a player gets) in a Wine prefix and a
virtual display of the run's own, against the real local HTTPS update server serving the components
signed by the test publisher. Wine offers no accessibility tree to Linux tools, so the run finds what
it clicks by reading the window as a person would (OCR of short texts) and checks each page by what a
person sees (the orange of the setup page, the green or red of the update-status icon). It keeps one
screenshot per step in the output folder and fails with the step's name.

  1. first start in a fresh prefix: the launcher draws with OpenGL, having found that Direct3D 11
     cannot build its pipelines under Wine; the setup page; Wine's folder dialog takes a game folder whose
     name has a blank, an apostrophe and a non-ASCII letter; the home page follows;
  2. the update check installs Kelvra.dll and kelvra_cli.exe, verified by WinVerifyTrust, and the
     icon turns green;
  3. a setting typed, mission 14 and character 30 chosen, "Launch PvE!": the tool starts as a
     Windows program with the game's and the DLL's Windows paths, and config.json holds the choices;
  4. a second start goes straight to the home page, and the settings read back from the encrypted
     store in the prefix's roaming AppData are the ones typed;
  5. a third start is served a newer DLL signed by someone else: the icon turns red and the
     installed DLL stays as it was.

    first_run_wine.py --deployed FOLDER --build BUILD_DIR --out OUT_DIR --store-file store_file.exe
                      --trust-root trust_root.exe
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
from winelauncher import (GREEN, ORANGE, RED, Launcher, StepFailed, WineRun, command_line, contents,  # noqa: E402
                          expect, on_home_page, status_icon_is, wait_for, walk_through, xdotool)

DIALOG_TITLE = "Select the folder Battleborn is installed in"
GAME_FOLDER = "C:\\Spiele\\Kelvra's Spiel Köln"
VERSIONS = {"launcher": 2, "CLI": 3, "DLL": 5}
EXPECTED_CONFIG = (b'{"FOV":"90","MouseSensitivityX":"50.0","MouseSensitivityY":"64.0","subtitles":"false",'
                   b'"mapToLoad":"Heart_Ekkunar_P","characterToLoad":"RogueSoldier"}')


class Run(WineRun):
    """The first run's world: the deployed launcher in a fresh prefix."""

    def prepare(self, args):
        super().prepare("wineprefix-e2e", args.trust_root)
        self.launcher = Launcher(self.wine, os.path.abspath(args.deployed), self.out)
        self.game = self.wine.host_path(GAME_FOLDER)

    def serve_components(self, versions, dll="Kelvra.dll"):
        self.serve(versions, {"Kelvra.dll": self.fixture(dll), "kelvra_cli.exe": self.fixture("kelvra_cli.exe")})

    def installed(self, name):
        return contents(os.path.join(self.support, name))


def walk(run):
    launcher = run.launcher

    def setup_page_in_a_fresh_prefix():
        launcher.start()
        picture = launcher.wait_for_picture(
            lambda p: p.share_of(ORANGE) > 0.5 and p.find("Select your Battleborn directory"), 120,
            "the orange setup page asks for the game folder")
        launcher.picture("setup-page")
        # Wine 8's HLSL compiler rejects Qt Quick's shaders, so Direct3D 11 cannot draw here and the
        # launcher must have passed on to OpenGL by itself: the page above is its proof.
        choice = next((line for line in launcher.console().splitlines() if line.startswith("Drawing with")), "")
        if not choice.startswith("Drawing with OpenGL; Direct3D 11 could not "):
            raise StepFailed("the launcher's choice of graphics back end: %r, expected OpenGL after Direct3D 11 "
                             "failed" % choice)
        return picture

    def folder_chosen_in_wines_dialog():
        launcher.click_text("Select your Battleborn directory")
        dialog = wait_for(lambda: launcher.find_window(DIALOG_TITLE), 60, "Wine's folder dialog opens")
        time.sleep(1.0)  # the dialog puts the focus on its name field while it is set up
        # The folder goes in through the clipboard: xdotool cannot type a letter that the virtual
        # display's keyboard map lacks (ö), and Wine takes the clipboard's UTF-8 text as it is.
        subprocess.run(["xclip", "-selection", "clipboard"], input=GAME_FOLDER.encode(), env=run.wine.env,
                       check=True)
        xdotool(run.wine, "windowfocus", "--sync", dialog)
        xdotool(run.wine, "key", "--clearmodifiers", "ctrl+a")
        xdotool(run.wine, "key", "--clearmodifiers", "ctrl+v")
        time.sleep(0.5)
        launcher.picture("folder-dialog")
        xdotool(run.wine, "key", "Return")
        # Return either takes the folder or enters it: the dialog then lists the game folder's own
        # folder, and a second Return takes the folder it shows.
        def closed_or_entered():
            if not launcher.find_window(DIALOG_TITLE):
                return "closed"
            return "entered" if run.display_picture("probe-dialog").find("Binaries") else None
        if wait_for(closed_or_entered, 60, "the folder dialog takes the folder or enters it", step=1.0) == "entered":
            xdotool(run.wine, "key", "Return")
        wait_for(lambda: not launcher.find_window(DIALOG_TITLE), 30, "the folder dialog closes")
        launcher.wait_for_picture(on_home_page, 60, "the home page follows the setup page")
        launcher.picture("home-page")

    def components_installed_and_verified():
        launcher.click_text("PLAY")  # the top bar, with the update-status icon
        launcher.wait_for_picture(status_icon_is(GREEN), 120, "the update-status icon turns green")
        expect("the installed Kelvra.dll", run.installed("Kelvra.dll"), contents(run.fixture("Kelvra.dll")))
        expect("the installed kelvra_cli.exe", run.installed("kelvra_cli.exe"), contents(run.fixture("kelvra_cli.exe")))
        launcher.picture("up-to-date")

    def setting_typed():
        launcher.click_text("Settings")
        picture = launcher.wait_for_picture(lambda p: len(p.find_all("Mouse Sensitivity")) == 2, 30,
                                            "the settings panel shows")
        # The Y field is the second row's (its label's Y is too short for OCR), below its label and
        # right of the slider.
        _, row = picture.find_all("Mouse Sensitivity")[1]
        fields = [(x, y) for word, x, y in picture.words() if word == "50" and row < y < row + 60 and x > 300]
        if not fields:
            raise StepFailed("no field with 50 below the second Mouse Sensitivity: " + picture.text())
        field = fields[0]
        launcher.click(*field)
        launcher.keys("ctrl+a")
        launcher.type("64")
        launcher.keys("Tab")  # leaving the field completes the edit
        box = (field[0] - 25, field[1] - 18, 70, 36)
        launcher.wait_for_picture(lambda p: p.read(box) == "64", 10, "the field shows 64")
        launcher.picture("settings-panel")

    def mission_and_character_chosen():
        launcher.click_text("PLAY PvE")
        launcher.wait_for_picture(lambda p: p.find("Selected PvE Mission:"), 30, "the PvE panel shows")
        # The click left the focus on "PLAY PvE": Tab goes on to the selected mission's tile.
        launcher.keys("Tab")
        launcher.keys("Right", times=13)
        launcher.keys("Return")
        launcher.wait_for_picture(lambda p: "Ekkunar" in p.text(), 20, "mission 14 is the selected mission")
        launcher.keys("Tab")
        launcher.keys("Right", times=29)
        launcher.keys("space")
        launcher.wait_for_picture(lambda p: "Foxtrot" in p.text(), 20, "character 30 is the selected character")
        launcher.picture("pve-panel")

    def launched_as_a_windows_program():
        # The launch button is the orange band across the panel; its small label reads badly.
        band = launcher.picture().band_of(ORANGE)
        if band is None:
            raise StepFailed("no orange launch button on the PvE panel")
        launcher.click(455, band)
        record = os.path.join(run.support, "kelvra_cli.exe.args")
        wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0, 60,
                 "kelvra_cli.exe records its arguments")
        time.sleep(0.5)
        with open(record, encoding="utf-8") as received:
            arguments = received.read().splitlines()
        expect("the tool's arguments", arguments,
               [GAME_FOLDER + "\\Binaries\\Win64\\Battleborn.exe", run.support_windows + "\\Kelvra.dll"])
        with open(os.path.join(run.game, "Binaries", "Win64", "config.json"), "rb") as written:
            expect("config.json", written.read(), EXPECTED_CONFIG)
        launcher.picture("launched")
        launcher.close()

    def second_start_goes_home():
        launcher.start()
        launcher.wait_for_picture(on_home_page, 120, "the second start shows the home page")
        launcher.click_text("PLAY")
        launcher.wait_for_picture(status_icon_is(GREEN), 120, "the update-status icon turns green")
        stored = run.stored_settings()
        expect("the stored game folder", stored.get("battlebornPath"), GAME_FOLDER)
        expect("the stored sensitivity Y", stored.get("mouseSensitivityY"), "64.0")
        launcher.picture("second-start")
        launcher.close()

    def other_publisher_refused():
        run.serve_components(dict(VERSIONS, DLL=6), dll="Kelvra-other-publisher.dll")
        launcher.start()
        launcher.click_text("PLAY")
        launcher.wait_for_picture(status_icon_is(RED), 120, "the update-status icon turns red")
        expect("the installed Kelvra.dll", run.installed("Kelvra.dll"), contents(run.fixture("Kelvra.dll")))
        wait_for(lambda: "not signed by the update publisher" in launcher.console(), 10,
                 "the console says that the DLL is not the publisher's")
        launcher.picture("other-publisher-refused")
        launcher.close()

    os.makedirs(os.path.join(run.game, "Binaries", "Win64"))
    open(os.path.join(run.game, "Binaries", "Win64", "Battleborn.exe"), "wb").close()
    run.serve_components(VERSIONS)
    run.step("the setup page in a fresh prefix", setup_page_in_a_fresh_prefix)
    run.step("the game folder chosen in Wine's folder dialog", folder_chosen_in_wines_dialog)
    run.step("the components installed and verified", components_installed_and_verified)
    run.step("sensitivity Y typed", setting_typed)
    run.step("mission 14 and character 30 chosen", mission_and_character_chosen)
    run.step("Launch PvE! starts the Windows tool", launched_as_a_windows_program)
    run.step("the second start goes home with the settings kept", second_start_goes_home)
    run.step("a DLL signed by someone else is refused", other_publisher_refused)


def main():
    args = command_line(("--deployed", "the deployed launcher's folder"))
    return walk_through(lambda args: Run(args.build, args.out, args.store_file), args, walk)


if __name__ == "__main__":
    sys.exit(main())
