#!/usr/bin/python3
"""Writes a C++ header with the glyphs of an X bitmap font (a PCF file, gzipped or not), so that
the web build draws its texts with the same pixels as GLUT's bitmap font of that name.

    pcf_glyphs.py FONT.pcf.gz OUTPUT.h

Only the printable ASCII characters (32 to 126) are kept: the game's texts use nothing else.
Each glyph row is a 32-bit word, its leftmost pixel in the highest bit.

GLUT's bitmap fonts were made from the X fonts of their day, in which ' and ` were drawn as the
typographic quotes and - as the minus sign; today's X fonts have those glyphs under their
Unicode code points (the font must be the ISO10646-1 one), and they are taken from there.
"""

import gzip
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_COMPRESSED_METRICS = 0x100
FIRST, LAST = 32, 126
# Characters drawn with another glyph of the font, as GLUT's fonts draw them.
DRAWN_AS = {0x27: 0x2019, 0x2D: 0x2212, 0x60: 0x2018}


class Table:
    """One table of the file: its format word and a reader in the byte order it names."""

    def __init__(self, data, offset):
        self.data = data
        self.format = struct.unpack_from("<i", data, offset)[0]
        self.big = bool(self.format & 4)
        self.pos = offset + 4

    def take(self, code):
        value = struct.unpack_from((">" if self.big else "<") + code, self.data, self.pos)
        self.pos += struct.calcsize(code)
        return value[0]


def read_tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF font")
    count = struct.unpack_from("<i", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[kind] = offset
    return tables


def font_name(data, offset):
    t = Table(data, offset)
    count = t.take("i")
    props = [(t.take("i"), t.take("b"), t.take("i")) for _ in range(count)]
    t.pos += (4 - count % 4) % 4
    t.take("i")  # size of the strings
    strings = t.pos

    def text(at):
        end = data.index(b"\0", strings + at)
        return data[strings + at:end].decode("latin-1")

    for name, is_string, value in props:
        if text(name) == "FONT" and is_string:
            return text(value)
    return "?"


def read_metrics(data, offset):
    t = Table(data, offset)
    metrics = []
    if t.format & PCF_COMPRESSED_METRICS:
        for _ in range(t.take("h")):
            lsb, rsb, width, ascent, descent = (t.take("B") - 0x80 for _ in range(5))
            metrics.append((lsb, rsb, width, ascent, descent))
    else:
        for _ in range(t.take("i")):
            lsb, rsb, width, ascent, descent, _attr = (t.take("h") for _ in range(6))
            metrics.append((lsb, rsb, width, ascent, descent))
    return metrics


def read_bitmaps(data, offset, metrics):
    t = Table(data, offset)
    count = t.take("i")
    offsets = [t.take("i") for _ in range(count)]
    t.pos += 16  # the four sizes, one per padding
    start = t.pos
    pad = 1 << (t.format & 3)
    msb_bit_first = bool(t.format & 8)
    unit = 1 << ((t.format >> 4) & 3)
    glyphs = []
    for index, (lsb, rsb, _width, ascent, descent) in enumerate(metrics):
        bits = rsb - lsb
        row_bytes = (bits + pad * 8 - 1) // (pad * 8) * pad
        rows = []
        for r in range(ascent + descent):
            row = bytearray(data[start + offsets[index] + r * row_bytes:][:row_bytes])
            if t.big != msb_bit_first and unit > 1:  # bytes within a scan unit swapped
                for u in range(0, row_bytes, unit):
                    row[u:u + unit] = row[u:u + unit][::-1]
            word = 0
            for i in range(bits):
                byte = row[i // 8]
                bit = (byte >> (7 - i % 8)) & 1 if msb_bit_first else (byte >> (i % 8)) & 1
                if bit:
                    word |= 1 << (31 - i)
            rows.append(word)
        glyphs.append(rows)
    return glyphs


def read_encodings(data, offset):
    t = Table(data, offset)
    min2, max2, min1, max1, _default = (t.take("h") for _ in range(5))
    index = {}
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            glyph = t.take("H")
            if glyph != 0xFFFF:
                index[(b1 << 8) | b2] = glyph
    return index


def main():
    source, output = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    tables = read_tables(data)
    name = font_name(data, tables[PCF_PROPERTIES])
    metrics = read_metrics(data, tables[PCF_METRICS])
    bitmaps = read_bitmaps(data, tables[PCF_BITMAPS], metrics)
    encoding = read_encodings(data, tables[PCF_BDF_ENCODINGS])

    entries, rows = [], []
    for code in range(FIRST, LAST + 1):
        glyph = encoding.get(DRAWN_AS.get(code, code))
        if glyph is None:
            entries.append("  {0, 0, 0, 0, 0, %d}," % len(rows))
            continue
        lsb, rsb, width, ascent, descent = metrics[glyph]
        if rsb - lsb > 32:
            sys.exit("glyph %d is wider than 32 pixels" % code)
        entries.append("  {%d, %d, %d, %d, %d, %d},  // %r" %
                       (lsb, width, ascent, rsb - lsb, ascent + descent, len(rows), chr(code)))
        rows.extend(bitmaps[glyph])

    text = [
        "// Made at build time by src/platform/web/pcf_glyphs.py from the X font",
        "// %s" % name,
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace veltrask::font {",
        "",
        "// One character: pixels from `left` to `left + columns` right of the pen, `ascent` rows",
        "// above the baseline down to `ascent - rows`; then the pen moves on by `advance`.",
        "struct glyph {",
        "  int left;",
        "  int advance;",
        "  int ascent;",
        "  int columns;",
        "  int rows;",
        "  int first_row;  // its top row in `glyph_rows`",
        "};",
        "",
        "inline constexpr int first_char = %d;" % FIRST,
        "inline constexpr int last_char = %d;" % LAST,
        "",
        "inline constexpr glyph glyphs[] = {",
        *entries,
        "};",
        "",
        "// Rows from the top, the leftmost pixel in the highest bit.",
        "inline constexpr std::uint32_t glyph_rows[] = {",
    ]
    for i in range(0, len(rows), 6):
        text.append("  " + " ".join("0x%08xU," % r for r in rows[i:i + 6]))
    text += ["};", "", "}  // namespace veltrask::font", ""]
    with open(output + ".new", "w") as f:
        f.write("\n".join(text))
    import os
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
