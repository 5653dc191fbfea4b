#!/usr/bin/python3
"""Writes NOTICES.txt, the notices of what addrcheck.exe contains, from its
build: the linker's map says which archive members and objects went into it
and the compiler's dependency files of the program's own objects which
headers. Of those files, the ones of the static Qt name Qt and the
third-party attributions of the Qt libraries they come from (which
scripts/build-static-qt.sh kept in addrcheck-qt-attributions.json); the rest
name the Debian packages that hold them, with each package's version, licence
and copyright file. A file that is neither fails the build.

The same facts, but for the texts, go into a JSON file (--components)
from which bom.py writes the bill of materials.

Usage: notices.py --map MAP --link-dir DIR --source DIR --build DIR --qt QT-PREFIX --version VERSION
                  --output NOTICES.txt --components COMPONENTS.json
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys

# Licences of Debian copyright files that are not in the machine-readable
# format, by source package.
FREE_FORM_LICENCES = {
    "gcc-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
}
RULE = "=" * 78


def notice_paragraphs(text):
    """The paragraphs of a copyright file that the notices carry: all of a
    free-form file; of a machine-readable one, all but the stanzas of files
    under the Boost Software License alone, which asks for no notice in
    machine-executable object code (Boost's lists some 1500 of them)."""
    paragraphs = [p for p in text.strip().split("\n\n") if p.strip()]
    if not text.startswith("Format:"):
        return paragraphs
    return [p for p in paragraphs
            if not (p.startswith("Files:") and re.search(r"^License: *BSL-1\.0\s*$", p, re.M))]


def linked_inputs(map_path, link_dir):
    """(archive, member) pairs and object files that the link took in, as
    real paths."""
    members, objects = set(), set()
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Archive member included"):
                section = "members"
                continue
            if line.startswith(("Discarded input sections", "Allocating common symbols",
                                "Memory Configuration", "Linker script and memory map")):
                section = "script" if line.startswith("Linker script") else None
                continue
            # "ARCHIVE(MEMBER)", then on the same line or the next (when
            # that is long) the file and symbol that pulled it in.
            if section == "members" and line[:1] not in ("", " ", "\n"):
                match = re.match(r"^(.*?\.a)\(([^()]*)\)(?:\s|$)", line)
                if match:
                    members.add((os.path.realpath(os.path.join(link_dir, match.group(1))), match.group(2)))
            elif section == "script" and line.startswith("LOAD "):
                path = line[len("LOAD "):].strip()
                if not path.endswith(".a") and os.path.exists(os.path.join(link_dir, path)):
                    objects.add(os.path.realpath(os.path.join(link_dir, path)))
    if not members:
        raise SystemExit(map_path + " lists no archive members")
    return members, objects


def dependency_files(members, objects, build_dir):
    """The compiler's dependency files of the linked objects that the build
    compiled itself."""
    found = set()
    for archive, member in members:
        if archive.startswith(build_dir + os.sep):
            found.update(glob.glob(os.path.join(os.path.dirname(archive), "**", member + ".d"),
                                   recursive=True))
    for obj in objects:
        if obj.startswith(build_dir + os.sep) and os.path.exists(obj + ".d"):
            found.add(obj + ".d")
    return found


def headers(depfiles):
    found = set()
    for depfile in depfiles:
        with open(depfile, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\\\n", " ")
        _, _, deps = text.partition(": ")
        found.update(os.path.realpath(d) for d in deps.split())
    return found


def owners(paths):
    """Debian package of each path, from dpkg's database."""
    owned = {}
    paths = sorted(paths)
    for start in range(0, len(paths), 200):
        out = subprocess.run(["dpkg-query", "-S", *paths[start:start + 200]],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            packages, _, path = line.partition(": ")
            if path in paths:
                owned[path] = packages.split(",")[0].strip().split(":")[0]
    return owned


def package_facts(package):
    # One line for each installed architecture of a multiarch package, which
    # share their version.
    fields = "${Version}\t${source:Package}\t${source:Version}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f", fields, package],
                         capture_output=True, text=True, check=True).stdout
    version, source, source_version = out.splitlines()[0].split("\t")
    return version, source, source_version


def copyright_licence(source, text):
    """A copyright file's licence: in the machine-readable format, that of the
    header or of the stanza for all files."""
    if text.startswith("Format:"):
        header = text.split("\n\n", 1)[0]
        match = re.search(r"^License: *(.+)$", header, re.M)
        if not match:
            stanza = re.search(r"^Files: *\*\s*\n(?:[^\n]+\n)*?License: *(.+)$", text, re.M)
            match = stanza
        if match:
            return match.group(1).strip()
    if source in FREE_FORM_LICENCES:
        return FREE_FORM_LICENCES[source]
    raise SystemExit("no licence known for the Debian source package %s: its copyright file is "
                     "free-form; add it to FREE_FORM_LICENCES in %s" % (source, __file__))


def gather(args):
    """The facts of what addrcheck.exe contains: Qt (its version, source
    package and linked libraries), the attributions of the linked Qt
    libraries, and the Debian source packages of every other file, each with
    its binary packages, version, licence and copyright files."""
    qt = os.path.realpath(args.qt)
    link_dir = os.path.realpath(args.link_dir)
    build_dir = os.path.realpath(args.build)
    source_dir = os.path.realpath(args.source)
    with open(os.path.join(qt, "addrcheck-qt-attributions.json"), encoding="utf-8") as f:
        qt_facts = json.load(f)

    members, objects = linked_inputs(args.map, link_dir)
    files = {archive for archive, _ in members} | objects
    files |= headers(dependency_files(members, objects, build_dir))
    qt_libraries = sorted({os.path.basename(f) for f in files if f.startswith(qt + os.sep) and f.endswith(".a")})
    outside = sorted(f for f in files
                     if not f.startswith((qt + os.sep, build_dir + os.sep, source_dir + os.sep)))
    owned = owners(outside)
    unowned = [f for f in outside if f not in owned]
    if unowned:
        raise SystemExit("addrcheck.exe is made of %d files of neither Qt nor a Debian package, such as %s"
                         % (len(unowned), ", ".join(unowned[:5])))

    # Debian source package -> its binary packages and facts.
    sources = {}
    for package in sorted(set(owned.values())):
        version, source, source_version = package_facts(package)
        entry = sources.setdefault(source, {"packages": {}, "version": source_version})
        entry["packages"][package] = version
        copyright_path = "/usr/share/doc/%s/copyright" % package
        with open(copyright_path, encoding="utf-8", errors="replace") as f:
            entry.setdefault("copyright", {})[copyright_path] = f.read()
    for source, entry in sources.items():
        entry["licence"] = copyright_licence(source, next(iter(entry["copyright"].values())))

    used = [dict(a, Libraries=sorted(set(a["Libraries"]) & set(qt_libraries)))
            for a in qt_facts["attributions"] if set(a["Libraries"]) & set(qt_libraries)]
    used.sort(key=lambda a: (a["Name"] or a["Id"]).lower())
    return {
        "program version": args.version,
        "qt": {"version": qt_facts["source version"].split("+")[0].split("-")[0],
               "source package": qt_facts["source package"], "source version": qt_facts["source version"],
               "libraries": qt_libraries, "licence": "LGPL-3.0-only",
               "licence texts": qt_facts["licence texts"]},
        "attributions": used,
        "debian": dict(sorted(sources.items())),
    }


def notices(facts):
    """NOTICES.txt's text."""
    qt = facts["qt"]
    qt_libraries = qt["libraries"]
    used = facts["attributions"]
    sources = facts["debian"]
    out = []
    add = out.append
    add("addrcheck %s for Windows: what addrcheck.exe contains" % facts["program version"])
    add(RULE)
    add("")
    add("addrcheck.exe is one executable, linked statically from addrcheck's own code")
    add("(MIT licence, see LICENSE.txt) and the components below, each with its version")
    add("and licence; their notices and licence texts follow.")
    add("")
    add("- Qt %s (qtbase; %s): %s" % (qt["version"], ", ".join(qt_libraries), qt["licence"]))
    for a in used:
        add("- %s %s, in Qt (%s): %s" % (a["Name"], a["Version"] or "(no version given)",
                                          ", ".join(a["Libraries"]), a["LicenseId"] or a["License"]))
    for source, entry in sources.items():
        add("- %s %s (Debian source package; %s): %s" % (
            source, entry["version"],
            ", ".join("%s %s" % p for p in sorted(entry["packages"].items())), entry["licence"]))
    add("")

    add(RULE)
    add("Qt")
    add(RULE)
    add("")
    add("addrcheck.exe contains the Qt libraries %s," % ", ".join(qt_libraries))
    add("statically linked, under the GNU Lesser General Public License version 3")
    add("(LGPL-3.0), whose text and that of the GNU General Public License version 3")
    add("that it refers to follow below.")
    add("")
    add("Corresponding source: Debian's source package %s, version %s"
        % (qt["source package"], qt["source version"]))
    add("(\"apt-get source %s=%s\" on Debian, or from"
        % (qt["source package"], qt["source version"]))
    add("https://snapshot.debian.org/package/%s/%s/)," % (qt["source package"], qt["source version"]))
    add("configured and built by addrcheck's scripts/build-static-qt.sh, which names")
    add("the configure options.")
    add("")
    add("To relink addrcheck.exe with a modified Qt: addrcheck's source, of the same")
    add("version as this download, builds it with scripts/build-windows.sh (which")
    add("builds the Qt above first), or against another static Qt 5 with")
    add("\"ADDRCHECK_WINDOWS_QT=QT-PREFIX cmake --preset windows-release\" and")
    add("\"cmake --build build/windows-release\"; docs/building.md describes both.")
    add("")
    for a in used:
        add(RULE)
        add("%s %s (in Qt)" % (a["Name"], a["Version"]))
        add(RULE)
        add("")
        add("Licence: %s" % (a["License"] or a["LicenseId"]))
        if a["Homepage"]:
            add("Home page: %s" % a["Homepage"])
        add("")
        add(a["Copyright"].strip())
        for text in a["LicenseTexts"]:
            add("")
            add(text.strip())
        add("")
    for source, entry in sources.items():
        add(RULE)
        add("%s %s (Debian source package)" % (source, entry["version"]))
        add(RULE)
        add("")
        add("From the Debian packages %s." % ", ".join("%s %s" % p for p in sorted(entry["packages"].items())))
        shown = set()
        for path, text in sorted(entry["copyright"].items()):
            if text in shown:
                continue
            shown.add(text)
            paragraphs = notice_paragraphs(text)
            add("")
            if len(paragraphs) < len([p for p in text.strip().split("\n\n") if p.strip()]):
                add("Their copyright file (%s), without the stanzas of files under the" % path)
                add("Boost Software License 1.0 alone, which asks for no notice in object code:")
            else:
                add("Their copyright file (%s):" % path)
            add("")
            add("\n\n".join(paragraphs))
        add("")
    for licence, text in sorted(qt["licence texts"].items(), reverse=True):
        add(RULE)
        add(licence + ", the licence of Qt" if licence.startswith("LGPL") else licence
            + ", referred to by the LGPL-3.0")
        add(RULE)
        add("")
        add(text.strip())
        add("")

    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--map", "--link-dir", "--source", "--build", "--qt", "--version", "--output", "--components"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    facts = gather(args)
    text = notices(facts)
    with open(args.output, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)
    # The same facts for the bill of materials (bom.py), without the texts
    # that only the notices carry.
    for entry in facts["debian"].values():
        del entry["copyright"]
    del facts["qt"]["licence texts"]
    for a in facts["attributions"]:
        del a["Copyright"], a["LicenseTexts"], a["Files"]
    with open(args.components, "w", encoding="utf-8") as f:
        json.dump(facts, f, indent=1, sort_keys=True)
        f.write("\n")

if __name__ == "__main__":
    sys.exit(main())
