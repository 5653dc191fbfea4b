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

Usage: addrcheck_under_wine.py WINE ADDRCHECK.EXE
"""
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import XServer, wait_for  # noqa: E402


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_or_fail(predicate, what):
    # OCR takes a while: look twice a second.
    try:
        return wait_for(predicate, what, interval=0.5)
    except AssertionError as timeout:
        fail(str(timeout))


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


def run(server, wine, exe, args, env, workdir, button_colour=None):
    """Starts the program with args, checks its window, clicks the button and
    closes it; returns the window's pixels before the click. With
    button_colour, the button is found by that colour, not by its text: a
    style sheet's border can crowd the text past what OCR reads."""
    dpy = server.display
    app = subprocess.Popen([wine, exe, *args], env=env)
    try:
        wait_or_fail(lambda: server.top_levels(app.pid), "the window")
        time.sleep(1)  # let any further top-level window show up too
        windows = server.top_levels(app.pid)
        titles = [title(dpy, w) for w in windows]
        if titles != ["MainWindow"]:
            fail("expected one top-level window titled MainWindow, got %r" % titles)
        window = windows[0]
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (400, 300):
            fail("client area is %dx%d, not 400x300" % (geometry.width, geometry.height))
        print("window %s \"MainWindow\", client area 400x300" % hex(window.id))

        wanted = ["Result"] if button_colour else ["Click", "Result"]
        words = wait_or_fail(lambda: (
            lambda ws: ws if all(find_word(ws, w) for w in wanted) else None)(
                read_words(window.id, env, workdir)), "the texts " + " and ".join(wanted))
        if find_word(words, "Success"):
            fail("the label shows Success before any click")
        before = pixels(window)
        if button_colour:
            centre = colour_centre(before, geometry.width, button_colour)
            if centre is None:
                fail("no button of the style sheet's colour")
            x, y = centre
        else:
            _, x, y = find_word(words, "Click")
        origin = window.translate_coords(server.root, 0, 0)
        xtest.fake_input(dpy, X.MotionNotify, x=x - origin.x, y=y - origin.y)
        xtest.fake_input(dpy, X.ButtonPress, 1)
        xtest.fake_input(dpy, X.ButtonRelease, 1)
        dpy.sync()
        print("clicked the button at %d,%d" % (x, y))

        words = wait_or_fail(lambda: (
            lambda ws: ws if find_word(ws, "Success") else None)(
                read_words(window.id, env, workdir)), "the text Success")
        if find_word(words, "Result"):
            fail("the label still shows Result")
        print("the label shows Success")

        server.request_close(window)
        try:
            status = app.wait(60)
        except subprocess.TimeoutExpired:
            fail("the process did not end after WM_DELETE_WINDOW")
        if status != 0:
            fail("exit status %d after WM_DELETE_WINDOW" % status)
        print("WM_DELETE_WINDOW ended the process with status 0")
        return before
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    wine, exe = sys.argv[1:3]
    wineserver = os.path.join(os.path.dirname(wine), "wineserver")
    subprocess.run([wineserver, "-w"], check=True)
    server = XServer()
    workdir = tempfile.mkdtemp()
    os.chmod(workdir, 0o700)
    env = dict(os.environ, DISPLAY=server.name, WINEDEBUG="-all", XDG_RUNTIME_DIR=workdir)
    sheet = os.path.join(workdir, "button.qss")
    with open(sheet, "w") as f:
        f.write(STYLE_SHEET)
    # Qt's standard options, each of which a user may start the program with.
    cases = [
        ("no options", []),
        ("-style fusion", ["-style", "fusion"]),
        ("-style windows", ["-style", "windows"]),
        ("-stylesheet", ["-stylesheet", "Z:" + sheet]),
        ("-reverse", ["-reverse"]),
    ]
    try:
        shots = {}
        for name, args in cases:
            print("--- " + name)
            colour = SHEET_COLOUR if name == "-stylesheet" else None
            shots[name] = run(server, wine, exe, args, env, workdir, colour)
        # Each option took effect: it changed what the window looks like.
        if shots["-style fusion"] == shots["-style windows"]:
            fail("the Fusion and Windows styles draw the window alike")
        if shots["-reverse"] == shots["no options"]:
            fail("-reverse left the layout as it was")
        painted = count_colour(shots["-stylesheet"], SHEET_COLOUR)
        unpainted = count_colour(shots["no options"], SHEET_COLOUR)
        if painted < 1000 or unpainted:
            fail("the style sheet's colour covers %d pixels with the sheet and %d without"
                 % (painted, unpainted))
        print("the styles, the style sheet and -reverse each changed the window")
    finally:
        subprocess.run([wineserver, "-w"], check=False)
        server.close()
        subprocess.run(["rm", "-rf", workdir], check=False)


if __name__ == "__main__":
    main()
