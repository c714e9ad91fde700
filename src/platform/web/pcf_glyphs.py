#!/usr/bin/python3
"""Writes a C++ header with the glyphs of an X bitmap font (a PCF file, gzipped or not), read
with FreeType, so that the web build draws its texts with the same pixels as GLUT's bitmap font
of that name.

    pcf_glyphs.py FONT.pcf.gz OUTPUT.h

Only the printable ASCII characters (32 to 126) are kept: the game's texts use nothing else.
Each glyph row is a 32-bit word, its leftmost pixel in the highest bit.

GLUT's bitmap fonts were made from the X fonts of their day, in which ' and ` were drawn as the
typographic quotes and - as the minus sign; today's X fonts have those glyphs under their
Unicode code points (the font must be the ISO10646-1 one), and they are taken from there.
"""

import ctypes
import os
import sys

import freetype
import freetype.raw

FIRST, LAST = 32, 126
# Characters drawn with another glyph of the font, as GLUT's fonts draw them.
DRAWN_AS = {0x27: 0x2019, 0x2D: 0x2212, 0x60: 0x2018}
BDF_PROPERTY_TYPE_ATOM = 1


class BdfValue(ctypes.Union):
    _fields_ = [("atom", ctypes.c_char_p), ("integer", ctypes.c_int32),
                ("cardinal", ctypes.c_uint32)]


class BdfProperty(ctypes.Structure):
    """FreeType's BDF_PropertyRec: one property of an X font."""
    _fields_ = [("type", ctypes.c_int), ("u", BdfValue)]


def font_name(face):
    """The font's FONT property: its X logical font description."""
    get = freetype.raw.FT_Get_BDF_Property
    get.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(BdfProperty)]
    get.restype = ctypes.c_int
    prop = BdfProperty()
    if get(ctypes.cast(face._FT_Face, ctypes.c_void_p), b"FONT", ctypes.byref(prop)) != 0:
        return "?"
    if prop.type != BDF_PROPERTY_TYPE_ATOM or not prop.u.atom:
        return "?"
    return prop.u.atom.decode("latin-1")


def glyph_of(face, code):
    """(left, advance, ascent, columns, rows, [row words]) of the font's glyph for `code`, or
    None where the font has none."""
    index = face.get_char_index(code)
    if index == 0:
        return None
    face.load_glyph(index, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_MONO)
    slot = face.glyph
    bitmap = slot.bitmap
    if bitmap.pixel_mode != freetype.FT_PIXEL_MODE_MONO:
        sys.exit("glyph %d is not a one-bit bitmap" % code)
    columns, rows = bitmap.width, bitmap.rows
    if columns > 32:
        sys.exit("glyph %d is wider than 32 pixels" % code)
    buffer = bitmap.buffer
    words = []
    for r in range(rows):
        row = buffer[r * bitmap.pitch:(r + 1) * bitmap.pitch]
        word = 0
        for i in range(columns):
            if (row[i // 8] >> (7 - i % 8)) & 1:
                word |= 1 << (31 - i)
        words.append(word)
    return slot.bitmap_left, slot.advance.x >> 6, slot.bitmap_top, columns, rows, words


def main():
    source, output = sys.argv[1], sys.argv[2]
    face = freetype.Face(source)
    face.select_charmap(freetype.FT_ENCODING_UNICODE)
    name = font_name(face)

    entries, rows = [], []
    for code in range(FIRST, LAST + 1):
        glyph = glyph_of(face, DRAWN_AS.get(code, code))
        if glyph is None:
            entries.append("  {0, 0, 0, 0, 0, %d}," % len(rows))
            continue
        left, advance, ascent, columns, height, words = glyph
        entries.append("  {%d, %d, %d, %d, %d, %d},  // %r" %
                       (left, advance, ascent, columns, height, len(rows), chr(code)))
        rows.extend(words)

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
    # Written whole: a new file beside the header, then put in its place.
    with open(output + ".new", "w") as f:
        f.write("\n".join(text))
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
