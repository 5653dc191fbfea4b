"""The exit race that app/waylandreaders.cpp settles, made to happen on every
close.

Usage: python3 -m tests.app.tst_wayland_close_race PROGRAM PRELOAD [unittest options]

Starts PROGRAM on weston (Desktop(wayland=True)) with PRELOAD as its
LD_PRELOAD, which holds heldwakeup.so (tests/app/heldwakeup.cpp tells how it
holds back Qt's Wayland event thread); skipped, naming why, where the
accessibility probe of PROGRAM's build finds that Qt stays out of the tree.

CloseRaceTest: five closes with the close button in the title bar, each
exiting with 0 within 10 s, and the library held at least one wake-up. A
program that does not settle Qt's Wayland readers while its application
object exists hangs on each of these closes.
"""

import os
import re
import unittest

from tests.support import apps, buildtree, run
from tests.support.desktop import Desktop

PROGRAM = None
PRELOAD = None

# Each close hangs unless no reply of the compositor arrives between the
# event loop's last turn and the threads' stop (seen in 1 of 26 closes).
RUNS = 5


def held_back(output):
    """Why the library did not hold Qt's event thread back: it must have
    reached it and held at least one wake-up. None when it did."""
    held = re.findall(r"^heldwakeup: held (\d+) wake-ups$", output, re.M)
    if len(held) != 1:
        return "{} lines of held wake-ups".format(len(held))
    return None if int(held[0]) > 0 else "no wake-up held"


class CloseRaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [path for path in PRELOAD.split(":") if not os.path.exists(path)]
        if missing:
            raise buildtree.Missing("PRELOAD names what is missing: {}".format(", ".join(missing)))
        cls.desktop = Desktop(wayland=True)
        cls.addClassCleanup(cls.desktop.close)
        cls.desktop.skip_unless_in_tree(PROGRAM)

    def test_every_close_ends_the_program(self):
        failures = apps.close_runs(self.desktop, PROGRAM, RUNS, env={"LD_PRELOAD": PRELOAD}, check=held_back)
        self.assertEqual(failures, [], "{} of {} runs".format(len(failures), RUNS))


if __name__ == "__main__":
    run.main(globals(), "PROGRAM", "PRELOAD")
