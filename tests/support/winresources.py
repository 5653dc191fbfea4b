"""Checks of what Windows shows of an executable before it runs it, read
from its resources (tests.support.executables): its icon, image for image a
.ico file's and in the program's colours, and the version details that
Properties shows, for the program and its installer alike."""

import os
import struct

from tests.support import executables as x
from tests.support import pixels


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
    expected = x.ico_images(ico)
    test.assertEqual([i[:3] for i in images], [i[:3] for i in expected], "the icon's sizes and depths")
    for (width, height, _, image), (_, _, _, wanted) in zip(images, expected):
        with test.subTest(size=width):
            test.assertTrue(image == wanted, "the %dx%d image is not the program's" % (width, height))
    decoded = [(w, h, dib_pixels(image)) for w, h, _, image in images if dib_pixels(image) is not None]
    test.assertTrue(decoded, "no icon image to read the colours of")
    pixels.check_icons(test, decoded)


def check_version_details(test, resources, path, version, licence, description):
    """Checks, in the unittest test, the one version resource of the
    executable at path: the project's version as its file and product
    version, in numbers and in words, the product, the company, the
    copyright line of the licence file and the executable's own file name,
    and description as what Properties calls it."""
    versions = resources.get(x.RT_VERSION, {})
    test.assertEqual(list(versions), [1], "version resources")
    info = x.version_info(x.only_language(versions[1]))
    numbers = tuple(int(n) for n in version.split(".")) + (0,)
    test.assertEqual((info.file_version, info.product_version), (numbers, numbers),
                     "the file and product version numbers")
    with open(licence) as f:
        copyright_line = next(line.strip() for line in f if line.startswith("Copyright "))
    expected = {
        "ProductName": "addrcheck",
        "ProductVersion": version,
        "FileVersion": version,
        "FileDescription": description,
        "CompanyName": "addrcheck developers",
        "LegalCopyright": copyright_line,
        "OriginalFilename": os.path.basename(path),
    }
    wrong = {key: info.strings.get(key) for key in expected if info.strings.get(key) != expected[key]}
    test.assertEqual(wrong, {}, "the version strings that are not %r" % {key: expected[key] for key in wrong})
