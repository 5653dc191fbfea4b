#!/usr/bin/python3
"""The exit race that app/waylandreaders.cpp settles, made to happen on every
close.

Usage: tst_wayland_close_race.py PROGRAM PRELOAD [unittest options]

Starts PROGRAM on weston (harness.Desktop(wayland=True)) with PRELOAD as its
LD_PRELOAD, which holds heldwakeup.so (tests/app/heldwakeup.cpp tells how it
holds back Qt's Wayland event thread), and closes it with the close button in
its title bar, a few times. A program that does not settle Qt's Wayland readers
while its application object exists hangs on each of these closes.
"""

import re
import sys
import unittest

import harness

PROGRAM = None
PRELOAD = None
desktop = None

# Each close hangs unless no reply of the compositor arrives between the
# event loop's last turn and the threads' stop (seen in 1 of 26 closes).
RUNS = 5
# A guard against hangs only: a run that is closed ends in well under a second.
EXIT_TIMEOUT = 10


def setUpModule():
    global desktop
    desktop = harness.Desktop(wayland=True)
    desktop.exit_unless_in_tree()


def tearDownModule():
    desktop.close()


class CloseRaceTest(unittest.TestCase):
    def test_every_close_ends_the_program(self):
        for run in range(1, RUNS + 1):
            with self.subTest(run=run):
                app = desktop.launch(PROGRAM, env={"LD_PRELOAD": PRELOAD})
                self.addCleanup(app.kill)
                app.frame()
                app.request_close()
                self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.output())
                app.kill()
                # Held at least once: the library reached Qt's event thread.
                held = re.findall(r"^heldwakeup: held (\d+) wake-ups$", app.output(), re.M)
                self.assertEqual(len(held), 1, app.output())
                self.assertGreater(int(held[0]), 0, app.output())


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    PRELOAD = sys.argv.pop(1)
    unittest.main()
