"""Pixels: a window's, PNG files of them, the colours they have and their
lightness, and the program's icon as the window carries it."""

import collections
import os
import re
import struct
import zlib

from Xlib import X

from tests.support import ROOT

# The program's icon, from which every other size is made.
ICON = os.path.join(ROOT, "icons", "io.github.addrcheck.svg")


def window_pixels(window, rectangle=None):
    """The pixels of the window, or of the rectangle (x, y, width, height) in
    it, as a 32-bit ZPixmap: blue, green, red and padding, row by row."""
    if rectangle is None:
        geometry = window.get_geometry()
        rectangle = (0, 0, geometry.width, geometry.height)
    return window.get_image(*rectangle, X.ZPixmap, 0xffffffff).data


def png(path, width, height, rgb):
    """Writes 8-bit RGB pixels, row by row, as a PNG file."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    stride = width * 3
    rows = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n"
                   + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def lightness(colour):
    """The lightness (0 to 255) of a colour (0xRRGGBB), as ITU-R BT.601 weighs
    its channels."""
    return (299 * (colour >> 16) + 587 * (colour >> 8 & 0xff) + 114 * (colour & 0xff)) // 1000


def common_colours(pixels, count):
    """The count colours (0xRRGGBB) that most of the opaque pixels (0xAARRGGBB) have."""
    opaque = collections.Counter(p & 0xffffff for p in pixels if p >> 24 == 0xff)
    return [colour for colour, _ in opaque.most_common(count)]


def svg_colours(path):
    """The colours (0xRRGGBB) that an SVG file paints with, from its fill and
    stroke attributes in #rrggbb form."""
    with open(path) as svg:
        return {int(c, 16) for c in re.findall(r'(?:fill|stroke)="#([0-9a-fA-F]{6})"', svg.read())}


def check_icons(test, icons):
    """Checks, in the unittest test, that each of a window's icons
    (XServer.icons) is whole and in the program's own colours: most pixels
    are one or the other of ICON's."""
    for width, height, pixels in icons:
        with test.subTest(size=width):
            test.assertEqual(len(pixels), width * height)
            test.assertEqual(set(common_colours(pixels, 2)), svg_colours(ICON))
