"""A GNOME-like session: mutter, GNOME's compositor, headless on a virtual
monitor, in a D-Bus session of its own with the accessibility bus on, as
GNOME brings them up. Programs start on it as GNOME starts them: Qt chooses
its platform by itself.

Input comes through mutter's remote desktop interface, as a remote desktop
client gives it; pointer positions there are points of a screen cast of the
monitor, which PipeWire carries and which also gives the pictures of the
screen. With x11=True mutter also runs Xwayland, whose root window carries
the accessibility bus's address, as in a GNOME session. With shell=True
GNOME Shell runs in mutter's place, and tells which application each window
belongs to.

GnomeSession is a tests.support.session Session, and GnomeApp the run of a
program on it.

Needs mutter (with shell=True gnome-shell), pipewire, wireplumber,
gstreamer1.0-pipewire and gstreamer1.0-tools, and Debian's python3 with
python3-gi."""

import array
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib
from Xlib import XK

from tests.support import a11y, run
from tests.support.apps import WaylandApp
from tests.support.pixels import lightness, png
from tests.support.session import Session
from tests.support.xsession import TIMEOUT, session_bus, wait_for

SIZE = 1024, 768
# Linux input event codes (linux/input-event-codes.h).
BTN_LEFT = 0x110
# How far apart in any colour channel a pixel is from the empty screen's
# where something is drawn over it.
SHADE = 8
# The side of the screen's bottom right square where the pointer is parked
# between clicks, which pictures show black: its tip shows there.
PARKED = 32
# How often GNOME Shell may be started: now and then it deadlocks at start,
# in the child that it forks to start ibus-daemon, whose set-up runs the
# shell's JavaScript after the fork (GNOME Shell 43).
SHELL_STARTS = 3
# How often a picture may start the screen cast's reader anew, and how long
# each reader has to send a frame.
READER_STARTS = 3
READER_PATIENCE = 10

X11_SOCKETS = "/tmp/.X11-unix"
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SCREEN_CAST = "org.gnome.Mutter.ScreenCast"
SHELL_TRUSTED_NAME = "org.freedesktop.impl.portal.desktop.gnome"
SESSION_XML = """<node><interface name="org.gnome.SessionManager">
<method name="Setenv"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
</interface><interface name="org.freedesktop.portal.Settings">
<method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
</interface></node>"""
# What GNOME's desktop portal reads out of GNOME's defaults for Qt's
# Adwaita-like decoration (Qt 6.8), which draws no buttons without it.
PORTAL_SETTINGS = {"org.gnome.desktop.wm.preferences": {"button-layout": GLib.Variant("s", "appmenu:close")}}


