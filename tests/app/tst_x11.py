"""End-to-end tests of the addrcheck executable on a real X server.

Usage: python3 -m tests.app.tst_x11 PROGRAM [unittest options]

Starts PROGRAM as a user would on a private X desktop (tests.support.desktop),
drives it with XTest input and reads the window back through the
accessibility tree, as a screen reader does.

StartUpTest: one 400 x 300 window, MainWindow, of no owner, mapped once,
whatever the arguments and settings (tests.support.starts), a click gives
"Success"; with Qt 6 also drawn through OpenGL (QT_WIDGETS_RHI, with and
without QT_WIDGETS_RHI_BACKEND=opengl; skipped for Qt 5).
InputTest: a mouse click, Space on the focused button and repeated clicks,
in one table, each give "Success" and leave the button's text.
IdentityTest: the window carries the icon (_NET_WM_ICON, 16 to 64 pixels,
in the icon's colours).
SideEffectTest: under strace no Internet socket, no file written, no OpenGL
implementation; with each desktop plug-in set (tests.support.desktopsets)
no image-format plug-in loaded while the set's theme loads, and no Wayland
client library on the minimal system.
UserSettingTest: QT_XCB_GL_INTEGRATION under KDE's theme and GDK_GL under
GTK's, as Qt and GTK read them while the program runs (tests.support.settings,
with the preload library of PROGRAM's build): the user's value where the
user set one, else the program's, and from Qt 6.11 no QT_XCB_GL_INTEGRATION set.
"""

import glob
import os
import re
import tempfile
import unittest

import pyatspi

from tests.support import checks, desktopsets, pixels, run, settings, starts, strace
from tests.support.desktop import Desktop

PROGRAM = None
desktop = None


def setUpModule():
    global desktop
    desktop = Desktop()
    unittest.addModuleCleanup(desktop.close)


class AppTestCase(unittest.TestCase):
    def launch(self, args=(), **kwargs):
        return checks.launch(self, desktop, PROGRAM, args, **kwargs)

    def wait_for_focus(self, app, accessible):
        app.wait_for(lambda: pyatspi.STATE_FOCUSED in app.states(accessible),
                     accessible.name + " to have the focus")


class StartUpTest(AppTestCase):
    def test_window_whatever_the_arguments_and_settings(self):
        starts.run(self, "x11", run.qt_version()[0], self.check_window)

    def check_window(self, start):
        app = self.launch(starts.argv(start), env=start.env)
        window = app.window()
        if start.opengl:
            self.assertTrue(strace.mapped_opengl(app.pid), "Qt drew the window without OpenGL")
        application = app.accessible()
        self.assertEqual([application.getChildAtIndex(i).name
                          for i in range(application.childCount)], ["MainWindow"])

        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (400, 300))
        self.assertEqual(window.get_wm_name(), "MainWindow")
        self.assertIsNone(window.get_wm_transient_for(), "no owner window")

        checks.window_gives_success(self, app, app.click)
        # Nothing else appeared, before or after the click.
        self.assertEqual(app.top_levels(), [window])
        self.assertEqual(app.maps(), [window.id], "mapped once")
        checks.close(self, app)


# Input that presses the button: (name, whether the button has the keyboard
# focus first, the input, how often it comes).
INPUTS = [
    ("mouse click", False, "click", 1),
    ("Space on the focused button", True, "space", 1),
    ("repeated clicks", True, "click", 21),
]


class InputTest(AppTestCase):
    def test_input_shows_success(self):
        for name, focused, key, times in INPUTS:
            with self.subTest(name):
                self.check_input(focused, key, times)

    def check_input(self, focused, key, times):
        app = self.launch()
        button, label = checks.controls(app)
        if focused:
            app.focus()
            self.wait_for_focus(app, button)

        def press():
            if key == "click":
                app.click(button)
            else:
                app.press(key)

        checks.press_gives_success(self, app, press, button, label)
        for _ in range(times - 1):
            press()
        # The program handles input in order: once a click on the label has
        # given it the focus, all input before it has been handled.
        app.click(label)
        self.wait_for_focus(app, label)
        self.assertEqual(app.name(label), "Success")
        self.assertEqual(app.name(button), "Click Me")
        self.assertEqual(app.window().get_wm_name(), "MainWindow")
        checks.close(self, app)


