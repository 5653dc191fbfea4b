"""Runs a built addrcheck the way a user does and watches it the way a user's
tools do.

A Desktop is a private X server (Xvfb on a free display), a D-Bus session and
the accessibility bus, started in that order so that Qt finds the bus address
on the root window when it starts. Programs launched on it are driven with
XTest input, closed with the window manager's WM_DELETE_WINDOW message, and
read back through AT-SPI, as a screen reader reads them.

Needs Debian's python3 with python3-xlib and python3-pyatspi, and the xvfb,
dbus-daemon, libglib2.0-bin (gdbus) and at-spi2-core packages.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading

import pyatspi
from gi.repository import GLib
from Xlib import X, Xatom, XK
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import TIMEOUT, XServer, session_bus, start, stop, wait_for  # noqa: E402


class Desktop:
    """A private X server with a D-Bus session and accessibility enabled."""

    def __init__(self):
        self._helpers = []
        self._scratch = tempfile.mkdtemp(prefix="addrcheck-desktop-")
        try:
            self._bring_up()
        except BaseException:
            self.close()
            raise

    def _bring_up(self):
        runtime = os.path.join(self._scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                 "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        self.env["XDG_RUNTIME_DIR"] = runtime

        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self._helpers.append(bus)

        self.server = XServer(self.env)
        self.env["DISPLAY"] = self.server.name
        self.display = self.server.display
        self.root = self.server.root
        # Top-level windows are children of the root: this sees them mapped.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._maps = []

        # The session bus starts at-spi-bus-launcher on the first call, as on a
        # desktop; the launcher starts the accessibility bus and the registry.
        address = wait_for(self._a11y_bus_address, "the accessibility bus")
        self.root.change_property(self.display.intern_atom("AT_SPI_BUS"), Xatom.STRING, 8,
                                  address.encode())
        self.display.sync()
        self._session_call("org.freedesktop.DBus.Properties.Set",
                           "org.a11y.Status", "IsEnabled", "<true>")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

        # This process reads the tree from the same bus (pyatspi connects on
        # first use).
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]

    def _session_call(self, method, *args):
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", method, *args],
            env=self.env, capture_output=True, text=True, check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def _a11y_bus_address(self):
        reply = self._session_call("org.a11y.Bus.GetAddress")
        # The reply is a tuple of one string: ('unix:path=...',)
        return reply[2:-3] if reply and reply.startswith("('") else None

    def close(self):
        if hasattr(self, "server"):
            self.server.close()
        for process in reversed(self._helpers):
            stop(process)
        shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def maps(self):
        """Ids of the top-level windows mapped since the last launch, once per map."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify:
                self._maps.append(event.window.id)
        return list(self._maps)

    def launch(self, program, args=(), wrapper=(), env=None):
        """Starts program with args (str or bytes) on this desktop."""
        self.maps()
        self._maps.clear()
        return App(self, [*wrapper, program, *args], dict(self.env, **(env or {})),
                   program if wrapper else None)


class App:
    """One run of the program on a Desktop."""

    def __init__(self, desktop, argv, env, wrapped):
        self.desktop = desktop
        # The program that a wrapper runs, None without a wrapper.
        self._wrapped = os.path.realpath(wrapped) if wrapped else None
        self._pid = None
        # A pipe, not a file, so that what the program prints is no file written.
        self.process = start(argv, env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._output = bytearray()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._accessible = None

    def _read(self):
        for line in self.process.stdout:
            self._output += line

    def output(self):
        """What the program printed on its standard output and error."""
        return self._output.decode(errors="replace")

    @property
    def pid(self):
        """The program's process id; under a wrapper, that of the wrapper's
        child that runs the program (strace, for one, also forks short-lived
        children of its own)."""
        if self._pid is None:
            if not self._wrapped:
                self._pid = self.process.pid
            else:
                path = "/proc/{0}/task/{0}/children".format(self.process.pid)

                def runs_program(pid):
                    try:
                        return os.readlink("/proc/{}/exe".format(pid)) == self._wrapped
                    except OSError:  # gone meanwhile
                        return False

                def listing():
                    with open(path) as children:
                        return [int(pid) for pid in children.read().split() if runs_program(pid)]
                children = wait_for(listing, "the wrapped program")
                if len(children) != 1:
                    raise AssertionError("the wrapper started {} programs".format(len(children)))
                self._pid = children[0]
        return self._pid

    def maps(self):
        """Ids of the top-level windows mapped since the launch, once per map."""
        return self.desktop.maps()

    def _running(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended with status {}:\n{}".format(
                self.process.returncode, self.output()))

    def top_levels(self):
        """The mapped top-level windows of the program."""
        self._running()
        return self.desktop.server.top_levels(self.pid)

    def window(self):
        """Waits for the program's window to be mapped and returns it."""
        return wait_for(lambda: (self.top_levels() or [None])[0], "the window to be mapped")

    def accessible(self):
        """Waits for the program in the accessibility tree and returns it."""
        def find():
            self.window()
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.pid and app.childCount:
                        return app
                except GLib.Error:  # an application that went away meanwhile
                    continue
            return None

        if self._accessible is None:
            self._accessible = wait_for(find, "the program in the accessibility tree")
        return self._accessible

    def find(self, role):
        """All accessibles below the program with role (a pyatspi ROLE_...)."""
        return pyatspi.findAllDescendants(self.accessible(), lambda a: a.getRole() == role)

    @staticmethod
    def name(accessible):
        """The accessible's name as it is now, not as it was first read."""
        accessible.clear_cache()
        return accessible.name

    @staticmethod
    def states(accessible):
        """The accessible's states (pyatspi STATE_...) as they are now."""
        accessible.clear_cache()
        return set(accessible.getState().getStates())

    @staticmethod
    def centre(accessible):
        """The accessible's centre on the screen."""
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def click(self, accessible):
        """Clicks the left mouse button over the accessible, through XTest."""
        d = self.desktop.display
        x, y = self.centre(accessible)
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()

    def press(self, key):
        """Presses and releases a key (an X keysym name), through XTest."""
        d = self.desktop.display
        code = d.keysym_to_keycode(XK.string_to_keysym(key))
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()

    def focus(self):
        """Gives the window the keyboard focus, as a window manager does."""
        d = self.desktop.display
        self.window().set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()

    def request_close(self):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        self.desktop.server.request_close(self.window())

    def wait(self):
        """Waits for the process to end and returns its exit status."""
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not exit") from None

    def kill(self):
        """Ends the process if it still runs."""
        stop(self.process)
        self._reader.join()
        self.process.stdout.close()
