"""The accessibility bus of a session, as a desktop session brings it up,
and the probe (tests/app/a11yprobe.cpp) that tells whether a Qt program
joins its tree, with the reason a test gives when it skips for that.

Needs libglib2.0-bin (gdbus) and at-spi2-core."""

import contextlib
import os
import re
import subprocess

from Xlib import Xatom, display

from tests.support import buildtree

# How often the accessibility probe runs before a test relies on the tree.
PROBE_RUNS = 5


def _bus_call(env, method, *args):
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
         "/org/a11y/bus", "--method", method, *args],
        env=env, capture_output=True, text=True, check=False)
    return result.stdout.strip() if result.returncode == 0 else None


def _bus_address(env):
    reply = _bus_call(env, "org.a11y.Bus.GetAddress")
    # The reply is a tuple of one string: ('unix:path=...',)
    return reply[2:-3] if reply and reply.startswith("('") else None


def bring_up(session):
    """Brings up the session's accessibility bus, turns accessibility on
    (org.a11y.Status IsEnabled), as a desktop session does, and points this
    process's pyatspi at that bus; returns its address."""
    # The session bus starts at-spi-bus-launcher on the first call, as on a
    # desktop; the launcher starts the accessibility bus and the registry.
    address = session.wait_for(lambda: _bus_address(session.env), "the accessibility bus")
    _bus_call(session.env, "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
    # pyatspi connects on first use.
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
    return address


def enable(desktop):
    """Brings up the desktop's accessibility bus, announces it on the root
    window and turns accessibility on for the programs that the desktop
    starts."""
    address = bring_up(desktop)
    desktop.root.change_property(desktop.display.intern_atom("AT_SPI_BUS"), Xatom.STRING, 8,
                                 address.encode())
    desktop.display.sync()
    desktop.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    os.environ["DISPLAY"] = desktop.env["DISPLAY"]


def announce_on_x_root(env, address):
    """Puts the accessibility bus's address on the root window of the X
    server of env (DISPLAY, XAUTHORITY), as at-spi2-core's Xwayland session
    script does when a GNOME session starts Xwayland, and returns the
    connection: close it with the session, as an X server that loses its
    last client resets, and its root window's properties with it."""
    with _x_authority(env):
        server = display.Display(env["DISPLAY"])
    server.screen().root.change_property(server.intern_atom("AT_SPI_BUS"), Xatom.STRING, 8,
                                         address.encode())
    server.sync()
    return server


def probe(program):
    """The accessibility probe of program's build (buildtree.find)."""
    return buildtree.find("ADDRCHECK_A11Y_PROBE", program, "a11yprobe")


def absence_from_tree(desktop, probe, runs=PROBE_RUNS):
    """Runs probe (tests/app/a11yprobe.cpp) runs times on the desktop, and
    returns why a program with the Qt that it is built with stays out of the
    accessibility tree there, or None when it joins."""
    # The fault is a race that such a Qt sometimes wins (seen under
    # AddressSanitizer): one miss in a few runs tells it.
    for _ in range(runs):
        # The probe asks whether Qt joins the tree once its accessibility is
        # on, not whether the session turns it on: on mutter 48, Qt 6.8.2's
        # first start once waited 60 s without it.
        app = desktop.launch(probe, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        status = app.wait()
        app.kill()
        if status != 0:
            break
    else:
        return None
    output = app.output().strip()
    return "{}\n({}; docs/architecture.md#qt-5-outside-the-accessibility-tree)".format(
        output, _address_source(desktop.env, re.search(r" on (\w+):", output)))


def _address_source(env, platform):
    """Where a Qt program on the probe's platform finds the accessibility
    bus's address: the AT_SPI_BUS property of the X root window, or, where
    that is missing, the session bus."""
    if not platform or platform.group(1) != "xcb":
        return "{}: Qt asks the session bus for the address".format(
            platform.group(1) if platform else "an unknown platform")
    with _x_authority(env):
        server = display.Display(env["DISPLAY"])
    found = server.screen().root.get_full_property(server.intern_atom("AT_SPI_BUS"), Xatom.STRING)
    server.close()
    if found:
        return "xcb: the X root window carries AT_SPI_BUS"
    return "xcb: the X root window has no AT_SPI_BUS, so Qt asks the session bus for the address"


@contextlib.contextmanager
def _x_authority(env):
    """python-xlib reads the X server's authority file from this process's
    XAUTHORITY: env's (mutter's Xwayland wants one) while connecting."""
    saved = os.environ.get("XAUTHORITY")
    if "XAUTHORITY" in env:
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
    try:
        yield
    finally:
        if saved is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = saved


def out_of_tree(why):
    """Why tests that read the window through the accessibility tree skip,
    with why the program's Qt stays out of it (absence_from_tree)."""
    return ("these tests read the window through the accessibility tree, which a program "
            "with this Qt does not join here:\n" + why)
