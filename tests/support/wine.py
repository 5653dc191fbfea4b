"""Wine in an X display of its own, since Wine cannot start a Qt program
without one, and the X windows that its programs show: their titles, those
of a title, whether one is gone.

Wine's desktop lives as long as the prefix's server and dies with the display
that it opened first, so a session waits until the server has ended both as
it begins and as it ends (the tests that use one prefix run one at a time)."""

import os
import shutil
import subprocess
import tempfile

from Xlib import X, error

from tests.support.xsession import XServer


class Wine:
    """A display, a scratch folder (also XDG_RUNTIME_DIR) and the environment
    that runs Windows programs with wine. The prefix is the environment's
    WINEPREFIX (by default ~/.wine) or, with fresh, a new one in the scratch
    folder, made with wineboot and without Wine's menu builder (which would
    copy shortcuts into the host's menus)."""

    def __init__(self, wine, fresh=False):
        self.wine = wine
        self.wineserver = os.path.join(os.path.dirname(wine), "wineserver")
        self.fresh = fresh
        self.workdir = tempfile.mkdtemp(prefix="addrcheck-wine-")
        os.chmod(self.workdir, 0o700)
        self.env = dict(os.environ, WINEDEBUG="-all", XDG_RUNTIME_DIR=self.workdir)
        if fresh:
            self.env.update(WINEPREFIX=os.path.join(self.workdir, "prefix"),
                            WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.prefix = self.env.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        try:
            self.settle()
            self.server = XServer()
        except BaseException:
            shutil.rmtree(self.workdir, ignore_errors=True)
            raise
        self.env["DISPLAY"] = self.server.name
        try:
            if fresh:
                subprocess.run([wine, "wineboot", "-i"], env=self.env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.settle()
        except BaseException:
            self.close()
            raise

    def settle(self, check=True):
        """Waits until every process of the prefix has ended, its registry
        written to disk."""
        subprocess.run([self.wineserver, "-w"], env=self.env, check=check)

    def run(self, *argv, **kwargs):
        """Runs a Windows program to its end, and the prefix's server with it;
        returns the exit status."""
        status = subprocess.run([self.wine, *argv], env=self.env, **kwargs).returncode
        self.settle()
        return status

    def variable(self, name):
        """A Windows environment variable as the prefix's programs see it."""
        out = subprocess.run([self.wine, "cmd", "/c", "echo", "%" + name + "%"], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        self.settle()
        return out.strip()

    def unix(self, windows_path):
        """The Unix path of a Windows path in the prefix."""
        drive, _, rest = windows_path.partition(":")
        return os.path.join(self.prefix, "dosdevices", drive.lower() + ":", *rest.strip("\\").split("\\"))

    def close(self):
        if self.fresh:
            subprocess.run([self.wineserver, "-k"], env=self.env, check=False)
        self.settle(check=False)
        self.server.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def title(dpy, window):
    """The X window's title: _NET_WM_NAME, else WM_NAME."""
    prop = window.get_full_property(dpy.intern_atom("_NET_WM_NAME"),
                                    dpy.intern_atom("UTF8_STRING"))
    if prop is not None:
        return prop.value.decode()
    return window.get_wm_name() or ""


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


def gone(window):
    """Whether the window is no longer on screen."""
    try:
        return window.get_attributes().map_state != X.IsViewable
    except error.XError:
        return True
