"""Checks the notices of what addrcheck.exe contains (packaging/windows/notices.py).

On a fixture whose answer is known (notices-fixture/: a linker map that lists
archive members in both of the linker's layouts, the compiler's dependency
files of two of the program's objects, and a Qt prefix with its
attributions): which Qt libraries, attributions and Debian packages the
notices name, and that a linked file of neither Qt nor a Debian package fails
the generator (FixtureTest).

On the build's NOTICES.txt (BuildTest): Qt with its corresponding source,
version and licence texts; the attributions of each linked Qt library, and
of each linked Qt object compiled from an attribution's source; and the
Debian package of every other linked archive and of every header that the
program's objects included, read with the generator's own reading of the
map, which the fixture checks; and, without the map, the program's Qt
libraries and the runtime libraries that its compiler names. Both in
Windows' line ends.

Usage: python3 -m tests.windows.tst_notices MAP LINK-DIR BUILD-DIR QT-PREFIX NOTICES.txt CXX [unittest options]

The arguments are the linker's map (build/windows/packaging/addrcheck.map),
the program's folder, the build folder, the static Qt's prefix, the
build's NOTICES.txt and the C++ compiler, as ctest windows_notices gives
them (tests/windows/CMakeLists.txt).
"""
import importlib.util
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from tests.support import run

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.realpath(os.path.join(HERE, os.pardir, os.pardir))
GENERATOR = os.path.join(SOURCE, "packaging", "windows", "notices.py")
FIXTURE = os.path.join(HERE, "notices-fixture")
MAP = LINK_DIR = BUILD = QT = NOTICES = CXX = None
SOURCES = (".c", ".cc", ".cpp")

found = importlib.util.spec_from_file_location("notices", GENERATOR)
notices = importlib.util.module_from_spec(found)
found.loader.exec_module(notices)

# The fixture's answer. Its map takes members from libQt5Core.a and
# libQt5Gui.a and loads libQt5Network.a without taking any.
FIXTURE_QT_LIBRARIES = ("libQt5Core.a", "libQt5Gui.a")
FIXTURE_ATTRIBUTIONS = (
    # id, named
    ("core-code", True),
    ("gui-code", True),
    ("network-code", False),
)
FIXTURE_DEBIAN_FILES = (
    # path, how the map leads to it
    ("/usr/i686-w64-mingw32/lib/libmingwex.a", "an archive member on two lines, through ../"),
    ("/usr/i686-w64-mingw32/lib/crt2.o", "an object that the link loads"),
    ("/usr/include/boost/version.hpp", "a header of a member listed on one line"),
    ("/usr/i686-w64-mingw32/include/windows.h", "a header of an object that the link loads, a symbolic link"),
)
FIXTURE_STRAY = "/opt/addrcheck-stray/libstray.a"

# What the program links whatever the map says: Qt Widgets and what it is
# built on, and the runtime of a static C++ program from MinGW-w64.
PROGRAM_QT_LIBRARIES = ("libQt5Core.a", "libQt5Gui.a", "libQt5Widgets.a")
RUNTIME_LIBRARIES = ("libstdc++.a", "libgcc.a", "libmingw32.a", "libmingwex.a")


def normalised(text):
    return re.sub(r"\s+", " ", text).strip()


def owners(paths):
    """The Debian package of each of paths (real paths) that one holds."""
    owned, paths = {}, sorted(paths)
    for start in range(0, len(paths), 200):
        out = subprocess.run(["dpkg-query", "-S", *paths[start:start + 200]],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            packages, _, path = line.partition(": ")
            owned[path] = packages.split(",")[0].strip().split(":")[0]
    return owned


def owner(path):
    return owners([path]).get(path)


def run_generator(root, output):
    """notices.py on the fixture copied to root; its CompletedProcess."""
    return subprocess.run(
        ["/usr/bin/python3", "-B", GENERATOR, "--map", os.path.join(root, "binary", "app", "addrcheck.map"),
         "--link-dir", os.path.join(root, "binary", "app"), "--source", os.path.join(root, "src"),
         "--build", os.path.join(root, "binary"), "--qt", os.path.join(root, "qt"), "--version", "1.0.0",
         "--output", output, "--components", output + ".json"], capture_output=True, text=True)


def copy_fixture(root):
    """The fixture in root, its dependency files naming their files there."""
    shutil.copytree(FIXTURE, root)
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".d"):
                path = os.path.join(folder, name)
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(text.replace("@FIXTURE@", root))


class Notices:
    """Checks of one NOTICES.txt: cls.text, cls.flat and cls.summary."""

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            raw = f.read()
        cls.crlf = raw.count(b"\n") == raw.count(b"\r\n")
        cls.text = raw.decode("utf-8").replace("\r\n", "\n")
        cls.flat = normalised(cls.text)
        cls.summary = cls.text.split("=" * 78, 2)[1]

    def assert_named(self, what, *facts):
        line = next((l for l in self.summary.splitlines() if l.startswith("- ") and all(f in l for f in facts)),
                    None)
        self.assertIsNotNone(line, "compiled into addrcheck.exe without a notice: %s (%s)"
                             % (what, ", ".join(facts)))

    def check_qt(self, facts, libraries):
        self.assert_named("Qt", "Qt ", "LGPL-3.0")
        for library in libraries:
            self.assert_named("Qt's " + library, "Qt ", library)
        self.assertIn("%s, version %s" % (facts["source package"], facts["source version"]), self.text)
        for licence, text in facts["licence texts"].items():
            self.assertIn(normalised(text), self.flat, "the text of the %s is missing" % licence)

    def check_attribution(self, attribution, why):
        self.assert_named("%s (%s)" % (attribution["Name"], why), attribution["Name"],
                          attribution["Version"] or "(no version given)",
                          attribution["LicenseId"] or attribution["License"])
        for text in attribution["LicenseTexts"]:
            self.assertIn(normalised(text), self.flat, "the licence text of %s is missing" % attribution["Name"])
        self.assertIn(normalised(attribution["Copyright"]), self.flat,
                      "the copyright of %s is missing" % attribution["Name"])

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

    def test_windows_line_ends(self):
        self.assertTrue(self.crlf, "NOTICES.txt has line ends without a carriage return")


