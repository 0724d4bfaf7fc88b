"""The launcher's window as assistive technology sees it: controls found by role and name through the
AT-SPI tree, and driven with the pointer or the keyboard as a user would drive them.

A test makes one AccessibilityBus before it starts the launcher (the bus must exist before pyatspi is
imported and before the launcher connects to it), then one Window per launcher process:

    bus = AccessibilityBus(log_path)    # a private D-Bus session with the accessibility bus on it
    env = bus.environment(os.environ)   # for the launcher: that session, accessibility always on
    window = Window(bus, launcher_pid)
    window.find("push button", "PLAY").click()
    window.tab_to("slider", "Mouse Sensitivity X")
    window.keys("Left", times=13)

Roles are AT-SPI's role names ("push button", "slider", "text", "check box", "list", "label").
"""

import os
import subprocess
import time


class NotFound(Exception):
    pass


class AccessibilityBus:
    """A D-Bus session of the test's own, with the accessibility bus launched on it.

    The test owns both daemons and ends them in stop(), so nothing outlives the test and two tests
    running at once never share a bus.
    """

    def __init__(self, log_path):
        # The daemons' own messages go to a log beside the screenshots, not into the test's output.
        self.log = open(log_path, "w")
        self.session = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.address = self.session.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("the D-Bus session did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        # Other sessions' accessibility buses are announced on the X root window; ours is on our session.
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=dict(os.environ), stdout=self.log, stderr=self.log)
        import pyatspi  # connects to the session bus given above, so only now
        self.pyatspi = pyatspi
        self._wait_for_registry()

    def _wait_for_registry(self):
        deadline = time.time() + 15
        while time.time() < deadline:
            try:
                self.pyatspi.Registry.getDesktop(0).childCount
                return
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("the accessibility registry did not answer")

    def environment(self, base):
        """The environment for a program that is to appear in this bus's tree."""
        env = dict(base, DBUS_SESSION_BUS_ADDRESS=self.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("AT_SPI_BUS_ADDRESS", None)
        return env

    def stop(self):
        for process in (self.launcher, self.session):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()


class Control:
    """One accessible object of the window."""

    def __init__(self, window, accessible):
        self.window = window
        self.accessible = accessible

    @property
    def role(self):
        return self.accessible.getRoleName()

    @property
    def name(self):
        return self.accessible.name

    def __repr__(self):
        return "%s %r" % (self.role, self.name)

    def has_state(self, state):
        return self.accessible.getState().contains(state)

    @property
    def focused(self):
        return self.has_state(self.window.pyatspi.STATE_FOCUSED)

    @property
    def checked(self):
        return self.has_state(self.window.pyatspi.STATE_CHECKED)

    def extents(self):
        """(x, y, width, height) on the screen."""
        box = self.accessible.queryComponent().getExtents(self.window.pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def centre(self):
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2

    def click(self, timeout=10):
        """A left click in the middle of the control, with the real pointer, once it can take one: the
        page it is on covers the window, and the control stands still. A page that slides in (the page
        stack's transition) is in the tree from the transition's first frame and takes no press until
        it is in place; on a loaded machine a frame of the slide can last longer than a look at the
        control's place, so standing still alone does not say the slide is over."""
        deadline = time.monotonic() + timeout
        place = self.centre()
        while True:
            time.sleep(0.25)
            now = self.centre()
            if now == place and self.pages_in_place():
                break
            if time.monotonic() > deadline:
                raise NotFound("%r still moves after %d s" % (self, timeout))
            place = now
        x, y = place
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "click", "1"], check=True)

    def set_text(self, text):
        """Replaces the text of an editable field at once, through its accessible text."""
        if not self.accessible.queryEditableText().setTextContents(text):
            raise NotFound("%r does not take the text %r" % (self, text))

    def pages_in_place(self):
        """Whether every page around the control lies exactly over its window."""
        pages = []
        accessible = self.accessible.parent
        while accessible is not None:
            role = accessible.getRoleName()
            if role == "page tab":
                pages.append(Control(self.window, accessible).extents())
            elif role == "frame":
                return all(page == Control(self.window, accessible).extents() for page in pages)
            accessible = accessible.parent
        return True

    @property
    def value(self):
        return self.accessible.queryValue().currentValue

    @property
    def text(self):
        text = self.accessible.queryText()
        return text.getText(0, text.characterCount)


