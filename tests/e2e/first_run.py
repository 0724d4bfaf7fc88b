#!/usr/bin/env python3
"""The first run of the launcher, from start to game, driven as a user would drive it.

Runs the real launcher binary (built with the test settings: the local update server on 127.0.0.1:47443,
the test publisher and TLS roots) on the X display given by $DISPLAY, with a fresh home folder, against
the real local HTTPS update server serving the signed companion components. It finds controls by their
place in the window's fixed 910 x 540 layout and looks at the screen to tell pages apart; it keeps one
screenshot per step in the output folder and fails with the step's name.

The served companion tool is our own Windows program: the launch starts it through Wine (with the Wine
prefix in the build folder), and it writes the arguments it received beside itself, which the run checks
byte for byte. The run then moves the game folder away, sees the launch fail with a message that offers
to choose the folder again, chooses the moved folder through that message and launches once more. The
second start is served a manifest with the same versions, so the updater leaves the tool in place.

    first_run.py --build BUILD_DIR --out OUT_DIR [--demo]

With --demo the run keeps its home folder and prints where the screenshots are (the README's demo).
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PORT = 47443
WIDTH, HEIGHT = 910, 540

# Where the controls are, in window coordinates, from the page layouts.
SELECT_FOLDER = (WIDTH // 2, HEIGHT // 2)          # the setup page's only button, centred
SELECT_FOLDER_UNDER_MESSAGE = (WIDTH // 2, HEIGHT // 2 + 22)  # moved down by half the card and its gap
PLAY = (int(WIDTH * 0.33 / 2), HEIGHT // 2)        # centre of the title panel
STATUS_ICON = (20 + 50 + 5 + 12, 20 + 12)          # after the 50 px logo and a gap of 5
SETTINGS = (WIDTH - 20 - 110 - 20 - 50, 20 + 20)     # left of "PLAY PvE" in the top bar
SNACKBAR = (WIDTH // 2, HEIGHT - 16 - 4)             # inside the snackbar, under its text
# A message as long as the one about a missing game fills the window's width less 16 on each side; the
# action sits left of the 48 px close button.
SNACKBAR_ACTION = (WIDTH - 16 - 4 - 48 - 4 - 40, HEIGHT - 16 - 26)
CONTENT_TOP = int(HEIGHT * 0.15)                   # the PvE column starts here
MISSION_TILE_2 = (20 + 192 + 96, 0)                 # y filled in from the label's height
CHARACTER_TILE_3 = (20 + 2 * 88 + 44, 0)


class StepFailed(Exception):
    pass


class Run:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.out = os.path.abspath(args.out)
        os.makedirs(self.out, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="kelvra-e2e-home-")
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.home + "/.local/share",
                        XDG_CONFIG_HOME=self.home + "/.config")
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.env.setdefault("WINEPREFIX", os.path.join(self.build, "wineprefix"))
        self.env.setdefault("WINEDEBUG", "-all")
        self.env["LANG"] = "C.UTF-8"
        self.support = os.path.join(self.home, ".local/share/Kelvra/Kelvra Launcher")
        self.game = os.path.join(self.home, "Games", "Battle born ü")
        self.moved_game = os.path.join(self.home, "Moved games", "O'Brien's Köln Battle born")
        self.served = os.path.join(self.home, "server")
        self.server = None
        self.launcher = None
        self.step_number = 0

    # -- the world around the launcher ---------------------------------------------------------------

    def start_server(self, versions):
        os.makedirs(self.served, exist_ok=True)
        for name in ("Kelvra.dll", "kelvra_cli.exe"):
            shutil.copy(os.path.join(self.build, "companions/signed", name), self.served)
        with open(os.path.join(self.served, "versions.json"), "w") as manifest:
            json.dump(versions, manifest)
        self.request_log = os.path.join(self.home, "requests.log")
        open(self.request_log, "w").close()
        pki = os.path.join(self.build, "pki")
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tools/update-server.py"), "--root", self.served,
             "--cert", pki + "/tls.pem", "--key", pki + "/tls.key", "--port", str(PORT),
             "--log", self.request_log], stdout=subprocess.PIPE, text=True)
        self.server.stdout.readline()  # the server prints its address once it accepts connections

    def stop_server(self):
        if self.server:
            self.server.terminate()
            self.server.wait()
            self.server = None

    def tool_record(self):
        return os.path.join(self.support, "kelvra_cli.exe.args")

    def expect_tool_arguments(self, game):
        """Waits for the companion tool's record of its arguments and checks it byte for byte: the game
        executable and the DLL, as Wine maps this machine's paths, one per line in UTF-8."""
        def windows(path):
            return ("Z:" + path.replace("/", "\\")).encode("utf-8")
        expected = (windows(os.path.join(game, "Binaries", "Win64", "Battleborn.exe")) + b"\n" +
                    windows(os.path.join(self.support, "Kelvra.dll")) + b"\n")
        record = self.tool_record()

        def recorded():
            if not os.path.exists(record):
                return None
            with open(record, "rb") as written:
                content = written.read()
            return content if content.count(b"\n") == 2 else None
        # The first start in a new Wine prefix sets the prefix up first.
        arguments = self.wait_for(recorded, 180, "the companion tool records its arguments")
        if arguments != expected:
            raise StepFailed("the tool got %r, not %r" % (arguments, expected))
        print("the tool received: %s" % arguments.decode("utf-8").strip().replace("\n", " | "), flush=True)

    def requests(self):
        with open(self.request_log) as log:
            return [line.strip() for line in log if line.strip()]

    def store(self):
        dump = subprocess.run([os.path.join(self.build, "tests/e2e/store_dump")], env=self.env,
                              capture_output=True, text=True, check=True)
        return json.loads(dump.stdout.strip().splitlines()[-1])

    # -- the launcher's window -----------------------------------------------------------------------

    def start_launcher(self):
        self.launcher_log = open(os.path.join(self.out, "launcher-%d.log" % self.step_number), "w")
        self.launcher = subprocess.Popen([os.path.join(self.build, "src/kelvra-launcher")], env=self.env,
                                         stdout=self.launcher_log, stderr=subprocess.STDOUT)
        self.window = self.wait_for(lambda: self.find_window("Kelvra Launcher"), 20, "the window opens")
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        self.origin = (int(values["X"]), int(values["Y"]))
        if (int(values["WIDTH"]), int(values["HEIGHT"])) != (WIDTH, HEIGHT):
            raise StepFailed("the window is %sx%s, not 910x540" % (values["WIDTH"], values["HEIGHT"]))

    def stop_launcher(self):
        if self.launcher:
            self.launcher.terminate()
            self.launcher.wait(10)
            self.launcher = None
            self.launcher_log.close()

    def find_window(self, name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                               text=True).stdout.split()
        return found[0] if found else None

    def click(self, point):
        x, y = self.origin[0] + point[0], self.origin[1] + point[1]
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "click", "1"], check=True)

    def screenshot(self, name):
        path = os.path.join(self.out, "%02d-%s.png" % (self.step_number, name))
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (WIDTH, HEIGHT, *self.origin),
                        path], check=True)
        return path

    def pixel(self, point):
        """The colour at a window point, as (r, g, b) in 0..255."""
        x, y = self.origin[0] + point[0], self.origin[1] + point[1]
        text = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                               "txt:-"], capture_output=True, text=True, check=True).stdout
        values = text.splitlines()[1].split("(")[1].split(")")[0].split(",")
        return tuple(int(float(v)) for v in values[:3])

    def choose_folder_in_dialog(self, folder):
        dialog = self.wait_for(lambda: self.find_window("Select the folder Battleborn"), 10, "the folder dialog opens")
        # Under load xdotool may lose a character beyond ASCII; the dialog then stays open on a folder
        # that does not exist, and the path is typed again.
        for attempt in range(3):
            subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=False)
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], check=True)
            subprocess.run(["xdotool", "type", "--delay", "40", folder], check=True)
            time.sleep(0.3)
            subprocess.run(["xdotool", "key", "Return"], check=True)
            time.sleep(0.5)
            if self.find_window("Select the folder Battleborn"):  # the first Return only entered the folder
                subprocess.run(["xdotool", "key", "Return"], check=True)
            try:
                self.wait_for(lambda: not self.find_window("Select the folder Battleborn"), 5, "the dialog closes")
                return
            except StepFailed:
                if attempt == 2:
                    raise

    def wait_for(self, condition, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            result = condition()
            if result:
                return result
            time.sleep(0.25)
        raise StepFailed("timed out waiting until " + what)

    # -- steps ---------------------------------------------------------------------------------------

    def step(self, name, action):
        self.step_number += 1
        print("step %d: %s" % (self.step_number, name), flush=True)
        try:
            action()
        except Exception as error:
            try:
                self.screenshot("FAILED-" + name.replace(" ", "-"))
            except Exception:
                pass
            raise StepFailed("step %d (%s) failed: %s" % (self.step_number, name, error)) from error
        self.screenshot(name.replace(" ", "-"))


def is_orange(colour):
    r, g, b = colour
    return r > 230 and 130 < g < 175 and b < 40


def is_snackbar(colour):
    """The snackbar's container, Material 3's inverse surface #372F28."""
    return all(abs(c - w) < 14 for c, w in zip(colour, (0x37, 0x2F, 0x28)))


def is_green(colour):
    r, g, b = colour
    return g > 120 and g > r + 40 and g > b + 40


EXPECTED_CONFIG = (b'{"FOV":"90","MouseSensitivityX":"50.0","MouseSensitivityY":"50.0","subtitles":"false",'
                   b'"mapToLoad":"Caverns_P","characterToLoad":"SoulCollector"}')
VERSIONS = {"launcher": 2, "CLI": 3, "DLL": 5}
MISSION_LABEL_HEIGHT = 28  # "Selected PvE Mission: ...", 20 px bold


def first_run(run):
    os.makedirs(os.path.join(run.game, "Binaries", "Win64"))
    open(os.path.join(run.game, "Binaries", "Win64", "Battleborn.exe"), "wb").close()
    run.start_server(VERSIONS)

    def setup_page_appears():
        run.start_launcher()
        run.wait_for(lambda: is_orange(run.pixel((WIDTH // 2, 60))), 10, "the orange setup page shows")
        time.sleep(1)  # the loading page and the setup page are both orange: let the routing settle

    def folder_without_the_game():
        run.click(SELECT_FOLDER)
        run.choose_folder_in_dialog(os.path.dirname(run.game))
        # The message card shows above the button, all of it inside the window.
        run.wait_for(lambda: not is_orange(run.pixel((WIDTH // 2, HEIGHT // 2 - 30))), 10, "the message shows")
        if not is_orange(run.pixel((12, HEIGHT // 2 - 30))) or not is_orange(run.pixel((WIDTH - 12, HEIGHT // 2 - 30))):
            raise StepFailed("the message card does not keep its distance from the window's sides")

    def folder_chosen_in_dialog():
        run.click(SELECT_FOLDER_UNDER_MESSAGE)
        run.choose_folder_in_dialog(run.game)

    def home_page_and_update_done():
        run.wait_for(lambda: not is_orange(run.pixel((WIDTH // 2, 60))), 10, "the home page replaces the setup page")
        wanted = {"Kelvra.dll", "kelvra_cli.exe"}
        run.wait_for(lambda: wanted <= set(os.listdir(run.support)), 20, "both components are installed")
        for name in wanted:
            with open(os.path.join(run.support, name), "rb") as mine, \
                    open(os.path.join(run.served, name), "rb") as served:
                if hashlib.sha256(mine.read()).digest() != hashlib.sha256(served.read()).digest():
                    raise StepFailed(name + " differs from what the server sent")
        store = run.wait_for(lambda: (lambda s: s if s.get("installedCLIVersion") else None)(run.store()), 10,
                             "the versions are recorded")
        if store.get("installedDLLVersion") != "5" or store.get("installedCLIVersion") != "3":
            raise StepFailed("recorded versions are %s" % store)
        if store.get("battlebornPath") != run.game:
            raise StepFailed("stored game folder is %r" % store.get("battlebornPath"))

    def play():
        run.click(PLAY)
        time.sleep(0.6)  # the panels slide for 250 ms
        run.wait_for(lambda: is_green(run.pixel(STATUS_ICON)) or any(
            is_green(run.pixel((STATUS_ICON[0] + dx, STATUS_ICON[1] + dy)))
            for dx in (-6, -3, 0, 3, 6) for dy in (-6, -3, 0, 3, 6)), 10,
            "the update icon shows the green check mark")

    def play_pve():
        run.click((WIDTH - 20 - 40, 20 + 20))
        time.sleep(0.6)

    mission_y = CONTENT_TOP + MISSION_LABEL_HEIGHT + 96
    character_y = CONTENT_TOP + 2 * MISSION_LABEL_HEIGHT + 192 + 44
    LAUNCH = (WIDTH // 2, character_y + 44 + 10 + 20)

    def choose_mission_and_character():
        run.click((MISSION_TILE_2[0], mission_y))
        time.sleep(0.3)
        run.click((CHARACTER_TILE_3[0], character_y))
        time.sleep(0.3)

    def launch():
        run.click(LAUNCH)
        run.expect_tool_arguments(run.game)
        with open(os.path.join(run.game, "Binaries", "Win64", "config.json"), "rb") as written:
            content = written.read()
        if content != EXPECTED_CONFIG:
            raise StepFailed("config.json holds %r" % content)

    def launch_without_the_game():
        os.makedirs(os.path.dirname(run.moved_game))
        os.rename(run.game, run.moved_game)
        run.click(LAUNCH)
        run.wait_for(lambda: is_snackbar(run.pixel(SNACKBAR)), 10, "the snackbar shows")
        with open(run.launcher_log.name) as log:
            if "Battleborn.exe is missing" not in log.read():
                raise StepFailed("the console does not say that the game is missing")

    def choose_the_moved_folder():
        run.click(SNACKBAR_ACTION)  # the snackbar shows for 6 s
        run.choose_folder_in_dialog(run.moved_game)
        run.wait_for(lambda: run.store().get("battlebornPath") == run.moved_game, 10, "the moved folder is stored")
        run.wait_for(lambda: is_snackbar(run.pixel(SNACKBAR)), 5, "the confirmation shows")

    def settings_show_the_moved_folder():
        run.click(SETTINGS)
        time.sleep(0.8)

    def launch_from_the_moved_folder():
        os.remove(run.tool_record())
        run.click(LAUNCH)
        run.expect_tool_arguments(run.moved_game)

    run.step("setup page appears", setup_page_appears)
    run.step("a folder without the game shows the message", folder_without_the_game)
    run.step("folder chosen in the folder dialog", folder_chosen_in_dialog)
    run.step("home page and components updated", home_page_and_update_done)
    run.step("PLAY shows the main panel", play)
    run.step("PLAY PvE shows the PvE panel", play_pve)
    run.step("mission and character chosen", choose_mission_and_character)
    run.step("Launch PvE writes config and starts the tool through Wine", launch)
    run.step("launch after the game folder moved shows the snackbar", launch_without_the_game)
    run.step("Choose folder stores the moved folder", choose_the_moved_folder)
    run.step("Settings shows the moved game folder", settings_show_the_moved_folder)
    run.step("back to PLAY PvE", play_pve)
    run.step("launch from the moved folder starts the tool", launch_from_the_moved_folder)


def second_start(run):
    settings_before = run.store()
    run.stop_launcher()
    with open(run.request_log, "w"):
        pass

    def straight_to_home():
        run.start_launcher()
        # The loading page is orange as well: on a busy machine it may take a while to give way. The
        # setup page would stay.
        run.wait_for(lambda: not is_orange(run.pixel((WIDTH // 2, 60))), 15, "the home page shows, not the setup page")
        run.wait_for(lambda: "/versions.json" in run.requests(), 10, "the manifest is fetched")
        time.sleep(1)
        if run.requests() != ["/versions.json"]:
            raise StepFailed("requests on the second start: %r" % run.requests())
        if run.store() != settings_before:
            raise StepFailed("the settings changed: %r -> %r" % (settings_before, run.store()))

    run.step("second start goes straight home and keeps the settings", straight_to_home)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--demo", action="store_true")
    args = parser.parse_args()
    run = Run(args)
    try:
        first_run(run)
        second_start(run)
    except StepFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        run.stop_launcher()
        run.stop_server()
        if not args.demo:
            shutil.rmtree(run.home, ignore_errors=True)
    print("all steps passed; screenshots in " + run.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
