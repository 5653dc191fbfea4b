"""Starts addrcheck.exe under Wine in a display of its own, as a user would, and
checks it from outside: one top-level window "MainWindow" with a 400 x 300
client area, a real click on "Click Me" turns "Result" into "Success", and
closing the window with WM_DELETE_WINDOW ends the process with status 0; the
same with each of Qt's -style fusion, -style windows, -stylesheet and -reverse,
each of which must change what the window looks like. The icon that Wine gives
the X window is the program's; and in a Wine prefix of its own set to 96 and
to 144 DPI (100 % and 150 %), the window and its texts scale with the screen.

Wine's windows are not on the accessibility bus, so the texts are read from
screenshots with tesseract (tests.support.ocr).

Usage: python3 -m tests.windows.tst_wine WINE ADDRCHECK.EXE [unittest options]

e.g. python3 -m tests.windows.tst_wine wine build/windows/app/addrcheck.exe WineTest

- WineTest (ctest windows_wine): under Wine in Xvfb, clicked through XTest
  and read by OCR: plain (test_window_click_and_close) and with -style
  fusion, -style windows, -stylesheet and -reverse, each changing the
  window's pixels (test_styles_draw_differently,
  test_style_sheet_paints_the_button, test_reverse_changes_the_layout); the
  icon on the X window (test_window_icon_is_the_programs).
- ScreenDpiTest (ctest windows_wine_dpi): at 96 and 144 DPI (LogPixels, a
  prefix of its own): 400 x 300 and 600 x 450 (test_window_size), the label
  1.5 times as far from its corner and as tall (test_text_in_proportion).
"""
import collections
import contextlib
import os
import subprocess
import sys
import tempfile
import time
import unittest

from tests.support import ocr, pixels, run, starts, xinput
from tests.support.ocr import THRESHOLDS, find_word, read_words, wait_for_ocr
from tests.support.pixels import window_pixels
from tests.support.wine import Wine, title

WINE = None
EXE = None
session = None

# One run of the program: its window's pixels before the click, and the
# window's icons (XServer.icons).
Run = collections.namedtuple("Run", "pixels icons")


# A colour that nothing in the window has unless the style sheet paints it;
# light, so that the button's text stays readable by OCR.
SHEET_COLOUR = (0x80, 0xff, 0x80)
STYLE_SHEET = ("QPushButton { background-color: #%02x%02x%02x; border: 1px solid black; }\n"
               % SHEET_COLOUR)


def count_colour(data, rgb):
    """Pixels of the colour in a 32-bit ZPixmap (blue, green, red, pad)."""
    bgr = bytes(reversed(rgb))
    return sum(data[i:i + 3] == bgr for i in range(0, len(data), 4))


