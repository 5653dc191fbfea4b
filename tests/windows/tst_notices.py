#!/usr/bin/python3
"""Checks NOTICES.txt against what the linker's map says went into
addrcheck.exe: Qt with its corresponding source and the LGPL-3.0 and GPL-3.0
texts; each third-party attribution of the Qt source whose code is in a linked
Qt object (an object compiled from one of the attribution's sources) or in a
linked Qt library (a library whose Makefile named one of its files), with
version, licence and licence texts; and the Debian package of every other
linked file and of every header that the program's objects included, with its
version and copyright file.

Usage: tst_notices.py MAP LINK-DIR BUILD-DIR QT-PREFIX ATTRIBUTIONS.json NOTICES.txt [unittest options]
"""
import glob
import json
import os
import re
import subprocess
import sys
import unittest

MAP = LINK_DIR = BUILD = QT = ATTRIBUTIONS = NOTICES = None
SOURCES = (".c", ".cc", ".cpp")


def linked():
    """(archive, member) pairs of the map's archive members, real paths."""
    members = set()
    with open(MAP, encoding="utf-8", errors="replace") as f:
        text = f.read()
    block = text.split("Archive member included", 1)[1].split("\n\n", 2)[1]
    for match in re.finditer(r"^(\S.*\.a)\((.*)\)\s*$", block, re.M):
        members.add((os.path.realpath(os.path.join(LINK_DIR, match.group(1))), match.group(2)))
    loads = {os.path.realpath(os.path.join(LINK_DIR, m)) for m in re.findall(r"^LOAD (\S+\.o)$", text, re.M)}
    return members, loads


def normalised(text):
    return re.sub(r"\s+", " ", text).strip()


