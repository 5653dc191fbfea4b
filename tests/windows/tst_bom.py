"""The bill of materials beside the Windows download
(addrcheck-VERSION-win32.cdx.json, packaging/windows/bom.py), made with
cpack -G ZIP at a fixed SOURCE_DATE_EPOCH: valid against CycloneDX's own
schema of the version its specVersion names (tests.support.cyclonedx), which rejects each
document of a table of broken ones; the rule that gives licences as SPDX
identifiers, expressions or names, on a table of licences; the program with
its version and the SHA-256 of the zip's addrcheck.exe; as components, one
for one, what the zip's NOTICES.txt names, with the same versions and SPDX
licences, and which Qt library holds which; the package URLs of the Debian
source packages that the notices and dpkg name; the time
SOURCE_DATE_EPOCH's, and the same bytes from another run at the same time,
but another serial number at another time.

Usage: python3 -m tests.windows.tst_bom CPACK CPACK-CONFIG OUT-DIR VERSION [unittest options]

e.g. python3 -m tests.windows.tst_bom cpack build/windows/CPackConfig.cmake
build/windows/tests/windows/bom 1.0.0 (ctest windows_bom)

- test_valid_against_the_schema, test_broken_documents_rejected: the schema.
- test_licence_rule: the table of licences.
- test_the_program_that_the_zip_holds: its version and SHA-256.
- test_components_are_those_of_the_notices,
  test_dependencies_say_which_holds_which: the components and the Qt
  libraries that hold them.
- test_debian_package_urls: the package URLs.
- test_time_and_serial_number: the time, the bytes of a second run, the
  serial number at another time.
"""
import copy
import datetime
import hashlib
import importlib.util
import json
import os
import re
import subprocess
import unittest
import urllib.parse
import zipfile

from tests.support import ROOT, cpack, cyclonedx, run

CPACK = CONFIG = OUT = VERSION = None
found = importlib.util.spec_from_file_location("bom", os.path.join(ROOT, "packaging", "windows", "bom.py"))
bom_py = importlib.util.module_from_spec(found)
found.loader.exec_module(bom_py)
EPOCH = 1766210400
RULE = "=" * 78

# Licences as their sources give them, with a name, and how the bill of
# materials gives them: an SPDX identifier, an SPDX expression or a name.
LICENCES = [
    ("MIT", "MIT License", {"license": {"id": "MIT"}}),
    ("GPL-2.0", None, {"license": {"id": "GPL-2.0"}}),  # deprecated, still listed
    ("FTL OR GPL-2.0", "FreeType or GPL", {"expression": "FTL OR GPL-2.0"}),
    ("GPL-3.0-or-later WITH GCC-exception-3.1", None, {"expression": "GPL-3.0-or-later WITH GCC-exception-3.1"}),
    ("(MIT OR Zlib) AND BSD-3-Clause", None, {"expression": "(MIT OR Zlib) AND BSD-3-Clause"}),
    ("GPL-2.0+", None, {"expression": "GPL-2.0+"}),
    ("FTL or GPL-2.0", "FreeType or GPL", {"license": {"name": "FreeType or GPL"}}),
    ("MIT WITH Zlib", "MIT with zlib", {"license": {"name": "MIT with zlib"}}),
    ("MIT AND", None, {"license": {"name": "MIT AND"}}),
    ("NONE", "Public Domain", {"license": {"name": "Public Domain"}}),
    ("ICC License", None, {"license": {"name": "ICC License"}}),
    ("urn:dje:license:bitstream", "Bitstream Vera Font License",
     {"license": {"name": "Bitstream Vera Font License"}}),
    ("", "Public Domain", {"license": {"name": "Public Domain"}}),
]

# Documents that CycloneDX's schema must reject: what is broken, and how.
BROKEN = [
    ("no bomFormat", lambda bom: bom.pop("bomFormat")),
    ("a serial number that is no URN", lambda bom: bom.update(serialNumber="3dbceb25-cc8f-5493-9c29")),
    ("a licence id off the SPDX list", lambda bom: bom["components"][0].update(
        licenses=[{"license": {"id": "Not-A-Licence-1.0"}}])),
    ("a SHA-256 that is too short", lambda bom: bom["metadata"]["component"]["hashes"][0].update(
        content="69991f8c")),
    ("a hash algorithm unknown to CycloneDX", lambda bom: bom["metadata"]["component"]["hashes"][0].update(
        alg="SHA256")),
    ("a component without a name", lambda bom: bom["components"][0].pop("name")),
    ("a property that CycloneDX has not", lambda bom: bom["metadata"]["component"].update(checksum="x")),
]


