"""Goes through the per-user installer and its uninstaller as a user meets
them, under Wine in a fresh prefix of each test class's own and from the
keyboard (XTest keys on the prefix's X server), without /S, and on a
machine that is not fresh, silently and through the pages. Each goes
through the build's installer, from PACKAGES (the folder of the build's
downloads, tests.support.cpack), but for the update, whose two builds cpack
makes in OUT-DIR. LEAVEMARK.EXE stands in for another program's
uninstaller, and leaves a file when it runs.

Each page is recognised by its window's title and by the words on it (OCR
of a screenshot, tests.support.ocr); a screenshot of each is kept in a
folder of the failures folder (xsession.failures_folder) that the test
prints. Wine starts the program from the finish page without waiting for
it, so its exit status comes from exitstatus.exe, which waits for it under
the same prefix.

Usage: python3 -m tests.windows.tst_installer_pages PACKAGES CPACK CPACK-CONFIG OUT-DIR VERSION WINE EXITSTATUS.EXE ICO LEAVEMARK.EXE [unittest options]

e.g. python3 -m tests.windows.tst_installer_pages build/windows/tests/windows/packages
cpack build/windows/CPackConfig.cmake build/windows/tests/windows/installer-pages
1.0.0 wine build/windows/tests/windows/exitstatus.exe
build/windows/icons/addrcheck.ico build/windows/tests/windows/leavemark.exe
[FolderTest|UpdateTest|RunningTest]

- InstallerPagesTest, NonAsciiUserTest, NoStartTest (ctest
  windows_installer_pages, the module without test names): the folder page;
  the progress page with its log hidden behind "Show details" and the
  program's name as branding, no page naming Nullsoft; the finish page,
  whose "Start addrcheck" starts the installed program, which answers a
  click with Success and exits 0 once closed; the installed files, entry
  and shortcut; the uninstaller as Settings starts it (the entry's
  UninstallString), through its confirm and progress pages, leaving no
  file, shortcut or key, with the program's icon. The same for a user named
  Zoë Åström, whose profile folder InstallLocation holds, and for one
  who unticks "Start addrcheck" (Space), after which no addrcheck.exe runs.
- FolderTest (ctest windows_installer_folders): a folder holding another
  program's Uninstall.exe and a user's README.txt is refused (exit status
  3; the folder page stays) and left byte for byte, no uninstaller of it
  run; one table of folders (shared with another program, empty before,
  addrcheck's own with and without a user's file added), each installed,
  updated and uninstalled from Settings' UninstallString or with /S:
  exactly the files that it did not install remain, nothing ran them, and a
  folder that was there before stays.
- UpdateTest (ctest windows_installer_update): an earlier build then this
  one, and this one then the earlier, silent and through the pages, each
  build staging a file that the other lacks (stage-extra-file.cmake):
  exactly the new installer's files, and one entry with its version.
- RunningTest (ctest windows_installer_running): with the program started
  from its Start-menu shortcut, the installer and the uninstaller exit 4
  with /S, and through the pages say that it runs; Cancel leaves the
  installed files and the entry as they were, and the program still
  starts; closing the program and Retry completes them.
"""
import collections
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from tests.support import ROOT, cpack, ocr, run
from tests.support import executables as x
from tests.support import xinput
from tests.support.installed import entries, read_lnk, registry
from tests.support.ocr import bare_words, find_word, read_words, wait_for_ocr
from tests.support.winresources import check_program_icon
from tests.support.wine import Wine, gone, top_levels_titled
from tests.support.xsession import failures_folder, wait_for

PACKAGES = INSTALLER = CPACK = CONFIG = OUT = VERSION = WINE = EXITSTATUS = ICO = LEAVEMARK = None
OLD_VERSION = "0.9.0"
STAGE_EXTRA_FILE = os.path.join(ROOT, "tests", "windows", "stage-extra-file.cmake")
# The installer's exit statuses when it or the uninstaller refuses to go on
# (NSIS.template.in).
STATUS_FOREIGN_FILES = 3
STATUS_RUNNING = 4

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
FOLDER_PAGE = INSTALL_PAGES[0]
# The message boxes, with the words that tell them from the pages under them.
REFUSED = Page("refused", "Setup", ("another", "program", "replace"), ("Return",))
INSTALLER_RUNNING = Page("running", "Setup", ("running", "Retry", "Cancel"), ())
UNINSTALLER_RUNNING = INSTALLER_RUNNING._replace(title="Uninstall")
# A word of any line of the raw log, which the progress pages keep hidden.
LOG_WORDS = ("Extract", "Delete", "Output")


