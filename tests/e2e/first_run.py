#!/usr/bin/env python3
"""The first run of the launcher, from start to game, driven as a user would drive it.

Runs the real launcher binary (built with the test settings: the local update server on 127.0.0.1:47443,
the test publisher and TLS roots) on the X display given by $DISPLAY, with a fresh home folder, against
the real local HTTPS update server serving the signed companion components. The test starts a D-Bus
session of its own with the accessibility bus on it, and finds every control of the window by its
accessible role and name in the AT-SPI tree, as a screen reader does: a control that lost its name or
its role fails the run as surely as one that moved. It keeps one screenshot per step in the output
folder and fails with the step's name.

Two walks run one after the other, each from a first start with a home folder of its own:
  - with the pointer: the first run to a launch, then a second start that goes straight home, and one
    more start while it runs, which brings the running launcher forward and ends, and two more while it
    is stopped: they ask whether to end it, and "Cancel" and "End it and start" do what they say;
  - with the keyboard alone: through the setup page (the folder dialog is given its folder), the settings
    set with keys, a mission and a character chosen with the arrow keys, and a launch; the bytes of
    config.json show that every key press landed.

The served companion tool is our own Windows program: each launch starts it through Wine (with the Wine
prefix in the build folder), and it writes the arguments it received beside itself, which the run checks
byte for byte. The pointer walk then moves the game folder away, sees the launch fail with a message that
offers to choose the folder again, chooses the moved folder (with an apostrophe and "Köln" in its name)
through that message and launches once more. The second start is served a manifest with the same
versions, so the updater leaves the tool in place. A third start finds the update server stopped: the
status icon is red and says why in its tooltip, and a click on it checks again once the server is back.
A fourth start is told that a newer launcher is required: the update page says how to get it from the
package; "Check again" that finds it still required says when it checked, and "Check again" takes the
page away once the server no longer requires it.

A third walk starts with the update server stopped: "Launch PvE!" says in words that the game's files
have not been downloaded yet, and its "Try again", once the server is back, downloads them and launches.
A start that then finds the settings file damaged says on the setup page where the old file was kept.
A last start finds no OpenGL driver: the launcher draws its page with Qt's software renderer and logs why.

    first_run.py --build BUILD_DIR --out OUT_DIR [--demo]

With --demo the runs keep their home folders and the test prints where the screenshots are (the
README's demo).

A new step is a function that uses run.window (the tree: find, tab_to, keys, type) and run's world
(the game folder, the support folder, the store), handed to run.step(name, function).
"""

import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibletree import AccessibilityBus, Window  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PORT = 47443
WIDTH, HEIGHT = 910, 540
DIALOG_TITLE = "Select the folder Battleborn"
VERSIONS = {"launcher": 2, "CLI": 3, "DLL": 5}

BUTTON, SLIDER, FIELD, LABEL, IMAGE, ALERT, TOOLTIP = ("push button", "slider", "text", "label", "image", "alert",
                                                        "tool tip")
UNREACHABLE = "The update server could not be reached. Click to try again."


class StepFailed(Exception):
    pass


