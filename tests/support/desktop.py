"""A Desktop is what a user's programs start in: a private X server (Xvfb on
a free display), a D-Bus session and the accessibility bus, started in that
order so that Qt finds the bus address on the root window when it starts.
Programs launched on it (tests.support.apps) are driven with XTest input,
closed with the window manager's WM_DELETE_WINDOW message, and read back
through AT-SPI, as a screen reader reads them. What every session has
(launch, wait_for, close) comes from tests.support.session.

Desktop(dpi=N) gives the X screen N pixels an inch (Xvfb -dpi).
Desktop(wayland=True) adds weston (tests.support.weston) in a window of that X
server, and programs start on Qt's Wayland platform.

Needs Debian's python3 with python3-xlib and python3-pyatspi, and the xvfb
and dbus-daemon packages.
"""

from Xlib import X

from tests.support import a11y
from tests.support.apps import App, WaylandApp
from tests.support.session import Session
from tests.support.weston import Weston
from tests.support.xsession import XServer, session_bus


class Desktop(Session):
    """A private X server with a D-Bus session and accessibility enabled, and
    with wayland=True a Wayland compositor in it."""

    def _bring_up(self, wayland=False, dpi=None):
        self.weston = None
        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self.keep(bus)

        self.server = XServer(self.env, dpi)
        self.env["DISPLAY"] = self.server.name
        self.display = self.server.display
        self.root = self.server.root
        # Top-level windows are children of the root: this sees them mapped.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._maps = []

        a11y.enable(self)
        if wayland:
            self.weston = Weston(self)
            self._maps.clear()
            self.env.update(self.weston.env)

    @property
    def App(self):
        return WaylandApp if self.weston else App

    def screenshot(self, path):
        """Saves the X screen as a PNG file."""
        self.server.screenshot(path)

    def close(self):
        server = self.__dict__.pop("server", None)
        if server:
            server.close()
        super().close()

    def maps(self):
        """Ids of the top-level windows mapped since the last launch, once per map."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify:
                self._maps.append(event.window.id)
        return list(self._maps)

    def launch(self, program, args=(), wrapper=(), env=None):
        self.maps()
        self._maps.clear()
        return super().launch(program, args, wrapper, env)