class PagesTestCase(unittest.TestCase):
    """A fresh prefix on a display of its own, a folder of screenshots, and
    the installer's pages gone through there from the keyboard."""
    # The Unix user, and so the Windows profile folder's name; None for the
    # user that runs the test.
    USER = None
    # The whole difference of two folders' contents, which names the files.
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUT, cls.__name__)
        shutil.rmtree(cls.out, ignore_errors=True)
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

    def page(self, page, alive=None, version=None):
        """Waits for the page (or message box) of the installer of version
        (by default this one) and its words, keeps a screenshot of it and
        presses its keys; returns its window."""
        server = self.wine.server
        wanted_title = "addrcheck %s %s" % (version or VERSION, page.title)

        # A message box has its page's title.
        def window():
            for found in top_levels_titled(server, wanted_title):
                try:
                    words = read_words(found.id, self.wine.env, self.wine.workdir)
                except subprocess.CalledProcessError:  # the window went away meanwhile
                    continue
                if set(page.words) <= set(bare_words(words)):
                    return found, words
            return None

        found, words = wait_for_ocr(server, window, "the %s page (%s) with the words %s"
                                    % (page.name, wanted_title, " ".join(page.words)), alive=alive)
        self.words[page.name] = bare_words(words)
        self.screenshot(page.name)
        # The pointer rests on the page's header, where it presses nothing.
        origin = found.translate_coords(server.root, 0, 0)
        xinput.move(server.display, found.get_geometry().width // 2 - origin.x, 10 - origin.y)
        for key in page.keys:
            xinput.press_key(server.display, key)
        return found
    def install_through_pages(self, installer, start=False, version=None):
        """Goes through the pages of the installer of version (by default
        this one), with the finish page's Start option left ticked or not,
        to its exit status 0."""
        process = subprocess.Popen([WINE, installer], env=self.wine.env)
        try:
            def installing():
                if process.poll() is not None and process.returncode != 0:
                    raise AssertionError("the installer ended with status %d" % process.returncode)

            for page in INSTALL_PAGES:
                if page.name == "finish" and not start:
                    page = page._replace(keys=("space",) + page.keys)
                self.page(page, alive=installing, version=version)
            self.assertEqual(process.wait(60), 0, "the installer's exit status")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


class InstallerPagesTest(PagesTestCase):
    # Whether the finish page's Start option stays ticked.
    START = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = INSTALLER

    def test_install_start_and_uninstall(self):
        wine = self.wine
        server = wine.server
        dpy = server.display

        self.install_through_pages(self.installer, start=self.START)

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


def make_installer(out, version, extra):
    """Makes the installer with cpack in out, as version (cpack -R), with one
    more file staged at extra (a path in the staged folder,
    stage-extra-file.cmake); returns its path."""
    with open(CONFIG) as f:
        scripts = re.search(r'set\(CPACK_PRE_BUILD_SCRIPTS "([^"]*)"\)', f.read()).group(1)
    subprocess.run([CPACK, "--config", CONFIG, "-G", "NSIS", "-B", out, "-R", version,
                    "-D", "CPACK_PRE_BUILD_SCRIPTS=%s;%s" % (STAGE_EXTRA_FILE, scripts),
                    "-D", "ADDRCHECK_EXTRA_FILE=" + extra], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, cpack.installer_name(version))


def staged(installer):
    """What the installer installs: the contents of its staged folder and the
    uninstaller."""
    found = contents(cpack.staged_folder(installer))
    found["Uninstall.exe"] = None
    return found


def contents(path):
    """A folder's files and folders, each by its path inside it (with /): a
    file's SHA-256 (digests), None for a folder; None when there is no such
    folder."""
    if not os.path.isdir(path):
        return None
    found = {}
    for folder, folders, files in os.walk(path):
        inside = os.path.relpath(folder, path)
        for name in folders:
            found[os.path.normpath(os.path.join(inside, name))] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.normpath(os.path.join(inside, name))] = hashlib.sha256(f.read()).hexdigest()
    return found


