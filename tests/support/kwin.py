"""KDE's compositor, KWin, headless, as a Plasma session on Wayland runs it:
a session of its own (D-Bus session bus, runtime folder, configuration and
caches in a scratch folder), the accessibility bus turned on, and
`kwin_wayland --virtual`. Programs start on it as the session starts them
(XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=KDE, no QT_QPA_PLATFORM).

What KWin itself makes of a window (caption, app id, geometry, decoration)
is read with KWin's scripting (org.kde.kwin.Scripting), whose print() goes
to KWin's standard error; a script also closes the window as its title
bar's close button does (closeWindow()). Pictures of a window come from
org.kde.KWin.ScreenShot2 where KWin composites with OpenGL (no_pictures()
says why not elsewhere), and clicks from tests/app/fakeinput.cpp, through
KWin's fake-input interface, which KWin offers only to programs that a
desktop entry names.

Debian's kwin_wayland carries a file capability (cap_sys_resource or
cap_sys_nice), which a container may refuse to execute: a plain copy of it
runs in its place, and where even that cannot start, the test ends as
skipped (run.skip), naming the cause.

KWin is a tests.support.session Session, and KWinApp the run of a program
on it.

Needs kwin-wayland, kwin-style-breeze (the title bar), dbus-daemon, Debian's
python3 with python3-gi and python3-pyatspi."""

import array
import json
import os
import re
import shutil
import subprocess
import threading
import uuid

import pyatspi
from gi.repository import Gio, GLib

from tests.support import a11y, run
from tests.support.apps import WaylandApp
from tests.support.session import Session
from tests.support.xsession import TIMEOUT, session_bus, start, stop

KWIN = "/usr/bin/kwin_wayland"
# QImage::Format values that ScreenShot2 writes, by the order of a pixel's bytes.
BGRA_FORMATS = {4, 5, 6}  # Format_RGB32, Format_ARGB32, Format_ARGB32_Premultiplied
RGBA_FORMATS = {16, 17, 18}  # Format_RGBX8888, Format_RGBA8888, Format_RGBA8888_Premultiplied

# The window of a process, as KWin sees it; KWin 5 calls its windows
# clients and has no clientGeometry (a window's buffer is its contents when
# KWin draws the decoration).
WINDOW_SCRIPT = """\
(function () {
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    var found = [];
    for (var i = 0; i < windows.length; i++) {
        var w = windows[i];
        if (w.pid !== %(pid)d)
            continue;
        %(action)s
        found.push({caption: w.caption, desktopFileName: w.desktopFileName,
                    resourceClass: w.resourceClass, noBorder: w.noBorder,
                    normalWindow: w.normalWindow, internalId: String(w.internalId),
                    icon: String(w.icon),
                    frame: w.frameGeometry, client: w.clientGeometry || w.bufferGeometry});
    }
    print("%%MARK%%" + JSON.stringify(found) + "%%MARK%%");
})();
"""
# A menu (the freedesktop.org menu format) of every installed application.
MENU = """\
<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"
 "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">
<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>
"""


class Unavailable(Exception):
    """KWin cannot start on this machine."""


