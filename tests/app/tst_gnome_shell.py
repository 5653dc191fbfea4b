"""The program as GNOME Shell shows it: the application of its window.

Usage: python3 -m tests.app.tst_gnome_shell STAGE [unittest options]

STAGE is a DESTDIR install with prefix /usr. GNOME Shell runs headless
(tests.support.mutter) with the staged usr/bin first on its PATH and the
staged usr/share first in XDG_DATA_DIRS, so that its application list holds
the staged desktop entry, as an installed package's.

ApplicationTest: the staged program, started on the shell's Xwayland
(QT_QPA_PLATFORM=xcb) and on Wayland, not by the shell, shows a window of
that client type whose application is io.github.addrcheck.desktop, as
org.gnome.Shell.Introspect.GetWindows tells it: the shell ties the window
to an entry by the window alone (the WM_CLASS on X11, the app id on
Wayland); a window of no entry gets an app id of its own, "window:N".
"""

import os
import unittest

from tests.support import checks, run
from tests.support.mutter import GnomeSession

STAGE = None
ENTRY_ID = "io.github.addrcheck.desktop"
# Meta's client types, as the shell tells them.
WAYLAND_CLIENT, X11_CLIENT = 0, 1

session = None


def setUpModule():
    global session
    # The shell reads only absolute folders of XDG_DATA_DIRS.
    prefix = os.path.join(os.path.abspath(STAGE), "usr")
    session = GnomeSession(x11=True, shell=True, env={
        "PATH": os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", os.defpath),
        "XDG_DATA_DIRS": os.pathsep.join([os.path.join(prefix, "share"),
                                          os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"])})
    unittest.addModuleCleanup(session.close)


def program_windows():
    return [window for window in session.shell_windows() if window.get("title") == "MainWindow"]


class ApplicationTest(unittest.TestCase):
    def window(self, platform):
        """What the shell tells of the program's window on Qt's platform; the
        program is gone, and its window, when it returns."""
        app = checks.launch(self, session, os.path.join(STAGE, "usr", "bin", "addrcheck"),
                            env={"QT_QPA_PLATFORM": platform})
        windows = app.wait_for(program_windows, "the shell to list the window")
        app.kill()
        session.wait_for(lambda: not program_windows(), "the window to go", screenshot=None)
        self.assertEqual(len(windows), 1, windows)
        return windows[0]

    def test_window_belongs_to_the_entry(self):
        for platform, client_type in (("xcb", X11_CLIENT), ("wayland", WAYLAND_CLIENT)):
            with self.subTest(platform=platform):
                window = self.window(platform)
                self.assertEqual(window["client-type"], client_type, window)
                self.assertEqual(window["app-id"], ENTRY_ID, window)


if __name__ == "__main__":
    run.main(globals(), "STAGE")