def make(out, epoch):
    """The zip and the bill of materials, made by cpack in out at epoch; the
    paths of both."""
    cpack.package(CPACK, CONFIG, "ZIP", out, dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
    return (os.path.join(out, "addrcheck-%s-win32.zip" % VERSION),
            os.path.join(out, "addrcheck-%s-win32.cdx.json" % VERSION))


def licence_text(component):
    """The component's licence as an SPDX identifier or expression, or None
    for a named licence."""
    [choice] = component["licenses"]
    return choice.get("expression") or choice["license"].get("id")


class BomTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip, cls.path = make(os.path.join(OUT, "first"), EPOCH)
        with open(cls.path, "rb") as f:
            cls.raw = f.read()
        cls.bom = json.loads(cls.raw)
        folder = "addrcheck-%s-win32/" % VERSION
        with zipfile.ZipFile(cls.zip) as archive:
            cls.program = archive.read(folder + "addrcheck.exe")
            cls.notices = archive.read(folder + "NOTICES.txt").decode("utf-8").replace("\r\n", "\n")
        cls.summary = [l for l in cls.notices.split(RULE, 2)[1].splitlines() if l.startswith("- ")]

    def errors(self, bom):
        return [e.message for e in cyclonedx.validator(self.bom["specVersion"]).iter_errors(bom)]

    def test_valid_against_the_schema(self):
        self.assertEqual(self.errors(self.bom), [])

    def test_broken_documents_rejected(self):
        for what, breaking in BROKEN:
            with self.subTest(what):
                broken = copy.deepcopy(self.bom)
                breaking(broken)
                self.assertNotEqual(self.errors(broken), [], "the schema took a document with " + what)

    def test_licence_rule(self):
        lists = bom_py.spdx_lists()
        for text, name, expected in LICENCES:
            with self.subTest(text):
                licences = bom_py.licences(text, name, lists)
                self.assertEqual(licences, [expected])
                with_it = copy.deepcopy(self.bom)
                with_it["components"][0]["licenses"] = licences
                self.assertEqual(self.errors(with_it), [], "the schema's answer")

    def test_the_program_that_the_zip_holds(self):
        program = self.bom["metadata"]["component"]
        self.assertEqual((program["type"], program["name"], program["version"]),
                         ("application", "addrcheck", VERSION))
        self.assertEqual(program["hashes"], [{"alg": "SHA-256",
                                              "content": hashlib.sha256(self.program).hexdigest()}])

    def test_components_are_those_of_the_notices(self):
        """Each line of the notices' summary names one component or, for Qt,
        its libraries, with the same version and SPDX licence."""
        components = self.bom["components"]
        qt = [c for c in components if c.get("group") == "Qt"]
        self.assertTrue(qt, "no Qt library among the components")
        versions = {c["version"] for c in qt}
        self.assertEqual(len(versions), 1, "the Qt libraries' versions")
        expected = {"- Qt %s (qtbase; %s): %s" % (versions.pop(), ", ".join(c["name"] for c in qt),
                                                  licence_text(qt[0])): qt}
        for c in components:
            if c.get("group") == "Qt":
                continue
            version = c.get("version", "(no version given)")
            if c["bom-ref"].startswith("deb:"):
                line = "- %s %s (Debian source package; " % (c["name"], version)
            else:
                line = "- %s %s, in Qt (" % (c["name"], version)
            expected[line] = [c]
        unmatched = list(self.summary)
        for line, named in expected.items():
            with self.subTest(line):
                found = [l for l in self.summary if l.startswith(line)]
                self.assertEqual(len(found), 1, "lines of NOTICES.txt that name this component")
                unmatched.remove(found[0])
                licence = licence_text(named[0])
                if licence:
                    self.assertTrue(found[0].endswith(": " + licence), "the licence " + licence)
        self.assertEqual(unmatched, [], "lines of NOTICES.txt that no component stands for")

    def test_dependencies_say_which_holds_which(self):
        """The program holds each Qt library and Debian source package, each
        Qt library the third-party code that the notices name in it."""
        components = {c["bom-ref"]: c for c in self.bom["components"]}
        held = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        self.assertEqual(held.pop("addrcheck"), {r for r in components if not r.startswith("qt-attribution:")})
        self.assertEqual(set(held), {r for r in components if r.startswith("qt:")}, "the Qt libraries")
        for ref, c in components.items():
            if ref.startswith("qt-attribution:"):
                with self.subTest(ref):
                    named = "- %s %s, in Qt (" % (c["name"], c.get("version", "(no version given)"))
                    line = next(l for l in self.summary if l.startswith(named))
                    libraries = line.rsplit(" in Qt (", 1)[1].split("): ", 1)[0].split(", ")
                    self.assertEqual({library for library, refs in held.items() if ref in refs},
                                     {"qt:" + library for library in libraries})

    def test_debian_package_urls(self):
        installed = set(subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}@${source:Version}\n"],
                                       capture_output=True, text=True, check=True).stdout.split())
        qt_source = re.search(r"^Corresponding source: Debian's source package (\S+), version (\S+)$",
                              self.notices, re.M)
        self.assertIsNotNone(qt_source, "NOTICES.txt names no source package of Qt")
        for c in self.bom["components"] + [self.bom["metadata"]["component"]]:
            if c["bom-ref"] == "addrcheck":
                self.assertNotIn("purl", c, "the program is of no Debian package")
                continue
            with self.subTest(c["bom-ref"]):
                match = re.fullmatch(r"pkg:deb/debian/([^@/?#]+)@([^?#]+)", c.get("purl", ""))
                self.assertIsNotNone(match, "no Debian source package URL: %r" % c.get("purl"))
                source, version = match.group(1), urllib.parse.unquote(match.group(2))
                if c["bom-ref"].startswith("deb:"):
                    self.assertEqual((source, version), (c["name"], c["version"]))
                    self.assertIn(source + "@" + version, installed, "the source of no installed package")
                else:
                    self.assertEqual((source, version), qt_source.groups(), "Qt's source package")

    def test_time_and_serial_number(self):
        self.assertEqual(self.bom["metadata"]["timestamp"],
                         datetime.datetime.fromtimestamp(EPOCH, datetime.timezone.utc).strftime(
                             "%Y-%m-%dT%H:%M:%SZ"))
        self.assertRegex(self.bom["serialNumber"], r"^urn:uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$")
        _, again = make(os.path.join(OUT, "again"), EPOCH)
        with open(again, "rb") as f:
            self.assertTrue(f.read() == self.raw, "another run at the same time gave other bytes")
        _, later = make(os.path.join(OUT, "later"), EPOCH + 1)
        with open(later) as f:
            self.assertNotEqual(json.load(f)["serialNumber"], self.bom["serialNumber"],
                                "another document with the same serial number")


if __name__ == "__main__":
    run.main(globals(), "CPACK", "CONFIG", "OUT", "VERSION")
