"""What Windows reads from the installer before it runs it, read back from the
installer's own resources (cpack -G NSIS makes it): the icon that Explorer
and the download show, which is the program's .ico image for image and in
the program's colours; the version details that Properties shows; and a
manifest that makes it DPI aware and asks for no administrator rights.

Usage: python3 -m tests.windows.tst_installer_resources PACKAGES VERSION ICO LICENSE [unittest options]

PACKAGES is the folder of the build's downloads (tests.support.cpack).
"""
import os
import struct
import sys
import unittest

from tests.support import cpack
from tests.support import executables as x
from tests.support import pixels

INSTALLER = VERSION = ICO = LICENSE = None


def ico_images(path):
    """The images of a .ico file, as (width, height, bits, bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if (reserved, kind) != (0, 1):
        raise ValueError("not an icon file")
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


def dib_pixels(image):
    """The pixels (0xAARRGGBB, top row first) of a 32-bit icon image stored as
    a device-independent bitmap; None for one stored as PNG."""
    if image.startswith(b"\x89PNG"):
        return None
    header, width, double_height, _, bits = struct.unpack_from("<IiiHH", image)
    if bits != 32:
        raise ValueError("a %d-bit icon image" % bits)
    height = double_height // 2
    rows = [struct.unpack_from("<%dI" % width, image, header + 4 * width * row) for row in range(height)]
    return [p for row in reversed(rows) for p in row]


def check_program_icon(test, resources, ico):
    """Checks, in the unittest test, that the executable's resources carry one
    icon group, image for image the .ico's, in the program's colours."""
    groups = resources.get(x.RT_GROUP_ICON, {})
    test.assertEqual(len(groups), 1, "icon groups: %s" % sorted(groups))
    images = [(w, h, bits, image) for w, h, bits, _, image in
              x.icon_group(resources, x.only_language(next(iter(groups.values()))))]
    expected = ico_images(ico)
    test.assertEqual([i[:3] for i in images], [i[:3] for i in expected], "the icon's sizes and depths")
    for (width, height, _, image), (_, _, _, wanted) in zip(images, expected):
        with test.subTest(size=width):
            test.assertTrue(image == wanted, "the %dx%d image is not the program's" % (width, height))
    decoded = [(w, h, dib_pixels(image)) for w, h, _, image in images if dib_pixels(image) is not None]
    test.assertTrue(decoded, "no icon image to read the colours of")
    pixels.check_icons(test, decoded)


class InstallerResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = x.pe(x.read(INSTALLER)).resources

    def test_icon_is_the_programs(self):
        check_program_icon(self, self.resources, ICO)

    def test_version_details(self):
        versions = self.resources.get(x.RT_VERSION, {})
        self.assertEqual(list(versions), [1], "version resources")
        info = x.version_info(x.only_language(versions[1]))
        numbers = tuple(int(n) for n in VERSION.split(".")) + (0,)
        self.assertEqual((info.file_version, info.product_version), (numbers, numbers))
        with open(LICENSE) as licence:
            copyright_line = next(line.strip() for line in licence if line.startswith("Copyright "))
        expected = {
            "ProductName": "addrcheck",
            "ProductVersion": VERSION,
            "FileVersion": VERSION,
            "FileDescription": "addrcheck Setup",
            "CompanyName": "addrcheck developers",
            "LegalCopyright": copyright_line,
            "OriginalFilename": os.path.basename(INSTALLER),
        }
        self.assertEqual({key: info.strings.get(key) for key in expected}, expected)

    def test_manifest_is_dpi_aware(self):
        manifest = x.manifest(self.resources)
        self.assertEqual([e.text for e in manifest.iter(x.SETTINGS_2005 + "dpiAware")], ["true"])

    def test_manifest_asks_for_no_elevation(self):
        manifest = x.manifest(self.resources)
        levels = [e.get("level") for e in manifest.iter(x.ASM_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    PACKAGES, VERSION, ICO, LICENSE = (sys.argv.pop(1) for _ in range(4))
    INSTALLER, = cpack.made(PACKAGES, cpack.installer_name(VERSION))
    unittest.main()
