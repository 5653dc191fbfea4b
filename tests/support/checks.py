"""The checks that every session's tests make of the program, written once:
a launch that the test ends, the window as the accessibility tree has it,
a press of Click Me that shows "Success", and a close that ends the program
with status 0. Each session's module runs them with the press that reaches
the program there, beside its own checks:

    X desktop  tst_x11 StartUpTest, InputTest  XTest click, Space
    weston     tst_wayland WindowTest          click through weston
    mutter     tst_gnome PressTest             Space through mutter
    KWin       tst_kde ClickTest               click through KWin's fake input
"""

import pyatspi

from tests.support.xsession import TIMEOUT


def launch(test, session, program, *args, **kwargs):
    """Starts program on the session (Session.launch) for the unittest
    test, which ends it, where it still runs, when the test ends."""
    app = session.launch(program, *args, **kwargs)
    test.addCleanup(app.kill)
    return app


def controls(app):
    """The window's button and label, checked to be its only ones, in the
    one frame, MainWindow, with the texts that the window starts with."""
    app.only(pyatspi.ROLE_FRAME, "MainWindow")
    return app.only(pyatspi.ROLE_PUSH_BUTTON, "Click Me"), app.only(pyatspi.ROLE_LABEL, "Result")


def press_gives_success(test, app, press, button, label):
    """press() (input that presses the button) makes the label read
    "Success", and the button keeps its text."""
    press()
    app.wait_for_name(label, "Success", before="Result")
    test.assertEqual(app.name(button), "Click Me")


def close(test, app, timeout=TIMEOUT, how=None):
    """Closes the window with how(), by default as the session's user does
    (App.request_close), and checks that the program ends with status 0
    within timeout seconds."""
    (how or app.request_close)()
    test.assertEqual(app.wait(timeout), 0, app.output())


def window_gives_success(test, app, press):
    """The window's controls (controls()), and press(button) makes the
    label read "Success" (press_gives_success()); returns the button and
    the label, for the session's own checks before the close."""
    button, label = controls(app)
    press_gives_success(test, app, lambda: press(button), button, label)
    return button, label
