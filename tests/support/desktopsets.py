"""The Qt plug-ins that desktops install, laid out beside the system instead
of into it, so that a test or benchmark can start a program as it starts on
such a desktop without installing anything on the machine it runs on.

A set is a list of Debian packages. Those of its packages and their
dependencies that this system lacks (as apt-get would install them here) are
fetched from Debian's archive with apt-get download into a cache, unpacked with
dpkg-deb into a tree of the set's own, and programs find them there through
Qt's plug-in path, the loader's library path and XDG_DATA_DIRS.

Used as a program, from the project's root, it prepares sets and prints their
environments:
    python3 -m tests.support.desktopsets QT-MAJOR SET...
"""

import fcntl
import hashlib
import os
import subprocess
import sys
import sysconfig

from tests.support import ROOT, executables

CACHE = os.path.join(ROOT, "build", "desktop-sets")

# Per Qt major version, the sets: their packages ("a|b": the first that the
# archive has; a trailing "?": left out where the archive has none) and the
# platform theme they are started with. The KDE and GNOME sets are what
# Debian's Plasma and GNOME desktops install for Qt programs.
SETS = {
    5: {
        "minimal": ([], None),
        "image formats": (["qt5-image-formats-plugins", "libqt5svg5", "kimageformat-plugins"], None),
        "KDE-like": (["plasma-integration", "breeze", "kimageformat-plugins", "qt5-image-formats-plugins",
                      "libqt5svg5"], "kde"),
        "GNOME-like": (["qt5-gtk-platformtheme", "qgnomeplatform-qt5?", "adwaita-qt?"], "gtk3"),
    },
    6: {
        "minimal": ([], None),
        "image formats": (["qt6-image-formats-plugins", "qt6-svg-plugins|libqt6svg6", "kimageformat6-plugins?"],
                          None),
        # Debian 12 has no Qt 6 KDE platform theme: kimageformat6-plugins
        # comes with the Qt 6 generation of KDE's packages.
        "KDE-like": (["kimageformat6-plugins", "plasma-integration", "breeze", "qt6-image-formats-plugins",
                      "qt6-svg-plugins|libqt6svg6"], "kde"),
        "GNOME-like": (["qt6-gtk-platformtheme", "qgnomeplatform-qt6?", "adwaita-qt6?"], "gtk3"),
    },
}


class Unavailable(Exception):
    """The set cannot be had on this system; the message says why."""


def _apt(*args, cwd=None):
    result = subprocess.run(["apt-get", *args], cwd=cwd, capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        raise Unavailable("apt-get {} failed: {}".format(args[0], result.stderr.strip()[-500:]))
    return result.stdout


def _has_candidate(package):
    out = subprocess.run(["apt-cache", "policy", package], capture_output=True, text=True).stdout
    return any(line.strip().startswith("Candidate:") and "(none)" not in line for line in out.splitlines())


def packages(qt, name):
    """The set's packages that the archive has, and the platform theme;
    raises Unavailable when a package it cannot do without is missing."""
    wanted, theme = SETS[qt][name]
    chosen, missing = [], []
    for entry in wanted:
        optional = entry.endswith("?")
        choices = entry.rstrip("?").split("|")
        found = next((choice for choice in choices if _has_candidate(choice)), None)
        if found:
            chosen.append(found)
        elif not optional:
            missing.append(entry)
    if missing:
        raise Unavailable("not in this system's archive: " + ", ".join(missing))
    return chosen, theme


def multiarch():
    return sysconfig.get_config_var("MULTIARCH") or "x86_64-linux-gnu"


def _unpack(fetch, debs, tree, qt, name):
    """Fetches the packages fetch (pins NAME=VERSION) that debs lacks and unpacks
    them all into tree."""
    have = set(os.listdir(debs))

    def deb(pin):
        package, version = pin.split("=")
        prefix = "{}_{}_".format(package, version.replace(":", "%3a"))
        return next((f for f in have if f.startswith(prefix)), None)

    absent = [pin for pin in fetch if not deb(pin)]
    if absent:
        print("desktop set {} for Qt {}: fetching {} packages".format(name, qt, len(absent)),
              file=sys.stderr)
        _apt("download", *absent, cwd=debs)
        have = set(os.listdir(debs))
    partial = tree + ".partial"
    subprocess.run(["rm", "-rf", partial], check=True)
    os.makedirs(partial)
    for pin in fetch:
        subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb(pin)), partial], check=True)
    os.rename(partial, tree)


def prepare(qt, name, program=None):
    """The environment (a dict to add) that starts a Qt `qt` program with the
    set `name`; fetches and unpacks the set the first time. Sets are of this
    machine's own architecture: for a program of another (given by its path)
    they are unavailable."""
    if program and executables.elf_file(program) != executables.elf_file(sys.executable):
        raise Unavailable("the program is not built for this machine's architecture")
    chosen, theme = packages(qt, name)
    env = {"QT_QPA_PLATFORMTHEME": theme} if theme else {}
    if not chosen:
        return env
    simulated = _apt("install", "-s", "--no-install-recommends", *chosen)
    # "Inst NAME [OLD] (VERSION ...)": what apt would install on this system.
    fetch = []
    for line in simulated.splitlines():
        words = line.split()
        if words[:1] == ["Inst"]:
            version = next(word for word in words[2:] if word.startswith("("))[1:]
            fetch.append("{}={}".format(words[1], version))
    key = hashlib.sha256("\n".join(sorted(fetch)).encode()).hexdigest()[:12]
    tree = os.path.abspath(os.path.join(CACHE, "qt{}-{}-{}".format(qt, name.replace(" ", "-"), key)))
    debs = os.path.abspath(os.path.join(CACHE, "debs"))
    os.makedirs(debs, exist_ok=True)
    # Tests that run at the same time may ask for the same set.
    with open(os.path.join(CACHE, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if fetch and not os.path.isdir(tree):
            _unpack(fetch, debs, tree, qt, name)
    lib = os.path.join(tree, "usr", "lib", multiarch())
    plugins = os.path.join(lib, "qt{}".format(qt), "plugins")
    if theme and not os.path.isdir(os.path.join(plugins, "platformthemes")):
        raise Unavailable("its packages hold no Qt {} platform theme".format(qt))
    env.update(QT_PLUGIN_PATH=plugins, LD_LIBRARY_PATH=lib,
               XDG_DATA_DIRS=os.path.join(tree, "usr", "share") + ":/usr/local/share:/usr/share")
    return env


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for set_name in sys.argv[2:]:
        try:
            print(set_name, prepare(int(sys.argv[1]), set_name))
        except Unavailable as why:
            print(set_name, "unavailable:", why)
