"""End-to-end tests of the addrcheck executable on KDE's compositor, KWin.

Usage: python3 -m tests.app.tst_kde PROGRAM FAKEINPUT DATA_DIR [unittest options]

Starts PROGRAM as a Plasma session on Wayland starts it (tests.support.kwin);
clicks go through KWin's fake-input interface with FAKEINPUT
(tests/app/fakeinput.cpp). Where KWin cannot start here, the module is
skipped, naming why.

WindowTest: KWin's facts: caption MainWindow, app id io.github.addrcheck,
400 x 300 contents in a frame that KWin decorates (a border, a frame taller
than the contents), and in the program's protocol log (WAYLAND_DEBUG=1) the
server-side decoration mode and no window geometry of Qt's own.
CloseTest: five closes as the title bar's close button does, each exiting
with 0 within 10 s.
ClickTest: a click gives "Success", read through the accessibility tree
(skipped, with the cause, where the probe of PROGRAM's build finds that Qt
stays out of it).
IconTest: with the package's desktop entry and hicolor icons installed in
DATA_DIR (a share folder), the program's icon as KWin holds it (its theme
name, in the theme's sizes) and in the title bar's picture, and neither
without them; each part skipped, naming why, where KWin's scripts give no
text of the icon or KWin gives no pictures of windows.
"""

import re
import unittest

from tests.support import checks, kwin, pixels, run
from tests.support.xsession import EXIT_TIMEOUT

PROGRAM = FAKE_INPUT = DATA_DIR = None
session = None

# How often CloseTest starts and closes the program.
CLOSES = 5
# xdg-decoration's modes (zxdg_toplevel_decoration_v1.mode).
CLIENT_SIDE, SERVER_SIDE = 1, 2


def setUpModule():
    global session
    session = kwin.session_or_skip(fake_input=FAKE_INPUT)
    unittest.addModuleCleanup(session.close)


def decoration_modes(output):
    """The decoration modes that the compositor configured, in order."""
    return [int(mode) for mode in
            re.findall(r"zxdg_toplevel_decoration_v1[@#]\d+\.configure\((\d+)\)", output)]


def window_geometries(output):
    """The (x, y, width, height) of each xdg_surface.set_window_geometry."""
    return [tuple(map(int, found)) for found in
            re.findall(r"xdg_surface[@#]\d+\.set_window_geometry\((-?\d+), (-?\d+), (\d+), (\d+)\)", output)]


class WindowTest(unittest.TestCase):
    def test_kwin_decorates_a_window_of_400_by_300(self):
        app = checks.launch(self, session, PROGRAM, env={"WAYLAND_DEBUG": "1"})
        window = app.window()
        self.assertEqual(window["caption"], "MainWindow")
        # What ties the window to its desktop entry, io.github.addrcheck.desktop.
        self.assertEqual(window["desktopFileName"], "io.github.addrcheck")
        self.assertEqual((app.app_id(), app.title()), ("io.github.addrcheck", "MainWindow"))
        (x, y, width, height), (frame_x, frame_y, frame_width, frame_height) = app.frame()
        self.assertEqual((width, height), (400, 300))

        # KWin draws the title bar: a border, a frame around the contents
        # and taller than them; Qt was told to leave it to KWin and drew none.
        self.assertFalse(window["noBorder"])
        self.assertTrue(frame_x <= x and frame_y < y and x + width <= frame_x + frame_width
                        and y + height <= frame_y + frame_height, (window["client"], window["frame"]))
        self.assertGreater(frame_height, height)
        output = app.output()
        self.assertEqual(decoration_modes(output)[-1:], [SERVER_SIDE], output)
        geometries = window_geometries(output)
        self.assertTrue(geometries, output)
        self.assertEqual({size[2:] for size in geometries}, {(400, 300)})
        checks.close(self, app, EXIT_TIMEOUT)


