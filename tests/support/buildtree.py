"""What the build makes for the tests beside the program under test: the
accessibility probe and the preloaded libraries of tests/app. ctest names
each in a variable; run by hand, a test finds it in the build folder of the
program that it runs."""

import os


class Missing(Exception):
    """What a test needs is not there: the message names it."""


def find(variable, program, name):
    """$variable where set, else the file name in the tests/app folder of
    program's build (program being app/addrcheck there). Raises Missing,
    naming what is missing, where neither is, so that the test fails before
    it starts the program."""
    path = os.environ.get(variable)
    if path:
        return path
    build = os.path.dirname(os.path.dirname(os.path.realpath(program)))
    path = os.path.join(build, "tests", "app", name)
    if not os.path.exists(path):
        raise Missing("{} is not set, and {} of {}'s build is missing: build the tests, or set {} "
                 "(docs/testing.md)".format(variable, path, program, variable))
    return path