class Run:
    """One walk: its own home folder, update server and launcher processes, and its screenshots."""

    def __init__(self, args, bus, name):
        self.args = args
        self.bus = bus
        self.name = name
        self.build = os.path.abspath(args.build)
        self.out = os.path.abspath(args.out)
        os.makedirs(self.out, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="kelvra-e2e-%s-" % name)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.home + "/.local/share",
                        XDG_CONFIG_HOME=self.home + "/.config")
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.env.setdefault("WINEPREFIX", os.path.join(self.build, "wineprefix"))
        self.env.setdefault("WINEDEBUG", "-all")
        self.env["LANG"] = "C.UTF-8"  # Wine reads the arguments by the locale's character set
        self.support = os.path.join(self.home, ".local/share/Kelvra/Kelvra Launcher")
        self.game = os.path.join(self.home, "Games", "Battle born ü")
        self.moved_game = os.path.join(self.home, "Moved games", "O'Brien's Köln Battle born")
        self.served = os.path.join(self.home, "server")
        self.server = None
        self.launcher = None
        self.window = None
        self.step_number = 0

    # -- the world around the launcher ---------------------------------------------------------------

    def make_game_folder(self):
        os.makedirs(os.path.join(self.game, "Binaries", "Win64"))
        open(os.path.join(self.game, "Binaries", "Win64", "Battleborn.exe"), "wb").close()

    def config_path(self):
        return os.path.join(self.game, "Binaries", "Win64", "config.json")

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

    def log_file(self):
        return os.path.join(self.home, ".local/state/Kelvra/Kelvra Launcher/launcher.log")

    def requests(self):
        with open(self.request_log) as log:
            return [line.strip() for line in log if line.strip()]

    def store(self):
        dump = subprocess.run([os.path.join(self.build, "tests/e2e/store_dump")], env=self.env,
                              capture_output=True, text=True, check=True)
        return json.loads(dump.stdout.strip().splitlines()[-1])

    def components_installed(self):
        """Waits until the updater has installed both served components and recorded their versions."""
        wanted = {"Kelvra.dll", "kelvra_cli.exe"}
        self.wait_for(lambda: os.path.isdir(self.support) and wanted <= set(os.listdir(self.support)), 20,
                      "both components are installed")
        for name in wanted:
            with open(os.path.join(self.support, name), "rb") as mine, \
                    open(os.path.join(self.served, name), "rb") as served:
                if hashlib.sha256(mine.read()).digest() != hashlib.sha256(served.read()).digest():
                    raise StepFailed(name + " differs from what the server sent")
        store = self.wait_for(lambda: (lambda s: s if s.get("installedCLIVersion") else None)(self.store()), 10,
                              "the versions are recorded")
        if store.get("installedDLLVersion") != "5" or store.get("installedCLIVersion") != "3":
            raise StepFailed("recorded versions are %s" % store)
        if store.get("battlebornPath") != self.game:
            raise StepFailed("stored game folder is %r" % store.get("battlebornPath"))

    def tool_record(self):
        """Where the companion tool writes the arguments it received."""
        return os.path.join(self.support, "kelvra_cli.exe.args")

    # -- the launcher's window -----------------------------------------------------------------------

    def start_launcher(self):
        self.launcher, self.launcher_log = self.start_another_launcher()
        self.adopt_window(self.wait_for(lambda: self.find_x_window("Kelvra Launcher"), 20, "the window opens"))

    def start_another_launcher(self):
        """Starts the launcher once more, beside what runs already; the process and its output file."""
        log = open(os.path.join(self.out, "%s-launcher-%d.log" % (self.name, self.step_number)), "w")
        process = subprocess.Popen([os.path.join(self.build, "src/kelvra-launcher")],
                                   env=self.bus.environment(self.env), stdout=log, stderr=subprocess.STDOUT)
        return process, log

    def adopt_window(self, x_window):
        """Makes x_window, the launcher's 910 x 540 window, the one the steps look at."""
        self.x_window = x_window
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.x_window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        self.origin = (int(values["X"]), int(values["Y"]))
        if (int(values["WIDTH"]), int(values["HEIGHT"])) != (WIDTH, HEIGHT):
            raise StepFailed("the window is %sx%s, not 910x540" % (values["WIDTH"], values["HEIGHT"]))
        self.window = Window(self.bus, self.launcher.pid)

    def stop_launcher(self):
        if self.launcher:
            self.launcher.send_signal(signal.SIGCONT)  # in case a step stopped it
            self.launcher.terminate()
            self.launcher.wait(10)
            self.launcher = None
            self.window = None
            self.launcher_log.close()

    @staticmethod
    def find_x_window(name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                               text=True).stdout.split()
        return found[0] if found else None

    @staticmethod
    def focus_x_window(window):
        """Gives the keyboard to an X window, as a window manager does for the window in front."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
        time.sleep(0.3)

    def choose_in_folder_dialog(self, folder):
        """Puts the folder into the open folder dialog's field and accepts it with Return. The dialog is
        Qt's, not the launcher's: its field is filled through its accessible text, as a dictation tool
        would, for a letter outside the keyboard's layout (the ü) typed on the virtual display is now
        and then lost."""
        dialog = self.wait_for(lambda: self.find_x_window(DIALOG_TITLE), 10, "the folder dialog opens")
        self.window.find(FIELD, "Directory:").set_text(folder)
        self.focus_x_window(dialog)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        self.wait_for(lambda: not self.find_x_window(DIALOG_TITLE), 10, "the folder dialog takes the folder")
        # A window manager gives the keyboard back to the launcher's window; the virtual display has none.
        self.focus_x_window(self.x_window)

    def screenshot(self, name):
        path = os.path.join(self.out, "%s-%02d-%s.png" % (self.name, self.step_number, name))
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (WIDTH, HEIGHT, *self.origin),
                        path], check=True)
        return path

    @staticmethod
    def wait_for(condition, seconds, what):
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
        print("%s step %d: %s" % (self.name, self.step_number, name), flush=True)
        try:
            action()
        except Exception as error:
            try:
                self.screenshot("FAILED-" + name.replace(" ", "-"))
            except Exception:
                pass
            raise StepFailed("%s step %d (%s) failed: %s" % (self.name, self.step_number, name, error)) from error
        self.screenshot(name.replace(" ", "-"))

    def stop(self):
        self.stop_launcher()
        self.stop_server()
        if not self.args.demo:
            shutil.rmtree(self.home, ignore_errors=True)


def expect(what, actual, expected):
    if actual != expected:
        raise StepFailed("%s is %r, not %r" % (what, actual, expected))


def expect_tool_arguments(run, game):
    """The companion tool, started through Wine, received the game executable and the DLL as Wine maps
    this machine's paths: its record holds them one per line in UTF-8, byte for byte."""
    def windows(path):
        return ("Z:" + path.replace("/", "\\")).encode("utf-8")
    expected = (windows(os.path.join(game, "Binaries", "Win64", "Battleborn.exe")) + b"\n" +
                windows(os.path.join(run.support, "Kelvra.dll")) + b"\n")

    def recorded():
        if not os.path.exists(run.tool_record()):
            return None
        with open(run.tool_record(), "rb") as written:
            content = written.read()
        return content if content.count(b"\n") == 2 else None
    # The first start in a new Wine prefix sets the prefix up first.
    arguments = run.wait_for(recorded, 180, "the companion tool records its arguments")
    expect("the tool's arguments", arguments, expected)
    print("the tool received: %s" % arguments.decode("utf-8").strip().replace("\n", " | "), flush=True)