def contents_in(pixels, width, height):
    """The rectangle (x, y, width, height) of a window's contents in the
    pixels of the whole window, as Qt decorates it: below the title bar,
    whose colour a column a quarter across (clear of its icon, title and
    buttons) shows at its top, and below any line under it (a row darker
    than those on either side, as Qt's Adwaita-like decoration draws), the
    first row that differs from its own left edge, where the border is.
    The borders on the sides and the bottom are of one width."""
    column = [lightness(pixels[row * width + width // 4]) for row in range(height)]
    title = max(set(column[:height // 8]), key=column[:height // 8].count)
    below = next(row for row in range(1, height) if column[row - 1] == title != column[row])
    while below + 1 < height and column[below - 1] > column[below] < column[below + 1]:
        below += 1
    for top in range(below, height):
        row = pixels[top * width:(top + 1) * width]
        inside = [x for x in range(width) if row[x] != row[0]]
        if inside:
            left = inside[0]
            return left, top, width - 2 * left, height - top - left
    raise AssertionError("no contents below the title bar")


class GnomeApp(WaylandApp):
    """One run of the program on a GnomeSession."""

    def _compositor(self):
        return self.desktop

    def frame(self):
        """Waits for the window to be drawn and still, and returns the screen
        rectangle of its contents and the whole window's, each as (x, y,
        width, height), read from the picture alone (contents_in)."""
        rectangles = [self._compositor().window_rectangle()]
        window = self.wait_for(lambda: rectangles.append(self._compositor().window_rectangle())
                               or (rectangles[-1] if rectangles[-1] == rectangles[-2] else None),
                               "the window to be drawn and still")
        x, y, width, height = window
        left, top, contents_width, contents_height = contents_in(
            self._compositor().picture(*window), width, height)
        return (x + left, y + top, contents_width, contents_height), window

    def press(self, key):
        """Presses and releases a key (an X keysym name), through mutter."""
        self.desktop.press(key)

    def focus(self):
        """mutter gives a new window the keyboard focus by itself."""

    def close_by_keys(self):
        """Alt+F4, mutter's own binding for closing the active window."""
        self.desktop.press("Alt_L", "F4")


class GnomeSession(Session):
    """mutter with PipeWire and the accessibility bus, in a session bus and
    runtime folder of their own; env holds what a program started on it
    gets, and the variables of env (a dictionary) besides. With shell=True
    GNOME Shell itself runs in mutter's place."""

    App = GnomeApp

    def _bring_up(self, x11=False, shell=False, env=None):
        self._bus = None
        self._x_server = None
        self.env.update(env or {})
        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self.keep(bus)
        self._log = open(os.path.join(self.folder(), "session.log"), "wb")
        run.on_hang(self._report_log)
        for helper in (["pipewire"], ["wireplumber"]):
            self.start_helper(helper, stdout=self._log, stderr=self._log)

        # GNOME turns accessibility on through the bus alone.
        bus_address = a11y.bring_up(self)

        self._bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._session_env = self._session_manager()

        if x11:
            # Where X servers put their sockets, which a booted system has
            # (systemd-tmpfiles) and mutter 48 does not make.
            if not os.path.isdir(X11_SOCKETS):
                os.makedirs(X11_SOCKETS, exist_ok=True)
                os.chmod(X11_SOCKETS, 0o1777)
        self._start_compositor(x11, shell)
        self.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME", **self._session_env)
        if x11:
            # gnome-settings-daemon runs at-spi2-core's Xwayland session
            # script when Xwayland starts: the bus's address on its root
            # window, where Qt on X11 looks first.
            self._x_server = a11y.announce_on_x_root(self.env, bus_address)

        self.wait_for(lambda: self._has_owner(SCREEN_CAST) and self._has_owner(REMOTE_DESKTOP),
                      "mutter on the session bus", screenshot=None)
        self._start_remote_desktop()
        self._frames = threading.Condition()
        self._frame, self._frame_count = None, 0
        self._read_frames()
        # The first frames may come before the background is drawn: the
        # empty screen is drawn once two fresh frames agree.
        pictures = [self.picture()]
        self.background = self.wait_for(lambda: pictures.append(self.picture()) or
                                        (pictures[-1] if pictures[-1] == pictures[-2] else None),
                                        "the empty screen", screenshot=None)

    def _start_compositor(self, x11, shell):
        """Starts mutter, or GNOME Shell, and waits for the displays that it
        hands the session: Wayland's, and with Xwayland the X server's and
        its authority file."""
        argv = ["gnome-shell" if shell else "mutter", "--headless", "--wayland",
                "--virtual-monitor", "{}x{}".format(*SIZE), "--wayland-display", "wayland-addrcheck",
                *([] if x11 else ["--no-x11"])]
        env = self._shell_env() if shell else self.env
        wanted = {"WAYLAND_DISPLAY", *(("DISPLAY", "XAUTHORITY") if x11 else ())}
        for _ in range(SHELL_STARTS if shell else 1):
            self._session_env.clear()
            process = self.start_helper(argv, env, stdout=self._log, stderr=self._log)
            try:
                self.wait_for(lambda: wanted <= self._session_env.keys(), "mutter's displays", screenshot=None)
                if shell:
                    # Its JavaScript answers once the shell has started
                    # ibus-daemon, at its own start and at Xwayland's.
                    self.wait_for(self._shell_answers, "GNOME Shell on the session bus", screenshot=None)
                return
            except AssertionError as failure:
                if not shell:
                    raise
                self._log.write("{}: starting it again\n".format(failure).encode())
                self.stop_helper(process)
        raise AssertionError("GNOME Shell did not start in {} tries".format(SHELL_STARTS))

    def _shell_answers(self):
        """Whether GNOME Shell's JavaScript has its interface on the bus and
        answers a read of it; fails where it does not answer in TIMEOUT."""
        try:
            self._bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", ("org.gnome.Shell", "ShellVersion")), None,
                                Gio.DBusCallFlags.NONE, TIMEOUT * 1000, None)
        except GLib.Error as error:
            if error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                raise AssertionError("GNOME Shell does not answer") from None
            return False  # not yet on the bus
        return True

    def _report_log(self):
        """Writes the end of what the session's processes logged to standard error."""
        if self._log.closed:
            return
        self._log.flush()
        with open(self._log.name, "rb") as log:
            lines = log.read().decode(errors="replace").splitlines()
        sys.stderr.write("The session's log, {} lines, ends:\n{}\n".format(len(lines), "\n".join(lines[-80:])))

    def _shell_env(self):
        """What GNOME Shell runs with: a system bus of its own, without which
        it aborts at start (its login manager's), settings in memory and its
        own files in the session's folder, not the user's."""
        system_bus, address = session_bus(self.env)
        self.keep(system_bus)
        home = os.path.join(self.folder(), "home")
        return dict(self.env, DBUS_SYSTEM_BUS_ADDRESS=address, GSETTINGS_BACKEND="memory",
                    **{variable: os.path.join(home, folder) for variable, folder in
                       (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"))})

    def _read_frames(self):
        # A consumer that lasts, which keeps the newest frame: mutter sends
        # frames only as the screen changes.
        reader = self.start_helper(["gst-launch-1.0", "-q", "pipewiresrc", "path={}".format(self._node), "!",
                                    "videoconvert", "!", "video/x-raw,format=BGRx", "!", "fdsink",
                                    "sync=false"], stdout=subprocess.PIPE, stderr=self._log)
        self._frame_reader = reader

        def read():
            size = SIZE[0] * SIZE[1] * 4
            while True:
                frame = reader.stdout.read(size)
                if len(frame) < size:
                    break
                with self._frames:
                    self._frame, self._frame_count = frame, self._frame_count + 1
                    self._frames.notify_all()
            reader.stdout.close()

        threading.Thread(target=read, daemon=True).start()

    def _session_manager(self):
        """Takes the bus names of gnome-session, to which mutter hands the
        variables that the session's programs get (Setenv), and of the
        desktop portal, whose settings Qt reads; returns the dictionary that
        collects the variables. It answers from a thread and connection of
        its own, as mutter waits for the answer."""
        variables = {}
        ready = threading.Event()
        manager, portal = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces

        def set_variable(connection, sender, path, interface, method, parameters, invocation):
            variables.update([parameters.unpack()])
            invocation.return_value(None)

        def read_settings(connection, sender, path, interface, method, parameters, invocation):
            namespaces = parameters.unpack()[0]
            invocation.return_value(GLib.Variant("(a{sa{sv}})", ({
                namespace: values for namespace, values in PORTAL_SETTINGS.items()
                if namespace in namespaces},)))

        def serve():
            context = GLib.MainContext.new()
            context.push_thread_default()
            self._manager_loop = GLib.MainLoop.new(context, False)
            bus = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            bus.register_object("/org/gnome/SessionManager", manager, set_variable, None, None)
            bus.register_object("/org/freedesktop/portal/desktop", portal, read_settings, None, None)
            for name in ("org.gnome.SessionManager", "org.freedesktop.portal.Desktop"):
                bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", (name, 0)),
                              None, Gio.DBusCallFlags.NONE, -1, None)
            ready.set()
            self._manager_loop.run()
            bus.close_sync(None)

        self._manager = threading.Thread(target=serve, daemon=True)
        self._manager.start()
        ready.wait(TIMEOUT)
        return variables

    @staticmethod
    def _handled(predicate):
        """predicate() once the calls and signals that have come are handled."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return predicate()

    def _call(self, name, path, interface, method, args=None, reply=None):
        result = self._bus.call_sync(name, path, interface, method, args,
                                     GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, -1, None)
        return result.unpack() if result else None

    def _has_owner(self, name):
        return self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def _start_remote_desktop(self):
        # The session lives as long as this connection: the input ends with it.
        self._remote = self._call(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP,
                                  "CreateSession", None, "(o)")[0]
        session_id = self._call(REMOTE_DESKTOP, self._remote, "org.freedesktop.DBus.Properties",
                                "Get", GLib.Variant("(ss)", (REMOTE_DESKTOP + ".Session", "SessionId")),
                                "(v)")[0]
        # Absolute pointer positions are points of a stream of the same session.
        cast = self._call(SCREEN_CAST, "/org/gnome/Mutter/ScreenCast", SCREEN_CAST, "CreateSession",
                          GLib.Variant("(a{sv})", ({"remote-desktop-session-id":
                                                    GLib.Variant("s", session_id)},)), "(o)")[0]
        # The pointer is drawn into the frames (cursor-mode 1, embedded), so
        # that moving it makes mutter send one (_fresh_frame).
        self._stream = self._call(SCREEN_CAST, cast, SCREEN_CAST + ".Session", "RecordMonitor",
                                  GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 1)})),
                                  "(o)")[0]
        nodes = []
        subscription = self._bus.signal_subscribe(
            None, SCREEN_CAST + ".Stream", "PipeWireStreamAdded", self._stream, None,
            Gio.DBusSignalFlags.NONE, lambda *signal: nodes.append(signal[5].unpack()[0]))
        self._remote_call("Start")
        self.wait_for(lambda: self._handled(lambda: nodes), "the screen cast", screenshot=None)
        self._bus.signal_unsubscribe(subscription)
        self._node = nodes[0]
        # mutter makes its virtual keyboard and pointer on their first
        # events, and drops those: make them now, out of the programs' way.
        self.press("Shift_L")
        self._remote_call("NotifyPointerMotionAbsolute", "(sdd)", self._stream, SIZE[0] - 1, SIZE[1] - 1)

    def _remote_call(self, method, signature=None, *args):
        self._call(REMOTE_DESKTOP, self._remote, REMOTE_DESKTOP + ".Session", method,
                   GLib.Variant(signature, args) if signature else None)

    def _fresh_frame(self):
        """The pixels of a frame that mutter sends after this call. mutter
        sends one only when the screen changes: the parked pointer moves
        within its corner to make it, again until a frame comes. A reader
        that gets none for READER_PATIENCE seconds is started anew: now and
        then pipewiresrc fails to connect to PipeWire, or links and gets
        nothing (mutter 48, several sessions side by side)."""
        with self._frames:
            count = self._frame_count

        def sent():
            if self._frame_reader.poll() is not None:
                raise AssertionError("the reader ended with status {}".format(self._frame_reader.returncode))
            for x in (SIZE[0] - 2, SIZE[0] - 1):
                self._remote_call("NotifyPointerMotionAbsolute", "(sdd)", self._stream, x, SIZE[1] - 1)
            with self._frames:
                return self._frames.wait_for(lambda: self._frame_count > count, 1) and self._frame

        failures = []
        for _ in range(READER_STARTS):
            try:
                return array.array("I", wait_for(sent, "a frame of the screen cast", timeout=READER_PATIENCE))
            except AssertionError as failure:
                failures.append(str(failure))
                self.stop_helper(self._frame_reader)
                self._read_frames()
        raise AssertionError("the screen cast sent no frame: " + "; ".join(failures))

    def picture(self, x=0, y=0, width=SIZE[0], height=SIZE[1]):
        """The pixels (0xRRGGBB, row by row) of the screen rectangle (x, y,
        width, height), by default of the whole screen, as it is now; the
        pointer's corner (PARKED) is black."""
        pixels = self._fresh_frame()
        for row in range(SIZE[1] - PARKED, SIZE[1]):
            start_at = row * SIZE[0] + SIZE[0] - PARKED
            pixels[start_at:start_at + PARKED] = array.array("I", bytes(4 * PARKED))
        return array.array("I", (pixels[row * SIZE[0] + column] & 0xffffff
                                 for row in range(y, y + height) for column in range(x, x + width)))

    def screenshot(self, path):
        """Saves the whole screen as a PNG file."""
        rgb = bytearray()
        for pixel in self.picture():
            rgb += bytes((pixel >> 16, pixel >> 8 & 0xff, pixel & 0xff))
        png(path, *SIZE, bytes(rgb))

    def window_rectangle(self):
        """The screen rectangle (x, y, width, height) of what is drawn over
        the empty screen, or None while nothing is. mutter draws the
        background again beside a window a shade apart, which does not count."""
        width, height = SIZE
        changed = [i for i, (now, empty) in enumerate(zip(self.picture(), self.background))
                   if max(abs((now >> shift & 0xff) - (empty >> shift & 0xff))
                          for shift in (0, 8, 16)) > SHADE]
        if not changed:
            return None
        columns = {i % width for i in changed}
        top, bottom = changed[0] // width, changed[-1] // width
        return min(columns), top, max(columns) - min(columns) + 1, bottom - top + 1

    def press(self, *keys):
        """Presses keys (X keysym names) in order, then releases them in the
        reverse order, as a shortcut is typed."""
        keysyms = [XK.string_to_keysym(key) for key in keys]
        for keysym in keysyms:
            self._remote_call("NotifyKeyboardKeysym", "(ub)", keysym, True)
        for keysym in reversed(keysyms):
            self._remote_call("NotifyKeyboardKeysym", "(ub)", keysym, False)

    def click_at(self, x, y):
        """Clicks the left button at screen point (x, y), and parks the
        pointer in its corner again."""
        self._remote_call("NotifyPointerMotionAbsolute", "(sdd)", self._stream, x, y)
        self._remote_call("NotifyPointerButton", "(ib)", BTN_LEFT, True)
        self._remote_call("NotifyPointerButton", "(ib)", BTN_LEFT, False)
        self._remote_call("NotifyPointerMotionAbsolute", "(sdd)", self._stream, SIZE[0] - 1, SIZE[1] - 1)

    def shell_windows(self):
        """The windows as GNOME Shell (shell=True) tells them: each its
        properties (app-id, client-type, title, wm-class ...). The shell
        answers only callers that own one of the names of its allow list,
        among them GNOME's portal back end's, which this connection takes."""
        if not self._has_owner(SHELL_TRUSTED_NAME):
            self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "RequestName", GLib.Variant("(su)", (SHELL_TRUSTED_NAME, 0)), "(u)")
        return list(self._call("org.gnome.Shell", "/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect",
                               "GetWindows", None, "(a{ta{sv}})")[0].values())

    def close(self):
        if getattr(self, "_x_server", None):
            self._x_server.close()
            self._x_server = None
        if getattr(self, "_bus", None):
            self._bus.close_sync(None)
            self._bus = None
        if getattr(self, "_manager", None):
            self._manager_loop.quit()
            self._manager.join(TIMEOUT)
            self._manager = None
        super().close()
        if hasattr(self, "_log"):
            self._log.close()
