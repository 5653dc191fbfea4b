#!/usr/bin/python3
"""The program's window looks exactly like the same window started with Qt's
defaults (REFERENCE: the window without the program's application
attributes), pixel for pixel, before and after a click on the button.

Usage: tst_look.py PROGRAM REFERENCE [unittest options]
"""

import sys
import unittest

import pyatspi
from Xlib import X
from Xlib.ext import xtest

import harness

PROGRAM = REFERENCE = None


def screenshot(window):
    geometry = window.get_geometry()
    return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff).data


def settled(app, window):
    """The window's pixels once two screenshots in a row agree."""
    shots = [None]

    def unchanged():
        shots.append(screenshot(window))
        return shots[-1] == shots[-2]

    app.wait_for(unchanged, "the window to stop drawing")
    return shots[-1]


def differing_pixels(a, b):
    return sum(a[i:i + 4] != b[i:i + 4] for i in range(0, min(len(a), len(b)), 4))


class LookTest(unittest.TestCase):
    def shots(self, desktop, program):
        """The window's pixels before and after a click on the button."""
        # The pointer starts outside the window, where no widget shows it hovering.
        xtest.fake_input(desktop.display, X.MotionNotify, x=1000, y=700)
        desktop.display.sync()
        app = desktop.launch(program)
        self.addCleanup(app.kill)
        window = app.window()
        [button] = app.find(pyatspi.ROLE_PUSH_BUTTON)
        [label] = app.find(pyatspi.ROLE_LABEL)
        before = settled(app, window)
        app.click(button)
        app.wait_for_name(label, "Success", before="Result")
        after = settled(app, window)
        app.request_close()
        self.assertEqual(app.wait(), 0, app.output())
        return before, after

    def test_same_pixels_as_the_default_window(self):
        with harness.Desktop() as desktop:
            program = self.shots(desktop, PROGRAM)
            reference = self.shots(desktop, REFERENCE)
        self.assertNotEqual(program[0], program[1], "the click changed nothing on the screen")
        for moment, ours, theirs in zip(("before the click", "after the click"), program, reference):
            with self.subTest(moment):
                self.assertEqual(len(ours), len(theirs), "the windows differ in size")
                self.assertTrue(ours == theirs, "{} pixels differ".format(differing_pixels(ours, theirs)))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM, REFERENCE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
