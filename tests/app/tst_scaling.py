"""The window's size on X11 under the signals that a desktop gives for a
high-DPI screen, side by side for Qt 5 and Qt 6: a user gets the same window
from either build.

Usage: python3 -m tests.app.tst_scaling PROGRAM [unittest options]

ScalingTest: the window's size in one table for Qt 5 and Qt 6, the build's
Qt (ADDRCHECK_QT_VERSION, tests.support.run) picking the column: 96 DPI,
QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS (which KDE sets) of 1.5, which
both follow, a physical 144 DPI, from which neither scales. Qt 5 alone
scales from its logical DPI with QT_AUTO_SCREEN_SCALE_FACTOR=1, which is
what Qt::AA_EnableHighDpiScaling does, and with the PassThrough rounding
policy to exactly 150 % where that DPI is 144: this is why the program sets
those two on Windows only. Without Xft.dpi, Qt 5.15.8 takes the physical DPI
as its logical DPI, and later Qt 5.15 releases (5.15.15) take 96.
"""

import unittest

from tests.support import checks, run
from tests.support.desktop import Desktop

PROGRAM = None

# The screen's physical DPI, the environment, and the size of the window (its
# X window, in device pixels) for each kind of Qt: Qt 5 with the physical DPI
# as its logical DPI, Qt 5 with 96, and Qt 6.
SETTINGS = [
    ("plain", 96, {}, {"5 physical": (400, 300), "5 at 96": (400, 300), "6": (400, 300)}),
    ("QT_SCALE_FACTOR=1.5", 96, {"QT_SCALE_FACTOR": "1.5"},
     {"5 physical": (600, 450), "5 at 96": (600, 450), "6": (600, 450)}),
    ("QT_SCREEN_SCALE_FACTORS=1.5", 96, {"QT_SCREEN_SCALE_FACTORS": "1.5"},
     {"5 physical": (600, 450), "5 at 96": (600, 450), "6": (600, 450)}),
    ("physical 144 DPI", 144, {}, {"5 physical": (400, 300), "5 at 96": (400, 300), "6": (400, 300)}),
    ("physical 144 DPI, QT_AUTO_SCREEN_SCALE_FACTOR=1", 144, {"QT_AUTO_SCREEN_SCALE_FACTOR": "1"},
     {"5 physical": (800, 600), "5 at 96": (400, 300), "6": (400, 300)}),
    # What the program's attributes for Windows would amount to here.
    ("physical 144 DPI, QT_AUTO_SCREEN_SCALE_FACTOR=1, PassThrough", 144,
     {"QT_AUTO_SCREEN_SCALE_FACTOR": "1", "QT_SCALE_FACTOR_ROUNDING_POLICY": "PassThrough"},
     {"5 physical": (600, 450), "5 at 96": (400, 300), "6": (400, 300)}),
]


def column(version):
    if version[0] >= 6:
        return "6"
    return "5 physical" if version <= (5, 15, 8) else "5 at 96"


class ScalingTest(unittest.TestCase):
    def test_window_size(self):
        sizes_column = column(run.qt_version())
        for dpi in sorted({dpi for _, dpi, _, _ in SETTINGS}):
            with Desktop(dpi=dpi) as desktop:
                for name, row_dpi, env, sizes in SETTINGS:
                    if row_dpi != dpi:
                        continue
                    with self.subTest(name):
                        app = checks.launch(self, desktop, PROGRAM, env=env)
                        geometry = app.window().get_geometry()
                        checks.close(self, app)
                        self.assertEqual((geometry.width, geometry.height), sizes[sizes_column])


if __name__ == "__main__":
    run.main(globals(), "PROGRAM")
