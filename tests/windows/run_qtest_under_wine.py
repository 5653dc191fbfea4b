"""Runs a Qt Test executable under Wine (tests.support.wine) with the Qt Test
arguments ARGS, prints its log and exits with its status. The log goes
through a file: under Wine, Qt Test's standard output does not reach a Unix
pipe.

Usage: python3 -m tests.windows.run_qtest_under_wine WINE TEST.EXE [ARGS...]

e.g. python3 -m tests.windows.run_qtest_under_wine wine
build/windows/tests/windows/tst_staticplugins.exe (ctest tst_staticplugins, and
each Qt Test of the windows leg, tests/CMakeLists.txt's addrcheck_add_qt_test)
"""
import os
import sys

from tests.support.wine import Wine


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    wine, exe, *args = sys.argv[1:]
    exe = os.path.abspath(exe)
    session = Wine(wine)
    try:
        status = session.run(exe, "-o", "log.txt,txt", *args, cwd=session.workdir, check=False)
        try:
            with open(os.path.join(session.workdir, "log.txt"), errors="replace") as log:
                sys.stdout.write(log.read())
        except FileNotFoundError:
            print("no log from " + exe, file=sys.stderr)
        return status
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