def expect_launch(run, expected_config):
    """The launch wrote exactly these bytes into config.json and started the tool with the game and
    the DLL."""
    expect_tool_arguments(run, run.game)
    with open(run.config_path(), "rb") as written:
        expect("config.json", written.read(), expected_config)


# -- with the pointer ------------------------------------------------------------------------------------

POINTER_CONFIG = (b'{"FOV":"90","MouseSensitivityX":"50.0","MouseSensitivityY":"50.0","subtitles":"false",'
                  b'"mapToLoad":"Caverns_P","characterToLoad":"SoulCollector"}')


def first_run(run):
    run.make_game_folder()
    run.start_server(VERSIONS)

    def setup_page_appears():
        run.start_launcher()
        run.window.find(BUTTON, "Select your Battleborn directory", timeout=20)

    def folder_chosen_in_dialog():
        run.window.find(BUTTON, "Select your Battleborn directory").click()
        run.choose_in_folder_dialog(run.game)

    def home_page_and_update_done():
        run.window.find(BUTTON, "PLAY")
        run.window.gone(BUTTON, "Select your Battleborn directory")
        run.components_installed()

    def play():
        run.window.find(BUTTON, "PLAY").click()
        run.window.find(BUTTON, "PLAY PvE")
        run.window.find(IMAGE, "Up to date")

    def play_pve():
        run.window.find(BUTTON, "PLAY PvE").click()
        run.window.find(LABEL, "Selected PvE Mission: Story Mission 0: Prologue")
        run.window.find(LABEL, "Selected Character: Oscar Mike")

    def choose_mission_and_character():
        run.window.find(BUTTON, "Story Mission 1: The Algorithm").click()
        run.window.find(LABEL, "Selected PvE Mission: Story Mission 1: The Algorithm")
        run.window.find(BUTTON, "Attikus").click()
        run.window.find(LABEL, "Selected Character: Attikus")

    def launch():
        run.window.find(BUTTON, "Launch PvE!").click()
        expect_launch(run, POINTER_CONFIG)

    run.step("setup page appears", setup_page_appears)
    run.step("folder chosen in the folder dialog", folder_chosen_in_dialog)
    run.step("home page and components updated", home_page_and_update_done)
    run.step("PLAY shows the main panel", play)
    run.step("PLAY PvE shows the PvE panel", play_pve)
    run.step("mission and character chosen", choose_mission_and_character)
    run.step("Launch PvE writes config and starts the tool through Wine", launch)
    game_folder_moved_away(run)


