"""The Windows downloads as cpack makes them for a test: made by a test of its
own, or the build's, which the windows_packages test makes once and the
tests of the downloads share.

As the windows_packages test, it makes the build's downloads in OUT-DIR:

Usage: python3 -m tests.support.cpack CPACK CPACK-CONFIG OUT-DIR
"""

import os
import shutil
import subprocess
import sys

# The test that makes the build's downloads.
FIXTURE = "windows_packages"


def package(cpack, config, generator, out, env=None):
    """Runs cpack's generator (ZIP or NSIS; None for all of the
    configuration's) of the build's CPack configuration into out, emptied
    first, with the environment env."""
    shutil.rmtree(out, ignore_errors=True)
    generators = ["-G", generator] if generator else []
    subprocess.run([cpack, "--config", config, *generators, "-B", out], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    return out


def installer_name(version):
    return "addrcheck-%s-win32-setup.exe" % version


def staged_folder(installer):
    """The folder that cpack staged what the installer installs in."""
    name = os.path.basename(installer)[:-len(".exe")]
    return os.path.join(os.path.dirname(installer), "_CPack_Packages", "win32", "NSIS", name)


def made(folder, *names):
    """The paths of the files (or folders) names in folder, the downloads that
    windows_packages made; exits naming what is missing and how to make it
    when one is not there, before any test runs."""
    paths = [os.path.join(folder, name) for name in names]
    missing = [path for path in paths if not os.path.exists(path)]
    if missing:
        sys.exit("missing: %s\nThe build's downloads are made by the %s test: "
                 "ctest --test-dir BUILD-DIR -R '^%s$', or python3 -m tests.support.cpack "
                 "CPACK BUILD-DIR/CPackConfig.cmake %s" % (", ".join(missing), FIXTURE, FIXTURE, folder))
    return paths


def made_installer(folder, version):
    """The build's installer of version among the downloads in folder and the
    folder that cpack staged its files in, as made checks them."""
    name = installer_name(version)
    return made(folder, name, os.path.relpath(staged_folder(os.path.join(folder, name)), folder))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    package(sys.argv[1], sys.argv[2], None, sys.argv[3])
