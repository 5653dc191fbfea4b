"""Makes the downloads with cpack twice: with ADDRCHECK_SIGN_CERT and
ADDRCHECK_SIGN_KEY naming a throwaway self-signed certificate (openssl), the
zip's addrcheck.exe, the installer's addrcheck.exe (the same bytes), the
installer and the uninstaller that it writes (installed silently under Wine
in a fresh prefix) pass osslsigncode verify against that certificate (after
a run with another certificate in the same folder), SHA256SUMS holds the
signed files' sums and the bill of materials the signed program's; without
the variables cpack succeeds, nothing is signed, and SHA256SUMS lists both
downloads and their bill of materials, and no earlier version's beside an
earlier version's zip. Exit statuses are read, not osslsigncode's wording.

Usage: python3 -m tests.windows.tst_signing CPACK CPACK-CONFIG OUT-DIR VERSION WINE [unittest options]

e.g. python3 -m tests.windows.tst_signing cpack build/windows/CPackConfig.cmake
build/windows/tests/windows/signing 1.0.0 wine (ctest windows_signing)

- test_signed_with_the_certificate, test_one_signed_program: signed, and one
  program in the zip and the installer.
- test_sums_of_the_signed_files, test_bill_of_materials_of_the_signed_program:
  SHA256SUMS and the bill of materials of the signed files.
- test_sums_of_both_downloads, test_unsigned_without_a_certificate: unsigned.
"""
import hashlib
import json
import os
import shutil
import subprocess
import unittest
import zipfile

from tests.support import cpack, run
from tests.support.wine import Wine

CPACK = CONFIG = OUT = VERSION = WINE = None


def package(out, env):
    subprocess.run([CPACK, "--config", CONFIG, "-B", out], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    zip_name = "addrcheck-%s-win32" % VERSION
    installer = os.path.join(out, cpack.installer_name(VERSION))
    with zipfile.ZipFile(os.path.join(out, zip_name + ".zip")) as archive:
        program = os.path.join(out, "addrcheck-from-zip.exe")
        with open(program, "wb") as f:
            f.write(archive.read(zip_name + "/addrcheck.exe"))
    staged = os.path.join(cpack.staged_folder(installer), "addrcheck.exe")
    return {"zip's addrcheck.exe": program, "installer's addrcheck.exe": staged, "installer": installer}


def installed_uninstaller(installer, out):
    """A copy of the Uninstall.exe that the installer writes, installed
    silently in a fresh Wine prefix."""
    wine = Wine(WINE, fresh=True)
    try:
        if wine.run(installer, "/S") != 0:
            raise AssertionError("the installer's exit status")
        copy = os.path.join(out, "installed-Uninstall.exe")
        shutil.copyfile(wine.unix(wine.variable("LOCALAPPDATA") + r"\Programs\addrcheck\Uninstall.exe"), copy)
        return copy
    finally:
        wine.close()


def verify(path, certificate):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


class SigningTest(unittest.TestCase):
    @staticmethod
    def make_certificate(name):
        """A throwaway self-signed code-signing certificate and its key."""
        certificate, key = os.path.join(OUT, name + ".pem"), os.path.join(OUT, name + "-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=addrcheck test signing " + name, "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", key, "-out", certificate],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return certificate, key

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        plain = {k: v for k, v in os.environ.items() if not k.startswith("ADDRCHECK_SIGN_")}
        cls.signed_out = os.path.join(OUT, "signed")
        # Signed once with an earlier certificate in the same folder, whose
        # signature must not carry over.
        for name in ("earlier", "certificate"):
            cls.certificate, key = cls.make_certificate(name)
            cls.signed = package(cls.signed_out, dict(plain, ADDRCHECK_SIGN_CERT=cls.certificate,
                                                      ADDRCHECK_SIGN_KEY=key))
        cls.signed["installed uninstaller"] = installed_uninstaller(cls.signed["installer"], cls.signed_out)
        # Sums of an earlier version's downloads, still beside them, must not
        # carry over either.
        unsigned_out = os.path.join(OUT, "unsigned")
        os.makedirs(unsigned_out)
        with open(os.path.join(unsigned_out, "addrcheck-0.9.0-win32.zip"), "wb") as f:
            f.write(b"earlier")
        with open(os.path.join(unsigned_out, "SHA256SUMS"), "w") as f:
            f.write("%s  addrcheck-0.9.0-win32.zip\n" % hashlib.sha256(b"earlier").hexdigest())
        cls.unsigned = package(unsigned_out, plain)

    def test_signed_with_the_certificate(self):
        for what, path in self.signed.items():
            with self.subTest(what):
                self.assertEqual(verify(path, self.certificate), 0, "osslsigncode verify of the " + what)

    def test_one_signed_program(self):
        with open(self.signed["zip's addrcheck.exe"], "rb") as a, \
                open(self.signed["installer's addrcheck.exe"], "rb") as b:
            self.assertTrue(a.read() == b.read(), "the zip and the installer hold different programs")

    def test_sums_of_the_signed_files(self):
        self.assertEqual(subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"],
                                        cwd=self.signed_out).returncode, 0, "sha256sum -c SHA256SUMS")
        with open(self.signed["installer"], "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(self.signed_out, "SHA256SUMS")) as f:
            self.assertIn("%s  %s\n" % (digest, os.path.basename(self.signed["installer"])), f.read())

    def test_sums_of_both_downloads(self):
        with open(os.path.join(OUT, "unsigned", "SHA256SUMS")) as f:
            names = [line.split()[-1] for line in f]
        self.assertEqual(names, [cpack.installer_name(VERSION), "addrcheck-%s-win32.cdx.json" % VERSION,
                                 "addrcheck-%s-win32.zip" % VERSION], "the files that SHA256SUMS lists")

    def test_bill_of_materials_of_the_signed_program(self):
        with open(os.path.join(self.signed_out, "addrcheck-%s-win32.cdx.json" % VERSION)) as f:
            hashes = json.load(f)["metadata"]["component"]["hashes"]
        with open(self.signed["zip's addrcheck.exe"], "rb") as f:
            self.assertEqual(hashes, [{"alg": "SHA-256", "content": hashlib.sha256(f.read()).hexdigest()}])

    def test_unsigned_without_a_certificate(self):
        for what, path in self.unsigned.items():
            with self.subTest(what):
                self.assertNotEqual(verify(path, self.certificate), 0, "the %s is signed" % what)


if __name__ == "__main__":
    run.main(globals(), "CPACK", "CONFIG", "OUT", "VERSION", "WINE")
