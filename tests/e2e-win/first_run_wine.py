#!/usr/bin/env python3
"""The deployed Windows launcher's first run under Wine, driven as a player would drive it.

Runs "kelvra-launcher.exe" from the deployed folder (the one a player gets) in a Wine prefix and a
virtual display of the run's own, against the real local HTTPS update server serving the components
signed by the test publisher. Wine offers no accessibility tree to Linux tools, so the run finds what
it clicks by reading the window as a person would (OCR of short texts) and checks each page by what a
person sees (the orange of the setup page, the green or red of the update-status icon). It keeps one
screenshot per step in the output folder and fails with the step's name.

  1. first start in a fresh prefix: the setup page; Wine's folder dialog takes a game folder whose
     name has a blank, an apostrophe and a non-ASCII letter; the home page follows;
  2. the update check installs Kelvra.dll and kelvra_cli.exe, verified by WinVerifyTrust, and the
     icon turns green;
  3. a setting typed, mission 14 and character 30 chosen, "Launch PvE!": the tool starts as a
     Windows program with the game's and the DLL's Windows paths, and config.json holds the choices;
  4. a second start goes straight to the home page, and the settings read back from the encrypted
     store in the prefix's roaming AppData are the ones typed;
  5. a third start is served a newer DLL signed by someone else: the icon turns red and the
     installed DLL stays as it was.

    first_run_wine.py --deployed FOLDER --build BUILD_DIR --out OUT_DIR
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the run leaves the source tree as it found it
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "platform-win"))
from winedesktop import Display, Wine, xdotool  # noqa: E402

PORT = 47443
TITLE = "Kelvra Launcher"
DIALOG_TITLE = "Select the folder Battleborn is installed in"
GAME_FOLDER = "C:\\Spiele\\Kelvra's Spiel Köln"
VERSIONS = {"launcher": 2, "CLI": 3, "DLL": 5}
ORANGE, GREEN, RED = (0xFF, 0x98, 0x00), (0x4C, 0xAF, 0x50), (0xF4, 0x43, 0x36)
# The update-status icon, right of the logo in the top bar (window coordinates).
STATUS_ICON = (70, 15, 40, 35)
EXPECTED_CONFIG = (b'{"FOV":"90","MouseSensitivityX":"50.0","MouseSensitivityY":"64.0","subtitles":"false",'
                   b'"mapToLoad":"Heart_Ekkunar_P","characterToLoad":"RogueSoldier"}')


class StepFailed(Exception):
    pass


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.5)
    raise StepFailed("timed out after %d s waiting until %s" % (timeout, what))


def similar(read, wanted):
    """Whether OCR's reading of a word is close enough to the word wanted."""
    return difflib.SequenceMatcher(None, read.lower(), wanted.lower()).ratio() >= 0.75


def expect(what, actual, expected):
    if actual != expected:
        raise StepFailed("%s: %r, expected %r" % (what, actual, expected))