def dpkg_owners(paths):
    """The Debian package of each path that one holds."""
    owned, paths = {}, sorted(paths)
    for start in range(0, len(paths), 200):
        out = subprocess.run(["dpkg-query", "-S", *paths[start:start + 200]],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            packages, _, path = line.partition(": ")
            owned[path] = packages.split(",")[0].strip().split(":")[0]
    return owned


class NoticesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(NOTICES, "rb") as f:
            raw = f.read()
        cls.crlf = raw.count(b"\n") == raw.count(b"\r\n")
        cls.text = raw.decode("utf-8").replace("\r\n", "\n")
        cls.flat = normalised(cls.text)
        cls.summary = cls.text.split("=" * 78, 2)[1]
        with open(ATTRIBUTIONS, encoding="utf-8") as f:
            cls.qt = json.load(f)
        cls.members, cls.objects = linked()
        qt = os.path.realpath(QT) + os.sep
        cls.qt_members = {(a, m) for a, m in cls.members if a.startswith(qt)}
        cls.qt_libraries = {os.path.basename(a) for a, _ in cls.qt_members}

    def assert_named(self, what, *facts):
        line = next((l for l in self.summary.splitlines() if l.startswith("- ") and all(f in l for f in facts)),
                    None)
        self.assertIsNotNone(line, "compiled into addrcheck.exe without a notice: %s (%s)"
                             % (what, ", ".join(facts)))

    def test_windows_line_ends(self):
        self.assertTrue(self.crlf, "NOTICES.txt has line ends without a carriage return")

    def test_qt_with_its_source_and_licence_texts(self):
        self.assertTrue(self.qt_libraries, "the map lists no Qt library")
        self.assert_named("Qt", "Qt ", "LGPL-3.0")
        for library in self.qt_libraries:
            self.assert_named("Qt's " + library, "Qt ", library)
        self.assertIn("%s, version %s" % (self.qt["source package"], self.qt["source version"]), self.text)
        for licence, text in self.qt["licence texts"].items():
            self.assertIn(normalised(text), self.flat, "the text of the %s is missing" % licence)

    def check_attribution(self, attribution, why):
        self.assert_named("%s (%s)" % (attribution["Name"], why), attribution["Name"],
                          attribution["Version"], attribution["LicenseId"] or attribution["License"])
        for text in attribution["LicenseTexts"]:
            self.assertIn(normalised(text), self.flat, "the licence text of %s is missing" % attribution["Name"])
        self.assertIn(normalised(attribution["Copyright"]), self.flat,
                      "the copyright of %s is missing" % attribution["Name"])

    def test_bundled_code_of_linked_objects(self):
        stems = {}
        for attribution in self.qt["attributions"]:
            for path in attribution["Files"]:
                if path.endswith(SOURCES):
                    stems.setdefault(os.path.splitext(os.path.basename(path))[0], []).append(attribution)
        checked = 0
        for archive, member in sorted(self.qt_members):
            for attribution in stems.get(os.path.splitext(member)[0], []):
                with self.subTest(member="%s(%s)" % (os.path.basename(archive), member)):
                    self.check_attribution(attribution, "object %s of %s" % (member, os.path.basename(archive)))
                checked += 1
        self.assertGreater(checked, 0, "no linked Qt object comes from third-party code")

    def test_bundled_code_of_linked_libraries(self):
        for attribution in self.qt["attributions"]:
            libraries = set(attribution["Libraries"]) & self.qt_libraries
            if libraries:
                with self.subTest(attribution=attribution["Id"]):
                    self.check_attribution(attribution, "in " + ", ".join(sorted(libraries)))

    def check_package(self, path, package):
        self.assertIsNotNone(package, "%s, linked into addrcheck.exe, is of no Debian package" % path)
        source, version = subprocess.run(
            ["dpkg-query", "-W", "-f", "${source:Package}\t${source:Version}\n", package],
            capture_output=True, text=True, check=True).stdout.splitlines()[0].split("\t")
        self.assert_named("%s (%s)" % (package, path), source + " " + version, package)
        with open("/usr/share/doc/%s/copyright" % package, encoding="utf-8", errors="replace") as f:
            text = f.read()
        # All of it, but for the stanzas of files under the Boost Software
        # License alone, which asks for no notice in object code.
        for paragraph in text.strip().split("\n\n"):
            if text.startswith("Format:") and paragraph.startswith("Files:") and \
                    re.search(r"^License: *BSL-1\.0\s*$", paragraph, re.M):
                continue
            self.assertIn(normalised(paragraph), self.flat,
                          "a paragraph of the copyright file of %s is missing:\n%s" % (package, paragraph))

    def test_toolchain_files(self):
        build = os.path.realpath(BUILD) + os.sep
        files = {a for a, _ in self.members - self.qt_members if not a.startswith(build)}
        files |= {o for o in self.objects if not o.startswith(build)}
        self.assertTrue(files, "the map lists no file of the toolchain")
        owners = dpkg_owners(files)
        for path in sorted(files):
            with self.subTest(path=path):
                self.check_package(path, owners.get(path))

    def test_headers_of_the_program(self):
        build = os.path.realpath(BUILD) + os.sep
        qt = os.path.realpath(QT) + os.sep
        headers = set()
        for archive, member in self.members:
            if archive.startswith(build):
                for depfile in glob.glob(os.path.join(os.path.dirname(archive), "**", member + ".d"),
                                         recursive=True):
                    with open(depfile) as f:
                        deps = f.read().replace("\\\n", " ").partition(": ")[2].split()
                    headers |= {os.path.realpath(d) for d in deps}
        source = os.path.realpath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir)) + os.sep
        outside = sorted(h for h in headers if not h.startswith((build, qt, source)))
        self.assertTrue(any("/boost/" in h for h in outside), "the program's objects included no Boost header")
        owners = dpkg_owners(outside)
        packages = {}
        for header in outside:
            packages.setdefault(owners.get(header), header)
        for package, header in sorted(packages.items(), key=lambda p: str(p[0])):
            with self.subTest(package=package):
                self.check_package(header, package)


if __name__ == "__main__":
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    MAP, LINK_DIR, BUILD, QT, ATTRIBUTIONS, NOTICES = (sys.argv.pop(1) for _ in range(6))
    unittest.main()
