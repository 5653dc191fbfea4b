#!/usr/bin/python3
"""run_qtest_under_wine.py WINE TEST.EXE [ARGS...]: runs a Qt Test executable
under Wine in an X display of its own, since Wine cannot start a Qt
application without one, and prints its log. The log goes through a file:
under Wine, Qt Test's standard output does not reach a Unix pipe.

Wine's desktop lives as long as the prefix's server and dies with the display
that it opened first, so the test waits until the server has ended both before
and after its run (the tests that use one prefix run one at a time)."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import XServer  # noqa: E402


def main():
    wine, exe, *args = sys.argv[1:]
    exe = os.path.abspath(exe)
    wineserver = os.path.join(os.path.dirname(wine), "wineserver")
    subprocess.run([wineserver, "-w"], check=True)
    server = XServer()
    workdir = tempfile.mkdtemp()
    try:
        env = dict(os.environ, DISPLAY=server.name, WINEDEBUG="-all")
        status = subprocess.run([wine, exe, "-o", "log.txt,txt", *args], cwd=workdir,
                                env=env, check=False).returncode
        subprocess.run([wineserver, "-w"], check=False)
        try:
            with open(os.path.join(workdir, "log.txt"), errors="replace") as log:
                sys.stdout.write(log.read())
        except FileNotFoundError:
            print("no log from " + exe, file=sys.stderr)
        return status
    finally:
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
