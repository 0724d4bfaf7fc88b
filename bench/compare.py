#!/usr/bin/env python3
"""The launcher side by side with a bare Qt Quick window, in one run, on one display.

Started by bench/compare.sh, which gives it a private network namespace and a virtual display. Runs,
interleaved and N times each:

- the first frame: the bare window (orange page, busy indicator) and the launcher with a fresh home
  folder; the time from starting the process to the end of its first frame swap, as Qt's render loop
  reports it on standard error;
- the home page: the bare window playing the launcher's background video, and the launcher with a
  stored game folder, so that it opens its home page; resident memory and processor share once both
  have settled.

Both programs play their sound into a private PulseAudio server with a null sink. Prints the medians
and the launcher's ratios to the bare window; the last line is
    ratios: first-frame X.XX rss X.XX cpu X.XX

With --windows and --windows-bare, the deployed Windows launcher and the same bare window, cross-built and
deployed the same way, then run against each other under Wine, in rounds of their own after the Linux
ones (one prefix, made and its Wine server started beforehand and not counted, and each program's
first start not counted either, as on Linux). The launcher chooses its graphics back end itself; the bare window is told to draw as
the launcher ends up drawing under Wine, with OpenGL on the window's thread, since Direct3D 11 draws
nothing there. Their first pages are read off the screen (the first orange pixel), since their render
loops' logs do not reach us through Wine; resident memory is the program's own process, without Wine's
services. Neither plays its video under Wine 8 (docs/windows-media-under-wine.md): their home pages are
measured as they are.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Qt's render loop logs the renderer's work on a frame, then the end of that frame's swap; a frame
# skipped while the window is not yet exposed logs only the latter.
RENDERED_LINE = "time in renderer:"
SWAPPED_LINE = "frame rendered in"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def home_env(home, extra=None):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/.local/share", XDG_CONFIG_HOME=home + "/.config",
               XDG_CACHE_HOME=home + "/.cache")
    env.update(extra or {})
    return env


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def first_frame_seconds(command, env, timeout=60):
    """Seconds from starting the process to the end of its first frame."""
    env = dict(env, QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true\nqt.scenegraph.time.renderer.debug=true")
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        rendered = False
        for line in process.stderr:
            rendered = rendered or RENDERED_LINE in line
            if rendered and SWAPPED_LINE in line:
                return time.monotonic() - started
            if time.monotonic() - started > timeout:
                break
        raise RuntimeError(f"{command[0]} drew no frame")
    finally:
        stop(process)


def first_page_seconds(command, env, timeout=120):
    """Seconds from starting the process until its window shows the orange of its first page, read off
    the screen: the measure for a program whose render loop's log does not reach us (under Wine)."""
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < timeout:
            if shows_orange_page():
                return time.monotonic() - started
            time.sleep(0.05)
        raise RuntimeError(f"{command[0]} showed no page")
    finally:
        stop(process)


def resident_megabytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError("no VmRSS")


def processor_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the line
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def shows_orange_page():
    """Whether the window's middle shows the orange (#FF9800) of the loading and setup pages, not a home
    page. The screen's pixel is read as ImageMagick prints it, "srgb(R,G,B)", within a few steps of
    the orange (Xvfb's 24-bit visual does not give it back to the step)."""
    pixel = subprocess.run(["import", "-window", "root", "-crop", "1x1+600+270", "txt:-"], capture_output=True,
                           text=True).stdout
    found = re.search(r"srgb\((\d+),(\d+),(\d+)\)", pixel)
    return bool(found) and all(abs(int(value) - wanted) <= 12
                               for value, wanted in zip(found.groups(), (0xFF, 0x98, 0x00)))


