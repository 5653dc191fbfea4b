#!/usr/bin/python3
"""Makes the Windows download with cpack and checks it as a user gets it:
addrcheck-VERSION-win32.zip with SHA256SUMS beside it that sha256sum -c
accepts; in the zip one folder holding the stripped addrcheck.exe, the licence
and README.txt in Windows' line ends; and the unpacked addrcheck.exe working
under Wine (addrcheck_under_wine.py).

Usage: check_download.py CPACK CPACK-CONFIG OUT-DIR VERSION LICENSE WINE
"""
import os
import shutil
import subprocess
import sys
import zipfile

import pe

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def main():
    cpack, config, out, version, licence, wine = sys.argv[1:7]
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([cpack, "--config", config, "-G", "ZIP", "-B", out], check=True)

    folder = "addrcheck-%s-win32" % version
    name = folder + ".zip"
    with open(os.path.join(out, "SHA256SUMS")) as sums:
        listed = [line.split()[-1] for line in sums]
    if listed != [name]:
        fail("SHA256SUMS lists %r, not %s alone" % (listed, name))
    subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=out, check=True)
    print("%s: %d bytes" % (name, os.path.getsize(os.path.join(out, name))))

    unpacked = os.path.join(out, "unpacked")
    with zipfile.ZipFile(os.path.join(out, name)) as archive:
        files = sorted(i.filename for i in archive.infolist() if not i.is_dir())
        expected = sorted(folder + "/" + f for f in ("addrcheck.exe", "LICENSE.txt", "README.txt"))
        if files != expected:
            fail("the zip holds %r, not %r" % (files, expected))
        archive.extractall(unpacked)
    root = os.path.join(unpacked, folder)

    exe = os.path.join(root, "addrcheck.exe")
    headers = pe.headers(exe)
    debug = [s for s, _ in headers.sections if s.startswith(".debug")]
    if headers.symbols or debug:
        fail("addrcheck.exe is not stripped: %d symbols, sections %s" % (headers.symbols, debug))
    print("addrcheck.exe: %d bytes, no symbols, no debugging sections" % os.path.getsize(exe))

    with open(licence, "rb") as f:
        expected_licence = f.read().replace(b"\n", b"\r\n")
    with open(os.path.join(root, "LICENSE.txt"), "rb") as f:
        if f.read() != expected_licence:
            fail("LICENSE.txt is not the licence with Windows' line ends")
    with open(os.path.join(root, "README.txt"), "rb") as f:
        readme = f.read()
    if readme.count(b"\n") == 0 or readme.count(b"\n") != readme.count(b"\r\n"):
        fail("README.txt does not end its lines as Windows does")

    status = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "addrcheck_under_wine.py"),
                             wine, exe]).returncode
    sys.exit(status)


if __name__ == "__main__":
    main()