def game_folder_moved_away(run):
    not_found = "The game was not found in %s. Choose the game folder again." % run.game
    confirmed = "Game folder set to %s" % run.moved_game

    def launch_without_the_game():
        os.makedirs(os.path.dirname(run.moved_game))
        os.rename(run.game, run.moved_game)
        os.remove(run.tool_record())
        run.window.find(BUTTON, "Launch PvE!").click()
        run.window.find(ALERT, not_found)
        run.window.find(BUTTON, "Choose folder")
        with open(run.launcher_log.name) as log:
            if "Battleborn.exe is missing" not in log.read():
                raise StepFailed("the console does not say that the game is missing")
        # The same line reaches the log file a player can send, after its time in UTC.
        with open(run.log_file(), encoding="utf-8") as log:
            if not re.search(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z .*Battleborn\.exe is missing", log.read(),
                             re.MULTILINE):
                raise StepFailed("the log file does not say that the game is missing")

    def choose_the_moved_folder():
        run.window.find(BUTTON, "Choose folder").click()  # the message waits for its action
        run.choose_in_folder_dialog(run.moved_game)
        run.window.find(ALERT, confirmed)
        run.wait_for(lambda: run.store().get("battlebornPath") == run.moved_game, 10, "the moved folder is stored")

    def settings_show_the_moved_folder():
        run.window.find(BUTTON, "Settings").click()
        run.window.find(LABEL, run.moved_game)
        run.window.find(BUTTON, "Change…")
        run.window.find(BUTTON, "Open log folder")

    def launch_from_the_moved_folder():
        run.window.find(BUTTON, "PLAY PvE").click()
        run.window.find(BUTTON, "Launch PvE!").click()
        expect_tool_arguments(run, run.moved_game)

    run.step("launch after the game folder moved shows the snackbar", launch_without_the_game)
    run.step("Choose folder stores the moved folder", choose_the_moved_folder)
    run.step("Settings shows the moved game folder", settings_show_the_moved_folder)
    run.step("launch from the moved folder starts the tool", launch_from_the_moved_folder)


def second_start(run):
    settings_before = run.store()
    run.stop_launcher()
    with open(run.request_log, "w"):
        pass

    def straight_to_home():
        run.start_launcher()
        run.window.find(BUTTON, "PLAY")
        if run.window.find_now(BUTTON, "Select your Battleborn directory"):
            raise StepFailed("the setup page was shown again")
        run.wait_for(lambda: "/versions.json" in run.requests(), 10, "the manifest is fetched")
        time.sleep(1)
        expect("the requests on the second start", run.requests(), ["/versions.json"])
        expect("the settings", run.store(), settings_before)

    def another_start_brings_it_forward():
        another = subprocess.run([os.path.join(run.build, "src/kelvra-launcher")], env=run.bus.environment(run.env),
                                 capture_output=True, timeout=20)
        expect("the exit code of another start", another.returncode, 0)
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Kelvra Launcher"],
                                 capture_output=True, text=True).stdout.split()
        expect("the launcher windows", windows, [run.x_window])
        run.wait_for(lambda: "brought this window forward" in open(run.log_file(), encoding="utf-8").read(), 10,
                     "the running launcher was asked to come forward")

    run.step("second start goes straight home and keeps the settings", straight_to_home)
    run.step("another start brings the running launcher forward and ends", another_start_brings_it_forward)