def colour_centre(data, width, rgb):
    """The centre of the pixels of the colour in a 32-bit ZPixmap, or None."""
    bgr = bytes(reversed(rgb))
    found = [i // 4 for i in range(0, len(data), 4) if data[i:i + 3] == bgr]
    if not found:
        return None
    xs = [i % width for i in found]
    ys = [i // width for i in found]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


class Session(Wine):
    """The display, the scratch folder and the environment that each run of
    the program shares, with the style sheet that -stylesheet is given."""

    def __init__(self):
        super().__init__(WINE)
        self.sheet = os.path.join(self.workdir, "button.qss")
        with open(self.sheet, "w") as f:
            f.write(STYLE_SHEET)
        # The run with each start that ran.
        self.runs = {}


@contextlib.contextmanager
def started(args, env, workdir):
    """addrcheck.exe started under Wine with args, and a check for waits that
    fails once it has ended; at the end it is killed if still running, and
    what it printed goes to the test's output."""
    # A file, not a pipe, which a program that prints much would fill.
    output = tempfile.TemporaryFile(dir=workdir)
    app = subprocess.Popen([WINE, EXE, *args], env=env, stdout=output, stderr=subprocess.STDOUT)

    def running():
        if app.poll() is not None:
            output.seek(0)
            raise AssertionError("the program ended with status {}:\n{}".format(
                app.returncode, output.read().decode(errors="replace")))

    try:
        yield app, running
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        output.seek(0)
        sys.stdout.write(output.read().decode(errors="replace"))
        output.close()


def setUpModule():
    global session
    ocr.require()
    session = Session()


def tearDownModule():
    session.close()


class WineTest(unittest.TestCase):
    """Qt's standard options, each of which a user may start the program with."""

    def shot(self, name):
        """The window's pixels before the click in the run with the start
        (tests.support.starts) of that name."""
        return self.run_with(name).pixels

    def run_with(self, name):
        """Runs the program with the start of that name (once) and returns
        the Run."""
        start = starts.named(name)
        self.assertIn("wine", start.tests)
        if name not in session.runs:
            # A run that failed fails the later tests that need it without
            # running again: a program that never shows its window costs a
            # timeout each time.
            session.runs[name] = None
            colour = SHEET_COLOUR if starts.SHEET_PATH in start.args else None
            session.runs[name] = self.run_program(starts.argv(start, "Z:" + session.sheet), colour)
        if session.runs[name] is None:
            self.fail("the run with %s failed in an earlier test" % name)
        return session.runs[name]

    def run_program(self, args, button_colour=None):
        """Starts the program with args, checks its window, clicks the button
        and closes it; returns the Run. With button_colour, the button is found
        by that colour, not by its text: a style sheet's border can crowd the
        text past what OCR reads."""
        server, env, workdir = session.server, session.env, session.workdir
        dpy = server.display
        with started(args, env, workdir) as (app, running):
            wait_for_ocr(server, lambda: server.top_levels(app.pid), "the window", alive=running)
            time.sleep(1)  # let any further top-level window show up too
            windows = server.top_levels(app.pid)
            self.assertEqual([title(dpy, w) for w in windows], ["MainWindow"],
                             "the top-level windows' titles")
            window = windows[0]
            geometry = window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (400, 300), "the client area")

            texts = ["Result"] if button_colour else ["Click", "Result"]
            words = wait_for_ocr(server, lambda: read_words(window.id, env, workdir),
                                 "the texts " + " and ".join(texts), alive=running,
                                 wanted=lambda ws: all(find_word(ws, w) for w in texts))
            self.assertIsNone(find_word(words, "Success"), "the label shows Success before any click")
            before = Run(window_pixels(window), server.icons(window))
            if button_colour:
                centre = colour_centre(before.pixels, geometry.width, button_colour)
                self.assertIsNotNone(centre, "no button of the style sheet's colour")
                x, y = centre
            else:
                _, x, y, _ = find_word(words, "Click")
            origin = window.translate_coords(server.root, 0, 0)
            xinput.click(dpy, x - origin.x, y - origin.y)

            # Words without "Result" show that the program has handled the
            # click: if they stay without "Success", it answered otherwise.
            words = wait_for_ocr(server, lambda: read_words(window.id, env, workdir),
                                 "the text Success after a click", alive=running,
                                 wanted=lambda ws: find_word(ws, "Success"),
                                 final=lambda ws: ws and not find_word(ws, "Result"))
            self.assertIsNone(find_word(words, "Result"), "the label still shows Result")

            server.request_close(window)
            try:
                status = app.wait(60)
            except subprocess.TimeoutExpired:
                self.fail("the process did not end after WM_DELETE_WINDOW")
            self.assertEqual(status, 0, "exit status after WM_DELETE_WINDOW")
            return before

    def test_window_click_and_close(self):
        self.shot("no arguments")

    def test_window_icon_is_the_programs(self):
        icons = self.run_with("no arguments").icons
        self.assertTrue(icons, "the window has no _NET_WM_ICON")
        pixels.check_icons(self, icons)

    def test_styles_draw_differently(self):
        # assertTrue, not assertNotEqual, which would print every pixel.
        self.assertTrue(self.shot("-style fusion") != self.shot("-style windows"),
                        "the Fusion and Windows styles draw the window alike")

    def test_reverse_changes_the_layout(self):
        self.assertTrue(self.shot("-reverse") != self.shot("no arguments"),
                        "-reverse left the layout as it was")

    def test_style_sheet_paints_the_button(self):
        painted = count_colour(self.shot("-stylesheet"), SHEET_COLOUR)
        unpainted = count_colour(self.shot("no arguments"), SHEET_COLOUR)
        self.assertGreaterEqual(painted, 1000, "the style sheet's colour covers too few pixels")
        self.assertEqual(unpainted, 0, "the plain window has pixels of the style sheet's colour")


# The screen's DPI (Wine's LogPixels) and the size of the window's client
# area, in device pixels, that Qt 6 gives it and Qt 5 must too.
SCREENS = [
    (96, (400, 300)),
    (144, (600, 450)),
]


class ScreenDpiTest(unittest.TestCase):
    """The window at 100 % and 150 %, in a Wine prefix of its own so that its
    DPI is no other test's. The label's text is read by OCR: the button's
    sits in a dotted focus frame, which OCR reads worse at other sizes."""

    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(WINE, fresh=True)
        cls.addClassCleanup(cls.wine.close)
        cls.runs = {}

    def run_at(self, dpi):
        """The client area's size and the words on the window at dpi (once)."""
        if dpi not in self.runs:
            self.runs[dpi] = None
            # Wine.run waits for the prefix's server to end: the program's run
            # starts a new session of the prefix, as after a log-in.
            status = self.wine.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                   "/t", "REG_DWORD", "/d", str(dpi), "/f", stdout=subprocess.DEVNULL)
            self.assertEqual(status, 0, "wine reg add")
            self.runs[dpi] = self.show()
        if self.runs[dpi] is None:
            self.fail("the run at %d DPI failed in an earlier test" % dpi)
        return self.runs[dpi]

    def show(self):
        server, env, workdir = self.wine.server, self.wine.env, self.wine.workdir
        with started((), env, workdir) as (app, running):
            [window] = wait_for_ocr(server, lambda: server.top_levels(app.pid), "the window", alive=running)
            geometry = window.get_geometry()
            # Larger texts are read at the size of the 100 % window's, and
            # down to lighter greys, as the larger font's strokes are thinner.
            scale = 3 * 400 / geometry.width
            words = wait_for_ocr(
                server, lambda: read_words(window.id, env, workdir, scale, THRESHOLDS + ("85%", "90%")),
                "the text Result", alive=running, wanted=lambda ws: find_word(ws, "Result"))
            server.request_close(window)
            self.assertEqual(app.wait(60), 0, "exit status after WM_DELETE_WINDOW")
            return (geometry.width, geometry.height), words

    def test_window_size(self):
        for dpi, size in SCREENS:
            with self.subTest(dpi=dpi):
                self.assertEqual(self.run_at(dpi)[0], size, "the client area")

    def test_text_in_proportion(self):
        (base_dpi, _), *others = SCREENS
        _, x0, y0, h0 = find_word(self.run_at(base_dpi)[1], "Result")
        for dpi, _ in others:
            with self.subTest(dpi=dpi):
                _, x1, y1, h1 = find_word(self.run_at(dpi)[1], "Result")
                factor = dpi / base_dpi
                # OCR places a word to a pixel or two, and sizes it by its letters' boxes.
                self.assertAlmostEqual(x1, x0 * factor, delta=4, msg="the label's place across")
                self.assertAlmostEqual(y1, y0 * factor, delta=4, msg="the label's place down")
                self.assertAlmostEqual(h1 / h0, factor, delta=0.25, msg="the label's height")


if __name__ == "__main__":
    run.main(globals(), "WINE", "EXE")
