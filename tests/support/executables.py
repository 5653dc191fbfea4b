"""Headers of executables and object files, read from their bytes as the file
holds them, so that no tool's wording of them matters: an ELF file's class,
byte order and machine; a PE executable's machine, optional header magic,
subsystem with its version, OS version, characteristics, DLL characteristics,
symbol count, sections, imports and resources, and the version information
resource's fields; a COFF object file's symbols; the files that an NSIS
installer packed. And the dynamic symbols of an ELF shared object or
executable, from nm's POSIX listing."""
import collections
import lzma
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

ELFCLASS32 = 1
ELFCLASS64 = 2
ELFDATA2LSB = 1
ELFDATA2MSB = 2
EM_386 = 3
EM_X86_64 = 62

NSIS_SIGNATURE = b"\xef\xbe\xad\xdeNullsoftInst"

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_DLL = 0x2000
IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x010B
IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x020B
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000
IMAGE_SYM_UNDEFINED = 0
IMAGE_SYM_CLASS_EXTERNAL = 2
IMAGE_DIRECTORY_ENTRY_IMPORT = 1
IMAGE_DIRECTORY_ENTRY_RESOURCE = 2
RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
VS_FFI_SIGNATURE = 0xFEEF04BD
# The XML namespaces of an application manifest's elements.
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"


Elf = collections.namedtuple("Elf", "elf_class byte_order machine")
# os_version and subsystem_version: (major, minor); resources: {type: {name:
# {language: bytes}}}, with each type and name a number or a string.
Pe = collections.namedtuple(
    "Pe", "machine magic subsystem characteristics dll_characteristics symbols sections imports "
    "os_version subsystem_version resources")
# The fixed part's file and product versions, four numbers each, and the
# strings of every string table, by key.
VersionInfo = collections.namedtuple("VersionInfo", "file_version product_version strings")
# virtual_address and size, offset: where the section lies in memory and in the file.
Section = collections.namedtuple("Section", "name characteristics virtual_address size offset")
Symbol = collections.namedtuple("Symbol", "name value section storage_class")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def is_elf(data):
    return data[:4] == b"\x7fELF"


