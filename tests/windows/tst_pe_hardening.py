"""A Windows executable's protections, read from its headers and from the
object files that it was linked from: ASLR (DYNAMIC_BASE, with the
relocations kept that it needs), DEP (NX_COMPAT), no section that is both
writable and executable, and the stack protector compiled into the program's
code and linked in rather than imported from a DLL.

The stack protector is found in the objects, not in the executable's symbols,
which a release build strips: objects that refer to the canary's check and
guard, linked into an executable that imports neither, had them resolved from
a static library.

Usage: python3 -m tests.windows.tst_pe_hardening EXECUTABLE OBJECTS [unittest options]
(OBJECTS: the program's object files, those of its static libraries included,
separated by semicolons; ctest windows_pe_hardening gives them, as
tests/windows/CMakeLists.txt lists them)

- HeadersTest: DYNAMIC_BASE, the relocations kept, NX_COMPAT, no section
  writable and executable, no stack protector imported from a DLL.
- ObjectsTest: the program's objects refer to the stack protector's check
  and guard.
"""
import os
import unittest

from tests.support import executables as x
from tests.support import run

EXECUTABLE = None
OBJECTS = None
STACK_PROTECTOR = ("__stack_chk_fail", "__stack_chk_guard")


class HeadersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = x.pe(x.read(EXECUTABLE))

    def test_address_space_layout_randomisation(self):
        self.assertTrue(self.headers.dll_characteristics & x.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,
                        "DllCharacteristics 0x%04x lacks DYNAMIC_BASE"
                        % self.headers.dll_characteristics)

    def test_relocations_kept(self):
        self.assertFalse(self.headers.characteristics & x.IMAGE_FILE_RELOCS_STRIPPED,
                         "relocations are stripped: Windows cannot move the image")

    def test_data_execution_prevention(self):
        self.assertTrue(self.headers.dll_characteristics & x.IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
                        "DllCharacteristics 0x%04x lacks NX_COMPAT"
                        % self.headers.dll_characteristics)

    def test_no_section_writable_and_executable(self):
        both = x.IMAGE_SCN_MEM_WRITE | x.IMAGE_SCN_MEM_EXECUTE
        self.assertTrue(self.headers.sections, "no sections read")
        self.assertEqual([s.name for s in self.headers.sections if s.characteristics & both == both],
                         [], "sections both writable and executable")

    def test_stack_protector_not_imported(self):
        imported = sorted("%s from %s" % (f, dll) for dll, functions in self.headers.imports.items()
                          for f in functions if f in STACK_PROTECTOR)
        self.assertEqual(imported, [], "the stack protector comes from a DLL")
        self.assertEqual([dll for dll in self.headers.imports if dll.lower().startswith("libssp")],
                         [], "imports GCC's stack protector library")


class ObjectsTest(unittest.TestCase):
    def test_objects_refer_to_the_stack_protector(self):
        self.assertTrue(OBJECTS, "no object files given")
        referring = {name: [] for name in STACK_PROTECTOR}
        for path in OBJECTS:
            data = x.read(path)
            # i386 COFF names C symbols with a leading underscore.
            prefix = "_" if x.coff_machine(data) == x.IMAGE_FILE_MACHINE_I386 else ""
            undefined = x.undefined_symbols(data)
            for name in STACK_PROTECTOR:
                if prefix + name in undefined:
                    referring[name].append(os.path.basename(path))
        for name, paths in referring.items():
            self.assertTrue(paths, "none of the %d objects refers to %s: built without "
                            "-fstack-protector-strong?" % (len(OBJECTS), name))


def setUpModule():
    global OBJECTS
    OBJECTS = [o for o in OBJECTS.split(";") if o]


if __name__ == "__main__":
    run.main(globals(), "EXECUTABLE", "OBJECTS")
