"""What the build makes for the tests beside the program under test: the
accessibility probe and the preloaded libraries of tests/app. ctest names
each in a variable; run by hand, a test finds it in the build folder of the
program that it runs."""

import os
import sys


def find(variable, program, name):
    """$variable where set, else the file name in the tests/app folder of
    program's build (program being app/addrcheck there). Ends the test module
    with a message naming what is missing where neither is."""
    path = os.environ.get(variable)
    if path:
        return path
    build = os.path.dirname(os.path.dirname(os.path.realpath(program)))
    path = os.path.join(build, "tests", "app", name)
    if not os.path.exists(path):
        sys.exit("{} is not set, and {} of {}'s build is missing: build the tests, or set {} "
                 "(docs/testing.md)".format(variable, path, program, variable))
    return path
