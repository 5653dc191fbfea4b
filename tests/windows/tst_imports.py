"""The Windows executable needs no DLL beyond Windows' own: Qt, the C++
runtime and winpthread are linked in. Read from its import directory.

Usage: python3 -m tests.windows.tst_imports EXECUTABLE [unittest options]

e.g. python3 -m tests.windows.tst_imports build/windows/app/addrcheck.exe (ctest windows_imports)

- test_only_windows_dlls: every DLL imported is one of Windows' own.
- test_windows_sockets: Windows Sockets (ws2_32.dll) among them, which the
  address check uses.
"""
import unittest

from tests.support import executables as x
from tests.support import run

EXECUTABLE = None
SYSTEM = {
    "advapi32.dll", "comdlg32.dll", "dwmapi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "mswsock.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
    "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll",
    "wtsapi32.dll",
}


class ImportsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.imports = {dll.lower() for dll in x.pe(x.read(EXECUTABLE)).imports}

    def test_only_windows_dlls(self):
        self.assertEqual(sorted(self.imports - SYSTEM), [], "DLLs that are not part of Windows")

    def test_windows_sockets(self):
        self.assertIn("ws2_32.dll", self.imports, "the address check does not link Windows Sockets")


if __name__ == "__main__":
    run.main(globals(), "EXECUTABLE")
