#!/usr/bin/env python3
"""Draws the small source pictures of the shipped textures as PNG files.

The pictures are committed; run this only to change them. The build scales each to the game's
256 x 256 raw texture with `veltrask3d-level texture`.
"""
import random
import struct
import zlib

SIZE = 64


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(v)))


def stone(rand):
    """Grey blocks in courses, with dark mortar and speckles."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            course = y // 16
            shift = 16 if course % 2 else 0
            mortar = y % 16 == 0 or (x + shift) % 32 == 0
            base = 70 if mortar else 128 + 12 * ((((x + shift) // 32) + course) % 3)
            grain = rand.randint(-14, 14)
            row.append((clamp(base + grain), clamp(base + grain - 4), clamp(base + grain - 10)))
        rows.append(row)
    return rows


def crate(rand):
    """Wooden planks with a frame and a diagonal brace."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            frame = x < 6 or x >= SIZE - 6 or y < 6 or y >= SIZE - 6
            brace = abs(x - y) < 4
            seam = y % 13 == 0
            shade = 150 if frame or brace else (95 if seam else 125)
            grain = rand.randint(-10, 10) + (6 if (x * 3 + y) % 11 < 2 else 0)
            row.append((clamp(shade + 45 + grain), clamp(shade - 5 + grain), clamp(shade - 70 + grain)))
        rows.append(row)
    return rows


def ice(rand):
    """Pale blue cracked ice."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            crack = (x * 7 + y * 3) % 29 == 0 or (x * 2 - y * 5) % 31 == 0
            base = 150 if crack else 205
            grain = rand.randint(-8, 8)
            row.append((clamp(base - 40 + grain), clamp(base + grain), clamp(255 + grain)))
        rows.append(row)
    return rows


def brick(rand):
    """Red bricks in a running bond, with pale mortar."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            course = y // 8
            shift = 8 if course % 2 else 0
            mortar = y % 8 == 7 or (x + shift) % 16 == 15
            if mortar:
                base = (170, 160, 145)
            else:
                tone = 10 * ((((x + shift) // 16) * 7 + course * 3) % 4)
                base = (150 + tone, 62 + tone // 2, 44)
            grain = rand.randint(-12, 12)
            row.append(tuple(clamp(v + grain) for v in base))
        rows.append(row)
    return rows


def metal(rand):
    """Brushed steel plates with rivets at their corners."""
    rows = []
    for y in range(SIZE):
        streak = rand.randint(-10, 10)
        row = []
        for x in range(SIZE):
            px, py = x % 32, y % 32
            seam = px == 0 or py == 0
            rivet = (px - 5) ** 2 + (py - 5) ** 2 <= 4 or (px - 26) ** 2 + (py - 26) ** 2 <= 4
            base = 60 if seam else (200 if rivet else 140)
            grain = streak + rand.randint(-5, 5)
            row.append((clamp(base + grain - 6), clamp(base + grain), clamp(base + grain + 10)))
        rows.append(row)
    return rows


def hazard(rand):
    """Yellow and black warning stripes, worn at the edges."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            yellow = ((x + y) // 8) % 2 == 0
            grain = rand.randint(-15, 15)
            if yellow:
                row.append((clamp(235 + grain), clamp(190 + grain), clamp(30 + grain)))
            else:
                row.append((clamp(30 + grain), clamp(28 + grain), clamp(26 + grain)))
        rows.append(row)
    return rows


if __name__ == "__main__":
    rand = random.Random(3)
    # New pictures go at the end, so that the random numbers of the earlier ones stay the same.
    pictures = (("stone", stone), ("crate", crate), ("ice", ice), ("brick", brick),
                ("metal", metal), ("hazard", hazard))
    for name, draw in pictures:
        write_png(name + ".png", draw(rand))