class Window:
    """The accessible tree of one running launcher, found by its process id."""

    def __init__(self, bus, pid, timeout=20):
        self.pyatspi = bus.pyatspi
        self.pid = pid
        self.application = self._wait(self._find_application, timeout, "the launcher appears in the tree")

    def _find_application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is not None and application.get_process_id() == self.pid:
                    return application
            except Exception:
                continue
        return None

    @staticmethod
    def _wait(condition, timeout, what):
        """Asks condition until it answers; an object that leaves the window while it is being read
        counts as no answer yet."""
        deadline = time.time() + timeout
        while True:
            try:
                result = condition()
            except Exception as error:
                if "No such object path" not in str(error) and "does not exist" not in str(error):
                    raise
                result = None
            if result:
                return result
            if time.time() > deadline:
                raise NotFound("timed out waiting until " + what)
            time.sleep(0.2)

    def controls(self):
        """Every control that is on the screen now, in the tree's order."""
        showing = self.pyatspi.STATE_SHOWING
        found = []

        def walk(accessible):
            try:
                children = [accessible.getChildAtIndex(index) for index in range(accessible.childCount)]
            except Exception:  # it left the window while we looked: so did its children
                return
            for child in children:
                try:
                    if child is None or not child.getState().contains(showing):
                        continue
                except Exception:
                    continue
                found.append(Control(self, child))
                walk(child)

        # States, names and values change under the test: read them afresh.
        self.application.clear_cache()
        walk(self.application)
        return found

    def find_now(self, role, name):
        """The one control on the screen with this role and name, or None."""
        matches = []
        for control in self.controls():
            try:
                if control.role == role and control.name == name:
                    matches.append(control)
            except Exception:  # it left the window while we looked, as a replaced page does
                continue
        if len(matches) > 1:
            raise NotFound("%d controls are %s %r" % (len(matches), role, name))
        return matches[0] if matches else None

    def find(self, role, name, timeout=10):
        """The one control on the screen with this role and name, waiting until it is there."""
        try:
            return self._wait(lambda: self.find_now(role, name), timeout, "%s %r is on the screen" % (role, name))
        except NotFound:
            shown = ", ".join(repr(control) for control in self.controls() if control.name)
            raise NotFound("no %s %r on the screen; there are: %s" % (role, name, shown)) from None

    def gone(self, role, name, timeout=10):
        self._wait(lambda: self.find_now(role, name) is None, timeout, "%s %r has left the screen" % (role, name))

    def focused(self):
        """The control that has the keyboard focus, or None. The scopes around it (a page, a list)
        report the focus too; the control is the innermost of them, the last in the tree's order."""
        focused = [control for control in self.controls() if control.focused]
        return focused[-1] if focused else None

    # -- the keyboard ------------------------------------------------------------------------------

    @staticmethod
    def keys(*names, times=1):
        """Presses the keys (X key names: "Tab", "Return", "Left", "ctrl+a") one after the other."""
        for _ in range(times):
            for name in names:
                subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
                time.sleep(0.08)

    @staticmethod
    def type(text):
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)

    def tab_to(self, role, name, most=40):
        """Presses Tab until the control with this role and name has the focus, and returns it."""
        target = self.find(role, name)
        for _ in range(most):
            if target.focused:
                return target
            self.keys("Tab")
            time.sleep(0.1)
        raise NotFound("%d presses of Tab did not reach %s %r (the focus is on %r)" %
                       (most, role, name, self.focused()))

    def wait_until_focused(self, role, name, timeout=5):
        """Waits until the control with this role and name has the focus, and returns it."""
        try:
            return self._wait(lambda: (lambda f: f if f and f.role == role and f.name == name else None)(self.focused()),
                              timeout, "%s %r has the focus" % (role, name))
        except NotFound:
            raise NotFound("%s %r does not get the focus, %r has it" % (role, name, self.focused())) from None
