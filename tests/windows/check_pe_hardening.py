#!/usr/bin/python3
"""Reads a Windows executable's protections from its headers and symbols:
ASLR (DYNAMIC_BASE, with the relocations kept that it needs), DEP
(NX_COMPAT), no section that is both writable and executable, and the stack
protector's check and guard linked in rather than imported from a DLL.

Usage: check_pe_hardening.py NM EXECUTABLE
"""
import subprocess
import sys

import pe


def main():
    nm, exe = sys.argv[1:3]
    failures = []

    headers = pe.headers(exe)
    print("DllCharacteristics 0x%04x, Characteristics 0x%04x"
          % (headers.dll_characteristics, headers.characteristics))
    for bit, name in ((pe.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"),
                      (pe.IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT")):
        if not headers.dll_characteristics & bit:
            failures.append("DllCharacteristics lacks " + name)
    if headers.characteristics & pe.IMAGE_FILE_RELOCS_STRIPPED:
        failures.append("relocations are stripped: Windows cannot move the image")

    both = pe.IMAGE_SCN_MEM_WRITE | pe.IMAGE_SCN_MEM_EXECUTE
    for name, characteristics in headers.sections:
        if characteristics & both == both:
            failures.append("section %s is writable and executable" % name)
    print("sections: " + " ".join(name for name, _ in headers.sections))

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
