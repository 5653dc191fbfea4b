"""Input through XTest, as a user's mouse and keyboard give it."""

from Xlib import X, XK
from Xlib.ext import xtest


def move(display, x, y):
    """Moves the pointer to screen point (x, y)."""
    xtest.fake_input(display, X.MotionNotify, x=x, y=y)


def button_press(display):
    xtest.fake_input(display, X.ButtonPress, 1)


def button_release(display):
    xtest.fake_input(display, X.ButtonRelease, 1)


def click(display, x, y):
    """Clicks the left button at screen point (x, y)."""
    move(display, x, y)
    button_press(display)
    button_release(display)
    display.sync()


def press_key(display, key):
    """Presses and releases a key (an X keysym name)."""
    code = display.keysym_to_keycode(XK.string_to_keysym(key))
    xtest.fake_input(display, X.KeyPress, code)
    xtest.fake_input(display, X.KeyRelease, code)
    display.sync()
