#!/usr/bin/python3
"""Converts an 8-bit RGB or RGBA PNG, as rsvg-convert writes it, into a
24-bit BMP of version 3 (BITMAPINFOHEADER), the kind that the installer's
pages show. Alpha is dropped: the picture is drawn on an opaque background.
The BMP holds nothing but the pixels, so the same PNG gives the same bytes.

Usage: png-to-bmp.py IN.png OUT.bmp
"""
import struct
import sys
import zlib

CHANNELS = {2: 3, 6: 4}  # samples per pixel by PNG colour type


def png_rows(data):
    """The PNG's width, height, samples per pixel and unfiltered rows."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, kind = struct.unpack_from(">I4s", data, offset)
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise SystemExit("a PNG of depth %d, colour type %d, interlace %d: only 8-bit RGB or RGBA, "
                         "not interlaced" % (depth, colour, interlace))
    step = CHANNELS[colour]
    stride = width * step
    raw = zlib.decompress(idat)
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xff
            elif kind == 2:
                line[i] = (line[i] + up) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xff
            elif kind == 4:
                estimate = left + up - corner
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - corner))
                line[i] = (line[i] + (left, up, corner)[distances.index(min(distances))]) & 0xff
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows


def bmp(width, height, step, rows):
    """A bottom-up 24-bit BMP of the rows, each padded to four bytes."""
    padding = b"\0" * (-width * 3 % 4)
    pixels = b"".join(b"".join(bytes((row[x + 2], row[x + 1], row[x])) for x in range(0, width * step, step))
                      + padding for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        picture = bmp(*png_rows(f.read()))
    with open(sys.argv[2], "wb") as f:
        f.write(picture)


if __name__ == "__main__":
    main()