def digests(files):
    """Files' contents (name: bytes) as contents gives them: a test compares
    digests, since a failing comparison of whole programs' bytes would take
    minutes to describe."""
    return {name: hashlib.sha256(data).hexdigest() for name, data in files.items()}


def same_files(test, found, wanted, what):
    """Checks the names in found (contents) against wanted, and the digest of
    each file that wanted holds one for."""
    test.assertEqual(sorted(found or {}), sorted(wanted), "the files and folders in " + what)
    for name, digest in wanted.items():
        if digest is not None:
            test.assertEqual(found[name], digest, "%s in %s" % (name, what))


class NonAsciiUserTest(InstallerPagesTest):
    USER = "Zoë Åström"


class NoStartTest(InstallerPagesTest):
    START = False


class InstalledTestCase(PagesTestCase):
    """The user's folders and the means to install and uninstall."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine.settle()
        shell = registry(cls.wine)[r"Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"]
        cls.default_folder = shell["Local AppData"] + r"\Programs\addrcheck"
        cls.shortcut = shell["Programs"] + r"\addrcheck.lnk"

    def entry(self):
        """The one uninstall entry named addrcheck."""
        found = entries(registry(self.wine))
        self.assertEqual(len(found), 1, "uninstall entries named addrcheck")
        return next(iter(found.values()))

    def uninstaller(self):
        """The program that the entry's UninstallString names, as Settings
        runs it."""
        command = self.entry()["UninstallString"]
        self.assertTrue(command.startswith('"') and command.endswith('"'), command)
        return command[1:-1]

    def install_silently(self, installer, folder=None):
        # /D= takes the rest of the command line, unquoted: no spaces.
        folder = ["/D=" + folder] if folder else []
        self.assertEqual(self.wine.run(installer, "/S", *folder), 0, "the silent installer's exit status")

    def uninstall(self, interactive):
        """Uninstalls as Settings does, through the pages or silently."""
        uninstaller = self.uninstaller()
        if not interactive:
            self.wine.run(uninstaller, "/S")
            return
        process = subprocess.Popen([WINE, uninstaller], env=self.wine.env)
        try:
            for page in UNINSTALL_PAGES:
                self.page(page)
        finally:
            process.wait(60)
        self.wine.settle()



class FolderTest(InstalledTestCase):
    """A folder that holds files that are not addrcheck's: the installer
    refuses one that holds a file of one of addrcheck's names (silently with
    its exit status, else on the folder page) and runs no uninstaller of it;
    the uninstaller, from the pages or silent, leaves every file that it did
    not install, runs none of them, and leaves a folder that was there
    before, across an update."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = INSTALLER
        with open(LEAVEMARK, "rb") as f:
            cls.stand_in = f.read()

    def make_folder(self, folder, files):
        path = self.wine.unix(folder)
        os.makedirs(path)
        self.add_files(folder, files)

    def add_files(self, folder, files):
        for name, data in files.items():
            with open(os.path.join(self.wine.unix(folder), name), "wb") as f:
                f.write(data)

    def test_refuses_folder_with_files_of_its_names(self):
        files = {"Uninstall.exe": self.stand_in, "README.txt": b"a user's own notes\r\n"}
        for interactive in (False, True):
            with self.subTest(interactive=interactive):
                folder = "C:\\Shared%d" % interactive
                self.make_folder(folder, files)
                if interactive:
                    process = subprocess.Popen([WINE, self.installer, "/D=" + folder], env=self.wine.env)
                    try:
                        self.page(FOLDER_PAGE)
                        box = self.page(REFUSED)
                        # OCR of a window that goes away meanwhile can hang.
                        wait_for(lambda: gone(box), "the message box to close")
                        self.page(FOLDER_PAGE._replace(name="folder-again", keys=("Escape",)))
                        process.wait(60)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                    self.wine.settle()
                else:
                    status = self.wine.run(self.installer, "/S", "/D=" + folder)
                self.assertEqual(contents(self.wine.unix(folder)), digests(files), "the files in " + folder)
                self.assertEqual(entries(registry(self.wine)), {}, "uninstall entries")
                self.assertFalse(os.path.exists(self.wine.unix(self.shortcut)), "a shortcut")
                if not interactive:
                    self.assertEqual(status, STATUS_FOREIGN_FILES, "the silent installer's exit status")

    def test_uninstall_leaves_what_it_did_not_install(self):
        notes = b"a user's own notes\r\n"
        # A folder: its files before the install (None: no folder), the
        # files that the user adds after it.
        folders = [
            ("shared with another program", {"notes.txt": notes, "unins000.exe": self.stand_in}, {}),
            ("empty before", {}, {}),
            ("addrcheck's own, with a file added", None, {"notes.txt": notes}),
            ("addrcheck's own", None, {}),
        ]
        for number, (name, before, added) in enumerate(folders):
            for interactive in (False, True):
                with self.subTest(folder=name, interactive=interactive):
                    folder = "C:\\Folder%d%d" % (number, interactive)
                    if before is not None:
                        self.make_folder(folder, before)
                    # The second is an update, which runs the first's uninstaller.
                    self.install_silently(self.installer, folder)
                    self.install_silently(self.installer, folder)
                    self.add_files(folder, added)
                    self.uninstall(interactive)
                    left = dict(before or {}, **added)
                    self.assertEqual(contents(self.wine.unix(folder)),
                                     digests(left) if before is not None or added else None,
                                     "what is left of " + folder)
                    self.assertEqual(entries(registry(self.wine)), {}, "uninstall entries")