class IdentityTest(AppTestCase):
    def test_window_carries_the_icon(self):
        app = self.launch()
        window = app.window()
        icons = desktop.server.icons(window)
        checks.close(self, app)
        self.assertEqual(sorted((width, height) for width, height, _ in icons),
                         [(16, 16), (32, 32), (48, 48), (64, 64)], "the sizes in _NET_WM_ICON")
        pixels.check_icons(self, icons)


# System calls that create, change or remove a file system entry by path.
PATH_CHANGES = {"mkdir", "mkdirat", "mknod", "mknodat", "link", "linkat", "symlink",
                "symlinkat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
                "truncate", "chmod", "fchmodat", "chown", "lchown", "fchownat", "utime",
                "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr", "removexattr",
                "lremovexattr"}
# System calls that write through a file descriptor.
FD_WRITES = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "ftruncate", "fallocate",
             "sendfile", "copy_file_range", "fchmod", "fchown", "fsetxattr", "fremovexattr"}
FD = re.compile(r"^\d+<([^>]*)>")


def is_file(path, in_memory):
    """Whether strace's name for a descriptor is a file: not a pipe, socket,
    anonymous inode or device (a file in /dev/shm is a file), nor a file that
    lives in memory only, which memfd_create made (in_memory holds the names
    strace gave the descriptors that memfd_create returned)."""
    if not path.startswith("/") or path in in_memory:
        return False
    return not path.startswith("/dev/") or path.startswith("/dev/shm/")