class KWinApp(WaylandApp):
    """One run of a program on a KWin session."""

    def window(self):
        """Waits for KWin to manage the program's one window and returns its facts."""
        return self.wait_for(lambda: (self.desktop.windows(self.pid) or [None])[0],
                             "KWin to manage the window")

    def frame(self):
        """The window's contents and whole frame on the screen, as KWin has
        them: ((x, y, width, height), (x, y, width, height))."""
        facts = self.window()
        return tuple(tuple(int(round(facts[part][k])) for k in ("x", "y", "width", "height"))
                     for part in ("client", "frame"))

    def click(self, accessible):
        """Clicks the left mouse button over the accessible, through KWin."""
        (x, y, _, _), _ = self.frame()
        box = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.desktop.click(x + box.x + box.width // 2, y + box.y + box.height // 2)

    def request_close(self):
        """Closes the window as its title bar's close button does."""
        closed = self.desktop.windows(self.pid, "w.closeWindow();")
        if not closed:
            raise AssertionError("KWin has no window of the program to close")


class KWin(Session):
    """A KDE-like Wayland session: KWin and the session's buses. data_dirs
    come before the system's in XDG_DATA_DIRS (where KWin looks for a
    window's desktop entry and icon); fake_input is tests/app/fakeinput."""

    App = KWinApp

    def _bring_up(self, fake_input=None, data_dirs=()):
        self.kwin = None
        self._clicker = None
        self._stderr = bytearray()
        self.env.update({
            # KWin writes its configuration and service cache: not the user's.
            "XDG_CONFIG_HOME": self.folder("config"),
            "XDG_CACHE_HOME": self.folder("cache"),
            "XDG_DATA_HOME": self.folder("data"),
            "XDG_DATA_DIRS": ":".join([self.folder("session"), *map(os.path.abspath, data_dirs),
                                       "/usr/local/share", "/usr/share"]),
            "XDG_SESSION_TYPE": "wayland",
            "XDG_CURRENT_DESKTOP": "KDE",
        })
        if fake_input:
            self._allow_fake_input(os.path.realpath(fake_input))

        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self.keep(bus)
        a11y.bring_up(self)
        self._bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        self.socket = "wayland-addrcheck-" + uuid.uuid4().hex[:8]
        self._start_kwin()
        self.env["WAYLAND_DISPLAY"] = self.socket
        if fake_input:
            # Before any program: a seat without a pointer gains one only
            # once a device connects, and a program that starts before may
            # not yet have taken it when the first click comes.
            self._clicker = start([fake_input], self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
            self._clicker_ready = self._clicker.stdout.readline().strip() == "ready"

    def _allow_fake_input(self, program):
        # KWin finds a client's desktop entry by the path in its Exec line,
        # among the applications of KDE's service cache, which lists only
        # those of the session's menu: Plasma's, where it is installed, or
        # this one, which holds them all.
        self.env["XDG_MENU_PREFIX"] = "addrcheck-"
        with open(os.path.join(self.folder("config", "menus"), "addrcheck-applications.menu"), "w") as menu:
            menu.write(MENU)
        with open(os.path.join(self.folder("session", "applications"), "addrcheck-fakeinput.desktop"),
                  "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=fakeinput\nExec={}\n"
                        "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n".format(program))

    def _start_kwin(self):
        env = dict(self.env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        argv = ["--virtual", "--width", "1024", "--height", "768", "--socket", self.socket,
                "--no-lockscreen"]
        try:
            self.kwin = start([KWIN, *argv], env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        except PermissionError as refused:
            # The file capability refused: a copy carries none.
            copy = os.path.join(self.folder(), "kwin_wayland")
            shutil.copy(KWIN, copy)
            try:
                self.kwin = start([copy, *argv], env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            except OSError as failure:
                raise Unavailable("{} refused ({}), and a copy too ({})".format(KWIN, refused, failure))
        threading.Thread(target=self._read_stderr, daemon=True).start()
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.socket)

        def up():
            if self.kwin.poll() is not None:
                raise Unavailable("kwin_wayland ended with status {}:\n{}".format(
                    self.kwin.returncode, self._stderr.decode(errors="replace")))
            return os.path.exists(socket) and self._has_name("org.kde.KWin") and self._scripting()

        self.wait_for(up, "KWin")

    def _read_stderr(self):
        for line in self.kwin.stderr:
            self._stderr += line

    def _scripting(self):
        # KWin takes its name on the bus before it offers its objects there.
        try:
            reply = self._call("org.kde.KWin", "/Scripting", "org.freedesktop.DBus.Introspectable",
                               "Introspect")
        except GLib.Error:
            return False
        return "org.kde.kwin.Scripting" in reply.unpack()[0]

    def _has_name(self, name):
        reply = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", GLib.Variant("(s)", (name,)))
        return reply.unpack()[0]

    def _call(self, destination, path, interface, method, args=None, fds=None):
        reply, _ = self._bus.call_with_unix_fd_list_sync(
            destination, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
            TIMEOUT * 1000, fds, None)
        return reply

    def run_script(self, source):
        """Runs a KWin script and returns what it printed between two marks
        (%MARK% in source), which nothing else that KWin prints holds."""
        mark = uuid.uuid4().hex
        name = "addrcheck-" + uuid.uuid4().hex
        path = os.path.join(self.folder(), name + ".js")
        with open(path, "w") as script:
            script.write(source.replace("%MARK%", mark))
        start_at = len(self._stderr)
        number = self._call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                            GLib.Variant("(ss)", (path, name))).unpack()[0]
        for path in ("/Scripting/Script{}".format(number), "/{}".format(number)):
            try:
                self._call("org.kde.KWin", path, "org.kde.kwin.Script", "run")
                break
            except GLib.Error as missing:  # the other KWin's object path
                failure = missing
        else:
            raise failure

        def printed():
            text = self._stderr[start_at:].decode(errors="replace")
            parts = text.split(mark)
            return parts[1] if len(parts) >= 3 else None

        try:
            return self.wait_for(printed, "KWin's script to print", alive=self._running)
        finally:
            self._call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                       GLib.Variant("(s)", (name,)))

    def _running(self):
        if self.kwin.poll() is not None:
            raise AssertionError("KWin ended with status {}".format(self.kwin.returncode))

    def windows(self, pid, action=""):
        """KWin's facts about the windows of process pid, after running the
        script statement action on each (w): a list of dicts."""
        source = WINDOW_SCRIPT % {"pid": pid, "action": action}
        return json.loads(self.run_script(source))

    def no_pictures(self):
        """Why KWin gives no pictures of windows (ScreenShot2) here, or None
        where it does. It draws them with OpenGL, so it gives them only where
        it composites with OpenGL: KWin 6 there needs a GPU's render node,
        which a container may lack. Without, KWin 6.3 offers no ScreenShot2
        and KWin 6.7 offers it and cancels every capture."""
        try:
            kind = self._call("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.kwin.Compositing", "compositingType")))
            reply = self._call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                               "org.freedesktop.DBus.Introspectable", "Introspect")
        except GLib.Error as failure:
            return "KWin answered {}".format(failure.message)
        if kind.unpack()[0] != "gl2":
            return "it composites without OpenGL (compositingType {})".format(kind.unpack()[0])
        if "org.kde.KWin.ScreenShot2" not in reply.unpack()[0]:
            return "it offers no org.kde.KWin.ScreenShot2"
        return None

    def capture(self, internal_id):
        """KWin's picture of the window with that internalId, with its
        decoration and shadow: (width, height, pixels as 0xAARRGGBB row by row)."""
        read_end, write_end = os.pipe()
        fds = Gio.UnixFDList.new()
        fds.append(write_end)
        os.close(write_end)
        data = bytearray()

        def read():
            with os.fdopen(read_end, "rb") as pipe:
                data.extend(pipe.read())

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        options = {"include-decoration": GLib.Variant("b", True),
                   "include-cursor": GLib.Variant("b", False),
                   "native-resolution": GLib.Variant("b", True)}
        reply = self._call("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                           "CaptureWindow", GLib.Variant("(sa{sv}h)", (internal_id, options, 0)), fds)
        del fds
        reader.join(TIMEOUT)
        facts = reply.unpack()[0]
        width, height, stride, kind = (facts[k] for k in ("width", "height", "stride", "format"))
        if kind not in BGRA_FORMATS | RGBA_FORMATS:
            raise RuntimeError("unexpected picture format {}".format(kind))
        rows = (data[row * stride:row * stride + 4 * width] for row in range(height))
        # Each pixel is a native 32-bit word of 0xAARRGGBB, or its bytes are
        # red, green, blue and alpha.
        words = array.array("I", b"".join(rows))
        if kind in RGBA_FORMATS:
            words = array.array("I", ((w & 0xff00ff00) | (w & 0xff) << 16 | (w >> 16) & 0xff
                                      for w in words))
        if len(words) != width * height:
            raise RuntimeError("the picture is short: {} of {} pixels".format(len(words), width * height))
        return width, height, words

    def click(self, x, y):
        """Clicks the left button at the screen point (x, y), through KWin's
        fake-input interface."""
        if not self._clicker_ready or self._clicker.poll() is not None:
            raise AssertionError("fakeinput ended with status {}: {}".format(
                self._clicker.wait(), self._clicker.stderr.read()))
        self._clicker.stdin.write("{} {}\n".format(x, y))
        self._clicker.stdin.flush()
        if self._clicker.stdout.readline().strip() != "clicked":
            raise AssertionError("fakeinput ended with status {}: {}".format(
                self._clicker.wait(), self._clicker.stderr.read()))

    def close(self):
        if getattr(self, "_clicker", None):
            self._clicker.stdin.close()
            stop(self._clicker)
            self._clicker.stdout.close()
            self._clicker.stderr.close()
            self._clicker = None
        if getattr(self, "kwin", None):
            stop(self.kwin)
            self.kwin.stderr.close()
            self.kwin = None
        super().close()


def icon(window):
    """The theme name of a window's icon as KWin holds it and the sizes that
    the theme has it in, read from the icon's text form in scripts (Qt's
    debug text of a QVariant, the same in Qt 5 and Qt 6 up to 6.10): (None,
    set()) for a window without an icon; None where the text is not Qt's
    debug text of an icon (Qt 6.11's script engine writes "QIcon()" for
    any)."""
    text = window["icon"]
    if not re.search(r'QIcon\((null|"|availableSizes)', text):
        return None
    name = re.search(r'QIcon\("([^"]*)"', text)
    sizes = {(int(w), int(h)) for w, h in re.findall(r"QSize\((\d+), (\d+)\)", text)}
    return (name.group(1) if name else None), sizes


def session_or_skip(**kwargs):
    """A KWin session; where KWin cannot start here, ends the test module
    skipped, naming why (run.skip)."""
    try:
        return KWin(**kwargs)
    except Unavailable as why:
        run.skip("KWin cannot start here: {}".format(why))
