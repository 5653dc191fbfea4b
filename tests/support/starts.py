"""The ways a user may start the program: its arguments, the desktop's
plug-in set (tests.support.desktopsets) and the user's settings, with the
tests that start it so.

x11 (tests/app/tst_x11.py) and wayland (tests/app/tst_wayland.py): none of
the arguments or settings may change what the window holds or how it works.
look (tests/app/tst_look.py): the window looks as Qt's default window does
started the same way. wine (tests/windows/tst_wine.py): Qt's own options
work under Wine, each changing what the window looks like."""

import collections

# args: str or bytes; SHEET_PATH stands for the path of a style sheet file,
# which the test writes. env: the user's settings; qt: the oldest Qt major
# version that reads them; opengl: whether Qt then draws the window through
# OpenGL.
Start = collections.namedtuple("Start", "name args plugins tests env qt opengl", defaults=({}, 5, False))
SHEET_PATH = "{style sheet}"

STARTS = [
    Start("no arguments", [], "minimal", {"x11", "wayland", "look", "wine"}),
    Start("-style fusion", ["-style", "fusion"], "minimal", {"x11", "look", "wine"}),
    Start("-style windows", ["-style", "windows"], "minimal", {"look", "wine"}),
    Start("-reverse", ["-reverse"], "minimal", {"x11", "wine"}),
    Start("-stylesheet", ["-stylesheet", SHEET_PATH], "minimal", {"wine"}),
    Start("empty argument", [b""], "minimal", {"x11"}),
    Start("non-UTF-8 bytes", [b"\xff\xfe\xc3\x28 caf\xe9"], "minimal", {"x11"}),
    Start("100 kB argument", [b"7" * 100_000], "minimal", {"x11"}),
    # The check would reject this text: the click must still show "Success".
    Start("address-like argument", [b"256.0.0.1"], "minimal", {"x11"}),
    Start("KDE's platform theme and style", [], "KDE-like", {"look"}),
    Start("GTK's platform theme", [], "GNOME-like", {"look"}),
    # Widgets drawn through Qt's graphics layer, as a user or a distribution
    # may ask of every Qt program.
    Start("QT_WIDGETS_RHI=1", [], "minimal", {"x11", "wayland"}, {"QT_WIDGETS_RHI": "1"}, 6, True),
    Start("QT_WIDGETS_RHI=1 with the OpenGL backend", [], "minimal", {"x11", "wayland"},
          {"QT_WIDGETS_RHI": "1", "QT_WIDGETS_RHI_BACKEND": "opengl"}, 6, True),
]


def of(test):
    """The starts that the test (x11, wayland, look or wine) runs."""
    return [start for start in STARTS if test in start.tests]


def run(test, name, qt, check):
    """Runs check(start) for each start of the test name (as of()), each a
    subtest of the unittest.TestCase test; a start whose settings a program
    of Qt major version qt does not read is skipped before anything starts."""
    for start in of(name):
        with test.subTest(start.name):
            if qt < start.qt:
                test.skipTest("Qt {} does not read {}".format(qt, ", ".join(sorted(start.env))))
            check(start)


def named(name):
    return next(start for start in STARTS if start.name == name)


def argv(start, style_sheet=None):
    """The start's arguments, with the style sheet's path put in."""
    return [style_sheet if arg == SHEET_PATH else arg for arg in start.args]
