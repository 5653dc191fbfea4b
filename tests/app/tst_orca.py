"""A screen reader user hears the outcome: Orca, Debian's screen reader, reads
the program, and what it speaks is taken from its speech log.

Usage: python3 -m tests.app.tst_orca PROGRAM x11|wayland|gnome [unittest options]

One Orca session on a Desktop (tests.support.desktop; with wayland, on weston;
with gnome, on mutter as GNOME has it, tests.support.mutter): Orca speaks
through speech-dispatcher's dummy module, and writes each text that it speaks
as a "SPEECH OUTPUT: '...'" line of its debug log. That log is a terminal that
this test holds, so that Orca writes it line by line (to a file it writes in
blocks, the last of them when it ends). With wayland and gnome the module
is skipped, naming why, where the accessibility probe of PROGRAM's build
(tests/app/a11yprobe.cpp) finds that Qt stays out of the tree there.

OutcomeSpokenTest: the button is pressed with Space and clicked with the
mouse, twice each, and after each press Orca speaks "Success", with the
focus still on the button; with gnome on mutter's Xwayland, whose keyboard
map Orca (43 and 48) reads at start.
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

import pyatspi
from gi.repository import Gio, GLib

from tests.support import checks, run
from tests.support.desktop import Desktop
from tests.support.mutter import GnomeSession
from tests.support.xsession import TIMEOUT, start, stop

PROGRAM = None
PLATFORM = None
desktop = None
orca = None

# Orca refuses to start while any other process of the same user is named
# orca, whatever desktop that one reads (as other tests' Orcas do, or a
# screen reader user's own): it runs in a process namespace of its own, in
# which it sees no other. Root needs no user namespace (and cannot have one
# in a chroot, where the root folder is no mount point whose propagation
# could change either; unshare makes its own /proc private all the same).
ISOLATED = ["unshare", "--pid", "--fork", "--mount-proc", "--propagation", "unchanged"]
if os.geteuid() != 0:
    ISOLATED[1:1] = ["--user", "--map-current-user"]

# Orca 48 drops an event that comes within 0.1 s of the last one of its type
# from the same application ("multiple instances in short time"), which no
# person pressing a button meets: the test leaves this long between presses.
PACE = 0.5

# Only the dummy module: Orca speaks, and no sound is made.
SPEECHD_CONFIG = 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
# The dummy module plays a sound file; ALSA's null device takes it.
ALSA_CONFIG = "pcm.!default { type null }\nctl.!default { type hw card 0 }\n"


# The session of each platform, and whether the program's Qt may stay out
# of the accessibility tree there. Orca (43 and 48) reads the X keyboard map
# (xkbcomp $DISPLAY) as it starts, and ends without DISPLAY: GNOME gives its
# session mutter's Xwayland.
SESSIONS = {
    "x11": (lambda: Desktop(), False),
    "wayland": (lambda: Desktop(wayland=True), True),
    "gnome": (lambda: GnomeSession(x11=True), True),
}


def setUpModule():
    global desktop, orca
    if PLATFORM not in SESSIONS:
        sys.exit("{}: no platform of this test\n\n{}".format(PLATFORM, __doc__))
    session, may_stay_out = SESSIONS[PLATFORM]
    desktop = session()
    unittest.addModuleCleanup(desktop.close)
    if may_stay_out:
        desktop.skip_unless_in_tree(PROGRAM)
    orca = ScreenReader(desktop)
    unittest.addModuleCleanup(orca.close)


def normalised(event):
    """An AT-SPI event type as the registry or a client may spell it
    ("Object:StateChanged:Showing", "object:state-changed:showing"), in one
    spelling."""
    return re.sub(r"[^a-z]", "", event.lower())


class ScreenReader:
    """Orca with speech-dispatcher on a Desktop, and the texts that it speaks."""

    # The events that Orca speaks the outcome on: a notification that is
    # shown, an announcement (Qt 6.8 and later); and the window's activation.
    EVENTS = ("objectstatechangedshowing", "objectannouncement", "windowactivate")

    def __init__(self, desktop):
        self._helpers = []
        self._scratch = tempfile.mkdtemp(prefix="addrcheck-orca-")
        self.env = dict(desktop.env)
        try:
            self._start(desktop)
        except BaseException:
            self.close()
            raise

    def _start(self, desktop):
        config = os.path.join(self._scratch, "speech-dispatcher")
        os.mkdir(config)
        with open(os.path.join(config, "speechd.conf"), "w") as file:
            file.write(SPEECHD_CONFIG)
        alsa = os.path.join(self._scratch, "asoundrc")
        with open(alsa, "w") as file:
            file.write(ALSA_CONFIG)
        self.env["ALSA_CONFIG_PATH"] = alsa
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        os.makedirs(os.path.dirname(socket), exist_ok=True)
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        self._helpers.append(start(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
             "--communication-method", "unix_socket", "--socket-path", socket],
            self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        # The log is a terminal, which Orca writes a line at a time.
        master, slave = pty.openpty()
        tty.setraw(slave)
        self._log = bytearray()
        self._reader = threading.Thread(target=self._read, args=(master,), daemon=True)
        self._reader.start()
        prefs = os.path.join(self._scratch, "orca")
        os.mkdir(prefs)
        try:
            # By descriptor: the terminal's name may be of another devpts mount.
            self._orca = start([*ISOLATED, "orca", "--user-prefs", prefs, "--debug-file",
                                "/dev/fd/{}".format(slave)],
                               self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, pass_fds=(slave,))
        finally:
            os.close(slave)
        self._helpers.append(self._orca)

        # Orca listens once it has registered for the events that it speaks.
        registry = Gio.DBusConnection.new_for_address_sync(
            os.environ["AT_SPI_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def listening():
            if self._orca.poll() is not None:
                raise AssertionError("Orca ended with {}".format(self._orca.returncode))
            reply = registry.call_sync(
                "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                "GetRegisteredEvents", None, GLib.VariantType("(a(ss))"), Gio.DBusCallFlags.NONE,
                -1, None)
            registered = {normalised(event) for _, event in reply.unpack()[0]}
            return {wanted for wanted in self.EVENTS
                    if any(wanted.startswith(event) for event in registered)}

        desktop.wait_for(listening, "Orca to listen",
                         wanted=lambda heard: "windowactivate" in heard and len(heard) > 1)
        registry.close_sync(None)

    def _read(self, master):
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: Orca has ended and closed the terminal
                data = b""
            if not data:
                break
            self._log += data
        os.close(master)

    def spoken(self):
        """The texts that Orca has spoken so far, in order."""
        text = self._log.decode(errors="replace").replace("\r", "")
        return re.findall(r"SPEECH OUTPUT: '(.*?)'", text)

    def close(self):
        # What Orca spoke is read already: it need not shut down in order,
        # which can take it many seconds (its signal handler waits for its
        # main loop to wake).
        if hasattr(self, "_orca") and self._orca.poll() is None:
            os.killpg(self._orca.pid, signal.SIGKILL)
            self._orca.wait()
        for helper in reversed(self._helpers):
            stop(helper)
        if hasattr(self, "_reader"):
            self._reader.join(TIMEOUT)
        shutil.rmtree(self._scratch, ignore_errors=True)


class OutcomeSpokenTest(unittest.TestCase):
    def wait_for_speech(self, app, after, what, expected, answered=False):
        """Waits until Orca has spoken a text that holds expected since it had
        spoken after texts, and returns the texts spoken since. When answered,
        what Orca speaks is its answer to the input: the wait fails once
        other texts stay for SETTLE (tests.support.xsession) seconds."""
        def since():
            return tuple(orca.spoken()[after:])

        return app.wait_for(since, "Orca to speak {} ({})".format(expected, what),
                            wanted=lambda texts: any(expected in text for text in texts),
                            final=bool if answered else None)

    def test_outcome_after_space_and_click(self):
        app = checks.launch(self, desktop, PROGRAM)
        button = app.only(pyatspi.ROLE_PUSH_BUTTON, "Click Me")
        app.focus()
        app.wait_for(lambda: pyatspi.STATE_FOCUSED in app.states(button),
                     "the button to have the focus")
        # Orca has taken the window in: it says where the focus is.
        self.wait_for_speech(app, 0, "the focused button", "Click Me")

        for what, press in (("first Space", lambda: app.press("space")),
                            ("second Space", lambda: app.press("space")),
                            ("first mouse click", lambda: app.click(button)),
                            ("second mouse click", lambda: app.click(button))):
            time.sleep(PACE)
            before = len(orca.spoken())
            press()
            self.wait_for_speech(app, before, "after the " + what, "Success", answered=True)
            self.assertIn(pyatspi.STATE_FOCUSED, app.states(button), "the focus stayed")
        checks.close(self, app)
        sys.stderr.write("Orca spoke: {}\n".format(" | ".join(orca.spoken())))


if __name__ == "__main__":
    run.main(globals(), "PROGRAM", "PLATFORM")
