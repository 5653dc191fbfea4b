"""python3 -m tests.windows.run_qtest_under_wine WINE TEST.EXE [ARGS...]: runs a
Qt Test executable under Wine (tests.support.wine) and prints its log. The log
goes through a file: under Wine, Qt Test's standard output does not reach a
Unix pipe."""
import os
import sys

from tests.support.wine import Wine


def main():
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
