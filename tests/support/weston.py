"""weston, a Wayland compositor, in a window of a Desktop's X server: where
a window lies on its desktop is read from its picture, and XTest input
reaches its windows through weston's window, as a user's mouse does.

Needs weston and Qt's Wayland platform plug-in (qtwayland5, qt6-wayland)."""

import array
import os
import subprocess

from Xlib import X

from tests.support import xinput

# weston's desktop is one colour and nothing else, so that a window is where
# its picture differs from that colour: no panel, lock screen or animations.
CONFIG = """\
[core]
idle-time=0
[shell]
background-color=0xff008000
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
"""
SOCKET = "wayland-addrcheck"


class Weston:
    """weston on the desktop's X server, its socket in the desktop's
    XDG_RUNTIME_DIR, stopped with the desktop; env holds what starts a Qt
    program on it."""

    def __init__(self, desktop):
        self.display = desktop.display
        config = os.path.join(desktop.folder(), "weston.ini")
        with open(config, "w") as file:
            file.write(CONFIG)
        # Smaller than the X screen, so that the pointer can come in from
        # outside: weston follows it only once it has entered weston's window.
        desktop.start_helper(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600",
             "--socket=" + SOCKET, "--config=" + config],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._find_window(desktop)
        self.env = {"WAYLAND_DISPLAY": SOCKET, "QT_QPA_PLATFORM": "wayland"}

    def _find_window(self, desktop):
        self.window = self.display.create_resource_object(
            "window", desktop.wait_for(desktop.maps, "weston's window")[0])
        origin = self.window.translate_coords(desktop.root, 0, 0)
        self._origin = (-origin.x, -origin.y)
        geometry = self.window.get_geometry()
        self.size = geometry.width, geometry.height
        screen = self.display.screen()
        self.outside = (self._origin[0] + self.size[0] + 10, self._origin[1] + self.size[1] + 10)
        if self.outside[0] >= screen.width_in_pixels or self.outside[1] >= screen.height_in_pixels:
            raise RuntimeError("weston's window fills the X screen")
        self._park_pointer()
        self.display.sync()
        self.background = desktop.wait_for(self._drawn_desktop, "weston's desktop")

    def _park_pointer(self):
        # weston keeps drawing the pointer where it left weston's window: at
        # the bottom right corner, where no window reaches, only its tip shows.
        xinput.move(self.display, self._origin[0] + self.size[0] - 1, self._origin[1] + self.size[1] - 1)
        xinput.move(self.display, *self.outside)

    def _drawn_desktop(self):
        pixels = self.picture()
        background = max(set(pixels), key=pixels.count)
        return background if pixels.count(background) > len(pixels) * 0.99 else None

    def picture(self, x=None, y=None, width=None, height=None):
        """The pixels (0xRRGGBB, row by row) of the screen rectangle (x, y,
        width, height), by default of weston's whole output."""
        if x is None:
            (x, y), (width, height) = self._origin, self.size
        image = self.window.get_image(x - self._origin[0], y - self._origin[1],
                                      width, height, X.ZPixmap, 0xffffffff)
        pixels = array.array("I", image.data)
        if len(pixels) != width * height:
            raise RuntimeError("unexpected picture format")
        return array.array("I", (pixel & 0xffffff for pixel in pixels))

    def window_rectangle(self):
        """The screen rectangle (x, y, width, height) of the one window on
        weston's desktop, or None while there is none. The pointer, if weston
        draws it, is too small to count."""
        width, height = self.size
        pixels = self.picture()
        rows = [(y, pixels[y * width:(y + 1) * width]) for y in range(height)]
        counts = [width - row.count(self.background) for _, row in rows]
        if max(counts) == 0:
            return None
        window_rows = [(y, row) for (y, row), count in zip(rows, counts)
                       if count > max(counts) // 2]
        if len(window_rows) < 2:
            return None
        lefts, rights = [], []
        for _, row in window_rows:
            columns = [x for x in range(width) if row[x] != self.background]
            lefts.append(columns[0])
            rights.append(columns[-1])
        left, right = sorted(lefts)[len(lefts) // 2], sorted(rights)[len(rights) // 2]
        return (self._origin[0] + left, self._origin[1] + window_rows[0][0],
                right - left + 1, window_rows[-1][0] - window_rows[0][0] + 1)

    def click_at(self, x, y):
        """Clicks the left button at screen point (x, y), moving there from
        outside weston's window, and leaves the pointer outside again."""
        xinput.move(self.display, *self.outside)
        xinput.click(self.display, x, y)
        self._park_pointer()
        self.display.sync()