def settled_load(command, env, warm_up, measured, shot=None, through_orange=False, timeout=120):
    """Median resident memory (MB) and processor share (% of one core) warm_up seconds after the home
    page: with through_orange, once the orange loading page has shown and gone (within timeout), else
    from the start. Fails when the window still shows an orange page then."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if through_orange:
            started = time.monotonic()
            seen = False
            while not seen or shows_orange_page():
                seen = seen or shows_orange_page()
                if time.monotonic() - started > timeout or process.poll() is not None:
                    raise RuntimeError(f"{command[0]} did not leave its orange pages")
                time.sleep(0.1)
        time.sleep(warm_up)
        if process.poll() is not None:
            raise RuntimeError(f"{command[0]} ended early with {process.returncode}")
        resident = []
        cpu_before, clock_before = processor_seconds(process.pid), time.monotonic()
        while time.monotonic() - clock_before < measured:
            time.sleep(0.5)
            resident.append(resident_megabytes(process.pid))
        cpu = (processor_seconds(process.pid) - cpu_before) / (time.monotonic() - clock_before) * 100.0
        if shot:
            subprocess.run(["import", "-window", "root", shot], check=False)
        if shows_orange_page():
            raise RuntimeError(f"{command[0]} did not reach its home page")
        return statistics.median(resident), cpu
    finally:
        stop(process)


def start_audio_server(runtime):
    """A private PulseAudio server whose only output is a null sink; returns the server process."""
    os.chmod(runtime, 0o700)
    socket = os.path.join(runtime, "native")
    os.environ.update(XDG_RUNTIME_DIR=runtime, PULSE_SERVER="unix:" + socket)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
         "module-null-sink sink_name=nullsink", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return server
        time.sleep(0.1)
    stop(server)
    raise RuntimeError("pulseaudio did not come up")


class WineLauncher:
    """The deployed Windows launcher in a Wine prefix of the comparison's own."""

    GAME = "C:\\Kelvra Game"

    def __init__(self, scratch, deployed, store_file):
        self.store_file = store_file
        self.prefix = os.path.join(scratch, "wineprefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.command = ["wine", os.path.join(deployed, "kelvra-launcher.exe")]
        os.makedirs(self.prefix)
        subprocess.run(["wineserver", "--persistent"], env=self.env, check=True)
        # Wine makes the prefix for the first program of the session, which does nothing here: a
        # "wineboot --init" of our own would make it a second time, with a second service manager.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        users = os.path.join(self.prefix, "drive_c", "users")
        self.user = next(name for name in os.listdir(users) if name.lower() != "public")
        self.company = os.path.join(users, self.user, "AppData", "Roaming", "Kelvra")
        os.makedirs(os.path.join(self.prefix, "drive_c", "Kelvra Game", "Binaries", "Win64"), exist_ok=True)

    def forget_settings(self):
        shutil.rmtree(self.company, ignore_errors=True)

    def store_game_folder(self):
        """A settings store holding only the game folder, protected for the prefix's user."""
        self.forget_settings()
        os.makedirs(os.path.join(self.company, "Kelvra Launcher"))
        settings = "C:\\users\\%s\\AppData\\Roaming\\Kelvra\\Kelvra Launcher\\settings.dat" % self.user
        subprocess.run(["wine", self.store_file, "write", settings], input=json.dumps({"battlebornPath": self.GAME}).encode(),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)


def ratio(launcher, bare):
    return launcher / bare if bare else float("nan")


def measure_pair(pair, runs, warm_up, measured, shots, first_start, before_home=lambda: None):
    """Interleaved runs of the pair [(name, first-start command, its fresh environment, home-page command,
    its environment, whether the home page comes through orange pages)]: each program's first start
    with first_start(command, env), then (after before_home()) its home page's settled load, after one
    home-page start of each that is not counted. Screenshots go to the files that shots(name) names.
    Medians by name."""
    starts = {name: [] for name, *_ in pair}
    for run in range(runs):
        for name, command, fresh_env, *_ in pair:
            starts[name].append(first_start(command, fresh_env()))
        print(f"first start {run + 1}/{runs}: " + ", ".join(f"{name} {values[-1]:.3f} s" for name, values in starts.items()),
              flush=True)
    before_home()
    for _, _, _, command, env, through_orange in pair:
        settled_load(command, env, 3, 0.5, through_orange=through_orange)
    loads = {name: [] for name, *_ in pair}
    for run in range(runs):
        for name, _, _, command, env, through_orange in pair:
            shot = shots(name) if run == 0 else None
            loads[name].append(settled_load(command, env, warm_up, measured, shot, through_orange))
        print(f"home page {run + 1}/{runs}: " +
              ", ".join(f"{name} {values[-1][0]:.1f} MB {values[-1][1]:.1f} %" for name, values in loads.items()),
              flush=True)
    return ({name: statistics.median(values) for name, values in starts.items()},
            {name: statistics.median(rss for rss, _ in values) for name, values in loads.items()},
            {name: statistics.median(cpu for _, cpu in values) for name, values in loads.items()})


def print_pair(title, start_label, runs, starts, rss, cpu, bare, launcher):
    print(f"{title}: medians of {runs} runs each   bare window   launcher")
    print(f"  {start_label:32} {starts[bare]:9.3f} s  {starts[launcher]:7.3f} s")
    print(f"  {'home page: RSS':32} {rss[bare]:8.1f} MB {rss[launcher]:7.1f} MB")
    print(f"  {'home page: CPU':32} {cpu[bare]:9.1f} %  {cpu[launcher]:7.1f} %")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=8)
    # The launcher reaches its home page through the loading page and the store, and its video starts
    # only then: a shorter wait measures its start-up rather than the settled page.
    parser.add_argument("--warm-up", type=float, default=10.0)
    parser.add_argument("--measured", type=float, default=10.0)
    parser.add_argument("--shots", help="folder for a screenshot of each program's home-page run")
    parser.add_argument("--windows", help="the deployed Windows launcher's folder, measured under Wine too")
    parser.add_argument("--windows-bare", help="the deployed Windows bare window's folder (with --windows)")
    parser.add_argument("--store-file", help="the Windows build's store_file.exe (with --windows)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)

    def shots(prefix):
        return lambda name: os.path.join(args.shots, f"{prefix}-{name}.png") if args.shots else None

    bare = [os.path.join(build, "bench/bench_bare_window")]
    launcher = [os.path.join(build, "src/kelvra-launcher")]
    scratch = tempfile.mkdtemp(prefix="kelvra-compare-")
    audio = None
    wine = None
    try:
        runtime = os.path.join(scratch, "runtime")
        os.makedirs(runtime)
        audio = start_audio_server(runtime)

        # The home-page runs keep one home each, so that caches built by the first start (GStreamer's
        # plugin registry, Qt's QML cache) do not count against every run; that first start is not counted.
        bare_home = os.path.join(scratch, "bare-home")
        launcher_home = os.path.join(scratch, "launcher-home")
        game = os.path.join(scratch, "game")
        for folder in (bare_home, launcher_home, game):
            os.makedirs(folder)
        subprocess.run([os.path.join(build, "bench/bench_store_game_folder"), game], env=home_env(launcher_home),
                       check=True)
        linux = [("bare", bare, lambda: home_env(tempfile.mkdtemp(dir=scratch)), bare + ["video"], home_env(bare_home),
                  False),
                 ("launcher", launcher, lambda: home_env(tempfile.mkdtemp(dir=scratch)), launcher,
                  home_env(launcher_home), True)]
        linux_figures = measure_pair(linux, args.runs, args.warm_up, args.measured, shots("home"), first_frame_seconds)

        windows_figures = None
        if args.windows and args.windows_bare:
            wine = WineLauncher(scratch, os.path.abspath(args.windows), os.path.abspath(args.store_file))
            # Drawn as the launcher draws under Wine, where Direct3D 11 draws nothing.
            bare_env = dict(wine.env, QSG_RHI_BACKEND="opengl", QSG_RENDER_LOOP="basic")
            windows_bare = ["wine", os.path.join(os.path.abspath(args.windows_bare), "bench_bare_window.exe")]
            windows = [("bare", windows_bare, lambda: bare_env, windows_bare + ["video"], bare_env, False),
                       ("launcher", wine.command, lambda: (wine.forget_settings(), wine.env)[1], wine.command, wine.env,
                        True)]
            for name, command, fresh_env, *_ in windows:
                first_page_seconds(command, fresh_env())
            windows_figures = measure_pair(windows, args.runs, args.warm_up, args.measured, shots("wine-home"),
                                           first_page_seconds, wine.store_game_folder)
    finally:
        if wine:
            wine.close()
        if audio:
            stop(audio)
        shutil.rmtree(scratch, ignore_errors=True)

    print_pair("Linux", "process start -> first frame", args.runs, *linux_figures, "bare", "launcher")
    starts, rss, cpu = linux_figures
    if windows_figures:
        print_pair("Windows under Wine", "process start -> first page shown", args.runs, *windows_figures, "bare",
                   "launcher")
        w_starts, w_rss, w_cpu = windows_figures
        print(f"windows ratios: first-page {ratio(w_starts['launcher'], w_starts['bare']):.2f} "
              f"rss {ratio(w_rss['launcher'], w_rss['bare']):.2f} cpu {ratio(w_cpu['launcher'], w_cpu['bare']):.2f}")
    print(f"ratios: first-frame {ratio(starts['launcher'], starts['bare']):.2f} "
          f"rss {ratio(rss['launcher'], rss['bare']):.2f} cpu {ratio(cpu['launcher'], cpu['bare']):.2f}")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # the comparison reports and never fails the caller
        print(f"compare: {error}", file=sys.stderr)
    sys.exit(0)
