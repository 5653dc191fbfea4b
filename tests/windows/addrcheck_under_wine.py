#!/usr/bin/python3
"""Starts addrcheck.exe under Wine in a display of its own, as a user would, and
checks it from outside: one top-level window "MainWindow" with a 400 x 300
client area, a real click on "Click Me" turns "Result" into "Success", and
closing the window with WM_DELETE_WINDOW ends the process with status 0.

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

from Xlib import X, Xatom, display, error, protocol
from Xlib.ext import xtest

TIMEOUT = 60


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.5)
    fail("timed out waiting for " + what)


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end])
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        fail("Xvfb did not start")
    return server, ":" + number


def top_level_windows(dpy, pid):
    """The mapped top-level X windows of the process."""
    pid_atom = dpy.intern_atom("_NET_WM_PID")
    found = []
    for window in dpy.screen().root.query_tree().children:
        try:
            prop = window.get_full_property(pid_atom, Xatom.CARDINAL)
            if prop is None or prop.value[0] != pid:
                continue
            viewable = window.get_attributes().map_state == X.IsViewable
        except error.XError:  # Wine destroyed the window meanwhile
            continue
        if viewable:
            found.append(window)
    return found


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
    # picks, and on the dotted focus frame around the button's text: read the
    # words that any of them gives, looking for sparse words rather than a page.
    for threshold in ("50%", "60%", "70%"):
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


def main():
    wine, exe = sys.argv[1:3]
    wineserver = os.path.join(os.path.dirname(wine), "wineserver")
    subprocess.run([wineserver, "-w"], check=True)
    server, display_name = start_xvfb()
    workdir = tempfile.mkdtemp()
    os.chmod(workdir, 0o700)
    env = dict(os.environ, DISPLAY=display_name, WINEDEBUG="-all",
               XDG_RUNTIME_DIR=workdir)
    app = None
    dpy = None
    try:
        dpy = display.Display(display_name)
        app = subprocess.Popen([wine, exe], env=env)

        windows = wait_for("the window", lambda: top_level_windows(dpy, app.pid))
        time.sleep(1)  # let any further top-level window show up too
        windows = top_level_windows(dpy, app.pid)
        titles = [title(dpy, w) for w in windows]
        if titles != ["MainWindow"]:
            fail("expected one top-level window titled MainWindow, got %r" % titles)
        window = windows[0]
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (400, 300):
            fail("client area is %dx%d, not 400x300" % (geometry.width, geometry.height))
        print("window %s \"MainWindow\", client area 400x300" % hex(window.id))

        words = wait_for("the texts Click Me and Result", lambda: (
            lambda ws: ws if find_word(ws, "Click") and find_word(ws, "Result") else None)(
                read_words(window.id, env, workdir)))
        if find_word(words, "Success"):
            fail("the label shows Success before any click")
        _, x, y = find_word(words, "Click")
        origin = window.translate_coords(dpy.screen().root, 0, 0)
        xtest.fake_input(dpy, X.MotionNotify, x=x - origin.x, y=y - origin.y)
        xtest.fake_input(dpy, X.ButtonPress, 1)
        xtest.fake_input(dpy, X.ButtonRelease, 1)
        dpy.sync()
        print("clicked \"Click Me\" at %d,%d" % (x, y))

        words = wait_for("the text Success", lambda: (
            lambda ws: ws if find_word(ws, "Success") else None)(
                read_words(window.id, env, workdir)))
        if find_word(words, "Result"):
            fail("the label still shows Result")
        print("the label shows Success")

        protocols = dpy.intern_atom("WM_PROTOCOLS")
        delete = dpy.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        dpy.sync()
        try:
            status = app.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the process did not end after WM_DELETE_WINDOW")
        if status != 0:
            fail("exit status %d after WM_DELETE_WINDOW" % status)
        print("WM_DELETE_WINDOW ended the process with status 0")
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        subprocess.run([wineserver, "-w"], check=False)
        if dpy is not None:
            dpy.close()
        server.terminate()
        server.wait()
        subprocess.run(["rm", "-rf", workdir], check=False)


if __name__ == "__main__":
    main()