def unanswering_launcher(run):
    """A start while the running launcher is stopped (as one whose window thread waits for ever): the
    new start asks the player in a small window of its own instead of running beside it."""
    hung = run.launcher
    hung.send_signal(signal.SIGSTOP)

    def windows_of(process, size=None):
        """The visible X windows of process, of that size when one is given."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True).stdout.split()
        if size is None:
            return found
        return [w for w in found if "WIDTH=%d\nHEIGHT=%d" % size in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", w], capture_output=True, text=True).stdout]
    prompt = {}

    def ask():
        process, log = run.start_another_launcher()
        window = Window(run.bus, process.pid)
        window.find(LABEL, "Kelvra Launcher is already running but does not respond.", timeout=20)
        prompt.update(process=process, log=log, window=window)
        x_windows = run.wait_for(lambda: windows_of(process), 10, "the question's window shows")
        subprocess.run(["import", "-window", x_windows[0], os.path.join(
            run.out, "%s-%02d-the-question.png" % (run.name, run.step_number))], check=True)

    def cancel_ends_that_start():
        ask()
        prompt["window"].find(BUTTON, "Cancel").click()
        expect("the exit code of a cancelled start", prompt["process"].wait(10), 2)
        prompt["log"].close()
        if hung.poll() is not None:
            raise StepFailed("the launcher that does not respond ended with a cancelled start")

    def end_it_and_start():
        ask()
        prompt["window"].find(BUTTON, "End it and start").click()
        expect("how the launcher that did not respond ended", hung.wait(10), -signal.SIGKILL)
        run.launcher_log.close()
        run.launcher, run.launcher_log = prompt["process"], prompt["log"]
        run.adopt_window(run.wait_for(lambda: windows_of(run.launcher, (WIDTH, HEIGHT)), 20,
                                      "the new start's window opens")[0])
        run.window.find(BUTTON, "PLAY")
        run.wait_for(lambda: "Ended the launcher that held" in open(run.log_file(), encoding="utf-8").read(), 10,
                     "the log names the ended launcher")

    run.step("Cancel beside a launcher that does not respond ends that start", cancel_ends_that_start)
    run.step("End it and start ends the launcher that does not respond and starts", end_it_and_start)


def screen_pixels(box):
    """The red, green and blue of each pixel of this screen rectangle (x, y, width, height)."""
    x, y, width, height = box
    pixels = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                             "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    for line in pixels.splitlines()[1:]:
        colour = line.split("#", 1)[1][:6]
        yield tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def red_pixels(box):
    """How many pixels of this screen rectangle (x, y, width, height) are the failure red, #F44336, give
    or take the antialiasing's blend into the dark top bar."""
    return sum(red > 200 and green < 110 and blue < 100 for red, green, blue in screen_pixels(box))


def offline_start(run):
    """A start with the update server stopped: the status icon turns into the red, struck-through
    symbol that says why in its tooltip, and a click on it checks again once the server is back."""
    run.stop_launcher()
    run.stop_server()

    def red_icon_with_its_reason():
        run.start_launcher()
        run.window.find(BUTTON, "PLAY").click()
        icon = run.window.find(IMAGE, UNREACHABLE, timeout=30)
        # The icon's name changes a frame before the screen shows its new colour, and the main panel
        # slides in meanwhile: its place is read afresh at each look.
        try:
            run.wait_for(lambda: red_pixels(icon.extents()) >= 20, 10, "the icon is drawn in the failure red")
        except StepFailed:
            box = icon.extents()
            common = collections.Counter(screen_pixels(box)).most_common(3)
            raise StepFailed("the icon %s is not drawn in the failure red; its commonest colours are %s"
                             % (box, ", ".join("#%02X%02X%02X" % colour for colour, _ in common))) from None
        x, y = icon.centre()
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        run.window.find(TOOLTIP, UNREACHABLE)  # kept on the screen for the step's screenshot
        time.sleep(0.5)  # the tooltip fades in

    def retry_reaches_the_server():
        run.start_server(VERSIONS)
        run.window.find(IMAGE, UNREACHABLE).click()
        run.window.find(IMAGE, "Up to date", timeout=20)
        expect("the requests of the retry", run.requests(), ["/versions.json"])

    run.step("update server stopped shows the red icon and its tooltip", red_icon_with_its_reason)
    run.step("a click on the red icon checks again once the server is back", retry_reaches_the_server)


