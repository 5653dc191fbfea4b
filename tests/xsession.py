"""Private X sessions for the tests and the benchmark.

An XServer is an Xvfb on a display that it picks itself; session_bus() adds a
D-Bus session as a desktop has one. The helpers find a process's top-level
windows and close a window as a window manager's close button does. What only
some users need (the accessibility bus, Wine, XDamage) stays with them.

Needs Debian's python3 with python3-xlib, and the xvfb and dbus-daemon packages.
"""

import os
import signal
import subprocess
import time

from Xlib import X, Xatom, display, error, protocol

# A guard against hangs only (a sanitizer build starts slowly): how long to
# wait for anything before failing.
TIMEOUT = 60


def wait_for(predicate, what, timeout=TIMEOUT, interval=0.05):
    """Returns predicate()'s first true value; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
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
    bus address) when the last other client disconnects."""

    def __init__(self, env=None):
        self.process, number = start_reporting(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"], "Xvfb", env)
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

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])),
            event_mask=X.NoEventMask)
        self.display.sync()