class Picture:
    """A screenshot of the launcher's window, as RGB pixels, with the words OCR reads in it."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                              text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout
        self._words = None

    def share_of(self, colour, box=None, tolerance=40):
        """The share of the box's pixels (x, y, width, height; default: all) close to colour."""
        x0, y0, w, h = box or (0, 0, self.width, self.height)
        close = 0
        for y in range(y0, y0 + h):
            row = self.rgb[(y * self.width + x0) * 3:(y * self.width + x0 + w) * 3]
            for i in range(0, len(row), 3):
                if all(abs(row[i + c] - colour[c]) <= tolerance for c in range(3)):
                    close += 1
        return close / float(w * h)

    def band_of(self, colour, share=0.8):
        """The middle row of the rows that are mostly colour (the full-width launch button), or None."""
        rows = [y for y in range(self.height) if self.share_of(colour, (0, y, self.width, 1)) >= share]
        return rows[len(rows) // 2] if rows else None

    def words(self):
        """(text, centre x, centre y) of each word OCR reads, in window coordinates. The picture is
        read twice, as dark text on light and as light text on dark, each cut to black and white at
        a fixed level: OCR's own choice of level takes the orange page for text."""
        if self._words is None:
            self._words = []
            for variant in (["-threshold", "55%"], ["-negate", "-threshold", "50%"]):
                plain = self.path + ".ocr.png"
                subprocess.run(["convert", self.path, "-colorspace", "Gray", *variant, plain], check=True)
                tsv = subprocess.run(["tesseract", plain, "-", "--psm", "11", "tsv"], capture_output=True,
                                     text=True).stdout
                os.remove(plain)
                for line in tsv.splitlines()[1:]:
                    cells = line.split("\t")
                    if len(cells) == 12 and cells[11].strip():
                        left, top, width, height = (int(cells[i]) for i in range(6, 10))
                        self._words.append((cells[11].strip(), left + width / 2, top + height / 2))
        return self._words

    def find_all(self, phrase):
        """The centres of the first words of phrase wherever OCR read its words one after another,
        each close to the word wanted (OCR misreads a letter now and then), top to bottom."""
        wanted = phrase.split()
        words = self.words()
        found = set()
        for start in range(len(words) - len(wanted) + 1):
            if all(similar(read, word) for (read, _, _), word in zip(words[start:start + len(wanted)], wanted)):
                # Both readings of the picture find the same text: one place per line.
                if not any(abs(y - words[start][2]) < 8 for _, y in found):
                    found.add((words[start][1], words[start][2]))
        return sorted(found, key=lambda place: place[1])

    def find(self, phrase):
        places = self.find_all(phrase)
        return places[0] if places else None

    def read(self, box):
        """The one line of text OCR reads in the box (x, y, width, height), enlarged: short texts such
        as a field's number read better alone than among the page's."""
        x, y, w, h = (int(v) for v in box)
        part = self.path + ".part.png"
        subprocess.run(["convert", self.path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-resize", "400%",
                        "-colorspace", "Gray", "-negate", part], check=True)
        line = subprocess.run(["tesseract", part, "-", "--psm", "7"], capture_output=True, text=True).stdout
        os.remove(part)
        return line.strip()

    def text(self):
        return " ".join(w for w, _, _ in self.words())


class Launcher:
    """The deployed launcher in the run's Wine prefix, and its one window."""

    def __init__(self, wine, deployed, out):
        self.wine, self.deployed, self.out = wine, deployed, out
        self.process = None
        self.window = None
        self.shots = 0
        self.starts = 0
        self.log = None

    def start(self):
        env = dict(self.wine.env, QSG_RHI_BACKEND="opengl")
        self.starts += 1
        # A window program's console lines reach a file only through handles it inherits: cmd hands
        # it the redirected ones, and waits for it to end. The file lies in the prefix's C: drive,
        # whose path needs no quoting inside cmd's command.
        name = "launcher-%d.log" % self.starts
        self.log = self.wine.host_path("C:\\" + name)
        self.process = subprocess.Popen(["wine", "cmd", "/c", "kelvra-launcher.exe > C:\\%s 2>&1" % name],
                                        cwd=self.deployed, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: self.find_window(TITLE), 120, "the launcher's window appears")

    def console(self):
        """What the running launcher has written to its console so far."""
        if not self.log or not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8", errors="replace") as lines:
            return lines.read()

    def find_window(self, title):
        """The visible window whose title begins with title."""
        found = xdotool(self.wine, "search", "--onlyvisible", "--name", "^" + re.escape(title))
        ids = found.stdout.split() if found.returncode == 0 else []
        return ids[0] if ids else None

    def origin(self):
        """The window's top left corner on the display. Wine may give the window a new X window
        (after the folder dialog, for one): then it is found again by its title."""
        for _ in range(2):
            shell = xdotool(self.wine, "getwindowgeometry", "--shell", self.window).stdout
            values = dict(line.split("=", 1) for line in shell.split())
            if "X" in values:
                return int(values["X"]), int(values["Y"])
            self.window = wait_for(lambda: self.find_window(TITLE), 30, "the launcher's window is there again")
        raise StepFailed("the launcher's window has no place on the display")

    def picture(self, name=None):
        """A screenshot of the window: with a name, the next step's picture in the output folder;
        without, "probe.png" there, which the next probe replaces."""
        if name:
            self.shots += 1
            label = "%02d-%s" % (self.shots, name)
        else:
            label = "probe"
        path = os.path.join(self.out, label + ".png")
        x, y = self.origin()
        subprocess.run(["import", "-window", "root", "-crop", "910x540+%d+%d" % (x, y), "+repage", path],
                       env=self.wine.env, check=True)
        return Picture(path)

    def wait_for_picture(self, condition, timeout, what):
        """The first screenshot that fulfils condition."""
        def fulfilled():
            picture = self.picture()
            return picture if condition(picture) else None
        return wait_for(fulfilled, timeout, what)

    def click(self, x, y):
        ox, oy = self.origin()
        xdotool(self.wine, "mousemove", str(int(ox + x)), str(int(oy + y)))
        time.sleep(0.2)
        xdotool(self.wine, "click", "1")
        time.sleep(0.5)

    def click_text(self, phrase, timeout=30):
        where = self.wait_for_picture(lambda p: p.find(phrase), timeout, "%r shows" % phrase).find(phrase)
        self.click(*where)

    def keys(self, *keys, times=1):
        xdotool(self.wine, "windowfocus", "--sync", self.window)
        for _ in range(times):
            for key in keys:
                xdotool(self.wine, "key", "--clearmodifiers", key)
                time.sleep(0.15)
        time.sleep(0.5)

    def type(self, text):
        xdotool(self.wine, "type", "--delay", "60", text)
        time.sleep(0.3)

    def close(self):
        """Closes the window as the system does when the player closes it (WM_CLOSE, which taskkill
        without /f sends; without a window manager in the virtual display, Wine takes Alt+F4 for no
        one's) and waits for the window to go and the process to end with exit code 0: the installer
        waits for the launcher's process to end, and a player's launcher must not stay behind its
        closed window."""
        if self.process is None:
            return
        if self.process.poll() is None:
            subprocess.run(["wine", "taskkill", "/im", "kelvra-launcher.exe"], env=self.wine.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: not self.find_window(TITLE), 30, "the launcher's window closes")
            wait_for(lambda: self.process.poll() is not None, 15, "the launcher's process ends after its window")
            expect("the launcher's exit code", self.process.returncode, 0)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process = None


class Run:
    """The run's world: its virtual display, Wine prefix, update server and launcher."""

    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.build = os.path.abspath(args.build)
        self.fixtures = os.path.join(self.build, "tests", "platform-win", "signature-fixtures")
        self.served = tempfile.mkdtemp(prefix="kelvra-wine-served-")
        self.server = self.display = self.wine = self.launcher = None

    def prepare(self):
        self.display = Display()
        self.wine = Wine(os.path.join(self.build, "wineprefix-e2e"), self.display.name)
        self.launcher = Launcher(self.wine, os.path.abspath(self.args.deployed), self.out)
        # Wine's TLS takes no root from the application (the launcher's build names the test root
        # as its extra TLS root): the prefix's user trusts it instead, as a tester's Windows would.
        subprocess.run(["wine", os.path.abspath(self.args.trust_root), os.path.join(self.build, "pki", "root.pem")],
                       env=self.wine.env, check=True)
        users = os.path.join(self.wine.drive_c, "users")
        user = next(name for name in os.listdir(users) if name not in ("Public", "public"))
        self.support_windows = "C:\\users\\%s\\AppData\\Roaming\\Kelvra\\Kelvra Launcher" % user
        self.support = self.wine.host_path(self.support_windows)
        self.game = self.wine.host_path(GAME_FOLDER)

    def serve(self, versions, dll="Kelvra.dll"):
        shutil.copyfile(os.path.join(self.fixtures, dll), os.path.join(self.served, "Kelvra.dll"))
        shutil.copyfile(os.path.join(self.fixtures, "kelvra_cli.exe"), os.path.join(self.served, "kelvra_cli.exe"))
        with open(os.path.join(self.served, "versions.json"), "w") as manifest:
            json.dump(versions, manifest)
        if self.server is None:
            pki = os.path.join(self.build, "pki")
            self.server = subprocess.Popen(
                [sys.executable, os.path.join(SOURCE, "tools", "update-server.py"), "--root", self.served,
                 "--cert", os.path.join(pki, "tls.pem"), "--key", os.path.join(pki, "tls.key"), "--port", str(PORT)],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.server.stdout.readline()  # the listening address: the server accepts connections

    def step(self, name, action):
        print("step: " + name, flush=True)
        try:
            action()
        except StepFailed as failure:
            try:
                self.launcher.picture("failed-" + re.sub(r"\W+", "-", name))
            except Exception:  # noqa: BLE001 - the window may be gone; the failure is what matters
                pass
            log = "".join(line for line in self.launcher.console().splitlines(True) if not line.startswith("ALSA lib"))
            raise StepFailed("%s: %s\nThe launcher's console:\n%s" % (name, failure, log)) from None

    def stop(self):
        try:
            if self.launcher:
                self.launcher.close()
        except StepFailed:
            pass
        if self.server:
            self.server.terminate()
            self.server.wait()
        if self.wine:
            # The launcher's console lines, kept beside the screenshots.
            for start in range(1, self.launcher.starts + 1):
                log = self.wine.host_path("C:\\launcher-%d.log" % start)
                if os.path.exists(log):
                    shutil.copy(log, self.out)
            self.wine.close()
        if self.display:
            self.display.close()
        shutil.rmtree(self.served, ignore_errors=True)

    def stored_settings(self):
        reader = subprocess.run(["wine", os.path.abspath(self.args.store_file), "read",
                                 self.support_windows + "\\settings.dat"], env=self.wine.env,
                                capture_output=True)
        if reader.returncode != 0:
            raise StepFailed("the settings store could not be read back: " + reader.stderr.decode(errors="replace"))
        return json.loads(reader.stdout.decode("utf-8"))

    def installed(self, name):
        with open(os.path.join(self.support, name), "rb") as installed:
            return installed.read()

    def fixture(self, name):
        with open(os.path.join(self.fixtures, name), "rb") as fixture:
            return fixture.read()


def status_icon_is(colour):
    return lambda picture: picture.share_of(colour, STATUS_ICON) > 0.03


def on_home_page(picture):
    return picture.share_of(ORANGE) < 0.2 and picture.find("PLAY")


def walk(run):
    launcher = run.launcher

    def setup_page_in_a_fresh_prefix():
        launcher.start()
        picture = launcher.wait_for_picture(
            lambda p: p.share_of(ORANGE) > 0.5 and p.find("Select your Battleborn directory"), 120,
            "the orange setup page asks for the game folder")
        launcher.picture("setup-page")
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
        time.sleep(1.0)
        if launcher.find_window(DIALOG_TITLE):  # the first Return entered the folder
            xdotool(run.wine, "key", "Return")
        wait_for(lambda: not launcher.find_window(DIALOG_TITLE), 20, "the folder dialog closes")
        launcher.wait_for_picture(on_home_page, 60, "the home page follows the setup page")
        launcher.picture("home-page")

    def components_installed_and_verified():
        launcher.click_text("PLAY")  # the top bar, with the update-status icon
        launcher.wait_for_picture(status_icon_is(GREEN), 120, "the update-status icon turns green")
        expect("the installed Kelvra.dll", run.installed("Kelvra.dll"), run.fixture("Kelvra.dll"))
        expect("the installed kelvra_cli.exe", run.installed("kelvra_cli.exe"), run.fixture("kelvra_cli.exe"))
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
        run.serve(dict(VERSIONS, DLL=6), dll="Kelvra-other-publisher.dll")
        launcher.start()
        launcher.click_text("PLAY")
        launcher.wait_for_picture(status_icon_is(RED), 120, "the update-status icon turns red")
        expect("the installed Kelvra.dll", run.installed("Kelvra.dll"), run.fixture("Kelvra.dll"))
        wait_for(lambda: "not signed by the update publisher" in launcher.console(), 10,
                 "the console says that the DLL is not the publisher's")
        launcher.picture("other-publisher-refused")
        launcher.close()

    os.makedirs(os.path.join(run.game, "Binaries", "Win64"))
    open(os.path.join(run.game, "Binaries", "Win64", "Battleborn.exe"), "wb").close()
    run.serve(VERSIONS)
    run.step("the setup page in a fresh prefix", setup_page_in_a_fresh_prefix)
    run.step("the game folder chosen in Wine's folder dialog", folder_chosen_in_wines_dialog)
    run.step("the components installed and verified", components_installed_and_verified)
    run.step("sensitivity Y typed", setting_typed)
    run.step("mission 14 and character 30 chosen", mission_and_character_chosen)
    run.step("Launch PvE! starts the Windows tool", launched_as_a_windows_program)
    run.step("the second start goes home with the settings kept", second_start_goes_home)
    run.step("a DLL signed by someone else is refused", other_publisher_refused)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deployed", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--store-file", required=True, help="store_file.exe")
    parser.add_argument("--trust-root", required=True, help="trust_root.exe")
    run = Run(parser.parse_args())
    try:
        run.prepare()
        walk(run)
    except StepFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        run.stop()
    print("all steps passed; screenshots in " + run.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
