#!/usr/bin/python3
"""Writes what the static Qt's libraries are made of, for the notices of a
program that links them: every third-party attribution of the Qt source
(its qt_attribution.json files: name, version, licence, copyright, licence
texts and the files that it covers) with the libraries whose objects were
compiled from one of those files or include one, as the Makefiles that
configure wrote list each object's source and headers for the configured
features; and Qt's own licence texts.

Usage: qt-attributions.py SOURCE BUILD PACKAGE VERSION OUTPUT.json
"""
import glob
import json
import os
import re
import sys


def attributions(source):
    """Each entry of the source's qt_attribution.json files, with the folder
    that it sits in."""
    for path in sorted(glob.glob(os.path.join(source, "**", "qt_attribution.json"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            # Their copyright strings hold raw line breaks.
            entries = json.loads(f.read(), strict=False)
        for entry in entries if isinstance(entries, list) else [entries]:
            yield os.path.dirname(path), entry


def covered_files(folder, entry):
    """The real paths of the files that an attribution covers: its Files,
    else its Path (a file or a folder), else its whole folder."""
    if entry.get("Files"):
        names = re.split(r"[\s,]+", entry["Files"].strip())
        return {os.path.realpath(os.path.join(folder, n)) for n in names}
    root = os.path.join(folder, entry["Path"]) if entry.get("Path") else folder
    if os.path.isfile(root):
        return {os.path.realpath(root)}
    return {os.path.realpath(os.path.join(d, n)) for d, _, names in os.walk(root) for n in names}


def licence_texts(folder, entry):
    names = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if entry.get("LicenseFile") else [])
    texts = []
    for name in names:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            texts.append(f.read())
    return texts


def library_inputs(build):
    """Library file name -> the real paths of the sources and headers that
    its Makefile's object rules name."""
    inputs = {}
    for makefile in sorted(glob.glob(os.path.join(build, "src", "**", "Makefile*"), recursive=True)):
        if makefile.endswith(".Debug") or os.path.exists(makefile + ".Release"):
            continue
        with open(makefile, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\\\n", " ")
        target = re.search(r"^DESTDIR_TARGET\s*=\s*(\S+)$", text, re.M)
        if not target or not target.group(1).endswith(".a"):
            continue
        files = inputs.setdefault(os.path.basename(target.group(1)), set())
        base = os.path.dirname(makefile)
        for rule in re.finditer(r"^\S+\.o:(.*)$", text, re.M):
            for name in rule.group(1).split():
                files.add(os.path.realpath(os.path.join(base, name)))
    if not inputs:
        raise SystemExit("no library Makefiles under " + build)
    return inputs


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    source, build, package, version, output = sys.argv[1:]
    inputs = library_inputs(build)
    found = []
    for folder, entry in attributions(source):
        files = covered_files(folder, entry)
        found.append({
            "Id": entry.get("Id"), "Name": entry.get("Name"), "Version": entry.get("Version", ""),
            "License": entry.get("License", ""), "LicenseId": entry.get("LicenseId", ""),
            "Copyright": entry.get("Copyright", ""), "Homepage": entry.get("Homepage", ""),
            "LicenseTexts": licence_texts(folder, entry),
            "Files": sorted(os.path.relpath(f, os.path.realpath(source)) for f in files),
            "Libraries": sorted(lib for lib, used in inputs.items() if files & used),
        })
    texts = {}
    for licence, name in (("LGPL-3.0", "LICENSE.LGPL3"), ("GPL-3.0", "LICENSE.GPL3")):
        with open(os.path.join(source, name), encoding="utf-8") as f:
            texts[licence] = f.read()
    with open(output, "w", encoding="utf-8") as f:
        json.dump({"source package": package, "source version": version,
                   "libraries": sorted(inputs), "licence texts": texts, "attributions": found},
                  f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
