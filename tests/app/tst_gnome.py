"""End-to-end tests of the addrcheck executable on GNOME's compositor.

Usage: python3 -m tests.app.tst_gnome PROGRAM wayland|xwayland [unittest options]

Starts PROGRAM as a GNOME session starts it, on headless mutter
(tests.support.mutter), where Qt chooses Wayland by itself. With xwayland,
mutter also runs Xwayland, whose root window carries the accessibility bus's
address as in a GNOME session, and the program starts there
(QT_QPA_PLATFORM=xcb), where only PressTest applies: the module is skipped,
naming why, where the accessibility probe of PROGRAM's build
(tests/app/a11yprobe.cpp) finds that Qt stays out of the tree there.

WindowTest: contents of 400 x 300 read from mutter's screen cast, the
xdg_toplevel title and app id, a close with the close button that Qt draws
in its title bar (mutter has no server-side decorations), and five with
Alt+F4, mutter's own binding, each exiting with 0 within 10 s.
PressTest: through the accessibility tree (skipped, with the cause, where
Qt stays out of it): the texts, Space on the focused button gives
"Success" and the focus stays.
"""

import sys
import unittest

import pyatspi

from tests.support import apps, checks, run
from tests.support.mutter import GnomeSession
from tests.support.xsession import EXIT_TIMEOUT

PROGRAM = PLATFORM = None
session = None

# How often WindowTest starts the program and closes it with Alt+F4.
RUNS = 5


def setUpModule():
    global session
    if PLATFORM not in ("wayland", "xwayland"):
        sys.exit("{}: no platform of this test\n\n{}".format(PLATFORM, __doc__))
    xwayland = PLATFORM == "xwayland"
    session = GnomeSession(x11=xwayland)
    unittest.addModuleCleanup(session.close)
    if xwayland:
        session.env["QT_QPA_PLATFORM"] = "xcb"
        # Only the tree checks run there.
        session.skip_unless_in_tree(PROGRAM)


class GnomeTestCase(unittest.TestCase):
    def launch(self, **kwargs):
        return checks.launch(self, session, PROGRAM, **kwargs)


class WindowTest(GnomeTestCase):
    def test_window_then_close_button(self):
        app = self.launch(env={"WAYLAND_DEBUG": "1"})
        (_, _, width, height), _ = app.frame()
        self.assertEqual((width, height), (400, 300))
        self.assertEqual(app.title(), "MainWindow")
        # What ties the window to its desktop entry, io.github.addrcheck.desktop.
        self.assertEqual(app.app_id(), "io.github.addrcheck")
        checks.close(self, app, EXIT_TIMEOUT)

    def test_every_alt_f4_ends_the_program(self):
        failures = apps.close_runs(session, PROGRAM, RUNS, close=lambda app: app.close_by_keys())
        self.assertEqual(failures, [], "{} of {} runs".format(len(failures), RUNS))


class PressTest(GnomeTestCase):
    @classmethod
    def setUpClass(cls):
        session.skip_test_unless_in_tree(PROGRAM)

    def test_space_on_the_focused_button(self):
        app = self.launch()
        button, label = checks.controls(app)
        app.wait_for(lambda: pyatspi.STATE_FOCUSED in app.states(button),
                     "the button to have the focus")
        checks.press_gives_success(self, app, lambda: app.press("space"), button, label)
        self.assertIn(pyatspi.STATE_FOCUSED, app.states(button), "the focus stayed")
        checks.close(self, app, EXIT_TIMEOUT, app.close_by_keys)


if __name__ == "__main__":
    run.main(globals(), "PROGRAM", "PLATFORM")
