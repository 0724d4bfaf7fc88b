"""The deployed Windows launcher under Wine, as a player sees and drives it: shared by the runs in this
folder (the first run, the self-update).

Wine offers no accessibility tree to Linux tools, so a run finds what it clicks by reading the window
as a person would (OCR of short texts) and checks each page by what a person sees (the orange of the
setup and update pages, the green or red of the update-status icon). A run has a virtual display and
a Wine prefix of its own, whose user trusts the test TLS root, and the real local HTTPS update server.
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

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "platform-win"))
from winedesktop import Display, Wine, xdotool  # noqa: E402

PORT = 47443
TITLE = "Kelvra Launcher"
ORANGE, GREEN, RED = (0xFF, 0x98, 0x00), (0x4C, 0xAF, 0x50), (0xF4, 0x43, 0x36)
# The update-status icon, right of the logo in the top bar (window coordinates).
STATUS_ICON = (70, 15, 40, 35)


# Seconds from WM_CLOSE until the launcher's window is gone and its process has ended: the player's
# bound, which the start-and-close runs count against, and the bound past which the process is taken
# for hung (a loaded machine slows Wine's every step, but never by this much).
PROCESS_END = 5
PROCESS_HUNG = 30


class StepFailed(Exception):
    pass


def wait_for(condition, timeout, what, step=0.5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise StepFailed("timed out after %d s waiting until %s" % (timeout, what))


def similar(read, wanted):
    """Whether OCR's reading of a word is close enough to the word wanted."""
    return difflib.SequenceMatcher(None, read.lower(), wanted.lower()).ratio() >= 0.75


def windows_program_runs(file_name, wine):
    """Whether a Windows program of that file name runs in wine's prefix: Wine makes the program as its
    starter named it (a Windows path, or a bare name whose ".exe" may be left out) the first word of
    its process's command line, and every process of a prefix, those its programs start among them,
    carries the prefix in its environment. Runs in other prefixes (other tests at the same time) do
    not count."""
    wanted = file_name.lower()
    prefix = b"WINEPREFIX=" + os.fsencode(wine.env["WINEPREFIX"])
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                program = cmdline.read().split(b"\0", 1)[0].decode(errors="replace")
            name = re.split(r"[\\/]", program.strip('"'))[-1].lower()
            if wanted not in (name, name + ".exe"):
                continue
            with open("/proc/%s/environ" % pid, "rb") as environment:
                if prefix in environment.read().split(b"\0"):
                    return True
        except OSError:  # ended meanwhile
            continue
    return False


