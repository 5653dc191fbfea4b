"""The installed desktop entry and AppStream metadata, as a desktop uses them.

Usage: python3 -m tests.packaging.tst_desktop_entry STAGE [unittest options]

STAGE is a DESTDIR install with prefix /usr. The entry is started as a menu
starts it (launch_desktop_entry.py, with GLib's implementation of freedesktop.org's
desktop entry rules), with the staged usr/bin first on PATH, on the
end-to-end tests' private desktop, and must open the program's window there,
a window that X11 shells match to the entry by its WM_CLASS: its instance
and its class each lead to that entry alone, as GNOME Shell matches them
(docs/architecture.md, "The desktop entry on X11").
Its keys and the metadata's launchable, summary and icon are read as
freedesktop.org's desktop entry, icon theme and AppStream rules define them:
Terminal false, a main category, the metadata's launchable installed; each
summary at most 35 characters (software centres cut longer ones) with no
full stop at the end, the entry's Comment the same line; one icon, in
hicolor as SVG and PNGs of the sizes their folders name.
"""

import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pyatspi
from gi.repository import GLib  # pyatspi has picked its version

from tests.support import run
from tests.support.apps import App
from tests.support.desktop import Desktop
from tests.support.xsession import wait_for

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launch_desktop_entry.py")
ENTRY_ID = "io.github.addrcheck.desktop"
GROUP = "Desktop Entry"
# The main categories that freedesktop.org's menu rules register.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game", "Graphics",
                   "Network", "Office", "Science", "Settings", "System", "Utility"}

# Software centres cut a summary that is longer (Flathub's linter warns
# above it), and it is no sentence: no full stop at its end.
SUMMARY_LENGTH = 35
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

# The sizes of the icon in the hicolor theme, besides the scalable one.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

STAGE = None


def applications():
    return os.path.join(STAGE, "usr", "share", "applications")


def installed_entries():
    """The installed entries' files by their desktop file ids: the path below
    applications/ with "/" as "-"."""
    entries = {}
    for folder, _, files in os.walk(applications()):
        for name in files:
            if name.endswith(".desktop"):
                path = os.path.join(folder, name)
                entries[os.path.relpath(path, applications()).replace(os.sep, "-")] = path
    return entries


def metainfo():
    """The staged AppStream metadata's component element."""
    return ElementTree.parse(os.path.join(STAGE, "usr", "share", "metainfo",
                                          "io.github.addrcheck.metainfo.xml")).getroot()


def summaries():
    """The component's summaries, in each language it has one in, with
    white space collapsed as AppStream reads it."""
    return {element.get(XML_LANG, ""): " ".join(element.text.split())
            for element in metainfo().findall("summary")}


def entry_value(get, key, default, path=None):
    """A key of the entry at path (by default the program's) read with a
    GLib.KeyFile getter, or default when absent."""
    keys = GLib.KeyFile()
    keys.load_from_file(path or os.path.join(applications(), ENTRY_ID), GLib.KeyFileFlags.NONE)
    try:
        return get(keys, GROUP, key)
    except GLib.Error as error:
        if error.matches(GLib.key_file_error_quark(), GLib.KeyFileError.KEY_NOT_FOUND):
            return default
        raise


class EntryTest(unittest.TestCase):
    def test_runs_without_a_terminal(self):
        # An absent Terminal key means false.
        self.assertFalse(entry_value(GLib.KeyFile.get_boolean, "Terminal", False), "Terminal=true")

    def test_main_category(self):
        categories = entry_value(GLib.KeyFile.get_string_list, "Categories", [])
        self.assertTrue(MAIN_CATEGORIES & set(categories),
                        "no main category among Categories: {}".format(categories))

    def test_metainfo_launches_the_installed_entry(self):
        launchables = [element.text.strip() for element in
                       metainfo().findall("launchable[@type='desktop-id']")]
        self.assertTrue(launchables, "no <launchable type=\"desktop-id\">")
        installed = installed_entries()
        for launchable in launchables:
            self.assertIn(launchable, installed, "the launchable names no installed desktop entry")


class SummaryTest(unittest.TestCase):
    """The one line that software centres and menus show under the name."""

    def test_fits(self):
        self.assertTrue(summaries(), "no <summary>")
        for language, summary in summaries().items():
            with self.subTest(language=language, summary=summary):
                self.assertLessEqual(len(summary), SUMMARY_LENGTH)
                self.assertFalse(summary.endswith("."), "a full stop at the end")

    def test_entry_comment_is_the_summary(self):
        summary = summaries().get("")
        self.assertIsNotNone(summary, "no <summary> without xml:lang")
        self.assertEqual(entry_value(GLib.KeyFile.get_string, "Comment", None), summary)


