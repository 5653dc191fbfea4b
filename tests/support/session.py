"""What every session that the tests start has in common, whatever the
desktop (tests.support.desktop, mutter, kwin): a scratch folder with the
session's runtime folder, the environment that its programs get (the host's
without the variables that would tie them to the host's session), its
helper processes, waits that save a screenshot when they fail, launching a
program on it, the skip for a Qt that stays out of its accessibility tree,
and its close, also as a context manager.

A desktop subclasses Session: it brings itself up in _bring_up(), names the
kind of App (tests.support.apps) that runs on it and, where it can take
one, gives screenshot(path); its close() closes what is its own, then
Session's."""

import os
import shutil
import signal
import tempfile
import unittest

from tests.support import a11y, run
from tests.support.xsession import start, stop, wait_for

# The inherited variables that would tie a session's programs to the host's
# session; each session sets those of its own.
HOST_SESSION = ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XAUTHORITY")


class Session:
    """A session of the tests' own; the arguments go to _bring_up(), and a
    failure there closes what it had started."""

    # The kind of App that launch() starts, set by each desktop.
    App = None
    # screenshot(path) saves the screen as a PNG file, where the desktop can.
    screenshot = None

    def __init__(self, *args, **kwargs):
        self._helpers = []
        self._absence = {}
        self._scratch = tempfile.mkdtemp(prefix="addrcheck-{}-".format(type(self).__name__.lower()))
        self.env = {k: v for k, v in os.environ.items() if k not in HOST_SESSION}
        self.env["XDG_RUNTIME_DIR"] = self.folder("runtime")
        # A module that hangs ends without closing its sessions: their
        # helpers must not outlive it.
        run.on_hang(self._kill_helpers)
        try:
            self._bring_up(*args, **kwargs)
        except BaseException:
            self.close()
            raise

    def _bring_up(self):
        raise NotImplementedError

    def folder(self, *parts):
        """A folder of the session's scratch folder, made where missing."""
        path = os.path.join(self._scratch, *parts)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start_helper(self, argv, env=None, **kwargs):
        """Starts a helper process (xsession.start) that the session stops
        when it closes, with the session's environment by default."""
        process = start(argv, self.env if env is None else env, **kwargs)
        self._helpers.append(process)
        return process

    def stop_helper(self, process):
        """Stops a helper process before the session closes."""
        self._helpers.remove(process)
        stop(process)

    def keep(self, process):
        """Has the session stop process, which xsession started, when it closes."""
        self._helpers.append(process)
        return process

    def wait_for(self, predicate, what, **kwargs):
        """xsession.wait_for that saves a screenshot of the screen when it
        fails (screenshot=None: without)."""
        kwargs.setdefault("screenshot", self.screenshot)
        return wait_for(predicate, what, **kwargs)

    def launch(self, program, args=(), wrapper=(), env=None):
        """Starts program with args (str or bytes) on this session, under
        wrapper (a command that runs the rest) where given."""
        return self.App(self, [*wrapper, program, *args], dict(self.env, **(env or {})),
                        program if wrapper else None)

    def absence_from_tree(self, program):
        """Why a program with the build's Qt stays out of the accessibility
        tree here (a11y.absence_from_tree, with the probe of program's
        build), or None when it joins; the probe runs once a session."""
        if program not in self._absence:
            self._absence[program] = a11y.absence_from_tree(self, a11y.probe(program))
        return self._absence[program]

    def skip_unless_in_tree(self, program):
        """Closes the session and ends the test module skipped (run.skip)
        where a program with the build's Qt stays out of the accessibility
        tree here, which tests that read the window through the tree need."""
        why = self.absence_from_tree(program)
        if why:
            self.close()
            run.skip(a11y.out_of_tree(why))

    def skip_test_unless_in_tree(self, program):
        """The same for one test or test class: raises unittest.SkipTest."""
        why = self.absence_from_tree(program)
        if why:
            raise unittest.SkipTest(a11y.out_of_tree(why))

    def _kill_helpers(self):
        for process in self._helpers:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def close(self):
        for process in reversed(self._helpers):
            stop(process)
        self._helpers.clear()
        shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