def crashed_programs(wine):
    """The programs of wine's prefix whose crash Wine's debugger holds, its crash dialog over the
    display, each as "name (process id)": the debugger ("winedbg --auto") runs as the crashed program's
    child. winedbg lists the prefix's processes as a tree, each level three columns further in, and
    marks its own process (the one listing) with "=" instead of a blank."""
    if not windows_program_runs("winedbg.exe", wine):
        return []
    listing = subprocess.run(["winedbg", "--command", "info process"], env=wine.env, capture_output=True,
                             text=True).stdout
    crashed, ancestors, top = [], [], None
    for line in listing.splitlines():
        # " 00000138 4        'services.exe'", " 0000022c 1        \_ 'winedbg.exe'"
        entry = re.match(r"([ =])([0-9a-f]{8}) +\d+ +(?:\\_ )?'(.*)'$", line)
        if not entry:
            continue
        mark, pid, name = entry.groups()
        column = line.index("'")
        top = column if top is None else top
        del ancestors[(column - top) // 3:]
        if name.lower() == "winedbg.exe" and mark != "=" and ancestors:
            crashed.append("%s (process %s)" % ancestors[-1])
        ancestors.append((name, pid[4:]))
    return crashed


def contents(path):
    with open(path, "rb") as file:
        return file.read()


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
        """(text, centre x, centre y) of each word OCR reads, in window coordinates."""
        if self._words is None:
            self._words = self._ocr()
        return self._words

    def _ocr(self, box=None, scale=1):
        """The words of the picture or of a box (x, y, width, height) of it, enlarged scale times. The
        picture is read as dark text on light, as light text on dark, and for the white text on the
        orange pages, each cut to black and white at a fixed level: OCR's own choice of level takes
        the orange page for text. A box holds one line (a button's label inside its outline), read also
        as one line: read only as sparse text, the outline around a sans-serif label hides the label."""
        x0, y0, w, h = (int(v) for v in box) if box else (0, 0, self.width, self.height)
        words = []
        for variant in (["-threshold", "55%"], ["-negate", "-threshold", "50%"], ["-threshold", "75%", "-negate"]):
            plain = self.path + ".ocr.png"
            subprocess.run(["convert", self.path, "-crop", "%dx%d+%d+%d" % (w, h, x0, y0), "+repage",
                            "-resize", "%d%%" % (100 * scale), "-colorspace", "Gray", *variant, plain], check=True)
            for layout in ("11", "7") if box else ("11",):
                tsv = subprocess.run(["tesseract", plain, "-", "--psm", layout, "tsv"], capture_output=True,
                                     text=True).stdout
                for line in tsv.splitlines()[1:]:
                    cells = line.split("\t")
                    if len(cells) == 12 and cells[11].strip():
                        left, top, width, height = (int(cells[i]) for i in range(6, 10))
                        words.append((cells[11].strip(), x0 + (left + width / 2) / scale,
                                      y0 + (top + height / 2) / scale))
            os.remove(plain)
        return words

    def find_all(self, phrase, box=None):
        """The centres of the first words of phrase wherever OCR read its words one after another,
        each close to the word wanted (OCR misreads a letter now and then), top to bottom. With a box,
        only there, enlarged: a small label among lines (a button's outline) reads better alone."""
        wanted = phrase.split()
        words = self._ocr(box, 4) if box else self.words()
        found = set()
        for start in range(len(words) - len(wanted) + 1):
            if all(similar(read, word) for (read, _, _), word in zip(words[start:start + len(wanted)], wanted)):
                # Both readings of the picture find the same text: one place per line.
                if not any(abs(y - words[start][2]) < 8 for _, y in found):
                    found.add((words[start][1], words[start][2]))
        return sorted(found, key=lambda place: place[1])

    def find(self, phrase, box=None):
        places = self.find_all(phrase, box)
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
        # The launcher chooses its graphics back end itself, as on a player's computer.
        env = self.wine.env
        self.starts += 1
        # A window program's console lines reach a file only through handles it inherits: cmd hands
        # it the redirected ones, and waits for it to end. The file lies in the prefix's C: drive,
        # whose path needs no quoting inside cmd's command.
        name = "launcher-%d.log" % self.starts
        self.log = self.wine.host_path("C:\\" + name)
        self.process = subprocess.Popen(["wine", "cmd", "/c", "kelvra-launcher.exe > C:\\%s 2>&1" % name],
                                        cwd=self.deployed, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for(self.launcher_window, 120, "the launcher's window appears")

    def console(self):
        """What the running launcher has written to its console so far."""
        if not self.log or not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8", errors="replace") as lines:
            return lines.read()

    def find_window(self, title):
        """The visible window whose title begins with title."""
        return self._window_named("^" + re.escape(title))

    def launcher_window(self):
        """The launcher's visible window, titled TITLE and nothing more: the installer's window,
        "Kelvra Launcher 3.0: Installing", is not the launcher's."""
        return self._window_named("^" + re.escape(TITLE) + "$")

    def _window_named(self, pattern):
        found = xdotool(self.wine, "search", "--onlyvisible", "--name", pattern)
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
            self.window = wait_for(self.launcher_window, 30, "the launcher's window is there again")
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
            # A Wine program that crashed meanwhile leaves its crash dialog over the window: no picture
            # will show what the step waits for.
            crashed = crashed_programs(self.wine)
            if crashed:
                raise StepFailed("Wine's crash dialog for %s covers the display" % ", ".join(crashed))
            picture = self.picture()
            return picture if condition(picture) else None
        return wait_for(fulfilled, timeout, what)

    def click(self, x, y):
        """A click at (x, y) of the window, which has the focus first, as a window the player clicks in
        has: a click that itself activates a window just shown was lost now and then on a loaded machine."""
        xdotool(self.wine, "windowfocus", "--sync", self.window)
        ox, oy = self.origin()
        xdotool(self.wine, "mousemove", str(int(ox + x)), str(int(oy + y)))
        time.sleep(0.2)
        xdotool(self.wine, "click", "1")
        time.sleep(0.5)

    def click_text(self, phrase, timeout=30):
        """A click on the phrase once it stands at the same place in two pictures one after another: a
        page that slides in (the page stack's transition) takes no click until it is in place, and under
        Wine on a loaded machine the slide lasts seconds."""
        places = []

        def settled(picture):
            places.append(picture.find(phrase))
            before, now = places[-2:] if len(places) > 1 else (None, places[-1])
            return before and now and abs(now[0] - before[0]) <= 3 and abs(now[1] - before[1]) <= 3
        self.wait_for_picture(settled, timeout, "%r shows and stands still" % phrase)
        self.click(*places[-1])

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

    def adopt(self, timeout):
        """Takes over the window of a launcher that another program started (the installer): its
        console and exit code are that program's."""
        self.process = self.log = None
        self.window = wait_for(self.launcher_window, timeout, "the launcher's window appears")

    def close(self):
        """Closes the window as the system does when the player closes it (WM_CLOSE, which taskkill
        without /f sends; without a window manager in the virtual display, Wine takes Alt+F4 for no
        one's) and expects the window gone and the process ended, with exit code 0 when this run
        started it: the installer waits for the launcher's process to end, and a player's launcher
        must not stay behind its closed window. The seconds that took. A process still there after
        PROCESS_HUNG seconds leaves a backtrace of every thread beside the screenshots."""
        if self.window is None:
            return 0.0
        started_here = self.process is not None
        if started_here and self.process.poll() is not None:
            raise StepFailed("the launcher ended by itself, with exit code %d" % self.process.returncode)
        subprocess.run(["wine", "taskkill", "/im", "kelvra-launcher.exe"], env=self.wine.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        asked = time.monotonic()
        try:
            if started_here:
                ended = lambda: self.process.poll() is not None  # noqa: E731
            else:
                ended = lambda: not windows_program_runs("kelvra-launcher.exe", self.wine)  # noqa: E731
            try:
                wait_for(lambda: ended() and not self.launcher_window(), PROCESS_HUNG,
                         "the launcher's window closes and its process ends", step=0.1)
            except StepFailed:
                self.backtrace("hung-after-close")
                raise
            took = time.monotonic() - asked
            if started_here:
                expect("the launcher's exit code", self.process.returncode, 0)
            return took
        finally:
            if started_here and self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process = self.window = None

    def backtrace(self, name):
        """Every thread of the prefix's processes, the launcher's among them, as winedbg sees them,
        into name.txt in the output folder; the launcher's own process ids first."""
        processes = subprocess.run(["winedbg", "--command", "info process"], env=self.wine.env,
                                   capture_output=True, text=True).stdout
        with open(os.path.join(self.out, name + ".txt"), "w") as out:
            out.write(processes)
            for line in processes.splitlines():
                pid = re.search(r"\b[0-9a-f]{8}\b", line)
                if pid and "kelvra-launcher.exe" in line.lower():
                    out.write(subprocess.run(["winedbg", "--command", "bt all", "0x" + pid.group()],
                                             env=self.wine.env, capture_output=True, text=True).stdout)
                    break  # "bt all" shows every process of the prefix


class WineRun:
    """A run's world: its virtual display, Wine prefix, update server and launcher."""

    def __init__(self, build, out, store_file):
        self.out = os.path.abspath(out)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.build = os.path.abspath(build)
        self.store_file = os.path.abspath(store_file)
        self.fixtures = os.path.join(self.build, "tests", "platform-win", "signature-fixtures")
        self.served = tempfile.mkdtemp(prefix="kelvra-wine-served-")
        # Every request the update server receives, one path a line, kept beside the screenshots.
        self.request_log = os.path.join(self.out, "update-server-requests.log")
        self.server = self.display = self.wine = self.launcher = None
        self.directives = None

    def prepare(self, prefix_name, trust_root):
        self.display = Display()
        self.wine = Wine(os.path.join(self.build, prefix_name), self.display.name)
        # Wine's TLS takes no root from the application (the launcher's build names the test root
        # as its extra TLS root): the prefix's user trusts it instead, as a tester's Windows would.
        subprocess.run(["wine", os.path.abspath(trust_root), os.path.join(self.build, "pki", "root.pem")],
                       env=self.wine.env, check=True)
        users = os.path.join(self.wine.drive_c, "users")
        user = next(name for name in os.listdir(users) if name not in ("Public", "public"))
        self.support_windows = "C:\\users\\%s\\AppData\\Roaming\\Kelvra\\Kelvra Launcher" % user
        self.support = self.wine.host_path(self.support_windows)

    def serve(self, versions, files, directives=""):
        """Serves versions.json and the files ({served name: path}); the directives (see the server)
        apply to every request. The server starts again when they change."""
        for name, path in files.items():
            shutil.copyfile(path, os.path.join(self.served, name))
        with open(os.path.join(self.served, "versions.json"), "w") as manifest:
            json.dump(versions, manifest)
        if self.server is not None and directives != self.directives:
            self.server.terminate()
            self.server.wait()
            self.server = None
        if self.server is None:
            pki = os.path.join(self.build, "pki")
            command = [sys.executable, os.path.join(SOURCE, "tools", "update-server.py"), "--root", self.served,
                       "--cert", os.path.join(pki, "tls.pem"), "--key", os.path.join(pki, "tls.key"),
                       "--port", str(PORT)]
            command += ["--log", self.request_log]
            if directives:
                command += ["--directives", directives]
            with tempfile.TemporaryFile() as errors:
                self.server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors)
                # The listening address: the server accepts connections. A server that could not
                # listen ends instead, and the launcher would meet whatever else holds the port.
                if not self.server.stdout.readline():
                    self.server.wait()
                    self.server = None
                    errors.seek(0)
                    reason = errors.read().decode(errors="replace").strip().splitlines()
                    raise StepFailed("the update server did not start on port %d: %s"
                                     % (PORT, reason[-1] if reason else "no reason given"))
            self.directives = directives

    def requests_for(self, name):
        """How many requests for the served file name the update server has received."""
        if not os.path.exists(self.request_log):
            return 0
        with open(self.request_log, encoding="utf-8") as log:
            return sum(1 for path in log.read().splitlines() if path.rsplit("/", 1)[-1] == name)

    def seed_settings(self, game_folder, settings):
        """The state after a first run: the game folder (a Windows path) with the game's executable, and
        the settings store holding settings, written through the system's data protection."""
        game = self.wine.host_path(game_folder + "\\Binaries\\Win64")
        os.makedirs(game)
        open(os.path.join(game, "Battleborn.exe"), "wb").close()
        os.makedirs(self.support)
        subprocess.run(["wine", self.store_file, "write", self.support_windows + "\\settings.dat"],
                       input=json.dumps(settings).encode(), env=self.wine.env, check=True)

    def display_picture(self, name):
        """A screenshot of the whole display, for a window other than the launcher's, as name.png in
        the output folder."""
        path = os.path.join(self.out, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.wine.env, check=True)
        return Picture(path)

    def fixture(self, name):
        return os.path.join(self.fixtures, name)

    def step(self, name, action):
        print("step: " + name, flush=True)
        try:
            action()
        except StepFailed as failure:
            evidence = "failed-" + re.sub(r"\W+", "-", name)
            try:
                self.launcher.picture(evidence)
            except Exception:  # noqa: BLE001 - the window may be gone; the failure is what matters
                pass
            # What every thread of a launcher that still runs was doing when the step gave up.
            if windows_program_runs("kelvra-launcher.exe", self.wine):
                self.launcher.backtrace(evidence)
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
            for start in range(1, self.launcher.starts + 1 if self.launcher else 1):
                log = self.wine.host_path("C:\\launcher-%d.log" % start)
                if os.path.exists(log):
                    shutil.copy(log, self.out)
            self.wine.close()
        if self.display:
            self.display.close()
        shutil.rmtree(self.served, ignore_errors=True)

    def stored_settings(self):
        reader = subprocess.run(["wine", self.store_file, "read", self.support_windows + "\\settings.dat"],
                                env=self.wine.env, capture_output=True)
        if reader.returncode != 0:
            raise StepFailed("the settings store could not be read back: " + reader.stderr.decode(errors="replace"))
        return json.loads(reader.stdout.decode("utf-8"))


def status_icon_is(colour):
    return lambda picture: picture.share_of(colour, STATUS_ICON) > 0.03


def on_home_page(picture):
    return picture.share_of(ORANGE) < 0.2 and picture.find("PLAY")


def try_again(picture):
    """Where the update page's "Try again" button is, below its failure line, or None."""
    failure = picture.find("The update failed.")
    if not failure:
        return None
    # The failure line may take two lines before the button; the time of the last check stands below
    # it, and the box must hold the button's line alone.
    top = int(failure[1]) + 17
    last_check = picture.find("Last checked at")
    bottom = int(last_check[1]) - 10 if last_check and last_check[1] > top else top + 90
    return picture.find("Try again", (305, top, 300, bottom - top))


def command_line(*options):
    """The run's command line: --build, --out, --store-file, --trust-root and the run's own options,
    given as (name, help), all required."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the Windows build folder")
    parser.add_argument("--out", required=True, help="the folder for the screenshots")
    parser.add_argument("--store-file", required=True, help="store_file.exe")
    parser.add_argument("--trust-root", required=True, help="trust_root.exe")
    for name, meaning in options:
        parser.add_argument(name, required=True, help=meaning)
    return parser.parse_args()


def walk_through(make_run, args, walk):
    """Prepares a run, walks its steps and stops it; the exit code. A failed run is the test's failure:
    it is never walked again, since a second walk would hide the very fault the first one met."""
    run = make_run(args)
    try:
        run.prepare(args)
        walk(run)
    except StepFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr, flush=True)
        return 1
    finally:
        run.stop()
    print("all steps passed; screenshots in " + run.out)
    return 0