class FixtureTest(Notices, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="addrcheck-notices-")
        cls.root = os.path.join(cls.work, "fixture")
        copy_fixture(cls.root)
        output = os.path.join(cls.work, "NOTICES.txt")
        result = run_generator(cls.root, output)
        if result.returncode != 0:
            raise AssertionError("notices.py failed on the fixture:\n" + result.stderr)
        cls.read(output)
        with open(os.path.join(cls.root, "qt", "addrcheck-qt-attributions.json"), encoding="utf-8") as f:
            cls.qt = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_qt_libraries_that_members_were_taken_from(self):
        self.check_qt(self.qt, FIXTURE_QT_LIBRARIES)
        self.assertNotIn("libQt5Network.a", self.text, "a Qt library that the link took nothing from is named")

    def test_attributions_of_the_linked_qt_libraries(self):
        attributions = {a["Id"]: a for a in self.qt["attributions"]}
        for name, named in FIXTURE_ATTRIBUTIONS:
            with self.subTest(attribution=name):
                if named:
                    self.check_attribution(attributions[name], "in " + ", ".join(attributions[name]["Libraries"]))
                else:
                    self.assertNotIn(attributions[name]["Name"], self.text)
                    self.assertNotIn(normalised(attributions[name]["Copyright"]), self.flat)

    def test_debian_packages_of_linked_files_and_headers(self):
        for path, how in FIXTURE_DEBIAN_FILES:
            with self.subTest(path=path, how=how):
                self.check_package(path, owner(os.path.realpath(path)))

    def test_a_file_of_no_package_fails(self):
        root = os.path.join(self.work, "stray")
        copy_fixture(root)
        path = os.path.join(root, "binary", "app", "addrcheck.map")
        with open(path) as f:
            text = f.read()
        member = "%s(stray.o)\n%s libparser.a(parser.cpp.obj) (stray)\n" % (FIXTURE_STRAY, " " * 29)
        with open(path, "w") as f:
            f.write(text.replace("\n\n", "\n\n" + member, 1))
        output = os.path.join(self.work, "stray-NOTICES.txt")
        result = run_generator(root, output)
        self.assertNotEqual(result.returncode, 0, "notices.py wrote notices without the package of a linked file")
        self.assertIn(FIXTURE_STRAY, result.stderr)
        self.assertFalse(os.path.exists(output))


class BuildTest(Notices, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.read(NOTICES)
        with open(os.path.join(QT, "addrcheck-qt-attributions.json"), encoding="utf-8") as f:
            cls.qt = json.load(f)
        cls.build = os.path.realpath(BUILD)
        cls.prefix = os.path.realpath(QT)
        cls.members, cls.objects = notices.linked_inputs(MAP, os.path.realpath(LINK_DIR))
        cls.qt_members = {(a, m) for a, m in cls.members if a.startswith(cls.prefix + os.sep)}
        cls.qt_libraries = {os.path.basename(a) for a, _ in cls.qt_members}

    def test_qt_with_its_source_and_licence_texts(self):
        self.assertTrue(set(PROGRAM_QT_LIBRARIES) <= self.qt_libraries,
                        "the map lists not all of %s" % ", ".join(PROGRAM_QT_LIBRARIES))
        self.check_qt(self.qt, sorted(self.qt_libraries))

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

    def test_toolchain_files(self):
        files = {a for a, _ in self.members - self.qt_members if not a.startswith(self.build + os.sep)}
        files |= {o for o in self.objects if not o.startswith(self.build + os.sep)}
        self.assertTrue(files, "the map lists no file of the toolchain")
        owned = owners(files)
        for path in sorted(files):
            with self.subTest(path=path):
                self.check_package(path, owned.get(path))

    def test_runtime_libraries_that_the_compiler_names(self):
        archives = {a for a, _ in self.members}
        for library in RUNTIME_LIBRARIES:
            option = "-print-libgcc-file-name" if library == "libgcc.a" else "-print-file-name=" + library
            path = os.path.realpath(subprocess.run([CXX, option], capture_output=True, text=True,
                                                   check=True).stdout.strip())
            with self.subTest(library=path):
                self.assertIn(path, archives, "the map lists no member of the compiler's " + library)
                self.check_package(path, owner(path))

    def test_headers_of_the_program(self):
        headers = notices.headers(notices.dependency_files(self.members, self.objects, self.build))
        outside = sorted(h for h in headers if not h.startswith((self.build + os.sep, self.prefix + os.sep,
                                                                 SOURCE + os.sep)))
        self.assertTrue(any("/boost/" in h for h in outside), "the program's objects included no Boost header")
        owned = owners(outside)
        packages = {}
        for header in outside:
            packages.setdefault(owned.get(header), header)
        for package, header in sorted(packages.items(), key=lambda p: str(p[0])):
            with self.subTest(package=package):
                self.check_package(header, package)


if __name__ == "__main__":
    run.main(globals(), "MAP", "LINK_DIR", "BUILD", "QT", "NOTICES", "CXX")
