"""What an installer leaves in a Wine prefix, read from the files that Wine
writes: a shortcut's target, working folder and icon (a reader of the .lnk
format), the keys and values of the prefix's user.reg once the prefix's
server has ended, and the uninstall entries named addrcheck among them."""

import os
import re
import struct

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def read_lnk(path):
    """The target, working folder and icon (location, index) of a shell link
    (.lnk) file, in the binary format that Windows and Wine write."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C:
        raise ValueError("not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    offset = header_size
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        size, _, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, offset)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath

            def ansi(at):
                return data[at:data.index(b"\0", at)].decode("latin-1")

            target = ansi(offset + base) + ansi(offset + suffix)
        offset += size
    unicode = bool(flags & 0x80)
    strings = {}
    # The string data, in this order, each present when its flag is set.
    for flag, name in ((0x4, "name"), (0x8, "relative path"), (0x10, "working folder"),
                       (0x20, "arguments"), (0x40, "icon location")):
        if flags & flag:
            count, = struct.unpack_from("<H", data, offset)
            offset += 2
            size = count * 2 if unicode else count
            raw = data[offset:offset + size]
            # Wine counts a terminating NUL in an empty string.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            offset += size
    return {"target": target, "working folder": strings.get("working folder"),
            "arguments": strings.get("arguments", ""),
            "icon": (strings.get("icon location"), icon_index)}


def unescape(text):
    """A name or string of a Wine registry file, which writes a letter beyond
    ASCII as \\x and up to four hex digits."""
    out, i = [], 0
    while i < len(text):
        hex_digits = re.match(r"\\x([0-9a-fA-F]{1,4})", text[i:])
        if hex_digits:
            out.append(chr(int(hex_digits.group(1), 16)))
            i += len(hex_digits.group(0))
        elif text[i] == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_registry(path):
    """The keys of a Wine registry file (user.reg): key name -> {value name:
    str or int}, for the string and DWORD values."""
    keys, values = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                name = unescape(line[1:line.rindex("]")])
                values = keys.setdefault(name, {})
            elif values is not None and line.startswith('"') and '"=' in line:
                name, _, value = line[1:].partition('"=')
                if value.startswith('"') and value.endswith('"'):
                    values[unescape(name)] = unescape(value[1:-1])
                elif value.startswith("dword:"):
                    values[unescape(name)] = int(value[len("dword:"):], 16)
    return keys


def registry(wine):
    """The keys of the prefix's user.reg (read_registry), which Wine has
    written once the prefix's server has ended."""
    return read_registry(os.path.join(wine.prefix, "user.reg"))


def entries(registry):
    """The uninstall entries named addrcheck: key name -> values."""
    return {k: v for k, v in registry.items()
            if k.lower().startswith(UNINSTALL_KEY.lower() + "\\") and v.get("DisplayName") == "addrcheck"}
