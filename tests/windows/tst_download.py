"""Checks the build's Windows downloads as a user gets them:
addrcheck-VERSION-win32.zip, its bill of materials (tests.windows.tst_bom
checks it) and the installer with SHA256SUMS beside them that sha256sum -c
accepts; in the zip one folder holding the stripped addrcheck.exe, the
licence, the notices (tests.windows.tst_notices checks them) and README.txt
in Windows' line ends; and addrcheck.exe, unpacked into a folder whose name
has letters beyond ASCII, working under Wine (tests.windows.tst_wine's
WineTest, run as a program of its own).

Usage: python3 -m tests.windows.tst_download PACKAGES OUT-DIR VERSION LICENSE WINE [unittest options]

PACKAGES is the folder of the build's downloads (tests.support.cpack); the
zip is unpacked in OUT-DIR. e.g. python3 -m tests.windows.tst_download
build/windows/tests/windows/packages build/windows/tests/windows/download
1.0.0 LICENSE wine (ctest windows_download)

- test_checksums: sha256sum -c SHA256SUMS, which lists the installer, the
  bill of materials and the zip.
- test_files_in_one_folder, test_executable_stripped,
  test_licence_in_windows_line_ends, test_readme_in_windows_line_ends: the
  zip's files.
- test_unpacked_executable_under_wine: the unpacked program runs.
"""
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

from tests.support import ROOT, cpack, run
from tests.support import executables as x

PACKAGES = OUT = VERSION = LICENCE = WINE = None


class DownloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(OUT, ignore_errors=True)
        cls.folder = "addrcheck-%s-win32" % VERSION
        cls.zip = cls.folder + ".zip"
        # As a user whose profile folder is named so unpacks it.
        cls.unpacked = os.path.join(OUT, "Zoë Åström")
        with zipfile.ZipFile(os.path.join(PACKAGES, cls.zip)) as archive:
            cls.files = sorted(i.filename for i in archive.infolist() if not i.is_dir())
            archive.extractall(cls.unpacked)
        cls.root = os.path.join(cls.unpacked, cls.folder)

    def unpacked_file(self, name):
        with open(os.path.join(self.root, name), "rb") as f:
            return f.read()

    def test_checksums(self):
        with open(os.path.join(PACKAGES, "SHA256SUMS")) as sums:
            self.assertEqual([line.split()[-1] for line in sums],
                             [cpack.installer_name(VERSION), self.folder + ".cdx.json", self.zip],
                             "SHA256SUMS lists the installer, the bill of materials and the zip")
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=PACKAGES)
        self.assertEqual(check.returncode, 0, "sha256sum -c SHA256SUMS")

    def test_files_in_one_folder(self):
        self.assertEqual(self.files, sorted(self.folder + "/" + f for f in
                                            ("addrcheck.exe", "LICENSE.txt", "NOTICES.txt", "README.txt")))

    def test_executable_stripped(self):
        headers = x.pe(self.unpacked_file("addrcheck.exe"))
        self.assertEqual(headers.symbols, 0, "addrcheck.exe has a symbol table")
        self.assertEqual([s.name for s in headers.sections if s.name.startswith(".debug")], [],
                         "addrcheck.exe has debugging sections")

    def test_licence_in_windows_line_ends(self):
        with open(LICENCE, "rb") as f:
            expected = f.read().replace(b"\n", b"\r\n")
        self.assertTrue(self.unpacked_file("LICENSE.txt") == expected,
                        "LICENSE.txt is not the licence with Windows' line ends")

    def test_readme_in_windows_line_ends(self):
        readme = self.unpacked_file("README.txt")
        self.assertGreater(readme.count(b"\n"), 0, "README.txt has no lines")
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"),
                         "README.txt has line ends without a carriage return")

    def test_unpacked_executable_under_wine(self):
        status = subprocess.run([sys.executable, "-B", "-m", "tests.windows.tst_wine",
                                 WINE, os.path.join(self.root, "addrcheck.exe"), "WineTest"],
                                cwd=ROOT).returncode
        self.assertEqual(status, 0,
                         "tests.windows.tst_wine on the unpacked addrcheck.exe (its output above)")


def setUpModule():
    cpack.made(PACKAGES, "SHA256SUMS", "addrcheck-%s-win32.zip" % VERSION)


if __name__ == "__main__":
    run.main(globals(), "PACKAGES", "OUT", "VERSION", "LICENCE", "WINE")
