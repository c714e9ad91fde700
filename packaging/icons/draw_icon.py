#!/usr/bin/env python3
"""Draws the game's icon at the usual hicolor sizes: the random tunnel seen from inside, its
yellow and green segments shrinking towards the far end, a red bar across it.

    draw_icon.py OUTPUT_FOLDER    writes OUTPUT_FOLDER/SIZE.png for every size

The pictures are committed; run this only to change them.
"""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel and axis
YELLOW = (235, 220, 40)
GREEN = (40, 170, 60)
RED = (220, 30, 30)
FAR = (8, 10, 20)


def write_png(path, size, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def colour_at(x, y):
    """The picture at (x, y) in [-1, 1] (y down), or None outside the rounded square."""
    corner = 0.28
    cx, cy = max(abs(x) - (1 - corner), 0), max(abs(y) - (1 - corner), 0)
    if cx * cx + cy * cy > corner * corner:
        return None
    # Frames recede towards a vanishing point a little above the centre, as the floor sinks.
    vx, vy = 0.0, -0.12
    scale = 1.0
    for k in range(14):
        inner = scale * 0.78
        hx, hy = inner, inner * 1.15
        ox, oy = vx * (1 - inner), vy * (1 - inner)
        if abs(x - ox) > hx or abs(y - oy) > hy:
            shade = 1.0 - 0.06 * k
            base = YELLOW if k % 2 == 0 else GREEN
            if k == 3 and -0.05 * scale < (y - oy) / scale < 0.18 * scale:
                base = RED
            return tuple(int(c * shade) for c in base)
        if k == 3 and 0.0 < (y - oy) < 0.2 * inner:  # the bar across the passage
            return RED
        scale = inner
    return FAR


def draw(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / size) * 2 - 1
                    y = ((py + (sy + 0.5) / SAMPLES) / size) * 2 - 1
                    colour = colour_at(x, y)
                    if colour is not None:
                        total = [t + c for t, c in zip(total, (*colour, 255))]
            n = SAMPLES * SAMPLES
            alpha = total[3] / n
            if alpha == 0:
                row += [0, 0, 0, 0]
            else:
                covered = total[3] / 255
                row += [round(total[0] / covered), round(total[1] / covered),
                        round(total[2] / covered), round(alpha)]
        rows.append(row)
    return rows


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(folder, f"{size}.png"), size, draw(size))


if __name__ == "__main__":
    main()
