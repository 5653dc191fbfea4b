"""End-to-end tests of the addrcheck executable on GNOME's compositor.

Usage: python3 -m tests.app.tst_gnome PROGRAM wayland|xwayland [unittest options]

Starts PROGRAM as a GNOME session starts it, on headless mutter
(tests.support.mutter), where Qt chooses Wayland by itself. WindowTest reads
the window from mutter's picture of the screen and from the program's
protocol log, and closes it as a GNOME user does: with Alt+F4, mutter's own
binding, several times over (an exit that hangs only now and then would
otherwise go unseen), and with the close button that Qt draws in its title
bar, mutter having no server-side decorations. PressTest presses the button
with Space and reads the outcome through the accessibility tree; where the
program's Qt stays out of the tree (tests/app/a11yprobe.cpp), it is skipped
with the cause. With xwayland, mutter also runs Xwayland, whose root window
carries the accessibility bus's address as in a GNOME session, and the
program starts there (QT_QPA_PLATFORM=xcb), where only PressTest applies.
"""

import sys
import unittest

import pyatspi

from tests.support import a11y, apps
from tests.support.mutter import GnomeSession
from tests.support.xsession import EXIT_TIMEOUT

PROGRAM = None
XWAYLAND = False
session = None
# Why the program's Qt stays out of the accessibility tree on the session;
# None when it joins.
absence = None

# How often WindowTest starts the program and closes it with Alt+F4.
RUNS = 5


def setUpModule():
    global session, absence
    session = GnomeSession(x11=XWAYLAND)
    if XWAYLAND:
        session.env["QT_QPA_PLATFORM"] = "xcb"
    absence = a11y.absence_from_tree(session)
    if XWAYLAND and absence:
        # Only the tree checks run there.
        session.close()
        sys.stderr.write("Skipped: the checks read the window through the accessibility tree, "
                         "which this Qt does not join here:\n{}\n".format(absence))
        sys.exit(a11y.SKIPPED)


def tearDownModule():
    session.close()


class GnomeTestCase(unittest.TestCase):
    def launch(self, **kwargs):
        app = session.launch(PROGRAM, **kwargs)
        self.addCleanup(app.kill)
        return app


class WindowTest(GnomeTestCase):
    def test_window_then_close_button(self):
        app = self.launch(env={"WAYLAND_DEBUG": "1"})
        (_, _, width, height), _ = app.frame()
        self.assertEqual((width, height), (400, 300))
        self.assertEqual(app.title(), "MainWindow")
        # What ties the window to its desktop entry, io.github.addrcheck.desktop.
        self.assertEqual(app.app_id(), "io.github.addrcheck")
        app.request_close()
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.output())

    def test_every_alt_f4_ends_the_program(self):
        failures = apps.close_runs(session, PROGRAM, RUNS, close=lambda app: app.close_by_keys())
        self.assertEqual(failures, [], "{} of {} runs".format(len(failures), RUNS))


class PressTest(GnomeTestCase):
    @classmethod
    def setUpClass(cls):
        if absence:
            raise unittest.SkipTest("the accessibility tree, which this Qt does not join here: "
                                    + absence)

    def only(self, app, role):
        found = app.find(role)
        self.assertEqual(len(found), 1, [a.name for a in found])
        return found[0]

    def test_space_on_the_focused_button(self):
        app = self.launch()
        self.assertEqual(self.only(app, pyatspi.ROLE_FRAME).name, "MainWindow")
        button = self.only(app, pyatspi.ROLE_PUSH_BUTTON)
        label = self.only(app, pyatspi.ROLE_LABEL)
        self.assertEqual((app.name(button), app.name(label)), ("Click Me", "Result"))
        app.wait_for(lambda: pyatspi.STATE_FOCUSED in app.states(button),
                     "the button to have the focus")

        app.press("space")
        app.wait_for_name(label, "Success", before="Result")
        self.assertEqual(app.name(button), "Click Me")
        self.assertIn(pyatspi.STATE_FOCUSED, app.states(button), "the focus stayed")
        app.close_by_keys()
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.output())


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[2] not in ("wayland", "xwayland"):
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    XWAYLAND = sys.argv.pop(1) == "xwayland"
    unittest.main()
