"""Runs a built addrcheck the way a user does and watches it the way a user's
tools do.

A Desktop is a private X server (Xvfb on a free display), a D-Bus session and
the accessibility bus, started in that order so that Qt finds the bus address
on the root window when it starts. Programs launched on it are driven with
XTest input, closed with the window manager's WM_DELETE_WINDOW message, and
read back through AT-SPI, as a screen reader reads them.

Desktop(dpi=N) gives the X screen N pixels an inch (Xvfb -dpi).
Desktop(wayland=True) adds a Wayland compositor: weston in a window of that X
server, on a socket in the desktop's own XDG_RUNTIME_DIR, and programs start on
Qt's Wayland platform. XTest input then reaches them through weston's window,
as a user's mouse does; where their window lies is read from weston's picture,
and they are closed with the close button that Qt draws in the title bar.

Needs Debian's python3 with python3-xlib and python3-pyatspi, and the xvfb,
dbus-daemon, libglib2.0-bin (gdbus) and at-spi2-core packages; for Wayland,
weston and Qt's Wayland platform plug-in (qtwayland5, qt6-wayland).
"""

import array
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import pyatspi
from gi.repository import GLib
from Xlib import X, Xatom, XK
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import TIMEOUT, XServer, session_bus, start, stop, wait_for  # noqa: E402

# The exit status of a test that cannot run here (ctest's SKIP_RETURN_CODE).
SKIPPED = 77
# How often the accessibility probe runs before a test relies on the tree.
PROBE_RUNS = 5

# weston's desktop is one colour and nothing else, so that a window is where
# its picture differs from that colour: no panel, lock screen or animations.
WESTON_CONFIG = """\
[core]
idle-time=0
[shell]
background-color=0xff008000
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
"""


def qt_major(program):
    """The major version of the Qt that the program links: its undefined
    dynamic symbols carry Qt's symbol version, Qt_5 or Qt_6."""
    listing = subprocess.run(["nm", "-D", "-P", "--undefined-only", program],
                             capture_output=True, text=True, check=True).stdout
    versions = set(re.findall(r"@Qt_(\d+)\b", listing))
    if len(versions) != 1:
        raise AssertionError("Qt versions of {}: {}".format(program, versions))
    return int(versions.pop())


# Entry points that only an OpenGL implementation defines: the GLX and EGL
# vendor libraries behind libglvnd's dispatch libraries (libGL, libGLX,
# libEGL, which Qt's Gui library links itself), and Mesa's DRI drivers.
GL_IMPLEMENTATION = re.compile(r"__glx_Main|__egl_Main|__driDriverExtensions|__driDriverGetExtensions_\w+")


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def defined_symbols(path):
    """The dynamic symbols that the shared object defines, without versions."""
    listing = subprocess.run(["nm", "-D", "-P", "--defined-only", path],
                             capture_output=True, text=True, check=True).stdout
    return {line.split()[0].split("@")[0] for line in listing.splitlines() if line.strip()}


# A line of `strace -y`: the call, its arguments, its result and the path of
# the descriptor that it returned.
STRACE_CALL = re.compile(r"^(\w+)\((.*)\)\s+= (-?\d+|0x[0-9a-f]+|\?)(?:<([^>]*)>)?")
OPENS = {"open", "openat", "openat2", "creat"}


def strace(prefix, calls):
    """The wrapper that traces a run's `calls` (strace's -e trace= list) into
    one file per process, named from prefix."""
    return ["strace", "-f", "-ff", "-qq", "-y", "-o", prefix, "-e", "trace=" + calls]


