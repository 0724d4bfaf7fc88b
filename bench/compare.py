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
"""

import argparse
import os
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
    """Whether the window's middle shows the orange of the loading and setup pages, not a home page."""
    pixel = subprocess.run(["import", "-window", "root", "-crop", "1x1+600+270", "txt:-"], capture_output=True,
                           text=True).stdout
    return "#FF9800" in pixel.upper()


def settled_load(command, env, warm_up, measured, shot=None):
    """Median resident memory (MB) and processor share (% of one core) after warm_up seconds.
    Fails when the window still shows an orange page then."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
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


def ratio(launcher, bare):
    return launcher / bare if bare else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=8)
    # The launcher reaches its home page through the loading page and the store, and its video starts
    # only then: a shorter wait measures its start-up rather than the settled page.
    parser.add_argument("--warm-up", type=float, default=10.0)
    parser.add_argument("--measured", type=float, default=10.0)
    parser.add_argument("--shots", help="folder for a screenshot of each program's home-page run")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    bare = [os.path.join(build, "bench/bench_bare_window")]
    bare_video = bare + [os.path.join(SOURCE, "assets/background.mp4")]
    launcher = [os.path.join(build, "src/kelvra-launcher")]
    scratch = tempfile.mkdtemp(prefix="kelvra-compare-")
    audio = None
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

        first_frames = {"bare": [], "launcher": []}
        for run in range(args.runs):
            for name, command in (("bare", bare), ("launcher", launcher)):
                fresh = tempfile.mkdtemp(dir=scratch)
                first_frames[name].append(first_frame_seconds(command, home_env(fresh)))
                shutil.rmtree(fresh, ignore_errors=True)
            print(f"first frame {run + 1}/{args.runs}: bare {first_frames['bare'][-1]:.3f} s, "
                  f"launcher {first_frames['launcher'][-1]:.3f} s", flush=True)

        settled_load(bare_video, home_env(bare_home), 3, 0.5)
        settled_load(launcher, home_env(launcher_home), 3, 0.5)
        loads = {"bare": [], "launcher": []}
        for run in range(args.runs):
            for name, command, home in (("bare", bare_video, bare_home), ("launcher", launcher, launcher_home)):
                shot = os.path.join(args.shots, f"home-{name}.png") if args.shots and run == 0 else None
                loads[name].append(settled_load(command, home_env(home), args.warm_up, args.measured, shot))
            print(f"home page {run + 1}/{args.runs}: bare {loads['bare'][-1][0]:.1f} MB {loads['bare'][-1][1]:.1f} %, "
                  f"launcher {loads['launcher'][-1][0]:.1f} MB {loads['launcher'][-1][1]:.1f} %", flush=True)
    finally:
        if audio:
            stop(audio)
        shutil.rmtree(scratch, ignore_errors=True)

    frame = {name: statistics.median(values) for name, values in first_frames.items()}
    rss = {name: statistics.median(rss for rss, _ in values) for name, values in loads.items()}
    cpu = {name: statistics.median(cpu for _, cpu in values) for name, values in loads.items()}
    print(f"medians of {args.runs} runs each   bare window   launcher")
    print(f"process start -> first frame    {frame['bare']:9.3f} s  {frame['launcher']:7.3f} s")
    print(f"home page, video looping: RSS   {rss['bare']:8.1f} MB {rss['launcher']:7.1f} MB")
    print(f"home page, video looping: CPU   {cpu['bare']:9.1f} %  {cpu['launcher']:7.1f} %")
    print(f"ratios: first-frame {ratio(frame['launcher'], frame['bare']):.2f} "
          f"rss {ratio(rss['launcher'], rss['bare']):.2f} cpu {ratio(cpu['launcher'], cpu['bare']):.2f}")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # the comparison reports and never fails the caller
        print(f"compare: {error}", file=sys.stderr)
    sys.exit(0)
