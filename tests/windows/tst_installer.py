"""Makes an older version's per-user installer with cpack -R and checks it
and the build's (PACKAGES, the folder of the build's downloads,
tests.support.cpack) under Wine in a fresh prefix as a user would meet it:
the older version and then this one install silently (/S, exit status 0)
over each other into %LOCALAPPDATA%\\Programs\\addrcheck; the installed
files are the staged ones byte for byte; the installed addrcheck.exe works
(tests.windows.tst_wine, run as a program of its own); the Start-menu
shortcut and the one uninstall entry under HKCU hold the right values; the
uninstaller named by the entry removes silently every file, the shortcut and
every registry key, leaving nothing named addrcheck.

The facts are read from what Wine writes: the shortcut's .lnk file and the
prefix's user.reg once the prefix's server has ended (tests.support.installed).

Usage: python3 -m tests.windows.tst_installer PACKAGES CPACK CPACK-CONFIG OUT-DIR VERSION WINE [unittest options]

e.g. python3 -m tests.windows.tst_installer build/windows/tests/windows/packages
cpack build/windows/CPackConfig.cmake build/windows/tests/windows/installer
1.0.0 wine (ctest windows_installer)

- test_silent_installs_exit_0, test_files_are_the_staged_ones,
  test_installed_program_runs: the install.
- test_shortcut: the shortcut's target, arguments, working folder and icon.
- test_uninstall_entry, test_update_leaves_one_entry: the entry's values
  (its size the installed files'), one entry after the update.
- test_uninstall_removes_everything: no folder, shortcut, key or entry left.
"""
import os
import shutil
import subprocess
import sys
import unittest

from tests.support import ROOT, cpack, run
from tests.support.installed import entries, read_lnk, registry
from tests.support.wine import Wine