def png_size(path):
    """A PNG file's width and height, from its IHDR chunk."""
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError(path + " is no PNG file")
    return struct.unpack(">II", header[16:24])


class IconTest(unittest.TestCase):
    """The entry's and the metadata's icon is in the hicolor theme, where
    every desktop looks for an application's icon last."""

    def theme(self, *path):
        return os.path.join(STAGE, "usr", "share", "icons", "hicolor", *path)

    def test_entry_and_metainfo_name_one_icon(self):
        icons = [(e.get("type"), e.text.strip()) for e in metainfo().findall("icon")]
        self.assertEqual(icons, [("stock", "io.github.addrcheck")])
        self.assertEqual(entry_value(GLib.KeyFile.get_string, "Icon", None), "io.github.addrcheck")

    def test_theme_holds_the_icon(self):
        name = entry_value(GLib.KeyFile.get_string, "Icon", None)
        self.assertIsNotNone(name, "the entry has no Icon")
        self.assertTrue(os.path.isfile(self.theme("scalable", "apps", name + ".svg")), "no scalable icon")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(self.theme("%dx%d" % (size, size), "apps", name + ".png")),
                                 (size, size))


def entries_for_wm_class(name):
    """The installed entries that an X11 shell gives a window one of whose
    WM_CLASS strings is name: those whose StartupWMClass is name, else the one
    whose desktop file id is name, as it is or in lower case with spaces as
    "-", with ".desktop" (GNOME Shell's rules; Plasma's compare
    StartupWMClass ignoring case)."""
    entries = installed_entries()
    claimed = sorted(entry for entry, path in entries.items()
                     if entry_value(GLib.KeyFile.get_string, "StartupWMClass", None, path) == name)
    if claimed:
        return claimed
    for basename in (name, name.lower().replace(" ", "-")):
        if basename + ".desktop" in entries:
            return [basename + ".desktop"]
    return []


class LaunchTest(unittest.TestCase):
    def test_opens_the_window(self):
        # The staged program that Exec names, whatever its name.
        _, exec_argv = GLib.shell_parse_argv(entry_value(GLib.KeyFile.get_string, "Exec", ""))
        program = os.path.join(STAGE, "usr", "bin", exec_argv[0])
        with Desktop() as desktop:
            env = dict(desktop.env,
                       PATH=os.path.dirname(program) + os.pathsep + os.environ.get("PATH", os.defpath))
            # The launcher's child must be the staged program.
            app = App(desktop, [sys.executable, "-B", LAUNCHER, os.path.join(applications(), ENTRY_ID)],
                              env, program)
            self.addCleanup(app.kill)
            self.wait_for_start(app)

            window = app.window()
            self.assertEqual(window.get_wm_name(), "MainWindow")
            geometry = window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (400, 300))
            self.check_window_class(window)
            buttons = app.find(pyatspi.ROLE_PUSH_BUTTON)
            labels = app.find(pyatspi.ROLE_LABEL)
            self.assertEqual([a.name for a in buttons], ["Click Me"], app.output())
            self.assertEqual([a.name for a in labels], ["Result"], app.output())
            app.click(buttons[0])
            wait_for(lambda: app.name(labels[0]) == "Success", "the label to read Success")
            app.request_close()
            # The launcher ends with the program's exit status.
            self.assertEqual(app.wait(), 0, app.output())

    def check_window_class(self, window):
        """The window belongs to the program's entry on X11: GNOME Shell
        matches the WM_CLASS instance first, then the class, which Plasma
        matches; each must lead to the entry, and to it alone."""
        wm_class = window.get_wm_class()
        self.assertIsNotNone(wm_class, "the window has no WM_CLASS")
        for part, name in zip(("instance", "class"), wm_class):
            with self.subTest(part=part, name=name):
                self.assertEqual(entries_for_wm_class(name), [ENTRY_ID],
                                 "the entries that the WM_CLASS {} {!r} leads to".format(part, name))

    def wait_for_start(self, app):
        """Waits until the launcher has started a process; fails at once,
        with what the launcher said, when it ends first."""
        children = "/proc/{0}/task/{0}/children".format(app.process.pid)

        def started():
            if app.process.poll() is not None:
                self.fail("the entry did not start: the launcher ended with status {}:\n{}".format(
                    app.process.returncode, app.output()))
            with open(children) as listing:
                return listing.read().split()

        wait_for(started, "the launcher to start the entry's program")


if __name__ == "__main__":
    run.main(globals(), "STAGE")
