"""Private X sessions for the tests and the benchmark.

An XServer is an Xvfb on a display that it picks itself; session_bus() adds a
D-Bus session as a desktop has one. The helpers find a process's top-level
windows and close a window as a window manager's close button does.

Needs Debian's python3 with python3-xlib, and the xvfb and dbus-daemon packages.
"""

import os
import re
import signal
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display, error, protocol

from tests.support.pixels import png

# A guard against hangs only (a sanitizer build starts slowly): how long to
# wait for anything before failing.
TIMEOUT = 60
# A guard against hangs only: a program that is closed ends in well under a
# second.
EXIT_TIMEOUT = 10
# How long a wait watches a final value other than the wanted one before it
# fails: a value that the input changed shows that the program has handled it.
SETTLE = 2


def failures_folder():
    """Where failed waits keep their screenshots, beyond the test's run:
    $ADDRCHECK_FAILURES, by default addrcheck-failures in the temporary folder
    ($TMPDIR)."""
    folder = os.environ.get("ADDRCHECK_FAILURES") or os.path.join(tempfile.gettempdir(),
                                                                  "addrcheck-failures")
    os.makedirs(folder, exist_ok=True)
    return folder


def wait_for(predicate, what, timeout=TIMEOUT, interval=0.05, wanted=bool, final=None,
             alive=None, screenshot=None):
    """Returns the first value of predicate() that wanted() accepts (by default
    the first true one); fails after timeout seconds.

    It fails sooner once the outcome is known: at once when alive() raises
    (the program has ended), and when a value that final() says is an answer
    stays the same for SETTLE seconds. The failure names the last value read
    and, with screenshot(path), the screenshot that it saved there."""
    deadline = time.monotonic() + timeout
    last = since = None

    def fail(reason):
        facts = "last read {!r}".format(last)
        if screenshot:
            path = tempfile.mkstemp(prefix=re.sub(r"\W+", "-", what).strip("-") + "-",
                                    suffix=".png", dir=failures_folder())[1]
            try:
                screenshot(path)
                facts += "; screenshot " + path
            except Exception as failure:  # the display may have gone with the program
                os.remove(path)
                facts += "; no screenshot: {!r}".format(failure)
        raise AssertionError("waiting for {} ({}): {}".format(what, facts, reason)) from None

    def check_alive():
        try:
            if alive:
                alive()
        except AssertionError as ended:
            fail(str(ended))

    while True:
        check_alive()
        try:
            value = predicate()
        except Exception:
            # A program that ends while it is read fails the read: say so.
            check_alive()
            raise
        if wanted(value):
            return value
        now = time.monotonic()
        if since is None or value != last:
            last, since = value, now
        if final and final(value) and now - since >= SETTLE:
            fail("another answer stayed for {} s".format(SETTLE))
        if now > deadline:
            fail("timed out after {} s".format(timeout))
        time.sleep(interval)


def start(argv, env=None, **kwargs):
    """Starts a helper in a process group of its own, so that stopping it also
    stops what it started."""
    return subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)


def stop(process):
    """Stops a process that start() started, and everything in its group."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def start_reporting(argv, what, env=None):
    """Starts a server that writes one line (its address) to the descriptor
    that replaces {fd} in argv; returns the process and that line."""
    read_end, write_end = os.pipe()
    process = start([a.replace("{fd}", str(write_end)) for a in argv], env,
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        line = reported.readline().strip()
    if not line:
        stop(process)
        raise RuntimeError(what + " did not start")
    return process, line


def session_bus(env=None):
    """A D-Bus session bus: the process and its address."""
    return start_reporting(["dbus-daemon", "--session", "--nofork", "--print-address={fd}"],
                           "dbus-daemon", env)


class XServer:
    """An Xvfb on a free display with one client connection to it.

    -noreset keeps the root window's properties (such as the accessibility
    bus address) when the last other client disconnects. dpi sets the
    screen's physical size so that it has that many pixels an inch; the
    screen is then 1440 pixels wide, which at 96 or 144 DPI is a whole number
    of millimetres (Xvfb's unit), so that the DPI across is exact."""

    def __init__(self, env=None, dpi=None):
        size = ["1440x1080x24", "-dpi", str(dpi)] if dpi else ["1024x768x24"]
        self.process, number = start_reporting(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", *size, "-nolisten", "tcp", "-noreset"],
            "Xvfb", env)
        self.name = ":" + number
        try:
            self.display = display.Display(self.name)
        except BaseException:
            stop(self.process)
            raise
        self.root = self.display.screen().root

    def close(self):
        self.display.close()
        stop(self.process)

    def top_levels(self, pid):
        """The viewable top-level windows whose _NET_WM_PID is pid."""
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        found = []
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                prop = window.get_full_property(pid_atom, Xatom.CARDINAL)
            except error.XError:  # the window went away meanwhile
                continue
            if prop and prop.value[0] == pid:
                found.append(window)
        return found

    def icons(self, window):
        """The window's icons from _NET_WM_ICON: (width, height, pixels) with
        the pixels as 0xAARRGGBB, row by row; empty without the property."""
        prop = window.get_full_property(self.display.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
        values = list(prop.value) if prop else []
        icons = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            icons.append((width, height, values[2:2 + width * height]))
            values = values[2 + width * height:]
        return icons

    def screenshot(self, path):
        """Saves the whole screen as a PNG file."""
        geometry = self.root.get_geometry()
        width, height = geometry.width, geometry.height
        data = self.root.get_image(0, 0, width, height, X.ZPixmap, 0xffffffff).data
        if len(data) != width * height * 4:
            raise RuntimeError("unexpected picture format")
        # Each pixel is four bytes: blue, green, red and padding.
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        png(path, width, height, bytes(rgb))

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])),
            event_mask=X.NoEventMask)
        self.display.sync()
