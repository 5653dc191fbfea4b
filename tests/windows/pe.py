"""The headers of a PE executable that the Windows checks read, as the file
holds them: the COFF header's characteristics and symbol count, the optional
header's DLL characteristics, and the section table."""
import collections
import struct

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000

Headers = collections.namedtuple(
    "Headers", "characteristics dll_characteristics symbols sections")


def headers(path):
    """Returns the Headers, sections as [(name, characteristics)]."""
    with open(path, "rb") as f:
        data = f.read(4096)
        if data[:2] != b"MZ":
            raise ValueError(path + " is not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(path + " has no PE signature")
        count, symbols_at, symbols, optional_size, characteristics = struct.unpack_from(
            "<2xH4xIIHH", data, pe + 4)
        # DllCharacteristics is at the same place in PE32 and PE32+.
        dll_characteristics = struct.unpack_from("<H", data, pe + 24 + 70)[0]
        table = pe + 24 + optional_size
        sections = []
        for i in range(count):
            name, section_characteristics = struct.unpack_from("<8s28xI", data, table + 40 * i)
            name = name.rstrip(b"\0").decode()
            if name.startswith("/"):
                # A long name: an offset into the string table, which follows
                # the symbol table (18 bytes a symbol).
                f.seek(symbols_at + 18 * symbols + int(name[1:]))
                name = f.read(256).split(b"\0", 1)[0].decode()
            sections.append((name, section_characteristics))
    return Headers(characteristics, dll_characteristics, symbols, sections)