class CloseTest(unittest.TestCase):
    def test_every_close_ends_the_program(self):
        for number in range(1, CLOSES + 1):
            with self.subTest(run=number):
                app = checks.launch(self, session, PROGRAM)
                app.window()
                checks.close(self, app, EXIT_TIMEOUT)
                app.kill()


class ClickTest(unittest.TestCase):
    def test_click_gives_success(self):
        session.skip_test_unless_in_tree(PROGRAM)
        app = checks.launch(self, session, PROGRAM)
        checks.window_gives_success(self, app, app.click)
        checks.close(self, app, EXIT_TIMEOUT)


def icon_in_title_bar(app):
    """Whether KWin's title bar shows the program's icon: a square whose
    two commonest colours are the icon's (pixels.ICON). The title bar is the
    top of the picture's opaque part (the window without its shadow), as far
    as the contents are below the frame's top."""
    window = app.window()
    (_, y, _, _), (_, frame_y, _, _) = app.frame()
    width, _, picture = app.desktop.capture(window["internalId"])
    opaque = [i for i, pixel in enumerate(picture) if pixel >> 24 == 0xff]
    left, top = min(i % width for i in opaque), opaque[0] // width
    right = max(i % width for i in opaque)
    title_bar = [picture[row * width + left:row * width + right + 1]
                 for row in range(top, top + y - frame_y)]
    colours = pixels.svg_colours(pixels.ICON)
    background = pixels.common_colours([pixel for line in title_bar for pixel in line], 1)
    marks = colours - set(background)
    spots = [(x, row) for row, line in enumerate(title_bar) for x, pixel in enumerate(line)
             if pixel & 0xffffff in marks]
    if not spots:
        return False
    columns, rows = [x for x, _ in spots], [row for _, row in spots]
    inside = [pixel for line in title_bar[min(rows):max(rows) + 1]
              for pixel in line[min(columns):max(columns) + 1]]
    side = max(columns) - min(columns) + 1
    return (side >= 12 and abs(side - (max(rows) - min(rows) + 1)) <= 2
            and set(pixels.common_colours(inside, 2)) == colours)


class IconTest(unittest.TestCase):
    @staticmethod
    def _icon(app):
        """The theme name of KWin's icon of the window, and whether the
        theme has it in any size; None where KWin's scripts cannot tell."""
        facts = kwin.icon(app.window())
        return facts and (facts[0], bool(facts[1]))

    def test_title_bar_shows_the_installed_icon(self):
        cases = (("with the package's desktop entry and icons", [DATA_DIR], True),
                 ("without them", [], False))
        for name, data_dirs, shown in cases:
            with self.subTest(name), kwin.session_or_skip(data_dirs=data_dirs) as own:
                # What KWin can give is known before the program starts.
                no_pictures = own.no_pictures()
                app = checks.launch(self, own, PROGRAM)
                with self.subTest(name, read="KWin's icon"):
                    if self._icon(app) is None:
                        self.skipTest("KWin's scripts give no text of the window's icon here: "
                                      + app.window()["icon"])
                    # KWin takes the icon from the desktop entry that the app
                    # id names, in the sizes of the theme's folders; the
                    # program hands KWin no icon itself.
                    expected = ("io.github.addrcheck", True) if shown else (None, False)
                    icon = own.wait_for(lambda: self._icon(app), "KWin's icon of the window",
                                        wanted=lambda icon: icon == expected, final=lambda icon: True)
                    self.assertEqual(icon, expected)
                with self.subTest(name, read="title bar"):
                    if no_pictures:
                        self.skipTest("KWin gives no pictures of windows here: " + no_pictures)
                    found = own.wait_for(lambda: icon_in_title_bar(app), "the title bar's icon",
                                         wanted=lambda found: found == shown, final=lambda found: True)
                    self.assertEqual(found, shown)
                checks.close(self, app, EXIT_TIMEOUT)


if __name__ == "__main__":
    run.main(globals(), "PROGRAM", "FAKE_INPUT", "DATA_DIR")