PACKAGES = INSTALLER = STAGED = CPACK = CONFIG = OUT = VERSION = WINE = None
OLD_VERSION = "0.9.0"
PROGRAM_FILES = ["LICENSE.txt", "NOTICES.txt", "README.txt", "addrcheck.exe"]


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(OUT, ignore_errors=True)
        subprocess.run([CPACK, "--config", CONFIG, "-G", "NSIS", "-B", OUT, "-R", OLD_VERSION], check=True)
        cls.installers = {OLD_VERSION: os.path.join(OUT, cpack.installer_name(OLD_VERSION)), VERSION: INSTALLER}

        cls.prefix = prefix = Wine(WINE, fresh=True)
        try:
            cls.local = prefix.variable("LOCALAPPDATA")
            cls.start_menu = prefix.variable("APPDATA") + r"\Microsoft\Windows\Start Menu\Programs"
            cls.folder = cls.local + r"\Programs\addrcheck"
            cls.status = {}
            cls.status["older"] = prefix.run(cls.installers[OLD_VERSION], "/S")
            cls.older_entries = entries(registry(prefix))
            cls.status["install"] = prefix.run(cls.installers[VERSION], "/S")
            cls.registry = registry(prefix)
            cls.files = sorted(os.listdir(prefix.unix(cls.folder))) \
                if os.path.isdir(prefix.unix(cls.folder)) else []
            lnk = prefix.unix(cls.start_menu + r"\addrcheck.lnk")
            cls.shortcut = read_lnk(lnk) if os.path.exists(lnk) else None
            cls.installed = {}
            for name in cls.files:
                with open(os.path.join(prefix.unix(cls.folder), name), "rb") as f:
                    cls.installed[name] = f.read()
            cls.sizes = sum(len(data) for data in cls.installed.values())
            cls.program = subprocess.run(
                [sys.executable, "-B", "-m", "tests.windows.tst_wine", WINE,
                 prefix.unix(cls.folder + r"\addrcheck.exe"), "WineTest.test_window_click_and_close"],
                env=prefix.env, cwd=ROOT).returncode
            uninstall = entries(cls.registry)
            command = next(iter(uninstall.values()))["UninstallString"] if uninstall else None
            cls.uninstall_command = command
            # A quoted program path, as Windows' Settings runs it.
            if command and command.startswith('"'):
                cls.status["uninstall"] = prefix.run(command[1:command.index('"', 1)], "/S")
            cls.after = registry(prefix)
        except BaseException:
            prefix.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def entry(self):
        found = entries(self.registry)
        self.assertEqual(len(found), 1, "uninstall entries named addrcheck: %s" % sorted(found))
        return next(iter(found.values()))

    def test_silent_installs_exit_0(self):
        self.assertEqual(self.status["older"], 0, "the older installer's exit status")
        self.assertEqual(self.status["install"], 0, "the installer's exit status")

    def test_files_are_the_staged_ones(self):
        self.assertEqual(self.files, sorted(PROGRAM_FILES + ["Uninstall.exe"]),
                         "the files in " + self.folder)
        for name in PROGRAM_FILES:
            with open(os.path.join(STAGED, name), "rb") as f:
                self.assertTrue(f.read() == self.installed[name], name + " differs from the staged file")

    def test_installed_program_runs(self):
        self.assertEqual(self.program, 0,
                         "tests.windows.tst_wine on the installed addrcheck.exe (its output above)")

    def test_shortcut(self):
        self.assertIsNotNone(self.shortcut, "no addrcheck.lnk in " + self.start_menu)
        exe = self.folder + r"\addrcheck.exe"
        self.assertEqual(self.shortcut["target"].lower(), exe.lower(), "the shortcut's target")
        self.assertEqual(self.shortcut["arguments"], "", "the shortcut's arguments")
        self.assertEqual((self.shortcut["working folder"] or "").lower(), self.folder.lower(),
                         "the shortcut's working folder")
        location, index = self.shortcut["icon"]
        self.assertEqual(((location or "").lower(), index), (exe.lower(), 0), "the shortcut's icon")

    def test_uninstall_entry(self):
        entry = self.entry()
        uninstaller = '"%s\\Uninstall.exe"' % self.folder
        kib = self.sizes / 1024
        self.assertEqual({k: entry.get(k) for k in
                          ("DisplayName", "Publisher", "DisplayVersion", "DisplayIcon", "UninstallString",
                           "InstallLocation")},
                         {"DisplayName": "addrcheck", "Publisher": "addrcheck developers",
                          "DisplayVersion": VERSION, "DisplayIcon": self.folder + r"\addrcheck.exe,0",
                          "UninstallString": uninstaller, "InstallLocation": self.folder})
        self.assertIn(entry.get("EstimatedSize"), (int(kib), -int(-kib // 1)),
                      "EstimatedSize against the installed files' %d bytes" % self.sizes)

    def test_update_leaves_one_entry(self):
        self.assertEqual([v.get("DisplayVersion") for v in self.older_entries.values()], [OLD_VERSION],
                         "the entries after the older version's install")
        self.assertEqual(self.entry().get("DisplayVersion"), VERSION, "the entry after the update")

    def test_uninstall_removes_everything(self):
        self.assertIsNotNone(self.uninstall_command, "no UninstallString")
        self.assertEqual(self.status.get("uninstall"), 0, "the uninstaller's exit status")
        self.assertFalse(os.path.exists(self.prefix.unix(self.folder)), self.folder + " is still there")
        self.assertFalse(os.path.exists(self.prefix.unix(self.start_menu + r"\addrcheck.lnk")),
                         "the shortcut is still there")
        left = [k for k in self.after if "addrcheck" in k.lower()]
        self.assertEqual(left, [], "registry keys left")
        self.assertEqual(entries(self.after), {}, "uninstall entries left")


def setUpModule():
    global INSTALLER, STAGED
    INSTALLER, STAGED = cpack.made_installer(PACKAGES, VERSION)


if __name__ == "__main__":
    run.main(globals(), "PACKAGES", "CPACK", "CONFIG", "OUT", "VERSION", "WINE")