def without_leak_checks(env):
    """env for a traced run: LeakSanitizer cannot run under ptrace, so in a
    sanitizer build such a run leaves leak checking to the other tests."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")


def traced_calls(folder):
    """The calls that strace wrote into folder, as (call, arguments, result,
    path of the descriptor) tuples."""
    calls = []
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), errors="replace") as trace:
            calls += [match.groups() for match in map(STRACE_CALL.match, trace) if match]
    return calls


def opened_objects(calls):
    """The shared objects that a traced run opened, with their defined symbols."""
    opened = {fd_path for call, _, result, fd_path in calls
              if call in OPENS and fd_path and not result.startswith("-")}
    return {path: defined_symbols(path) for path in opened if is_elf(path)}


def opengl_implementations(symbols):
    """Of the shared objects given with their defined symbols, the OpenGL
    implementations, sorted."""
    return sorted(path for path, defined in symbols.items()
                  if any(GL_IMPLEMENTATION.fullmatch(name) for name in defined))


class Desktop:
    """A private X server with a D-Bus session and accessibility enabled, and
    with wayland=True a Wayland compositor in it."""

    def __init__(self, wayland=False, dpi=None):
        self._helpers = []
        self._scratch = tempfile.mkdtemp(prefix="addrcheck-desktop-")
        self.wayland = wayland
        try:
            self._bring_up(dpi)
            if wayland:
                self._start_weston()
        except BaseException:
            self.close()
            raise

    def _bring_up(self, dpi):
        runtime = os.path.join(self._scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                 "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        self.env["XDG_RUNTIME_DIR"] = runtime

        bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(self.env)
        self._helpers.append(bus)

        self.server = XServer(self.env, dpi)
        self.env["DISPLAY"] = self.server.name
        self.display = self.server.display
        self.root = self.server.root
        # Top-level windows are children of the root: this sees them mapped.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._maps = []

        # The session bus starts at-spi-bus-launcher on the first call, as on a
        # desktop; the launcher starts the accessibility bus and the registry.
        address = self.wait_for(self._a11y_bus_address, "the accessibility bus")
        self.root.change_property(self.display.intern_atom("AT_SPI_BUS"), Xatom.STRING, 8,
                                  address.encode())
        self.display.sync()
        self._session_call("org.freedesktop.DBus.Properties.Set",
                           "org.a11y.Status", "IsEnabled", "<true>")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

        # This process reads the tree from the same bus (pyatspi connects on
        # first use).
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]

    def _start_weston(self):
        config = os.path.join(self._scratch, "weston.ini")
        with open(config, "w") as file:
            file.write(WESTON_CONFIG)
        socket = "wayland-addrcheck"
        # Smaller than the X screen, so that the pointer can come in from
        # outside: weston follows it only once it has entered weston's window.
        self._helpers.append(start(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600",
             "--socket=" + socket, "--config=" + config],
            self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.compositor = self.display.create_resource_object(
            "window", self.wait_for(self.maps, "weston's window")[0])
        self._maps.clear()
        self._origin = self.compositor.translate_coords(self.root, 0, 0)
        self._origin = (-self._origin.x, -self._origin.y)
        geometry = self.compositor.get_geometry()
        self.size = geometry.width, geometry.height
        screen = self.display.screen()
        self.outside = (self._origin[0] + self.size[0] + 10, self._origin[1] + self.size[1] + 10)
        if self.outside[0] >= screen.width_in_pixels or self.outside[1] >= screen.height_in_pixels:
            raise RuntimeError("weston's window fills the X screen")
        self._park_pointer()
        self.display.sync()
        self.background = self.wait_for(self._drawn_desktop, "weston's desktop")
        self.env.update(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")

    def wait_for(self, predicate, what, **kwargs):
        """xsession.wait_for that saves a screenshot of the screen when it fails."""
        return wait_for(predicate, what, screenshot=self.server.screenshot, **kwargs)

    def _park_pointer(self):
        # weston keeps drawing the pointer where it left weston's window: at
        # the bottom right corner, where no window reaches, only its tip shows.
        corner = (self._origin[0] + self.size[0] - 1, self._origin[1] + self.size[1] - 1)
        xtest.fake_input(self.display, X.MotionNotify, x=corner[0], y=corner[1])
        xtest.fake_input(self.display, X.MotionNotify, x=self.outside[0], y=self.outside[1])

    def _drawn_desktop(self):
        pixels = self.picture()
        background = max(set(pixels), key=pixels.count)
        return background if pixels.count(background) > len(pixels) * 0.99 else None

    def picture(self, x=None, y=None, width=None, height=None):
        """The pixels (0xRRGGBB, row by row) of the screen rectangle (x, y,
        width, height), by default of weston's whole output."""
        if x is None:
            (x, y), (width, height) = self._origin, self.size
        image = self.compositor.get_image(x - self._origin[0], y - self._origin[1],
                                          width, height, X.ZPixmap, 0xffffffff)
        pixels = array.array("I", image.data)
        if len(pixels) != width * height:
            raise RuntimeError("unexpected picture format")
        return array.array("I", (pixel & 0xffffff for pixel in pixels))

    def window_rectangle(self):
        """The screen rectangle (x, y, width, height) of the one window on
        weston's desktop, or None while there is none. The pointer, if weston
        draws it, is too small to count."""
        width, height = self.size
        pixels = self.picture()
        rows = [(y, pixels[y * width:(y + 1) * width]) for y in range(height)]
        counts = [width - row.count(self.background) for _, row in rows]
        if max(counts) == 0:
            return None
        window_rows = [(y, row) for (y, row), count in zip(rows, counts)
                       if count > max(counts) // 2]
        if len(window_rows) < 2:
            return None
        lefts, rights = [], []
        for _, row in window_rows:
            columns = [x for x in range(width) if row[x] != self.background]
            lefts.append(columns[0])
            rights.append(columns[-1])
        left, right = sorted(lefts)[len(lefts) // 2], sorted(rights)[len(rights) // 2]
        return (self._origin[0] + left, self._origin[1] + window_rows[0][0],
                right - left + 1, window_rows[-1][0] - window_rows[0][0] + 1)

    def click_at(self, x, y):
        """Clicks the left button at screen point (x, y), moving there from
        outside weston's window, and leaves the pointer outside again."""
        d = self.display
        xtest.fake_input(d, X.MotionNotify, x=self.outside[0], y=self.outside[1])
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        self._park_pointer()
        d.sync()

    def _session_call(self, method, *args):
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", method, *args],
            env=self.env, capture_output=True, text=True, check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def _a11y_bus_address(self):
        reply = self._session_call("org.a11y.Bus.GetAddress")
        # The reply is a tuple of one string: ('unix:path=...',)
        return reply[2:-3] if reply and reply.startswith("('") else None

    def close(self):
        if hasattr(self, "server"):
            self.server.close()
        for process in reversed(self._helpers):
            stop(process)
        shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def maps(self):
        """Ids of the top-level windows mapped since the last launch, once per map."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify:
                self._maps.append(event.window.id)
        return list(self._maps)

    def exit_unless_in_tree(self):
        """Runs $ADDRCHECK_A11Y_PROBE (tests/app/a11yprobe.cpp), when set, on
        this desktop. When the Qt that it is built with stays out of the
        accessibility tree here, which tests that read the window through the
        tree need, it closes the desktop and exits with SKIPPED, naming the
        cause."""
        probe = os.environ.get("ADDRCHECK_A11Y_PROBE")
        if not probe:
            return
        # The fault is a race that such a Qt sometimes wins (seen under
        # AddressSanitizer): one miss in a few runs tells it.
        for _ in range(PROBE_RUNS):
            app = self.launch(probe)
            status = app.wait()
            app.kill()
            if status != 0:
                break
        else:
            return
        self.close()
        sys.stderr.write(
            "{}Skipped: these tests read the window through the accessibility tree, which a\n"
            "program with this Qt does not join here. Debian 13's Qt 5 is known not to on\n"
            "Wayland: its patch a11y_root.diff (qtbase and qtwayland 5.15.15) registers with\n"
            "the accessibility bus before it has connected to it, and never again.\n".format(
                app.output()))
        sys.exit(SKIPPED)

    def launch(self, program, args=(), wrapper=(), env=None):
        """Starts program with args (str or bytes) on this desktop."""
        self.maps()
        self._maps.clear()
        kind = WaylandApp if self.wayland else App
        return kind(self, [*wrapper, program, *args], dict(self.env, **(env or {})),
                    program if wrapper else None)


class App:
    """One run of the program on a Desktop."""

    def __init__(self, desktop, argv, env, wrapped):
        self.desktop = desktop
        # The program that a wrapper runs, None without a wrapper.
        self._wrapped = os.path.realpath(wrapped) if wrapped else None
        self._pid = None
        # A pipe, not a file, so that what the program prints is no file written.
        self.process = start(argv, env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._output = bytearray()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._accessible = None

    def _read(self):
        for line in self.process.stdout:
            self._output += line

    def output(self):
        """What the program printed on its standard output and error."""
        return self._output.decode(errors="replace")

    @property
    def pid(self):
        """The program's process id; under a wrapper, that of the wrapper's
        child that runs the program (strace, for one, also forks short-lived
        children of its own)."""
        if self._pid is None:
            if not self._wrapped:
                self._pid = self.process.pid
            else:
                path = "/proc/{0}/task/{0}/children".format(self.process.pid)

                def runs_program(pid):
                    try:
                        return os.readlink("/proc/{}/exe".format(pid)) == self._wrapped
                    except OSError:  # gone meanwhile
                        return False

                def listing():
                    with open(path) as children:
                        return [int(pid) for pid in children.read().split() if runs_program(pid)]
                children = self.wait_for(listing, "the wrapped program")
                if len(children) != 1:
                    raise AssertionError("the wrapper started {} programs".format(len(children)))
                self._pid = children[0]
        return self._pid

    def maps(self):
        """Ids of the top-level windows mapped since the launch, once per map."""
        return self.desktop.maps()

    def _running(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended with status {}:\n{}".format(
                self.process.returncode, self.output()))

    def wait_for(self, predicate, what, **kwargs):
        """The desktop's wait_for that fails at once when the program has ended."""
        return self.desktop.wait_for(predicate, what, alive=self._running, **kwargs)

    def wait_for_name(self, accessible, name, before):
        """Waits for the accessible's name to be name, after input that changes
        it from before. Another name stays only if the program answered the
        input with it, so the wait fails on one that stays for xsession.SETTLE seconds."""
        return self.wait_for(lambda: self.name(accessible),
                             "the {} to read {}".format(accessible.getRoleName(), name),
                             wanted=lambda now: now == name,
                             final=lambda now: now and now != before)

    def top_levels(self):
        """The mapped top-level windows of the program."""
        self._running()
        return self.desktop.server.top_levels(self.pid)

    def window(self):
        """Waits for the program's window to be mapped and returns it."""
        return self.wait_for(lambda: (self.top_levels() or [None])[0], "the window to be mapped")

    _shown = window

    def accessible(self):
        """Waits for the program in the accessibility tree and returns it."""
        def find():
            self._shown()
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.pid and app.childCount:
                        return app
                except GLib.Error:  # an application that went away meanwhile
                    continue
            return None

        if self._accessible is None:
            self._accessible = self.wait_for(find, "the program in the accessibility tree")
        return self._accessible

    def find(self, role):
        """All accessibles below the program with role (a pyatspi ROLE_...)."""
        return pyatspi.findAllDescendants(self.accessible(), lambda a: a.getRole() == role)

    @staticmethod
    def name(accessible):
        """The accessible's name as it is now, not as it was first read."""
        accessible.clear_cache()
        return accessible.name

    @staticmethod
    def states(accessible):
        """The accessible's states (pyatspi STATE_...) as they are now."""
        accessible.clear_cache()
        return set(accessible.getState().getStates())

    @staticmethod
    def centre(accessible):
        """The accessible's centre on the screen."""
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def click(self, accessible):
        """Clicks the left mouse button over the accessible, through XTest."""
        d = self.desktop.display
        x, y = self.centre(accessible)
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()

    def press(self, key):
        """Presses and releases a key (an X keysym name), through XTest."""
        d = self.desktop.display
        code = d.keysym_to_keycode(XK.string_to_keysym(key))
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()

    def focus(self):
        """Gives the window the keyboard focus, as a window manager does."""
        d = self.desktop.display
        self.window().set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()

    def request_close(self):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        self.desktop.server.request_close(self.window())

    def wait(self, timeout=TIMEOUT):
        """Waits for the process to end and returns its exit status."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not exit") from None

    def kill(self):
        """Ends the process if it still runs."""
        stop(self.process)
        self._reader.join()
        self.process.stdout.close()


class WaylandApp(App):
    """One run of the program on a Desktop's Wayland compositor. There the
    accessibility tree gives positions inside the window, and the window's
    place on the screen is read from weston's picture."""

    def _shown(self):
        self._running()

    def _last_request(self, request):
        """The argument of the program's last xdg_toplevel request of that name
        (the program must run with WAYLAND_DEBUG=1, which logs its requests)."""
        found = re.findall(r'xdg_toplevel[@#]\d+\.%s\("([^"]*)"\)' % request, self.output())
        return found[-1] if found else None

    def app_id(self):
        """The last app id that the program gave its window."""
        return self._last_request("set_app_id")

    def title(self):
        """The last title that the program gave its window."""
        return self._last_request("set_title")

    def frame(self):
        """Waits for the window on the screen and returns the screen rectangle
        of its contents and the whole window's, each as (x, y, width, height).
        Qt's decoration is a title bar above the contents and borders of
        equal width on the other three sides."""
        frames = self.find(pyatspi.ROLE_FRAME)
        if len(frames) != 1:
            raise AssertionError("{} frames".format(len(frames)))
        size = frames[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)

        window = self.wait_for(self.desktop.window_rectangle, "the window to be drawn",
                               wanted=lambda window: window and window[2] > size.width
                               and window[3] > size.height)
        border = (window[2] - size.width) // 2
        top = window[1] + window[3] - border - size.height
        return (window[0] + border, top, size.width, size.height), window

    def click(self, accessible):
        """Clicks the left mouse button over the accessible, through weston."""
        (x, y, _, _), _ = self.frame()
        box = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.desktop.click_at(x + box.x + box.width // 2, y + box.y + box.height // 2)

    def close_button(self):
        """The centre of the title bar's last button, which closes the window:
        the right-most shape that stands out from the title bar (shapes that
        touch its edges are its rounded corners). Read afresh until there is
        one, as a window that has just appeared may still be drawn over."""
        (_, contents_top, _, _), first = self.frame()
        title_height = contents_top - first[1]

        def light(colour):
            return (299 * (colour >> 16) + 587 * (colour >> 8 & 0xff) + 114 * (colour & 0xff)) // 1000

        def button():
            window = self.desktop.window_rectangle()
            if not window or window[2:] != first[2:]:
                return None
            x, y, width, _ = window
            pixels = self.desktop.picture(x, y, width, title_height)
            background = max(set(pixels), key=pixels.count)
            marks = {(i % width, i // width) for i, colour in enumerate(pixels)
                     if abs(light(colour) - light(background)) > 48}
            shapes = []
            while marks:
                shape, todo = set(), [marks.pop()]
                while todo:
                    column, row = todo.pop()
                    shape.add((column, row))
                    near = {(column + dx, row + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)} & marks
                    marks -= near
                    todo.extend(near)
                columns = [column for column, _ in shape]
                rows = [row for _, row in shape]
                if min(columns) > 0 and max(columns) < width - 1 and min(rows) > 0:
                    shapes.append((max(columns), min(columns), min(rows), max(rows)))
            if not shapes:
                return None
            right, left, top, bottom = max(shapes)
            return x + (left + right) // 2, y + (top + bottom) // 2

        return self.wait_for(button, "the close button in the title bar")

    def focus(self):
        """Gives weston's window the X keyboard focus, which weston passes on
        to the window that it has activated (a new one, without a click)."""
        d = self.desktop.display
        self.desktop.compositor.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()

    def request_close(self):
        """Clicks the close button in the window's title bar."""
        self.desktop.click_at(*self.close_button())
