"""End-to-end tests of the addrcheck executable on a Wayland compositor.

Usage: python3 -m tests.app.tst_wayland PROGRAM [unittest options]

Starts PROGRAM on weston (Desktop(wayland=True), tests.support.desktop) with
Qt's Wayland platform, clicks it through weston as a user's mouse does,
reads the window back through the accessibility tree and closes it with the
close button in its title bar. Where the accessibility probe of PROGRAM's
build (tests/app/a11yprobe.cpp) finds that Qt stays out of the tree, the
module is skipped, naming why, before PROGRAM starts.

WindowTest: the window, its texts and places (400 x 300 contents), a click
gives "Success", the xdg_toplevel title MainWindow and app id
io.github.addrcheck, a close that exits with 0 within 10 s; also with Qt 6
drawing it through OpenGL, as tst_x11's StartUpTest.
CloseRepeatedTest: 100 starts and closes, each exiting with 0 within 10 s,
as an exit that hangs only now and then would otherwise go unseen.
DesktopThemeTest: under KDE's platform theme (tests.support.desktopsets) the
theme is loaded and the window closes with its title bar's button; no
OpenGL implementation is loaded (from Qt 6.8; skipped before, up front).
UserSettingTest: under KDE's theme, QT_WAYLAND_CLIENT_BUFFER_INTEGRATION as
Qt's Wayland client reads it (tests.support.settings, with the preload
library of PROGRAM's build), the user's value or the program's (Qt 6.8 to
6.10), none set from Qt 6.11; skipped before Qt 6.8.
"""

import os
import tempfile
import unittest

from tests.support import apps, checks, desktopsets, run, settings, starts, strace
from tests.support.desktop import Desktop
from tests.support.xsession import EXIT_TIMEOUT

PROGRAM = None
desktop = None

# How often CloseRepeatedTest starts and closes the program.
RUNS = 100
# The first Qt that the program sets Qt's Wayland client buffer integration
# for, and whose KDE theme decides without OpenGL whether it may draw the
# window's decorations.
NO_EGL_QT = (6, 8)


def setUpModule():
    global desktop
    desktop = Desktop(wayland=True)
    unittest.addModuleCleanup(desktop.close)
    desktop.skip_unless_in_tree(PROGRAM)


class WaylandTestCase(unittest.TestCase):
    def launch(self, **kwargs):
        return checks.launch(self, desktop, PROGRAM, **kwargs)

    def kde_theme(self, qt):
        """The KDE-like plug-in set's environment; skips the test where the
        set cannot be laid out."""
        try:
            return desktopsets.prepare(qt, "KDE-like", PROGRAM)
        except desktopsets.Unavailable as why:
            self.skipTest("KDE-like set: {}".format(why))


class WindowTest(WaylandTestCase):
    def test_click_then_close_however_started(self):
        starts.run(self, "wayland", run.qt_version()[0], self.check_window)

    def check_window(self, start):
        app = self.launch(args=starts.argv(start), env=dict(start.env, WAYLAND_DEBUG="1"))
        button, label = checks.controls(app)
        if start.opengl:
            self.assertTrue(strace.mapped_opengl(app.pid), "Qt drew the window without OpenGL")
        (_, _, width, height), _ = app.frame()
        self.assertEqual((width, height), (400, 300))
        self.assertEqual(app.title(), "MainWindow")
        # What ties the window to its desktop entry, io.github.addrcheck.desktop.
        self.assertEqual(app.app_id(), "io.github.addrcheck")

        checks.press_gives_success(self, app, lambda: app.click(button), button, label)
        checks.close(self, app, EXIT_TIMEOUT)


class CloseRepeatedTest(WaylandTestCase):
    def test_every_close_ends_the_program(self):
        failures = apps.close_runs(desktop, PROGRAM, RUNS)
        self.assertEqual(failures, [], "{} of {} runs".format(len(failures), RUNS))


class DesktopThemeTest(WaylandTestCase):
    def opened_under_kde_theme(self):
        """The shared objects, with their symbols, that a run under KDE's
        theme opened, and the theme's environment."""
        env = self.kde_theme(run.qt_version()[0])
        with tempfile.TemporaryDirectory(prefix="addrcheck-strace-") as traces:
            app = self.launch(wrapper=strace.wrapper(os.path.join(traces, "trace"), "open,openat"),
                              env=strace.without_leak_checks(env))
            checks.controls(app)
            # Closed with its title bar's button: the window has decorations.
            checks.close(self, app)
            return strace.opened_objects(strace.traced_calls(traces)), env

    def test_kde_theme_loads(self):
        symbols, env = self.opened_under_kde_theme()
        self.assertTrue(any(path.startswith(os.path.join(env["QT_PLUGIN_PATH"], "platformthemes"))
                            for path in symbols), "the set's platform theme was not loaded")

    def test_kde_theme_starts_no_opengl(self):
        qt = run.qt_version()
        if qt < NO_EGL_QT:
            self.skipTest("Qt {}.{} starts EGL to decide whether it may draw the window's "
                          "decorations".format(*qt))
        symbols, _ = self.opened_under_kde_theme()
        self.assertEqual(strace.opengl_implementations(symbols), [])


class UserSettingTest(WaylandTestCase):
    def test_client_reads_the_users_buffer_integration_or_the_programs(self):
        # Qt reads it only when asked for OpenGL, as KDE's theme asks before
        # Qt 6.11: the program sets it from Qt 6.8 to 6.10.
        name = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"
        qt = run.qt_version()
        if qt < NO_EGL_QT:
            self.skipTest("Qt {}.{} starts the buffer integration to decide whether it may draw the "
                          "window's decorations: the program leaves {} to it".format(*qt[:2], name))
        library = settings.preload(PROGRAM)
        theme = self.kde_theme(qt[0])
        for value in (None, "wayland-egl"):
            with self.subTest(user=value):
                env = dict(theme, **{name: value}) if value else theme
                events = settings.recorded(self.launch, env, library)
                settings.check(self, events, name, value,
                               settings.programs_value("none", ((6, 8), (6, 11)), qt[:2]))


if __name__ == "__main__":
    run.main(globals(), "PROGRAM")
