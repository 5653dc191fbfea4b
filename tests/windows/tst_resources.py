"""What Windows reads from addrcheck.exe before it runs it, read back from the
executable's own headers and resources: the icon that Explorer and the
window show, the version details that Properties shows, the application
manifest, and the subsystem and OS versions in the PE header.

Usage: python3 -m tests.windows.tst_resources EXECUTABLE VERSION DESCRIPTION LICENSE [unittest options]

VERSION and DESCRIPTION are the project's (CMakeLists.txt), LICENSE its
licence file, as ctest windows_resources gives them.

- test_resource_types: icons, an icon group, version details and a manifest,
  nothing else.
- test_first_icon_is_the_programs: the one icon group IDI_ICON1, 16 to 256
  pixels in 32 bits.
- test_version_details: the version strings against the project's
  (tests.support.winresources, as for the installer).
- test_manifest_*: the program's name and version, asInvoker, Windows 7 to
  11, per-monitor DPI aware as Qt makes it, the code page left as it is.
- test_windows_7_in_the_header: subsystem and OS version 6.1.
"""
import unittest

from tests.support import executables as x
from tests.support import run, winresources

EXECUTABLE = VERSION = DESCRIPTION = LICENSE = None

# The supportedOS ids of Windows 7, 8, 8.1, and 10 and 11 (one id for both).
SUPPORTED_OS = {
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


class ResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = x.pe(x.read(EXECUTABLE))
        cls.resources = cls.headers.resources

    def test_resource_types(self):
        self.assertEqual(sorted(self.resources),
                         [x.RT_ICON, x.RT_GROUP_ICON, x.RT_VERSION, x.RT_MANIFEST])

    def test_first_icon_is_the_programs(self):
        # Windows shows the first icon group; Qt gives IDI_ICON1 to the window.
        groups = self.resources.get(x.RT_GROUP_ICON, {})
        self.assertEqual(list(groups), ["IDI_ICON1"])
        sizes = []
        images = x.icon_group(self.resources, x.only_language(groups["IDI_ICON1"]))
        for width, height, bits, size, icon in images:
            self.assertEqual(len(icon), size, "the %dx%d icon" % (width, height))
            self.assertEqual(bits, 32, "the %dx%d icon: colour depth" % (width, height))
            sizes.append((width, height))
        self.assertEqual(sorted(sizes), [(s, s) for s in (16, 24, 32, 48, 64, 256)])

    def test_version_details(self):
        winresources.check_version_details(self, self.resources, EXECUTABLE, VERSION, LICENSE, DESCRIPTION)

    def test_manifest_names_the_program(self):
        identities = [(e.get("name"), e.get("version")) for e in x.manifest(self.resources).iter(
            x.ASM_V1 + "assemblyIdentity")]
        self.assertEqual(identities, [("io.github.addrcheck", VERSION + ".0")])

    def test_manifest_runs_as_the_invoker(self):
        levels = [(e.get("level"), e.get("uiAccess")) for e in x.manifest(self.resources).iter(
            x.ASM_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, [("asInvoker", "false")])

    def test_manifest_supports_windows_7_to_11(self):
        ids = [e.get("Id") for e in x.manifest(self.resources).iter(x.COMPATIBILITY + "supportedOS")]
        self.assertEqual(sorted(ids), sorted(SUPPORTED_OS.values()))

    def test_manifest_dpi_awareness_is_qts(self):
        # Qt 5.15 makes the process per-monitor aware (version 1) itself.
        manifest = x.manifest(self.resources)
        self.assertEqual([e.text for e in manifest.iter(x.SETTINGS_2016 + "dpiAwareness")], ["PerMonitor"])
        self.assertEqual([e.text for e in manifest.iter(x.SETTINGS_2005 + "dpiAware")], ["true/pm"])

    def test_manifest_keeps_the_code_page(self):
        manifest = x.manifest(self.resources)
        self.assertEqual([e.tag for e in manifest.iter(x.SETTINGS_2019 + "activeCodePage")], [])

    def test_windows_7_in_the_header(self):
        self.assertEqual((self.headers.subsystem_version, self.headers.os_version), ((6, 1), (6, 1)))


if __name__ == "__main__":
    run.main(globals(), "EXECUTABLE", "VERSION", "DESCRIPTION", "LICENSE")