def newer_launcher_from_the_package(run):
    """A start against a server that requires a newer launcher. On Linux the launcher comes from its
    package: the update page says which version is required and how to get it, and nothing is
    downloaded or started. "Check again" that finds it still required says when it checked; once the
    server no longer requires it, "Check again" takes the page away."""
    run.stop_launcher()
    run.stop_server()
    required = "Kelvra Launcher 3 is required"

    def update_page_guides_to_the_package():
        run.start_server(dict(VERSIONS, launcher=3))
        run.start_launcher()
        # Qt's accessibility bridge of this version gives a heading the role of a label.
        run.window.find(LABEL, required, timeout=20)
        run.window.find(LABEL, "sudo apt install --only-upgrade kelvra-launcher")
        run.window.find(BUTTON, "Open download page")
        run.window.find(BUTTON, "Check again")
        time.sleep(1)
        expect("the requests", run.requests(), ["/versions.json"])
        if os.path.exists(os.path.join(run.support, "KelvraInstaller.exe")):
            raise StepFailed("the installer was downloaded")

    def last_check():
        """The page's "Last checked at …" line, or None."""
        for control in run.window.controls():
            try:
                if control.role == LABEL and re.fullmatch(r"Last checked at \d\d:\d\d:\d\d", control.name):
                    return control.name
            except Exception:  # it left the window while we looked
                continue
        return None

    def check_again_that_ends_as_before_says_when():
        # At least a second has passed since the first check: the time it shows must move on.
        before = last_check()
        if before is None:
            raise StepFailed("the page does not say when it last checked")
        run.window.find(BUTTON, "Check again").click()
        deadline = time.monotonic() + 10
        while last_check() in (None, before):
            if time.monotonic() > deadline:
                raise StepFailed("the page still says %r after checking again" % before)
            time.sleep(0.2)
        run.window.find(LABEL, required)
        expect("the requests", run.requests(), ["/versions.json", "/versions.json"])

    def check_again_once_the_server_moved_on():
        with open(os.path.join(run.served, "versions.json"), "w") as manifest:
            json.dump(VERSIONS, manifest)
        run.window.find(BUTTON, "Check again").click()
        run.window.gone(LABEL, required)
        run.window.find(BUTTON, "PLAY")
        expect("the requests", run.requests(), ["/versions.json"] * 3)

    run.step("a newer launcher from the package shows how to get it", update_page_guides_to_the_package)
    run.step("check again while it is still required says when it checked",
             check_again_that_ends_as_before_says_when)
    run.step("check again once the server no longer requires it", check_again_once_the_server_moved_on)


# -- a first run without the update server ----------------------------------------------------------------

NOT_DOWNLOADED = "The game's files have not been downloaded yet. The update server could not be reached."


