#!/usr/bin/python3
"""Starts a desktop entry as a desktop's menu does and waits for the program.

Usage: launch_desktop_entry.py ENTRY

GLib's GDesktopAppInfo, which GNOME's and other menus and `gio launch` use,
reads ENTRY, finds its Exec program on PATH, expands the field codes and
honours Terminal. The program runs as a child of this process, which ends
with the program's exit status, or 1 when the entry cannot be started.
"""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def main(entry):
    try:
        info = Gio.DesktopAppInfo.new_from_filename(entry)
    except TypeError:  # GLib gives no entry for a file that it cannot launch
        sys.exit("{}: not launchable: its Exec program is not on PATH ({}), or it is no "
                 "application entry".format(entry, os.environ.get("PATH", "")))
    pids = []
    # Without DO_NOT_REAP_CHILD GLib starts the program through an
    # intermediate process, and it would not be this one's child.
    try:
        info.launch_uris_as_manager(
            [], None, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD,
            None, None, lambda _info, pid, _data: pids.append(pid), None)
    except GLib.Error as error:
        sys.exit("{}: launching failed: {}".format(entry, error.message))
    if len(pids) != 1:
        sys.exit("{}: {} processes started".format(entry, len(pids)))
    _, status = os.waitpid(pids[0], 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
