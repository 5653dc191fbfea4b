#!/usr/bin/python3
"""Writes the bill of materials of the Windows download, a CycloneDX 1.6 JSON
document: the program (metadata.component) with its version and the SHA-256
of the addrcheck.exe that the download holds, and as components what
NOTICES.txt names, from the facts that notices.py gathered for it
(addrcheck-components.json): each Qt library, the third-party code of Qt
compiled into them, and the Debian source packages of the other files, each
with its version and licence, and the package URL of the Debian source
package it was built from (Qt's for the code in Qt). The dependencies say which component holds which.

A licence is an SPDX identifier when the SPDX licence list (Debian's
node-spdx-license-ids, with the deprecated ones) has it, an SPDX expression
when it is made of listed identifiers, AND, OR, WITH (before an exception of
node-spdx-exceptions) and parentheses, and otherwise a named licence, with
the name its source gives.

The same facts and program give the same bytes: the time is
SOURCE_DATE_EPOCH's (none without it), and the serial number a UUID derived
from the rest of the document.

Usage: bom.py --components COMPONENTS.json --program addrcheck.exe --output BOM.cdx.json
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import urllib.parse
import uuid

SPDX_LICENCES = ("/usr/share/nodejs/spdx-license-ids/index.json",
                 "/usr/share/nodejs/spdx-license-ids/deprecated.json")
SPDX_EXCEPTIONS = "/usr/share/nodejs/spdx-exceptions/index.json"
PROGRAM_LICENCE = "MIT"


def spdx_lists():
    licences = set()
    for path in SPDX_LICENCES:
        with open(path, encoding="utf-8") as f:
            licences.update(json.load(f))
    with open(SPDX_EXCEPTIONS, encoding="utf-8") as f:
        return licences, set(json.load(f))


def is_expression(text, licences, exceptions):
    """Whether text is an SPDX expression of listed identifiers."""
    tokens = re.findall(r"\(|\)|[^\s()]+", text)
    depth, expect_operand, after_with = 0, True, False
    for token in tokens:
        if expect_operand:
            if token == "(" and not after_with:
                depth += 1
                continue
            name = token[:-1] if token.endswith("+") and not after_with else token
            if name not in (exceptions if after_with else licences):
                return False
            expect_operand, after_with = False, False
        elif token == ")" and depth > 0:
            depth -= 1
        elif token in ("AND", "OR", "WITH"):
            expect_operand, after_with = True, token == "WITH"
        else:
            return False
    return bool(tokens) and not expect_operand and depth == 0


def licences(text, name, lists):
    """CycloneDX's licences of a component whose source gives the licence
    text (an SPDX identifier or expression, or not) and its name."""
    if text in lists[0]:
        return [{"license": {"id": text}}]
    if is_expression(text, *lists):
        return [{"expression": text}]
    return [{"license": {"name": name or text}}]


def debian_purl(source, version):
    return "pkg:deb/debian/%s@%s" % (source, urllib.parse.quote(version, safe=":~"))


def document(facts, program_sha256, epoch, lists):
    qt = facts["qt"]
    components, dependencies = [], []
    qt_purl = debian_purl(qt["source package"], qt["source version"])
    held = {library: [] for library in qt["libraries"]}
    for a in facts["attributions"]:
        ref = "qt-attribution:" + a["Id"]
        component = {"type": "library", "bom-ref": ref, "name": a["Name"]}
        if a["Version"]:
            component["version"] = a["Version"]
        component["licenses"] = licences(a["LicenseId"], a["License"], lists)
        component["purl"] = qt_purl
        if a["Homepage"]:
            component["externalReferences"] = [{"type": "website", "url": a["Homepage"]}]
        components.append(component)
        for library in a["Libraries"]:
            held[library].append(ref)
    for library in qt["libraries"]:
        components.append({"type": "library", "bom-ref": "qt:" + library, "group": "Qt", "name": library,
                           "version": qt["version"], "licenses": licences(qt["licence"], None, lists),
                           "purl": qt_purl})
        dependencies.append({"ref": "qt:" + library, "dependsOn": held[library]})
    for source, entry in facts["debian"].items():
        components.append({"type": "library", "bom-ref": "deb:" + source, "name": source,
                           "version": entry["version"], "licenses": licences(entry["licence"], None, lists),
                           "purl": debian_purl(source, entry["version"]),
                           "description": "Debian source package of " + ", ".join(sorted(entry["packages"]))})
    program = {"type": "application", "bom-ref": "addrcheck", "name": "addrcheck",
               "version": facts["program version"],
               "hashes": [{"alg": "SHA-256", "content": program_sha256}],
               "licenses": licences(PROGRAM_LICENCE, None, lists)}
    dependencies.insert(0, {"ref": "addrcheck", "dependsOn": sorted(
        ["qt:" + library for library in qt["libraries"]] + ["deb:" + source for source in facts["debian"]])})
    metadata = {}
    if epoch is not None:
        metadata["timestamp"] = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime(
            "%Y-%m-%dT%H:%M:%SZ")
    metadata["component"] = program
    bom = {"bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1, "metadata": metadata,
           "components": components, "dependencies": dependencies}
    content = json.dumps(bom, sort_keys=True).encode()
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "urn:sha256:" + hashlib.sha256(content).hexdigest())
    return dict({"$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json", "bomFormat": "CycloneDX",
                 "specVersion": "1.6", "serialNumber": serial.urn}, **bom)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--components", "--program", "--output"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with open(args.components, encoding="utf-8") as f:
        facts = json.load(f)
    with open(args.program, "rb") as f:
        program_sha256 = hashlib.sha256(f.read()).hexdigest()
    bom = document(facts, program_sha256, os.environ.get("SOURCE_DATE_EPOCH"), spdx_lists())
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(bom, f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
