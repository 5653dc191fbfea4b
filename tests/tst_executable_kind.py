"""The executable is of the kind that its target runs, read from its own
headers: ELF class, byte order and machine, or PE machine, optional header
magic (PE32, not PE32+), subsystem and that it is an executable image, not a
DLL.

Usage: python3 -m tests.tst_executable_kind EXECUTABLE elf32-i386|elf64-x86-64|pe32-i386-gui [unittest options]

e.g. python3 -m tests.tst_executable_kind build/qt6/app/addrcheck elf64-x86-64
(ctest executable_kind, with the kind that tests/CMakeLists.txt names for
the build's target)

- test_headers_name_the_target: the headers' facts are the kind's.
"""
import unittest

from tests.support import executables as x
from tests.support import run

EXECUTABLE = None
KIND = None

KINDS = {
    "elf32-i386": {"format": "ELF", "class": x.ELFCLASS32, "byte order": x.ELFDATA2LSB,
                   "machine": x.EM_386},
    "elf64-x86-64": {"format": "ELF", "class": x.ELFCLASS64, "byte order": x.ELFDATA2LSB,
                     "machine": x.EM_X86_64},
    "pe32-i386-gui": {"format": "PE", "machine": x.IMAGE_FILE_MACHINE_I386,
                      "optional header magic": x.IMAGE_NT_OPTIONAL_HDR32_MAGIC,
                      "subsystem": x.IMAGE_SUBSYSTEM_WINDOWS_GUI,
                      "executable image": True, "DLL": False},
}


def facts(data):
    """What the headers say, in the terms of KINDS."""
    if x.is_elf(data):
        elf = x.elf(data)
        return {"format": "ELF", "class": elf.elf_class, "byte order": elf.byte_order,
                "machine": elf.machine}
    if x.is_pe(data):
        pe = x.pe(data)
        return {"format": "PE", "machine": pe.machine, "optional header magic": pe.magic,
                "subsystem": pe.subsystem,
                "executable image": bool(pe.characteristics & x.IMAGE_FILE_EXECUTABLE_IMAGE),
                "DLL": bool(pe.characteristics & x.IMAGE_FILE_DLL)}
    return {"format": "neither ELF nor PE, begins %r" % data[:4]}


class ExecutableKindTest(unittest.TestCase):
    def test_headers_name_the_target(self):
        self.assertIn(KIND, KINDS, "unknown kind")
        self.assertEqual(facts(x.read(EXECUTABLE)), KINDS[KIND],
                         "%s is not %s" % (EXECUTABLE, KIND))


if __name__ == "__main__":
    run.main(globals(), "EXECUTABLE", "KIND")
