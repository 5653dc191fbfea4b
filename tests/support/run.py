"""How a test module runs, from ctest or by hand: its arguments, the build's
Qt, and a skip that names its cause.

ctest counts exit status SKIPPED as a skipped test (SKIP_RETURN_CODE, which
tests/CMakeLists.txt sets for every Python test together with the build's
Qt version in ADDRCHECK_QT_VERSION)."""

import faulthandler
import os
import sys
import threading
import unittest

SKIPPED = 77
# A guard against hangs only: ctest ends a test after 300 s (CMakePresets.json)
# without a word; a module still running 20 s short of that says where each
# of its threads is, and what the sessions it started logged, and ends. A
# test with a TIMEOUT of its own gets its guard in ADDRCHECK_HANG_GUARD
# (tests/CMakeLists.txt).
HANG_GUARD = 280

_hang_reports = []


def skip(reason):
    """Ends the test module as skipped, naming why; call it before the program
    under test starts, and after closing any session that it started."""
    sys.stderr.write("Skipped: {}\n".format(reason))
    sys.exit(SKIPPED)


def qt_version():
    """The build's Qt version as a tuple of numbers, (6, 4, 2), as CMake found it."""
    version = os.environ.get("ADDRCHECK_QT_VERSION")
    if not version:
        sys.exit("ADDRCHECK_QT_VERSION is not set: run the test with the environment that ctest gives it "
                 "(docs/testing.md)")
    return tuple(int(part) for part in version.split("."))


def on_hang(report):
    """Has report() write what it knows to standard error if the module hangs."""
    _hang_reports.append(report)


def _hung():
    sys.stderr.write("Still running after {} s; its threads are at:\n".format(_guard_seconds()))
    faulthandler.dump_traceback(all_threads=True)
    for report in _hang_reports:
        try:
            report()
        except Exception as failure:
            sys.stderr.write("no report: {!r}\n".format(failure))
    sys.stderr.flush()
    os._exit(1)


def _guard_seconds():
    return float(os.environ.get("ADDRCHECK_HANG_GUARD", HANG_GUARD))


class _Result(unittest.TextTestResult):
    """Counts the tests and subtests that ran to the end without a skip."""

    ran = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.ran += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.ran += 1


def main(namespace, *names):
    """Runs the calling module's tests: the first arguments set the module's
    globals of those names, in order, the rest go to unittest. Too few
    arguments print the module's usage (its opening comment). A run in which
    every test skipped ends SKIPPED, with each reason."""
    if len(sys.argv) <= len(names):
        sys.exit(namespace["__doc__"])
    for name in names:
        namespace[name] = sys.argv.pop(1)
    guard = threading.Timer(_guard_seconds(), _hung)
    guard.daemon = True
    guard.start()
    runner = unittest.TextTestRunner(resultclass=_Result)
    result = unittest.main(module=namespace["__name__"], testRunner=runner, exit=False).result
    guard.cancel()
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and not result.ran:
        skip("; ".join(sorted({reason for _, reason in result.skipped})))