def first_run_offline(run):
    """A first run with the update server unreachable, so that no component has ever been downloaded.
    "Launch PvE!" says so in words, never in a system call's, and offers "Try again", which, once the
    server is back, checks again, downloads the components and launches the game."""
    run.make_game_folder()

    def launch_without_components():
        run.start_launcher()
        run.window.find(BUTTON, "Select your Battleborn directory", timeout=20).click()
        run.choose_in_folder_dialog(run.game)
        run.window.find(BUTTON, "PLAY").click()
        run.window.find(IMAGE, UNREACHABLE, timeout=30)
        run.window.find(BUTTON, "PLAY PvE").click()
        run.window.find(BUTTON, "Launch PvE!").click()
        alert = run.window.find(ALERT, NOT_DOWNLOADED)
        run.window.find(BUTTON, "Try again")
        if "execv" in alert.name or "Could not start" in alert.name:
            raise StepFailed("the player is shown a system call's error: %r" % alert.name)
        # What was missing is in the log, for whoever reads it.
        with open(run.log_file(), encoding="utf-8") as log:
            if "kelvra_cli.exe is missing: no download of it has completed" not in log.read():
                raise StepFailed("the log does not say which file is missing")
        if os.path.exists(run.tool_record()):
            raise StepFailed("something was started")

    def try_again_downloads_and_launches():
        run.start_server(VERSIONS)
        run.window.find(BUTTON, "Try again").click()
        run.components_installed()
        expect_tool_arguments(run, run.game)
        run.window.find(IMAGE, "Up to date")
        expect("the requests", run.requests(), ["/versions.json", "/Kelvra.dll", "/kelvra_cli.exe"])

    run.step("launch without components says so with Try again", launch_without_components)
    run.step("Try again downloads the components and launches", try_again_downloads_and_launches)


def damaged_settings(run):
    """A start that finds the settings file damaged: the launcher sets it aside, starts afresh at the
    setup page and says so there once, naming the file it kept."""
    run.stop_launcher()
    with open(os.path.join(run.support, "settings.dat"), "wb") as settings:
        settings.write(os.urandom(300))

    def setup_page_says_the_settings_were_reset():
        run.start_launcher()
        run.window.find(BUTTON, "Select your Battleborn directory", timeout=20)
        kept = [name for name in os.listdir(run.support) if name.startswith("settings.dat.damaged-")]
        expect("the files kept aside", len(kept), 1)
        run.window.find(ALERT, "Your settings could not be read and were reset. The old file was kept as "
                        + os.path.join(run.support, kept[0]))
        run.window.find(BUTTON, "Open folder")

    run.step("damaged settings are reset and the setup page says where the old file is",
             setup_page_says_the_settings_were_reset)


