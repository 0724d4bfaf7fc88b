"""A virtual display and a Wine prefix of a test's own, and xdotool on that display.

Shared by the Windows tests that open windows under Wine: the folder dialog test and the deployed
launcher's first run.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def run(*command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


class Display:
    """A virtual display of the test's own."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait()


class Wine:
    """A fresh Wine prefix with one persistent server, on the given display."""

    def __init__(self, prefix, display):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.drive_c = os.path.join(prefix, "drive_c")
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        # The server outlives this call: it must not hold the test's output open, or the test runner
        # waits for it after a failure.
        run("wineserver", "--persistent", env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine makes the prefix itself for the first program of a session: before that program runs,
        # it starts "wineboot --init", which makes the prefix and starts the service manager
        # (services.exe), and waits for it. A "wineboot --init" of the test's own would be that first
        # program and boot the prefix a second time, with a second service manager beside the first:
        # both serve the manager's pipe and share its registry keys, so the services each one starts
        # answer either, and now and then the second one crashes, its crash dialog over the display.
        # So the first program does nothing. Its words, with Wine's error lines, go to a file: the
        # services the boot starts keep a pipe open long after it ends. A prefix that cannot be made
        # fails the test with those words and the free disk space.
        with tempfile.TemporaryFile() as words:
            boot = subprocess.run(["wine", "cmd", "/c", "exit"], env=dict(self.env, WINEDEBUG="fixme-all"),
                                  stdin=subprocess.DEVNULL,
                                  stdout=words, stderr=subprocess.STDOUT)
            if boot.returncode == 0:
                return
            words.seek(0)
            said = words.read().decode(errors="replace")
        self.close()
        print("Wine's boot of the prefix failed (exit %d, %d MB free):\n%s"
              % (boot.returncode, shutil.disk_usage(prefix).free // 2**20, said), file=sys.stderr)
        raise RuntimeError("Wine could not make the prefix " + prefix)

    def host_path(self, windows_path):
        assert windows_path.startswith("C:\\")
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)
        subprocess.run(["wineserver", "-w"], env=self.env)


def xdotool(wine, *arguments):
    return subprocess.run(["xdotool", *arguments], env=wine.env, capture_output=True, text=True)
