"""Goes through the per-user installer as a user meets it, under Wine in a
fresh prefix and from the keyboard (XTest keys on the prefix's X server),
without /S: the folder page, the progress page with its log behind "Show
details", and the finish page, whose "Start addrcheck" option starts the
installed program as the installer ends; that program's window works (a
click gives "Success") and a close ends it with status 0. Then the
uninstaller as Settings starts it (the entry's UninstallString): its confirm
and progress pages, after which no file of the program, no shortcut and no
registry key is left. The installed uninstaller carries the program's icon,
and no page names Nullsoft. The same again for a user whose profile folder
has letters beyond ASCII, which the entry's InstallLocation must hold; and
for a user who unticks "Start addrcheck" (Space), after which no
addrcheck.exe runs once the installer has ended.

Each page is recognised by its window's title and by the words on it (OCR
of a screenshot, as tests.windows.tst_wine reads windows); a screenshot of
each is kept in a folder of the failures folder (xsession.failures_folder)
that the test prints. Wine starts the program from the finish page without
waiting for it, so its exit status comes from exitstatus.exe, which waits
for it under the same prefix.

Usage: python3 -m tests.windows.tst_installer_pages CPACK CPACK-CONFIG OUT-DIR VERSION WINE EXITSTATUS.EXE ICO [unittest options]
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from Xlib import X, error

from tests.support import executables as x
from tests.support import xinput
from tests.support.wine import Wine
from tests.support.xsession import failures_folder
from tests.windows.tst_installer import entries, read_lnk, registry
from tests.windows.tst_installer_resources import check_program_icon
from tests.windows.tst_wine import find_word, read_words, title, wait_for_ocr

CPACK = CONFIG = OUT = VERSION = WINE = EXITSTATUS = ICO = None

# A page: a name for its screenshot, the window's title after the program's
# name and version, the words that tell it from the others, and the keys
# that a user presses to go on. On the progress pages only the branding line
# names the program.
Page = collections.namedtuple("Page", "name title words keys")
INSTALL_PAGES = [
    Page("folder", "Setup", ("Choose", "Location", "Destination"), ("Return",)),
    Page("progress", "Setup", ("Installation", "Complete", "Show", "details", "addrcheck"), ("Return",)),
    Page("finish", "Setup", ("Completing", "Start", "Finish"), ("Return",)),
]
UNINSTALL_PAGES = [
    Page("confirm", "Uninstall", ("Remove", "uninstalled", "Uninstalling"), ("Return",)),
    Page("uninstall-progress", "Uninstall", ("Uninstallation", "Complete", "Show", "details", "addrcheck"),
         ("Return",)),
]
# A word of any line of the raw log, which the progress pages keep hidden.
LOG_WORDS = ("Extract", "Delete", "Output")


class InstallerPagesTest(unittest.TestCase):
    # The Unix user, and so the Windows profile folder's name; None for the
    # user that runs the test.
    USER = None
    # Whether the finish page's Start option stays ticked.
    START = True

    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUT, cls.__name__)
        shutil.rmtree(cls.out, ignore_errors=True)
        subprocess.run([CPACK, "--config", CONFIG, "-G", "NSIS", "-B", cls.out], check=True,
                       stdout=subprocess.DEVNULL)
        cls.installer = os.path.join(cls.out, "addrcheck-%s-win32-setup.exe" % VERSION)
        cls.shots = tempfile.mkdtemp(prefix="installer-pages-%s-" % cls.__name__, dir=failures_folder())
        print("\nscreenshots of the pages: " + cls.shots, file=sys.stderr)
        user = {"USER": cls.USER, "LOGNAME": cls.USER, "LANG": "C.UTF-8"} if cls.USER else {}
        # Wine takes the profile's name from the environment at each start:
        # the prefix keeps this one for its whole life.
        with mock.patch.dict(os.environ, user):
            cls.wine = Wine(WINE, fresh=True)
        cls.addClassCleanup(cls.wine.close)
        cls.words = {}
        cls.shot_count = 0

    def screenshot(self, name):
        """Keeps a screenshot of the screen, numbered in the order taken."""
        self.shot_count += 1
        self.wine.server.screenshot(os.path.join(self.shots, "%02d-%s.png" % (self.shot_count, name)))

    def page(self, page, alive=None):
        """Waits for the page and its words, keeps a screenshot of it and
        presses its keys."""
        server = self.wine.server
        wanted_title = "addrcheck %s %s" % (VERSION, page.title)

        def window():
            found = top_levels_titled(server, wanted_title)
            return found[0] if len(found) == 1 else None

        found = wait_for_ocr(server, window, "the window " + wanted_title, alive=alive)
        words = wait_for_ocr(server, lambda: read_words(found.id, self.wine.env, self.wine.workdir),
                             "the %s page's words %s" % (page.name, " ".join(page.words)), alive=alive,
                             wanted=lambda ws: set(page.words) <= set(bare_words(ws)))
        self.words[page.name] = bare_words(words)
        self.screenshot(page.name)
        # The pointer rests on the page's header, where it presses nothing.
        origin = found.translate_coords(server.root, 0, 0)
        xinput.move(server.display, found.get_geometry().width // 2 - origin.x, 10 - origin.y)
        for key in page.keys:
            xinput.press_key(server.display, key)

    def test_install_start_and_uninstall(self):
        wine = self.wine
        server = wine.server
        dpy = server.display

        installer = subprocess.Popen([WINE, self.installer], env=wine.env)
        try:
            def installing():
                if installer.poll() is not None and installer.returncode != 0:
                    raise AssertionError("the installer ended with status %d" % installer.returncode)

            for page in INSTALL_PAGES:
                if page.name == "finish" and not self.START:
                    page = page._replace(keys=("space",) + page.keys)
                self.page(page, alive=installing)
            self.assertEqual(installer.wait(60), 0, "the installer's exit status")
        finally:
            if installer.poll() is None:
                installer.kill()
                installer.wait()

        if not self.START:
            # The installer starts the program before it ends, if at all.
            check = subprocess.Popen([WINE, EXITSTATUS, "addrcheck.exe"], env=wine.env, stdout=subprocess.PIPE)
            try:
                self.assertEqual(check.stdout.readline().decode().strip(), "", "a started program")
                self.assertEqual(check.wait(60), 3, "exitstatus.exe's status: 3 when no addrcheck.exe runs")
            finally:
                if check.poll() is None:
                    check.kill()
                    check.wait()
            wine.settle()
            self.check_installed_and_uninstall()
            return

        # The program that the finish page started.
        program = wait_for_ocr(server, lambda: top_levels_titled(server, "MainWindow"),
                               "the window MainWindow")
        self.assertEqual(len(program), 1, "windows titled MainWindow")
        program = program[0]
        status = subprocess.Popen([WINE, EXITSTATUS, "addrcheck.exe"], env=wine.env, stdout=subprocess.PIPE)
        try:
            path = status.stdout.readline().decode().strip()
            self.assertTrue(path, "exitstatus.exe found no addrcheck.exe running")

            words = wait_for_ocr(server, lambda: read_words(program.id, wine.env, wine.workdir),
                                 "the texts Click and Result",
                                 wanted=lambda ws: find_word(ws, "Click") and find_word(ws, "Result"))
            _, x_, y_, _ = find_word(words, "Click")
            origin = program.translate_coords(server.root, 0, 0)
            xinput.click(dpy, x_ - origin.x, y_ - origin.y)
            wait_for_ocr(server, lambda: read_words(program.id, wine.env, wine.workdir),
                         "the text Success after a click", wanted=lambda ws: find_word(ws, "Success"),
                         final=lambda ws: ws and not find_word(ws, "Result"))
            self.screenshot("program")
            server.request_close(program)
            out, _ = status.communicate(timeout=60)
        finally:
            if status.poll() is None:
                status.kill()
                status.wait()
        self.assertEqual((status.returncode, out.decode().strip()), (0, "0"),
                         "exitstatus.exe's status, and addrcheck.exe's after the close")
        wine.settle()
        self.check_installed_and_uninstall(path)

    def check_installed_and_uninstall(self, started=None):
        """Checks the installed files, entry and shortcut against the user's
        folders, with started the path of the program that the finish page
        started, then goes through the uninstaller and checks that nothing
        is left."""
        wine = self.wine

        # The user's folders as the prefix's shell names them (Wine's console
        # would print them in a code page of its own).
        installed = registry(wine)
        shell = installed[r"Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"]
        folder = shell["Local AppData"] + r"\Programs\addrcheck"
        program = folder + r"\addrcheck.exe"
        if self.USER:
            self.assertIn("\\users\\%s\\" % self.USER, folder, "the profile folder")
        if started:
            self.assertEqual(started.lower(), program.lower(), "the started program")
        found = entries(installed)
        self.assertEqual(len(found), 1, "uninstall entries named addrcheck")
        entry = next(iter(found.values()))
        self.assertEqual(entry.get("InstallLocation"), folder, "InstallLocation")
        lnk = wine.unix(shell["Programs"] + r"\addrcheck.lnk")
        self.assertEqual(read_lnk(lnk)["target"].lower(), program.lower(), "the shortcut's target")
        check_program_icon(self, x.pe(x.read(wine.unix(folder + r"\Uninstall.exe"))).resources, ICO)

        # As Settings runs it: the quoted program of UninstallString. It
        # copies itself into the temporary folder, starts the copy and ends.
        command = entry["UninstallString"]
        self.assertTrue(command.startswith('"') and command.endswith('"'), command)
        uninstaller = subprocess.Popen([WINE, command[1:-1]], env=wine.env)
        try:
            for page in UNINSTALL_PAGES:
                self.page(page)
        finally:
            uninstaller.wait(60)
        wine.settle()

        self.assertFalse(os.path.exists(wine.unix(folder)), folder + " is still there")
        self.assertFalse(os.path.exists(lnk), "the shortcut is still there")
        after = registry(wine)
        self.assertEqual([k for k in after if "addrcheck" in k.lower()], [], "registry keys left")

        for name, words in self.words.items():
            with self.subTest(page=name):
                self.assertNotIn("Nullsoft", words, "the branding")
                if "progress" in name:
                    self.assertEqual([w for w in words if w in LOG_WORDS], [], "the log is shown")


def bare_words(words):
    """The texts of words that read_words read, without the punctuation
    after them, which OCR reads in one font and not in another."""
    return [w[0].rstrip(".,:;") for w in words]


def top_levels_titled(server, wanted):
    """The viewable top-level windows of any process whose title is wanted,
    without the space that Wine may end it with."""
    found = []
    for window in server.root.query_tree().children:
        try:
            if window.get_attributes().map_state == X.IsViewable \
                    and title(server.display, window).strip() == wanted:
                found.append(window)
        except error.XError:  # the window went away meanwhile
            continue
    return found


class NonAsciiUserTest(InstallerPagesTest):
    USER = "Zoë Åström"


class NoStartTest(InstallerPagesTest):
    START = False


if __name__ == "__main__":
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    CPACK, CONFIG, OUT, VERSION, WINE, EXITSTATUS, ICO = (sys.argv.pop(1) for _ in range(7))
    unittest.main()
