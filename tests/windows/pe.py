"""The headers of a PE executable that the Windows checks read, as the file
holds them: the COFF header's symbol count and the section table."""
import struct

IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000


def headers(path):
    """Returns (number of symbols, [(section name, characteristics)])."""
    with open(path, "rb") as f:
        data = f.read(4096)
        if data[:2] != b"MZ":
            raise ValueError(path + " is not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(path + " has no PE signature")
        count, symbols_at, symbols, optional_size = struct.unpack_from("<2xH4xIIH", data, pe + 4)
        table = pe + 24 + optional_size
        sections = []
        for i in range(count):
            name, characteristics = struct.unpack_from("<8s28xI", data, table + 40 * i)
            name = name.rstrip(b"\0").decode()
            if name.startswith("/"):
                # A long name: an offset into the string table, which follows
                # the symbol table (18 bytes a symbol).
                f.seek(symbols_at + 18 * symbols + int(name[1:]))
                name = f.read(256).split(b"\0", 1)[0].decode()
            sections.append((name, characteristics))
    return symbols, sections
