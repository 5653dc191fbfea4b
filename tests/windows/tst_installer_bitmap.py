"""The picture of the installer's finish page, read back from the files that
the installer packs (cpack -G NSIS makes it; its LZMA stream unpacked): it
is the build's own icons/wizard.bmp, none of the pictures that Debian's nsis
ships (Modern UI's default win.bmp among them), and a version 3 BMP of the
164 x 314 pixels that Modern UI draws, in 24 bits, whose three most common
colours hold the icon's, and on which OCR reads no word, so that the page
tests read only the page's own text.

Usage: python3 -m tests.windows.tst_installer_bitmap PACKAGES VERSION BMP [unittest options]

PACKAGES is the folder of the build's downloads (tests.support.cpack).
e.g. python3 -m tests.windows.tst_installer_bitmap
build/windows/tests/windows/packages 1.0.0 build/windows/icons/wizard.bmp
(ctest windows_installer_bitmap)

- test_the_installer_packs_the_builds_picture, test_no_picture_of_nsis,
  test_size_depth_and_colours, test_no_text: as above, in that order.
"""
import glob
import os
import struct
import tempfile
import unittest

from tests.support import cpack
from tests.support import executables as x
from tests.support import ocr, pixels, run

PACKAGES = INSTALLER = VERSION = BMP = None
# The pictures of Debian's nsis package for the welcome and finish pages.
NSIS_WIZARD_BITMAPS = "/usr/share/nsis/Contrib/Graphics/Wizard/*.bmp"


def bmp_header(data):
    """A BMP file's magic, file size, info header size, width, height, planes,
    bits per pixel and compression."""
    magic, size = struct.unpack_from("<2sI", data)
    return (magic, size) + struct.unpack_from("<IiiHHI", data, 14)


def bmp_pixels(data):
    """The pixels (0xAARRGGBB, top row first) of a 24-bit uncompressed BMP."""
    _, _, _, width, height, _, _, _ = bmp_header(data)
    offset = struct.unpack_from("<I", data, 10)[0]
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        row = data[offset + y * stride:offset + y * stride + width * 3]
        rows.append([0xff000000 | row[i + 2] << 16 | row[i + 1] << 8 | row[i] for i in range(0, width * 3, 3)])
    if height > 0:  # bottom-up
        rows.reverse()
    return [p for row in rows for p in row]


class InstallerBitmapTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = x.nsis_files(x.read(INSTALLER))
        cls.bitmaps = [f for f in cls.files if f.startswith(b"BM")]
        cls.ours = x.read(BMP)

    def test_the_installer_packs_the_builds_picture(self):
        self.assertEqual(len(self.bitmaps), 1, "BMP files that the installer packs")
        self.assertTrue(self.bitmaps[0] == self.ours, "the installer's picture is not %s" % BMP)

    def test_no_picture_of_nsis(self):
        shipped = sorted(glob.glob(NSIS_WIZARD_BITMAPS))
        self.assertTrue(shipped, "no picture of NSIS in " + NSIS_WIZARD_BITMAPS)
        for path in shipped:
            with self.subTest(picture=os.path.basename(path)):
                self.assertFalse(x.read(path) in self.files, "the installer packs NSIS's " + path)

    def test_size_depth_and_colours(self):
        picture = self.bitmaps[0]
        # A version 3 BMP (BITMAPINFOHEADER) of Modern UI's size, 24 bits a
        # pixel, uncompressed.
        self.assertEqual(bmp_header(picture), (b"BM", len(picture), 40, 164, 314, 1, 24, 0))
        self.assertLessEqual(pixels.svg_colours(pixels.ICON), set(pixels.common_colours(bmp_pixels(picture), 3)),
                             "the icon's colours among the picture's three most common")

    def test_no_text(self):
        with tempfile.NamedTemporaryFile(suffix=".bmp") as picture:
            picture.write(self.bitmaps[0])
            picture.flush()
            words = ocr.picture_words(picture.name)
        self.assertEqual(words, [], "words that OCR reads on the picture")


def setUpModule():
    global INSTALLER
    INSTALLER, _ = cpack.made_installer(PACKAGES, VERSION)
    ocr.require(("tesseract",))


if __name__ == "__main__":
    run.main(globals(), "PACKAGES", "VERSION", "BMP")
