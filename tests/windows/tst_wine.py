#!/usr/bin/python3
"""Starts addrcheck.exe under Wine in a display of its own, as a user would, and
checks it from outside: one top-level window "MainWindow" with a 400 x 300
client area, a real click on "Click Me" turns "Result" into "Success", and
closing the window with WM_DELETE_WINDOW ends the process with status 0; the
same with each of Qt's -style fusion, -style windows, -stylesheet and -reverse,
each of which must change what the window looks like.

Wine's windows are not on the accessibility bus, so the texts are read from
screenshots with tesseract.

Wine's desktop lives as long as the prefix's server and dies with the display
that it opened first, so the test waits until the server has ended both before
and after its run (the tests that use one prefix run one at a time).

Usage: tst_wine.py WINE ADDRCHECK.EXE [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import XServer, wait_for  # noqa: E402

WINE = None
EXE = None
session = None


def wait_for_ocr(predicate, what, **kwargs):
    # OCR takes a while: look twice a second.
    return wait_for(predicate, what, interval=0.5, screenshot=session.server.screenshot, **kwargs)


def title(dpy, window):
    prop = window.get_full_property(dpy.intern_atom("_NET_WM_NAME"),
                                    dpy.intern_atom("UTF8_STRING"))
    if prop is not None:
        return prop.value.decode()
    return window.get_wm_name() or ""


def read_words(window_id, env, workdir):
    """Words on the window with their centres in window pixels, by OCR."""
    shot = os.path.join(workdir, "shot.png")
    scaled = os.path.join(workdir, "scaled.png")
    subprocess.run(["import", "-window", hex(window_id), shot], env=env, check=True)
    words = []
    # Which threshold keeps a word readable depends on the font that Wine
    # picks, on the style (Fusion draws lighter text) and on the dotted focus
    # frame around the button's text: read the words that any of them gives,
    # looking for sparse words rather than a page.
    for threshold in ("50%", "60%", "70%", "80%"):
        subprocess.run(["convert", shot, "-colorspace", "Gray", "-resize", "300%",
                        "-threshold", threshold, scaled], check=True)
        tsv = subprocess.run(["tesseract", scaled, "-", "--psm", "11", "tsv"],
                             capture_output=True, text=True, check=True).stdout
        for line in tsv.splitlines()[1:]:
            fields = line.split("\t")
            if len(fields) == 12 and fields[11].strip():
                left, top, width, height = (int(v) for v in fields[6:10])
                words.append((fields[11].strip(),
                              (left + width // 2) // 3, (top + height // 2) // 3))
    return words


def find_word(words, text):
    return next((w for w in words if w[0] == text), None)


# A colour that nothing in the window has unless the style sheet paints it;
# light, so that the button's text stays readable by OCR.
SHEET_COLOUR = (0x80, 0xff, 0x80)
STYLE_SHEET = ("QPushButton { background-color: #%02x%02x%02x; border: 1px solid black; }\n"
               % SHEET_COLOUR)


def pixels(window):
    geometry = window.get_geometry()
    return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff).data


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


class Session:
    """The display, the scratch folder and the environment that each run of
    the program shares, with the style sheet that -stylesheet is given."""

    def __init__(self):
        self.wineserver = os.path.join(os.path.dirname(WINE), "wineserver")
        subprocess.run([self.wineserver, "-w"], check=True)
        self.server = XServer()
        self.workdir = tempfile.mkdtemp()
        os.chmod(self.workdir, 0o700)
        self.env = dict(os.environ, DISPLAY=self.server.name, WINEDEBUG="-all",
                        XDG_RUNTIME_DIR=self.workdir)
        self.sheet = os.path.join(self.workdir, "button.qss")
        with open(self.sheet, "w") as f:
            f.write(STYLE_SHEET)
        # The window's pixels before the click, for each option that ran.
        self.shots = {}

    def close(self):
        subprocess.run([self.wineserver, "-w"], check=False)
        self.server.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def setUpModule():
    global session
    session = Session()


def tearDownModule():
    session.close()


class WineTest(unittest.TestCase):
    """Qt's standard options, each of which a user may start the program with."""

    def shot(self, name):
        """Runs the program with the option (once) and returns its window's
        pixels before the click."""
        options = {
            "no options": [],
            "-style fusion": ["-style", "fusion"],
            "-style windows": ["-style", "windows"],
            "-stylesheet": ["-stylesheet", "Z:" + session.sheet],
            "-reverse": ["-reverse"],
        }
        if name not in session.shots:
            # A run that failed fails the later tests that need it without
            # running again: a program that never shows its window costs a
            # timeout each time.
            session.shots[name] = None
            colour = SHEET_COLOUR if name == "-stylesheet" else None
            session.shots[name] = self.run_program(options[name], colour)
        if session.shots[name] is None:
            self.fail("the run with %s failed in an earlier test" % name)
        return session.shots[name]

    def run_program(self, args, button_colour=None):
        """Starts the program with args, checks its window, clicks the button and
        closes it; returns the window's pixels before the click. With
        button_colour, the button is found by that colour, not by its text: a
        style sheet's border can crowd the text past what OCR reads."""
        server, env, workdir = session.server, session.env, session.workdir
        dpy = server.display
        # A file, not a pipe, which a program that prints much would fill.
        output = tempfile.TemporaryFile(dir=workdir)
        app = subprocess.Popen([WINE, EXE, *args], env=env, stdout=output, stderr=subprocess.STDOUT)

        def running():
            if app.poll() is not None:
                output.seek(0)
                raise AssertionError("the program ended with status {}:\n{}".format(
                    app.returncode, output.read().decode(errors="replace")))

        try:
            wait_for_ocr(lambda: server.top_levels(app.pid), "the window", alive=running)
            time.sleep(1)  # let any further top-level window show up too
            windows = server.top_levels(app.pid)
            self.assertEqual([title(dpy, w) for w in windows], ["MainWindow"],
                             "the top-level windows' titles")
            window = windows[0]
            geometry = window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (400, 300), "the client area")

            texts = ["Result"] if button_colour else ["Click", "Result"]
            words = wait_for_ocr(lambda: read_words(window.id, env, workdir),
                                 "the texts " + " and ".join(texts), alive=running,
                                 wanted=lambda ws: all(find_word(ws, w) for w in texts))
            self.assertIsNone(find_word(words, "Success"), "the label shows Success before any click")
            before = pixels(window)
            if button_colour:
                centre = colour_centre(before, geometry.width, button_colour)
                self.assertIsNotNone(centre, "no button of the style sheet's colour")
                x, y = centre
            else:
                _, x, y = find_word(words, "Click")
            origin = window.translate_coords(server.root, 0, 0)
            xtest.fake_input(dpy, X.MotionNotify, x=x - origin.x, y=y - origin.y)
            xtest.fake_input(dpy, X.ButtonPress, 1)
            xtest.fake_input(dpy, X.ButtonRelease, 1)
            dpy.sync()

            # Words without "Result" show that the program has handled the
            # click: if they stay without "Success", it answered otherwise.
            words = wait_for_ocr(lambda: read_words(window.id, env, workdir),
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
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
            # What it printed, in the test's output as before.
            output.seek(0)
            sys.stdout.write(output.read().decode(errors="replace"))
            output.close()

    def test_window_click_and_close(self):
        self.shot("no options")

    def test_styles_draw_differently(self):
        # assertTrue, not assertNotEqual, which would print every pixel.
        self.assertTrue(self.shot("-style fusion") != self.shot("-style windows"),
                        "the Fusion and Windows styles draw the window alike")

    def test_reverse_changes_the_layout(self):
        self.assertTrue(self.shot("-reverse") != self.shot("no options"),
                        "-reverse left the layout as it was")

    def test_style_sheet_paints_the_button(self):
        painted = count_colour(self.shot("-stylesheet"), SHEET_COLOUR)
        unpainted = count_colour(self.shot("no options"), SHEET_COLOUR)
        self.assertGreaterEqual(painted, 1000, "the style sheet's colour covers too few pixels")
        self.assertEqual(unpainted, 0, "the plain window has pixels of the style sheet's colour")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WINE, EXE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
