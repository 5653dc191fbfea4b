"""One run of a program on a session (tests.support.session): what it
prints, its windows, its accessibility tree, input to it and its close. On
a Desktop's X11 its window is read from the X server; on weston from
weston's picture, and it is closed with the close button that Qt draws in
its title bar; mutter's and KWin's runs (GnomeApp, KWinApp) build on the
Wayland one. close_runs() starts and closes a program many times over.

Needs Debian's python3 with python3-pyatspi."""

import os
import re
import subprocess
import threading

import pyatspi
from gi.repository import GLib
from Xlib import X

from tests.support import xinput
from tests.support.pixels import lightness
from tests.support.xsession import EXIT_TIMEOUT, TIMEOUT, start, stop


class App:
    """One run of the program on a Desktop's X server."""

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
        input with it, so the wait fails on one that stays for xsession.SETTLE
        seconds."""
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

    def only(self, role, name=None):
        """The one accessible below the program with role, and with name where
        given; fails where there are others."""
        found = self.find(role)
        names = [self.name(accessible) for accessible in found]
        if len(found) != 1 or name is not None and names != [name]:
            raise AssertionError("{} of role {}: {}\n{}".format(
                len(found), role, names, self.output()))
        return found[0]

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
        xinput.click(self.desktop.display, *self.centre(accessible))

    def press(self, key):
        """Presses and releases a key (an X keysym name), through XTest."""
        xinput.press_key(self.desktop.display, key)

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
        # The pipe ends once every process that holds it has ended.
        self._reader.join(TIMEOUT)
        if self._reader.is_alive():
            raise AssertionError("the program's output stays open after it ended: a process that it "
                                 "started still runs")
        self.process.stdout.close()


class WaylandApp(App):
    """One run of the program on a Desktop's Wayland compositor. There the
    accessibility tree gives positions inside the window, and the window's
    place on the screen is read from weston's picture."""

    def _shown(self):
        self._running()

    def _compositor(self):
        """What shows the desktop's screen and gives input to it."""
        return self.desktop.weston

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

        window = self.wait_for(self._compositor().window_rectangle, "the window to be drawn",
                               wanted=lambda window: window and window[2] > size.width
                               and window[3] > size.height)
        border = (window[2] - size.width) // 2
        top = window[1] + window[3] - border - size.height
        return (window[0] + border, top, size.width, size.height), window

    def click(self, accessible):
        """Clicks the left mouse button over the accessible, through weston."""
        (x, y, _, _), _ = self.frame()
        box = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self._compositor().click_at(x + box.x + box.width // 2, y + box.y + box.height // 2)

    def close_button(self):
        """The centre of the title bar's last button, which closes the window:
        the right-most shape that stands out from the title bar (shapes that
        touch its edges are its rounded corners). Read afresh until there is
        one, as a window that has just appeared may still be drawn over."""
        (_, contents_top, _, _), first = self.frame()
        title_height = contents_top - first[1]

        def button():
            window = self._compositor().window_rectangle()
            if not window or window[2:] != first[2:]:
                return None
            x, y, width, _ = window
            pixels = self._compositor().picture(x, y, width, title_height)
            background = max(set(pixels), key=pixels.count)
            marks = {(i % width, i // width) for i, colour in enumerate(pixels)
                     if abs(lightness(colour) - lightness(background)) > 48}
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
        self.desktop.weston.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()

    def request_close(self):
        """Clicks the close button in the window's title bar."""
        self._compositor().click_at(*self.close_button())


def close_runs(desktop, program, runs, env=None, check=None, close=None):
    """Starts the program on a Wayland desktop runs times, closes each window
    once it is drawn with close(app), by default with its title bar's close
    button, and returns what went
    wrong, with the run's output, for each run that fails, does not end
    within EXIT_TIMEOUT, ends with a status other than 0, or whose output
    check(output) finds fault with (it returns why, or None)."""
    failures = []
    for run in range(1, runs + 1):
        app = desktop.launch(program, env=env)
        try:
            app.frame()
            (close or type(app).request_close)(app)
            status = app.wait(EXIT_TIMEOUT)
            why = "exit status {}".format(status) if status else None
        except AssertionError as error:
            why = str(error)
        finally:
            app.kill()
        why = why or (check and check(app.output()))
        if why:
            failures.append("run {}: {}\n{}".format(run, why, app.output()))
    return failures