def is_pe(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return False
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return data[pe:pe + 4] == b"PE\0\0"


def elf(data):
    """The ELF identification's class and byte order, and e_machine."""
    if not is_elf(data):
        raise ValueError("no ELF magic")
    elf_class, byte_order = data[4], data[5]
    machine = struct.unpack_from("<H" if byte_order == ELFDATA2LSB else ">H", data, 18)[0]
    return Elf(elf_class, byte_order, machine)


def elf_file(path):
    """elf() of the file at path, read from its first bytes; None for a file
    that is not ELF or cannot be read."""
    try:
        with open(path, "rb") as f:
            header = f.read(20)
    except OSError:
        return None
    return elf(header) if is_elf(header) and len(header) == 20 else None


def dynamic_symbols(path, defined):
    """The dynamic symbols that an ELF file defines (defined) or leaves
    undefined, as name@VERSION where they have a version."""
    listing = subprocess.run(["nm", "-D", "-P", "--defined-only" if defined else "--undefined-only",
                              path], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in listing.splitlines() if line.strip()}


def _string_table_name(data, symbols_at, symbols, offset):
    # The string table follows the symbol table (18 bytes a symbol).
    start = symbols_at + 18 * symbols + offset
    return data[start:data.index(b"\0", start)].decode()


def _sections(data, table, count, symbols_at, symbols):
    sections = []
    for i in range(count):
        name, size, address, _, offset, characteristics = struct.unpack_from(
            "<8sIIII12xI", data, table + 40 * i)
        name = name.rstrip(b"\0").decode()
        if name.startswith("/"):  # a long name, in the string table
            name = _string_table_name(data, symbols_at, symbols, int(name[1:]))
        sections.append(Section(name, characteristics, address, size, offset))
    return sections


def _at(sections, rva):
    """The file offset of a relative virtual address."""
    for s in sections:
        if s.virtual_address <= rva < s.virtual_address + s.size:
            return s.offset + rva - s.virtual_address
    raise ValueError("address 0x%x lies in no section" % rva)


def _c_string(data, at):
    return data[at:data.index(b"\0", at)].decode()


def _imports(data, sections, rva, wide):
    """{DLL name: [function name, or #ordinal]} from the import directory."""
    imports = {}
    if not rva:
        return imports
    thunk_format, ordinal_flag = ("<Q", 1 << 63) if wide else ("<I", 1 << 31)
    thunk_size = struct.calcsize(thunk_format)
    at = _at(sections, rva)
    while True:
        lookup, _, _, name, address = struct.unpack_from("<IIIII", data, at)
        if not (lookup or name or address):
            break
        functions = []
        thunk = _at(sections, lookup or address)
        while True:
            entry = struct.unpack_from(thunk_format, data, thunk)[0]
            if not entry:
                break
            if entry & ordinal_flag:
                functions.append("#%d" % (entry & 0xFFFF))
            else:
                functions.append(_c_string(data, _at(sections, entry) + 2))  # after the hint
            thunk += thunk_size
        imports[_c_string(data, _at(sections, name))] = functions
        at += 20
    return imports


def _resources(data, sections, rva):
    """The resource tree: type, then name, then language, down to the data."""
    if not rva:
        return {}
    base = _at(sections, rva)

    def key(value):
        if not value & 0x80000000:
            return value
        at = base + (value & 0x7FFFFFFF)
        length = struct.unpack_from("<H", data, at)[0]
        return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

    def directory(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        entries = {}
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if target & 0x80000000:
                entries[key(name)] = directory(target & 0x7FFFFFFF)
            else:
                data_rva, size = struct.unpack_from("<II", data, base + target)
                at = _at(sections, data_rva)
                entries[key(name)] = data[at:at + size]
        return entries

    return directory(0)


def only_language(entry):
    """The data of a resource that exists in one language."""
    assert len(entry) == 1, "languages: {}".format(sorted(entry))
    return next(iter(entry.values()))


def manifest(resources):
    """The application manifest among a PE file's resources, parsed."""
    return ElementTree.fromstring(only_language(resources[RT_MANIFEST][1]))


def _icon_entries(data, entry, what):
    """The entries of an icon directory, a .ico file's (entry "<BBBBHHII",
    ending in the image's offset) or an icon group resource's ("<BBBBHHIH",
    ending in the image's resource id), as (width, height, bits, size, that
    last field)."""
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if (reserved, kind) != (0, 1):
        raise ValueError("not an " + what)
    length = struct.calcsize(entry)
    for i in range(count):
        width, height, _, _, _, bits, size, last = struct.unpack_from(entry, data, 6 + length * i)
        yield width or 256, height or 256, bits, size, last


def icon_group(resources, group):
    """The images of the icon group resource group, as (width, height, bits,
    the size that the group gives, the image's data)."""
    return [(width, height, bits, size, only_language(resources[RT_ICON][number]))
            for width, height, bits, size, number in _icon_entries(group, "<BBBBHHIH", "icon group")]


def ico_images(path):
    """The images of a .ico file, as (width, height, bits, bytes)."""
    data = read(path)
    return [(width, height, bits, data[offset:offset + size])
            for width, height, bits, size, offset in _icon_entries(data, "<BBBBHHII", "icon file")]


def _version_block(data, at):
    """One block of a version information resource: its key, its value's
    bytes (text values: UTF-16 without the terminator), its children, and
    where the next block begins."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = 2 * value_length if text else value_length
    value = data[value_at:value_at + value_size]
    if text:
        value = value.decode("utf-16-le").rstrip("\0")
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        block = _version_block(data, child)
        children.append(block[:3])
        child = (block[3] + 3) & ~3
    return key, value, children, end


def version_info(data):
    """A VS_VERSIONINFO resource's fixed versions and its strings."""
    key, fixed, children, _ = _version_block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("no VS_VERSION_INFO block")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != VS_FFI_SIGNATURE:
        raise ValueError("no VS_FIXEDFILEINFO signature")
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, entries in tables:
                strings.update((name, value) for name, value, _ in entries)

    def four(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return VersionInfo(four(file_ms, file_ls), four(product_ms, product_ls), strings)


def pe(data):
    """The COFF and optional headers' fields, the sections and the imports."""
    if not is_pe(data):
        raise ValueError("no MZ executable with a PE signature")
    pe_at = struct.unpack_from("<I", data, 0x3C)[0]
    machine, count, symbols_at, symbols, _, characteristics = struct.unpack_from(
        "<HH4xIIHH", data, pe_at + 4)
    optional = pe_at + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    # Subsystem and DllCharacteristics lie at the same place in PE32 and PE32+.
    subsystem, dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
    # So do the OS and subsystem versions, each a major and a minor number.
    os_major, os_minor, _, _, sub_major, sub_minor = struct.unpack_from("<6H", data, optional + 40)
    wide = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
    directories_at = optional + (112 if wide else 96)
    directories = struct.unpack_from("<I", data, directories_at - 4)[0]
    def directory_rva(entry):
        if directories <= entry:
            return 0
        return struct.unpack_from("<I", data, directories_at + 8 * entry)[0]
    optional_size = struct.unpack_from("<H", data, pe_at + 20)[0]
    sections = _sections(data, optional + optional_size, count, symbols_at, symbols)
    return Pe(machine, magic, subsystem, characteristics, dll_characteristics, symbols, sections,
              _imports(data, sections, directory_rva(IMAGE_DIRECTORY_ENTRY_IMPORT), wide),
              (os_major, os_minor), (sub_major, sub_minor),
              _resources(data, sections, directory_rva(IMAGE_DIRECTORY_ENTRY_RESOURCE)))


def coff_machine(data):
    """A COFF object file's machine; ValueError for other files, such as
    the big-object format, which begins with IMAGE_FILE_MACHINE_UNKNOWN."""
    machine, count = struct.unpack_from("<HH", data, 0)
    if machine == 0 or count == 0xFFFF:
        raise ValueError("not a plain COFF object file")
    return machine


def coff_symbols(data):
    """A COFF object file's symbols, without their auxiliary records."""
    coff_machine(data)
    symbols_at, count = struct.unpack_from("<II", data, 8)
    symbols = []
    i = 0
    while i < count:
        name, value, section, storage_class, aux = struct.unpack_from(
            "<8sIhxxBB", data, symbols_at + 18 * i)
        if name[:4] == b"\0\0\0\0":
            name = _string_table_name(data, symbols_at, count, struct.unpack_from("<I", name, 4)[0])
        else:
            name = name.rstrip(b"\0").decode()
        symbols.append(Symbol(name, value, section, storage_class))
        i += 1 + aux
    return symbols


def undefined_symbols(data):
    """The names that a COFF object file refers to and leaves to the linker
    (an undefined external with a value is a common symbol, a definition)."""
    return {s.name for s in coff_symbols(data)
            if s.section == IMAGE_SYM_UNDEFINED and s.storage_class == IMAGE_SYM_CLASS_EXTERNAL
            and s.value == 0}


def nsis_files(data):
    """The data blocks (each file that the script packs, and the uninstaller)
    of an NSIS installer made with SetCompressor /SOLID lzma, in the order
    packed: the stub is followed, at a multiple of 512 bytes, by the first
    header (flags, signature, header length, data length) and then one raw
    LZMA stream of the script's header and the blocks, each after its
    length."""
    offset = next((o for o in range(0, len(data), 512) if data[o + 4:o + 20] == NSIS_SIGNATURE), None)
    if offset is None:
        raise ValueError("not an NSIS installer")
    _, _, _, length = struct.unpack_from("<I16sII", data, offset)
    stream = data[offset + 28:offset + length]
    props, dictionary = stream[0], struct.unpack_from("<I", stream, 1)[0]
    unpacked = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{
        "id": lzma.FILTER_LZMA1, "lc": props % 9, "lp": props // 9 % 5, "pb": props // 45,
        "dict_size": dictionary}]).decompress(stream[5:])
    at = 4 + struct.unpack_from("<I", unpacked)[0]
    files = []
    while at < len(unpacked):
        size = struct.unpack_from("<I", unpacked, at)[0]
        files.append(unpacked[at + 4:at + 4 + size])
        at += 4 + size
    return files
