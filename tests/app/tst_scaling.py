#!/usr/bin/python3
"""The window's size on X11 under the signals that a desktop gives for a
high-DPI screen, side by side for Qt 5 and Qt 6: a user gets the same window
from either build. Both follow QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS
(which KDE sets) and ignore the screen's physical DPI. Qt 5 alone scales
from the physical DPI with QT_AUTO_SCREEN_SCALE_FACTOR=1, which is what
Qt::AA_EnableHighDpiScaling does, and with the PassThrough rounding policy to
exactly 150 %: this is why the program sets those two on Windows only.

Usage: tst_scaling.py PROGRAM QT_MAJOR [unittest options]
"""

import sys
import unittest

import harness

PROGRAM = QT_MAJOR = None

# The screen's physical DPI, the environment, and the size of the window (its
# X window, in device pixels) with Qt 5 and with Qt 6.
SETTINGS = [
    ("plain", 96, {}, {5: (400, 300), 6: (400, 300)}),
    ("QT_SCALE_FACTOR=1.5", 96, {"QT_SCALE_FACTOR": "1.5"}, {5: (600, 450), 6: (600, 450)}),
    ("QT_SCREEN_SCALE_FACTORS=1.5", 96, {"QT_SCREEN_SCALE_FACTORS": "1.5"},
     {5: (600, 450), 6: (600, 450)}),
    ("physical 144 DPI", 144, {}, {5: (400, 300), 6: (400, 300)}),
    ("physical 144 DPI, QT_AUTO_SCREEN_SCALE_FACTOR=1", 144, {"QT_AUTO_SCREEN_SCALE_FACTOR": "1"},
     {5: (800, 600), 6: (400, 300)}),
    # What the program's attributes for Windows would amount to here.
    ("physical 144 DPI, QT_AUTO_SCREEN_SCALE_FACTOR=1, PassThrough", 144,
     {"QT_AUTO_SCREEN_SCALE_FACTOR": "1", "QT_SCALE_FACTOR_ROUNDING_POLICY": "PassThrough"},
     {5: (600, 450), 6: (400, 300)}),
]


class ScalingTest(unittest.TestCase):
    def test_window_size(self):
        for dpi in sorted({dpi for _, dpi, _, _ in SETTINGS}):
            with harness.Desktop(dpi=dpi) as desktop:
                for name, row_dpi, env, sizes in SETTINGS:
                    if row_dpi != dpi:
                        continue
                    with self.subTest(name):
                        app = desktop.launch(PROGRAM, env=env)
                        self.addCleanup(app.kill)
                        geometry = app.window().get_geometry()
                        app.request_close()
                        self.assertEqual(app.wait(), 0, app.output())
                        self.assertEqual((geometry.width, geometry.height), sizes[QT_MAJOR])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM, QT_MAJOR = sys.argv.pop(1), int(sys.argv.pop(1))
    unittest.main()
