"""A Desktop is what a user's programs start in: a private X server (Xvfb on
a free display), a D-Bus session and the accessibility bus, started in that
order so that Qt finds the bus address on the root window when it starts.
Programs launched on it (tests.support.apps) are driven with XTest input,
closed with the window manager's WM_DELETE_WINDOW message, and read back
through AT-SPI, as a screen reader reads them.

Desktop(dpi=N) gives the X screen N pixels an inch (Xvfb -dpi).
Desktop(wayland=True) adds weston (tests.support.weston) in a window of that X
server, and programs start on Qt's Wayland platform. Desktop(in_tree=True)
is for tests that read the window through the accessibility tree: where a Qt
program stays out of it, the test exits as skipped (a11y.exit_unless_in_tree).

Needs Debian's python3 with python3-xlib and python3-pyatspi, and the xvfb
and dbus-daemon packages.
"""

import os
import shutil
import tempfile

from Xlib import X

from tests.support import a11y
from tests.support.apps import App, WaylandApp
from tests.support.weston import Weston
from tests.support.xsession import XServer, session_bus, stop, wait_for


class Desktop:
    """A private X server with a D-Bus session and accessibility enabled, and
    with wayland=True a Wayland compositor in it."""

    def __init__(self, wayland=False, dpi=None, in_tree=False):
        self._helpers = []
        self._scratch = tempfile.mkdtemp(prefix="addrcheck-desktop-")
        self.weston = None
        try:
            self._bring_up(dpi)
            if wayland:
                self.weston = Weston(self, self._scratch)
                self._maps.clear()
                self.env.update(self.weston.env)
        except BaseException:
            self.close()
            raise
        if in_tree:
            a11y.exit_unless_in_tree(self)

    def _bring_up(self, dpi):
        runtime = os.path.join(self._scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                 "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        self.env["XDG_RUNTIME_DIR"] = runtime

        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self._helpers.append(bus)

        self.server = XServer(self.env, dpi)
        self.env["DISPLAY"] = self.server.name
        self.display = self.server.display
        self.root = self.server.root
        # Top-level windows are children of the root: this sees them mapped.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._maps = []

        a11y.enable(self)

    def wait_for(self, predicate, what, **kwargs):
        """xsession.wait_for that saves a screenshot of the screen when it fails."""
        return wait_for(predicate, what, screenshot=self.server.screenshot, **kwargs)

    def close(self):
        if hasattr(self, "server"):
            self.server.close()
        if self.weston:
            self.weston.close()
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
        kind = WaylandApp if self.weston else App
        return kind(self, [*wrapper, program, *args], dict(self.env, **(env or {})),
                    program if wrapper else None)
