"""What Windows reads from the installer before it runs it, read back from the
installer's own resources (cpack -G NSIS makes it): the icon that Explorer
and the download show, which is the program's .ico image for image and in
the program's colours; the version details that Properties shows (product,
version, company, description, copyright); and a manifest that makes it DPI
aware and asks for no administrator rights.

Usage: python3 -m tests.windows.tst_installer_resources PACKAGES VERSION ICO LICENSE [unittest options]

PACKAGES is the folder of the build's downloads (tests.support.cpack).
e.g. python3 -m tests.windows.tst_installer_resources
build/windows/tests/windows/packages 1.0.0 build/windows/icons/addrcheck.ico
LICENSE (ctest windows_installer_resources)

- test_icon_is_the_programs: one icon group, image for image the .ico's.
- test_version_details: as the program's (tests.support.winresources),
  described as "addrcheck Setup".
- test_manifest_is_dpi_aware, test_manifest_asks_for_no_elevation: dpiAware,
  and asInvoker only.
"""
import unittest

from tests.support import cpack
from tests.support import executables as x
from tests.support import run, winresources

PACKAGES = INSTALLER = VERSION = ICO = LICENSE = None


class InstallerResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = x.pe(x.read(INSTALLER)).resources

    def test_icon_is_the_programs(self):
        winresources.check_program_icon(self, self.resources, ICO)

    def test_version_details(self):
        winresources.check_version_details(self, self.resources, INSTALLER, VERSION, LICENSE, "addrcheck Setup")

    def test_manifest_is_dpi_aware(self):
        manifest = x.manifest(self.resources)
        self.assertEqual([e.text for e in manifest.iter(x.SETTINGS_2005 + "dpiAware")], ["true"])

    def test_manifest_asks_for_no_elevation(self):
        manifest = x.manifest(self.resources)
        levels = [e.get("level") for e in manifest.iter(x.ASM_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])


def setUpModule():
    global INSTALLER
    INSTALLER, _ = cpack.made_installer(PACKAGES, VERSION)


if __name__ == "__main__":
    run.main(globals(), "PACKAGES", "VERSION", "ICO", "LICENSE")
