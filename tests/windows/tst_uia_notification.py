"""What a screen reader on Windows hears when "Click Me" is pressed: addrcheck.exe
runs under Wine, a UI Automation client (tests/windows/uiaclient.cpp) attaches
to its window as a screen reader does, which switches Qt's accessibility on,
and finds the button; the test clicks the button twice through XTest. Each
press must raise exactly one UI Automation notification from the program,
with the label's text: NVDA and Narrator speak those.

Wine delivers no notification to clients, but its UiaRaiseNotificationEvent
logs each call with its text on the "uiautomation" channel, which the test
reads from the program's own error output. Where Wine has no UI Automation
clients at all (UiaClientsAreListening() is FALSE, as in Wine 8), the client
says so before the program starts, and the test is skipped (exit status 77).

Usage: python3 -m tests.windows.tst_uia_notification WINE ADDRCHECK.EXE UIACLIENT.EXE [unittest options]

e.g. python3 -m tests.windows.tst_uia_notification wine build/windows/app/addrcheck.exe
build/windows/tests/windows/uiaclient.exe (ctest windows_uia_notification)

- test_one_notification_per_press: exactly one UiaRaiseNotificationEvent
  with the label's text per press, read from Wine's trace.
"""
import os
import re
import subprocess
import sys
import unittest

from tests.support import run, xinput
from tests.support.wine import Wine
from tests.support.xsession import wait_for

WINE = None
EXE = None
CLIENT = None

# A call in the trace and the text that it was given, its first wide string.
NOTIFICATION = re.compile(r'UiaRaiseNotificationEvent\b[^\n]*?L"((?:[^"\\]|\\.)*)"')
PRESSES = 2


class NotificationTest(unittest.TestCase):

    def setUp(self):
        self.wine = Wine(WINE)
        self.addCleanup(self.wine.close)
        self.trace = os.path.join(self.wine.workdir, "trace.txt")
        # Before the program starts: the client tells whether this Wine has
        # UI Automation clients at all, whatever window it is given.
        status, said = self.client("Click Me")
        if status == run.SKIPPED:
            self.skipTest(said)

    def notifications(self):
        """The texts of the program's notifications so far, in order."""
        with open(self.trace, errors="replace") as trace:
            return NOTIFICATION.findall(trace.read())

    def client(self, name):
        """Runs the client on the window for the element named name; returns
        its exit status and what it said."""
        done = subprocess.run([WINE, CLIENT, "MainWindow", name], env=self.wine.env,
                              capture_output=True, text=True, timeout=120)
        said = done.stdout.strip()
        if done.returncode != 0 and done.stderr.strip():
            said += "\n" + done.stderr.strip()
        return done.returncode, said

    def start(self):
        env = dict(self.wine.env, WINEDEBUG="-all,fixme+uiautomation")
        with open(self.trace, "wb") as trace:
            app = subprocess.Popen([WINE, EXE], env=env, stdout=trace, stderr=subprocess.STDOUT)

        def stop():
            if app.poll() is None:
                app.kill()
                app.wait()
        self.addCleanup(stop)

        def running():
            if app.poll() is not None:
                raise AssertionError("the program ended with status {}".format(app.returncode))
        return app, running

    def test_one_notification_per_press(self):
        server = self.wine.server
        app, running = self.start()
        [window] = wait_for(lambda: server.top_levels(app.pid), "the window", alive=running)

        status, said = self.client("Click Me")
        self.assertEqual(status, 0, "the UI Automation client: " + said)
        centre = re.search(r"^element (-?\d+) (-?\d+)$", said, re.MULTILINE)
        self.assertIsNotNone(centre, "the button's centre from the UI Automation client: " + said)
        x, y = (int(v) for v in centre.groups())
        self.assertEqual(self.notifications(), [], "notifications before any press")

        for press in range(1, PRESSES + 1):
            xinput.click(server.display, x, y)
            if press == 1:
                # The label, read through UI Automation, shows that the program
                # has handled the press, and with it the announcement.
                wait_for(lambda: self.client("Success")[0] == 0, "the label Success after press 1",
                         alive=running)
                heard = self.notifications()
            else:
                # The label stays as it was: the notification tells the press.
                heard = wait_for(self.notifications,
                                 "the notification of press {} in Wine's trace".format(press),
                                 wanted=lambda texts: len(texts) >= press, alive=running)
            self.assertEqual(heard, ["Success"] * press,
                             "the notifications after press {} (none: Windows stays silent)".format(press))

        server.request_close(window)
        self.assertEqual(app.wait(60), 0, "exit status after WM_DELETE_WINDOW")
        self.assertEqual(self.notifications(), ["Success"] * PRESSES, "the notifications, in all")
        with open(self.trace, errors="replace") as trace:
            sys.stdout.write("".join(line for line in trace if NOTIFICATION.search(line)))


if __name__ == "__main__":
    run.main(globals(), "WINE", "EXE", "CLIENT")