class UpdateTest(InstalledTestCase):
    """An update from an earlier version that installed a file which this one
    lacks, and the earlier version installed over this one, each silently
    and through the pages: what is installed is exactly the new installer's
    files, and one entry names its version."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installers = {version: make_installer(os.path.join(cls.out, version), version,
                                                  "only-in-%s/notes.txt" % version)
                          for version in (OLD_VERSION, VERSION)}

    def test_update_leaves_only_the_new_files(self):
        for old, new in ((OLD_VERSION, VERSION), (VERSION, OLD_VERSION)):
            for interactive in (False, True):
                with self.subTest(installed=old, over=new, interactive=interactive):
                    self.install_silently(self.installers[old])
                    if interactive:
                        self.install_through_pages(self.installers[new], version=new)
                        self.wine.settle()
                    else:
                        self.install_silently(self.installers[new])
                    same_files(self, contents(self.wine.unix(self.default_folder)),
                               staged(self.installers[new]), self.default_folder)
                    self.assertEqual(self.entry().get("DisplayVersion"), new, "the entry's version")
                    self.uninstall(interactive=False)
                    self.assertIsNone(contents(self.wine.unix(self.default_folder)), "the folder after the uninstall")


class RunningTest(InstalledTestCase):
    """The installer and the uninstaller while addrcheck runs, started from
    its shortcut: silent, each ends with its own exit status; through the
    pages, each says so and lets the user cancel, and either way the
    installed program stays as it was and starts; or the user closes the
    program and retries, and the installer or the uninstaller completes."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = INSTALLER

    def start_program(self):
        """Starts the program from its shortcut, as a user does; returns its
        window."""
        subprocess.run([WINE, "start", self.shortcut], env=self.wine.env, check=True)
        server = self.wine.server
        found = wait_for_ocr(server, lambda: top_levels_titled(server, "MainWindow"), "the window MainWindow")
        self.assertEqual(len(found), 1, "windows titled MainWindow")
        return found[0]

    def close_program(self, window):
        """Closes the program's window and waits until the program has
        ended (exitstatus.exe: 3 when it has already)."""
        self.wine.server.request_close(window)
        status = subprocess.run([WINE, EXITSTATUS, "addrcheck.exe"], env=self.wine.env,
                                capture_output=True, text=True, timeout=60)
        self.assertIn(status.returncode, (0, 3), "exitstatus.exe's status: " + status.stderr)

    def test_running_program(self):
        rows = [(tool, answer) for answer in ("silent", "cancel", "retry") for tool in ("installer", "uninstaller")]
        for tool, answer in rows:
            with self.subTest(tool=tool, answer=answer):
                if not entries(registry(self.wine)):
                    self.install_silently(self.installer)
                before = contents(self.wine.unix(self.default_folder))
                uninstaller = self.uninstaller()
                program = self.start_program()
                try:
                    if answer == "silent" and tool == "installer":
                        status = subprocess.run([WINE, self.installer, "/S"], env=self.wine.env).returncode
                        self.assertEqual(status, STATUS_RUNNING, "the silent installer's exit status")
                    elif answer == "silent":
                        # Not copied away, so that its status is the status.
                        status = subprocess.run([WINE, uninstaller, "/S", "_?=" + self.default_folder],
                                                env=self.wine.env).returncode
                        self.assertEqual(status, STATUS_RUNNING, "the silent uninstaller's exit status")
                    else:
                        self.refuse_or_retry(tool, answer, program, uninstaller)
                    if answer != "retry":
                        self.assertFalse(gone(program), "the program's window")
                except BaseException:
                    # What still runs would keep the prefix's server up.
                    subprocess.run([self.wine.wineserver, "-k"], env=self.wine.env, check=False)
                    raise
                if not gone(program):
                    self.close_program(program)
                if answer == "retry" and tool == "installer":
                    same_files(self, contents(self.wine.unix(self.default_folder)), staged(self.installer),
                               self.default_folder)
                elif answer == "retry":
                    self.assertIsNone(contents(self.wine.unix(self.default_folder)), "the folder")
                    self.assertEqual(entries(registry(self.wine)), {}, "uninstall entries")
                else:
                    self.assertEqual(contents(self.wine.unix(self.default_folder)), before,
                                     "the installed files")
                    self.assertEqual(self.uninstaller(), uninstaller, "the entry's uninstaller")
                    self.close_program(self.start_program())

    def refuse_or_retry(self, tool, answer, program, uninstaller):
        """Goes through the pages up to the message that the program runs,
        then cancels, or closes the program and retries to the end."""
        installer = tool == "installer"
        process = subprocess.Popen([WINE, self.installer if installer else uninstaller], env=self.wine.env)
        try:
            self.page(FOLDER_PAGE if installer else UNINSTALL_PAGES[0])
            running = INSTALLER_RUNNING if installer else UNINSTALLER_RUNNING
            if answer == "cancel":
                self.page(running._replace(keys=("Escape",)))
                # The uninstaller's pages are those of its copy, which no
                # process here waits for.
                titled = "addrcheck %s %s" % (VERSION, running.title)
                wait_for(lambda: not top_levels_titled(self.wine.server, titled), "the %s to end" % tool)
                if installer:
                    self.assertEqual(process.wait(60), STATUS_RUNNING, "the installer's exit status")
                return
            box = self.page(running)
            self.close_program(program)
            # Retry is the message's default button.
            xinput.press_key(self.wine.server.display, "Return")
            # OCR of a window that goes away meanwhile can hang.
            wait_for(lambda: gone(box), "the message box to close")
            if installer:
                self.page(INSTALL_PAGES[1])
                self.page(INSTALL_PAGES[2]._replace(keys=("space", "Return")))
                self.assertEqual(process.wait(60), 0, "the installer's exit status")
            else:
                self.page(UNINSTALL_PAGES[1])
        finally:
            process.wait(60)
        self.wine.settle()


def load_tests(loader, tests, pattern):
    """Without test names, the module runs all but the tests of a machine
    that is not fresh, which run by name as ctests of their own
    (tests/windows/CMakeLists.txt)."""
    by_name = (FolderTest, UpdateTest, RunningTest)
    return unittest.TestSuite(suite for suite in tests if not any(isinstance(t, by_name) for t in suite))


def setUpModule():
    global INSTALLER
    INSTALLER, _ = cpack.made_installer(PACKAGES, VERSION)
    ocr.require()


if __name__ == "__main__":
    run.main(globals(), "PACKAGES", "CPACK", "CONFIG", "OUT", "VERSION", "WINE", "EXITSTATUS", "ICO",
             "LEAVEMARK")
