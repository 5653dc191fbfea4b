"""What Qt and GTK read of the environment variables that the program sets at
start-up where the user has not set them (app/application.cpp), as the
preloaded library tests/app/settingreads.cpp records it while the program runs.

The build names that library, with what else must be preloaded for it, in
ADDRCHECK_SETTING_READS_PRELOAD; run by hand, a test takes the one of the
program's build (preload()).
"""

import os
import tempfile

from tests.support import buildtree


def preload(program):
    """What to preload into program to record its reads (buildtree.find)."""
    return buildtree.find("ADDRCHECK_SETTING_READS_PRELOAD", program, "libsettingreads.so")


def recorded(launch, env, library):
    """The events of a run that launch(env=...) starts with library (as
    preload() gives it) preloaded, once the program is in the accessibility
    tree, as (event, name, value) tuples in order: ("read", NAME, VALUE or
    None for unset) or ("set", NAME, VALUE)."""
    with tempfile.TemporaryDirectory(prefix="addrcheck-settings-") as scratch:
        log = os.path.join(scratch, "events")
        app = launch(env=dict(env, LD_PRELOAD=library, ADDRCHECK_SETTING_READS=log))
        app.accessible()
        app.request_close()
        status = app.wait()
        if status != 0:
            raise AssertionError("exit status {}: {}".format(status, app.output()))
        with open(log) as lines:
            return [parse(line.rstrip("\n")) for line in lines]


def parse(line):
    event, _, rest = line.partition(" ")
    if rest.endswith(" unset"):
        return event, rest[:-len(" unset")], None
    name, _, value = rest.partition("=")
    return event, name, value


def programs_value(value, versions, qt):
    """The program's value of a setting that it sets to value with the Qt
    versions (first, first no longer; None: every one after first), each
    (major, minor), for a program that runs Qt qt: value, or None where it
    does not set it."""
    first, past = versions
    return value if first <= qt and (past is None or qt < past) else None


def check(test, events, name, user, default):
    """That every read of name returned the user's value and nothing set it,
    where the user set one (user); else that the program set it to default
    and that every read after that, of which there is at least one, returned
    default: a library read it, as it does with the user's value. A default
    of None: that the program set nothing, whatever the user's value, where
    nothing reads it."""
    of_name = [(event, value) for event, named, value in events if named == name]
    sets = [value for event, value in of_name if event == "set"]
    if default is None:
        test.assertEqual(sets, [], "the program set {}, which nothing reads with this Qt".format(name))
        return
    if user is not None:
        reads = [value for event, value in of_name if event == "read"]
        test.assertEqual(sets, [], "the program set the user's {}".format(name))
        test.assertTrue(reads, "nothing read {}".format(name))
        test.assertEqual(set(reads), {user}, "what was read of {}".format(name))
        return
    test.assertEqual(sets, [default], "what the program set {} to".format(name))
    first_set = of_name.index(("set", default))
    before = [value for event, value in of_name[:first_set]]
    after = [value for event, value in of_name[first_set + 1:]]
    test.assertEqual(set(before), {None}, "what was read of {} before the program set it".format(name))
    test.assertTrue(after, "nothing read {} after the program set it".format(name))
    test.assertEqual(set(after), {default}, "what was read of {} after the program set it".format(name))
