"""The program's window looks exactly like the same window started with Qt's
defaults.

Usage: python3 -m tests.app.tst_look PROGRAM REFERENCE [unittest options]

LookTest: PROGRAM's window pixel for pixel against REFERENCE's (the window
without what the program's entry sets up, tests/app/defaultwindow.cpp),
before and after a click on the button, on a private X desktop: as Qt
starts it, with -style fusion and -style windows, under KDE's platform
theme with Breeze and under GTK's (tests.support.desktopsets, starts).
"""

import unittest

import pyatspi

from tests.support import checks, desktopsets, run, starts, xinput
from tests.support.desktop import Desktop
from tests.support.pixels import window_pixels

PROGRAM = REFERENCE = None


def settled(app, window):
    """The window's pixels once two screenshots in a row agree."""
    shots = [None]

    def unchanged():
        shots.append(window_pixels(window))
        return shots[-1] == shots[-2]

    app.wait_for(unchanged, "the window to stop drawing")
    return shots[-1]


def differing_pixels(a, b):
    return sum(a[i:i + 4] != b[i:i + 4] for i in range(0, min(len(a), len(b)), 4))


class LookTest(unittest.TestCase):
    def shots(self, desktop, program, args, env):
        """The window's pixels before and after a click on the button."""
        # The pointer starts outside the window, where no widget shows it hovering.
        xinput.move(desktop.display, 1000, 700)
        desktop.display.sync()
        app = checks.launch(self, desktop, program, args, env=env)
        window = app.window()
        button = app.only(pyatspi.ROLE_PUSH_BUTTON)
        label = app.only(pyatspi.ROLE_LABEL)
        before = settled(app, window)
        app.click(button)
        app.wait_for_name(label, "Success", before="Result")
        after = settled(app, window)
        checks.close(self, app)
        return before, after

    def test_same_pixels_as_the_default_window(self):
        qt = run.qt_version()[0]
        with Desktop() as desktop:
            for start in starts.of("look"):
                with self.subTest(start.name):
                    try:
                        env = desktopsets.prepare(qt, start.plugins, PROGRAM)
                    except desktopsets.Unavailable as why:
                        self.skipTest("Qt {} {} set: {}".format(qt, start.plugins, why))
                    args = starts.argv(start)
                    program = self.shots(desktop, PROGRAM, args, env)
                    reference = self.shots(desktop, REFERENCE, args, env)
                    self.assertNotEqual(program[0], program[1], "the click changed nothing on the screen")
                    for moment, ours, theirs in zip(("before the click", "after the click"), program, reference):
                        self.assertEqual(len(ours), len(theirs), "the windows differ in size " + moment)
                        self.assertTrue(ours == theirs, "{} pixels differ {}".format(
                            differing_pixels(ours, theirs), moment))


if __name__ == "__main__":
    run.main(globals(), "PROGRAM", "REFERENCE")
