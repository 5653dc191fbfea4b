"""End-to-end tests of the addrcheck executable on a Wayland compositor.

Usage: python3 -m tests.app.tst_wayland PROGRAM [unittest options]

Starts PROGRAM on weston with Qt's Wayland platform, clicks it through weston
as a user's mouse does, reads the window back through the accessibility tree
and closes it with the close button in its title bar. CloseRepeatedTest does
that last step many times over, as an exit that hangs only now and then would
otherwise go unseen. DesktopThemeTest does it under KDE's platform theme
(tests.support.desktopsets). UserSettingTest reads what Qt's Wayland client
reads of the buffer integration that the program sets unless the user has
(tests.support.settings).
"""

import os
import sys
import tempfile
import unittest

import pyatspi

from tests.support import apps, desktopsets, executables, settings, starts, strace
from tests.support.desktop import Desktop
from tests.support.xsession import EXIT_TIMEOUT

PROGRAM = None
desktop = None

# How often CloseRepeatedTest starts and closes the program.
RUNS = 100


def setUpModule():
    global desktop
    desktop = Desktop(wayland=True, in_tree=True)


def tearDownModule():
    desktop.close()


class WaylandTestCase(unittest.TestCase):
    def launch(self, **kwargs):
        app = desktop.launch(PROGRAM, **kwargs)
        self.addCleanup(app.kill)
        return app

    def only(self, app, role):
        found = app.find(role)
        self.assertEqual(len(found), 1, [a.name for a in found])
        return found[0]


class WindowTest(WaylandTestCase):
    def test_click_then_close_however_started(self):
        starts.run(self, "wayland", executables.qt_major(PROGRAM), self.check_window)

    def check_window(self, start):
        app = self.launch(args=starts.argv(start), env=dict(start.env, WAYLAND_DEBUG="1"))
        self.assertEqual(self.only(app, pyatspi.ROLE_FRAME).name, "MainWindow")
        if start.opengl:
            self.assertTrue(strace.mapped_opengl(app.pid), "Qt drew the window without OpenGL")
        button = self.only(app, pyatspi.ROLE_PUSH_BUTTON)
        label = self.only(app, pyatspi.ROLE_LABEL)
        self.assertEqual((app.name(button), app.name(label)), ("Click Me", "Result"))
        (_, _, width, height), _ = app.frame()
        self.assertEqual((width, height), (400, 300))
        self.assertEqual(app.title(), "MainWindow")
        # What ties the window to its desktop entry, io.github.addrcheck.desktop.
        self.assertEqual(app.app_id(), "io.github.addrcheck")

        app.click(button)
        app.wait_for_name(label, "Success", before="Result")
        self.assertEqual(app.name(button), "Click Me")

        app.request_close()
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.output())


class CloseRepeatedTest(WaylandTestCase):
    def test_every_close_ends_the_program(self):
        failures = apps.close_runs(desktop, PROGRAM, RUNS)
        self.assertEqual(failures, [], "{} of {} runs".format(len(failures), RUNS))


class DesktopThemeTest(WaylandTestCase):
    def test_kde_theme_starts_no_opengl(self):
        try:
            env = desktopsets.prepare(executables.qt_major(PROGRAM), "KDE-like", PROGRAM)
        except desktopsets.Unavailable as why:
            self.skipTest("KDE-like set: {}".format(why))
        with tempfile.TemporaryDirectory(prefix="addrcheck-strace-") as traces:
            app = self.launch(wrapper=strace.wrapper(os.path.join(traces, "trace"), "open,openat"),
                              env=strace.without_leak_checks(env))
            qt = app.qt_version()
            self.assertEqual(self.only(app, pyatspi.ROLE_FRAME).name, "MainWindow")
            # Closed with its title bar's button: the window has decorations.
            app.request_close()
            self.assertEqual(app.wait(), 0, app.output())
            symbols = strace.opened_objects(strace.traced_calls(traces))
        self.assertTrue(any(path.startswith(os.path.join(env["QT_PLUGIN_PATH"], "platformthemes"))
                            for path in symbols), "the set's platform theme was not loaded")
        if qt < (6, 8):
            self.skipTest("Qt {}.{} starts EGL to decide whether it may draw the window's decorations".format(*qt))
        self.assertEqual(strace.opengl_implementations(symbols), [])


class UserSettingTest(WaylandTestCase):
    def test_client_reads_the_users_buffer_integration_or_the_programs(self):
        # Qt reads it only when asked for OpenGL, as KDE's theme asks before
        # Qt 6.11: the program sets it from Qt 6.8 to 6.10.
        name = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"
        reason = ("Qt {} starts the buffer integration to decide whether it may draw the window's "
                  "decorations: the program leaves " + name + " to it")
        qt = executables.qt_major(PROGRAM)
        if qt < 6:
            self.skipTest(reason.format(qt))
        try:
            theme = desktopsets.prepare(qt, "KDE-like", PROGRAM)
        except desktopsets.Unavailable as why:
            self.skipTest("KDE-like set: {}".format(why))
        runs = {}
        for value in (None, "wayland-egl"):
            env = dict(theme, **{name: value}) if value else theme
            ran = []
            runs[value] = settings.recorded(self.launch, env, lambda app: ran.append(app.qt_version()))
            if ran[0] < (6, 8):
                self.skipTest(reason.format("{}.{}".format(*ran[0])))
        for value, events in runs.items():
            with self.subTest(user=value):
                settings.check(self, events, name, value,
                               settings.programs_value("none", ((6, 8), (6, 11)), ran[0]))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