def without_an_opengl_driver(run):
    """A start on a computer whose OpenGL driver cannot be loaded, where Qt's OpenGL alone would leave the
    window black: the launcher passes on to Qt's software renderer by itself, says so in its log, and
    its page is on the screen."""
    run.stop_launcher()

    def the_software_renderer_draws_the_page():
        run.env["LIBGL_DRIVERS_PATH"] = "/nonexistent"  # Mesa finds no driver there
        try:
            run.start_launcher()
        finally:
            del run.env["LIBGL_DRIVERS_PATH"]
        run.window.find(BUTTON, "Select your Battleborn directory", timeout=20)
        # The setup page's orange (#FF9800) in its upper left quarter, away from its text, rather than black.
        box = (run.origin[0] + WIDTH // 4, run.origin[1] + HEIGHT // 4, 1, 1)

        def orange():
            return all(abs(value - wanted) <= 4 for value, wanted in zip(next(screen_pixels(box)), (0xFF, 0x98, 0)))

        run.wait_for(orange, 10, "the page is drawn")
        with open(run.log_file(), encoding="utf-8") as log:
            if "Drawing with Qt's software renderer; OpenGL could not make a device" not in log.read():
                raise StepFailed("the log does not say that the software renderer draws, and why")

    run.step("without an OpenGL driver the software renderer draws the page", the_software_renderer_draws_the_page)

# -- with the keyboard alone -----------------------------------------------------------------------------

KEYBOARD_CONFIG = (b'{"FOV":"110.0","MouseSensitivityX":"37.0","MouseSensitivityY":"64.0","subtitles":"false",'
                   b'"mapToLoad":"Heart_Ekkunar_P","characterToLoad":"RogueSoldier"}')


def keyboard_walk(run):
    run.make_game_folder()
    run.start_server(VERSIONS)

    def folder_chosen_with_the_keyboard():
        run.start_launcher()
        run.focus_x_window(run.x_window)
        run.window.tab_to(BUTTON, "Select your Battleborn directory")
        run.window.keys("Return")
        run.choose_in_folder_dialog(run.game)
        run.window.find(BUTTON, "PLAY")
        run.components_installed()

    def play_and_settings():
        run.window.tab_to(BUTTON, "PLAY")
        run.window.keys("Return")
        run.window.tab_to(BUTTON, "Settings")
        run.window.keys("space")
        run.window.find(SLIDER, "Mouse Sensitivity X")

    def sensitivity_x_set_with_keys():
        slider = run.window.tab_to(SLIDER, "Mouse Sensitivity X")
        run.window.keys("Page_Down")  # 50 - 10
        expect("X after Page Down", slider.value, 40.0)
        run.window.keys("Left", times=3)
        expect("X after three steps", slider.value, 37.0)
        expect("the X field", run.window.find(FIELD, "Mouse Sensitivity X").text, "37")

    def sensitivity_y_typed():
        field = run.window.tab_to(FIELD, "Mouse Sensitivity Y")
        run.window.keys("ctrl+a")
        run.window.type("64")
        run.window.keys("Tab")  # leaving the field completes the edit
        expect("the Y field", field.text, "64")
        expect("the Y slider", run.window.find(SLIDER, "Mouse Sensitivity Y").value, 64.0)

    def field_of_view_to_the_end():
        slider = run.window.tab_to(SLIDER, "Field of View (FoV)")
        run.window.keys("End")
        expect("the field of view", slider.value, 110.0)
        expect("the field-of-view field", run.window.find(FIELD, "Field of View (FoV)").text, "110")

    def mission_chosen_with_arrows():
        run.window.tab_to(BUTTON, "PLAY PvE")
        run.window.keys("Return")
        run.window.tab_to(BUTTON, "Story Mission 0: Prologue")
        run.window.keys("Right", times=13)
        run.window.wait_until_focused(BUTTON, "Operation 5: Pheobe and the Heart of Ekkunar")
        run.window.keys("Return")
        run.window.find(LABEL, "Selected PvE Mission: Operation 5: Pheobe and the Heart of Ekkunar")

    def character_chosen_with_arrows():
        run.window.keys("Tab")  # lands on the selected character, the 22nd
        run.window.wait_until_focused(BUTTON, "Oscar Mike")
        run.window.keys("Right", times=8)
        run.window.wait_until_focused(BUTTON, "Whiskey Foxtrot")
        run.window.keys("space")
        run.window.find(LABEL, "Selected Character: Whiskey Foxtrot")

    def launch_with_the_keyboard():
        run.window.tab_to(BUTTON, "Launch PvE!")
        run.window.keys("Return")
        expect_launch(run, KEYBOARD_CONFIG)

    run.step("setup page passed with the keyboard", folder_chosen_with_the_keyboard)
    run.step("PLAY and Settings with the keyboard", play_and_settings)
    run.step("sensitivity X stepped to 37", sensitivity_x_set_with_keys)
    run.step("sensitivity Y typed", sensitivity_y_typed)
    run.step("field of view End", field_of_view_to_the_end)
    run.step("mission 14 focused with arrows and chosen", mission_chosen_with_arrows)
    run.step("character 30 focused with arrows and chosen", character_chosen_with_arrows)
    run.step("Launch PvE with the keyboard", launch_with_the_keyboard)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--demo", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    bus = AccessibilityBus(os.path.join(args.out, "accessibility-bus.log"))
    try:
        for name, walks in (("pointer", (first_run, second_start, unanswering_launcher, offline_start,
                                       newer_launcher_from_the_package)), ("keyboard", (keyboard_walk,)),
                            ("offline", (first_run_offline, damaged_settings, without_an_opengl_driver))):
            run = Run(args, bus, name)
            try:
                for walk in walks:
                    walk(run)
            finally:
                run.stop()
    except StepFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        bus.stop()
    print("all steps passed; screenshots in " + os.path.abspath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