def file_changes(call, args, result, fd_path, in_memory):
    """Why the traced call creates or writes a file, or None."""
    if result.startswith("-") or result == "?":
        return None
    if call in strace.OPENS:
        flags = set(re.findall(r"O_[A-Z]+", args))
        if call == "creat" or flags & {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"}:
            return "opened for writing" if is_file(fd_path or "/", in_memory) else None
        return None
    if call in PATH_CHANGES:
        return "changed a path"
    if call in FD_WRITES:
        target = FD.match(args)
        if target and is_file(target.group(1), in_memory):
            return "wrote a file"
    return None


# Desktops' plug-in sets (tests.support.desktopsets) that the window must start
# under without loading what it does not use. The system's own Qt has a few
# image-format plug-ins; the "image formats" set adds KDE's, and KDE's
# platform theme creates an OpenGL context as it loads.
PLUGIN_SETS = ["minimal", "image formats", "KDE-like", "GNOME-like"]


class SideEffectTest(AppTestCase):
    def traced(self, env=None, clicks=3):
        """The system calls of a run that clicks the button, as
        (call, arguments, result, path of the descriptor) tuples."""
        with tempfile.TemporaryDirectory(prefix="addrcheck-strace-") as traces:
            app = self.launch(
                wrapper=strace.wrapper(os.path.join(traces, "trace"), "socket,memfd_create,%file,%desc"),
                env=strace.without_leak_checks(env or {}))
            button, label = checks.controls(app)
            for _ in range(clicks):
                app.click(button)
            app.wait_for_name(label, "Success", before="Result")
            checks.close(self, app)
            calls = strace.traced_calls(traces)
        self.assertTrue(calls, "strace traced nothing")
        return calls

    def test_no_network_no_files_no_opengl(self):
        calls = self.traced()
        in_memory = {fd_path for call, _, _, fd_path in calls
                     if call == "memfd_create" and fd_path}
        sockets, files = [], []
        for call, args, result, fd_path in calls:
            line = "{}({}) = {}".format(call, args, result)
            if call == "socket" and re.match(r"AF_INET6?\b", args):
                sockets.append(line)
            why = file_changes(call, args, result, fd_path, in_memory)
            if why:
                files.append(why + ": " + line)
        self.assertEqual(sockets, [])
        self.assertEqual(files, [])
        self.assert_no_opengl(strace.opened_objects(calls))

    def assert_no_opengl(self, symbols):
        # The window draws nothing with OpenGL: no OpenGL driver is loaded.
        self.assertTrue(any("qVersion" in defined for defined in symbols.values()),
                        "none of the opened libraries is Qt's: " + ", ".join(sorted(symbols)))
        self.assertEqual(strace.opengl_implementations(symbols), [])

    def test_nothing_loaded_that_the_window_does_not_use(self):
        qt = run.qt_version()[0]
        for name in PLUGIN_SETS:
            with self.subTest(name):
                try:
                    env = desktopsets.prepare(qt, name, PROGRAM)
                except desktopsets.Unavailable as why:
                    self.skipTest("Qt {} {} set: {}".format(qt, name, why))
                calls = self.traced(env, clicks=1)
                symbols = strace.opened_objects(calls)
                loaded = strace.loaded_objects(calls)
                self.assert_no_opengl(symbols)
                # Qt loads image-format plug-ins from its plug-in folders'
                # "imageformats": only the bars' hidden extension buttons
                # would need one.
                plugins = [path for path in loaded
                           if os.path.basename(os.path.dirname(path)) == "imageformats"]
                self.assertEqual(sorted(plugins), [])
                # Nor Wayland's client library, which only the Wayland
                # platform needs (a desktop's theme may bring it).
                if name == "minimal":
                    wayland = [path for path in loaded
                               if os.path.basename(path).startswith("libwayland-client.so")]
                    self.assertEqual(wayland, [])
                # The run had image-format plug-ins to load, and the set's
                # platform theme was loaded.
                folders = [os.path.dirname(os.path.dirname(path)) for path in symbols
                           if os.path.basename(os.path.dirname(path)) == "platforms"]
                if env.get("QT_PLUGIN_PATH"):
                    folders.append(env["QT_PLUGIN_PATH"])
                self.assertTrue(any(glob.glob(os.path.join(folder, "imageformats", "*.so")) for folder in folders),
                                "no image-format plug-ins in " + ", ".join(folders))
                if "QT_QPA_PLATFORMTHEME" in env:
                    self.assertTrue(any(path.startswith(os.path.join(env["QT_PLUGIN_PATH"], "platformthemes"))
                                        for path in symbols), "the platform theme was not loaded")


# What the program sets where the user has not (app/application.cpp), as
# (variable, the user's value, the program's, the Qt versions that it sets it
# for (settings.programs_value), the desktop plug-in set under which a
# library reads it). Qt reads its GL integration only when asked for OpenGL,
# as KDE's theme asks before Qt 6.11; GTK reads GDK_GL under GTK's platform
# theme.
SETTINGS = [
    ("QT_XCB_GL_INTEGRATION", "xcb_glx", "none", ((5, 0), (6, 11)), "KDE-like"),
    ("GDK_GL", "gles", "disable", ((5, 0), None), "GNOME-like"),
]


class UserSettingTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        cls.preload = settings.preload(PROGRAM)

    def test_libraries_read_the_users_value_or_the_programs(self):
        qt = run.qt_version()
        for name, user, default, versions, plugin_set in SETTINGS:
            with self.subTest(variable=name):
                try:
                    theme = desktopsets.prepare(qt[0], plugin_set, PROGRAM)
                except desktopsets.Unavailable as why:
                    self.skipTest("Qt {} {} set: {}".format(qt[0], plugin_set, why))
                for value in (user, None):
                    with self.subTest(user=value):
                        env = dict(theme, **{name: value}) if value else theme
                        events = settings.recorded(self.launch, env, self.preload)
                        settings.check(self, events, name, value,
                                       settings.programs_value(default, versions, qt[:2]))


if __name__ == "__main__":
    run.main(globals(), "PROGRAM")
