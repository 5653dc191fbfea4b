#!/usr/bin/python3
"""Reads a Windows executable's protections from its headers and symbols:
ASLR (DYNAMIC_BASE, with the relocations kept that it needs), DEP
(NX_COMPAT), no section that is both writable and executable, and the stack
protector's check and guard linked in rather than imported from a DLL.

Usage: check_pe_hardening.py OBJDUMP NM EXECUTABLE
"""
import re
import subprocess
import sys

import pe

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100


def main():
    objdump, nm, exe = sys.argv[1:4]
    failures = []

    headers = subprocess.run([objdump, "-p", exe], capture_output=True, text=True,
                             check=True).stdout
    dll = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", headers, re.M)
    coff = re.search(r"^Characteristics\s+0x([0-9a-fA-F]+)", headers, re.M)
    if not dll or not coff:
        sys.exit("FAIL: %s -p printed no Characteristics or DllCharacteristics" % objdump)
    print(dll.group(0))
    print(coff.group(0))
    flags = int(dll.group(1), 16)
    for bit, name in ((IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"),
                      (IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT")):
        if not flags & bit:
            failures.append("DllCharacteristics lacks " + name)
    if int(coff.group(1), 16) & IMAGE_FILE_RELOCS_STRIPPED:
        failures.append("relocations are stripped: Windows cannot move the image")

    _, sections = pe.headers(exe)
    both = pe.IMAGE_SCN_MEM_WRITE | pe.IMAGE_SCN_MEM_EXECUTE
    for name, characteristics in sections:
        if characteristics & both == both:
            failures.append("section %s is writable and executable" % name)
    print("sections: " + " ".join(name for name, _ in sections))

    symbols = subprocess.run([nm, exe], capture_output=True, text=True, check=True).stdout
    defined = {fields[2].lstrip("_") for fields in map(str.split, symbols.splitlines())
               if len(fields) == 3 and fields[1] != "U"}
    for name in ("stack_chk_fail", "stack_chk_guard"):
        if name not in defined:
            failures.append("the stack protector's __%s is not linked in" % name)

    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
