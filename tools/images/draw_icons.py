#!/usr/bin/env python3
"""Draws the seven 32-pixel ribbon images (RGBA PNG) into src/shell/images/.

Simple flat shapes on a transparent background; run again after changing a shape.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


class Canvas:
    def __init__(self):
        self.p = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c, w=1):
        for i in range(w):
            self.rect(x0 + i, y0 + i, x1 - i, y0 + i, c)
            self.rect(x0 + i, y1 - i, x1 - i, y1 - i, c)
            self.rect(x0 + i, y0 + i, x0 + i, y1 - i, c)
            self.rect(x1 - i, y0 + i, x1 - i, y1 - i, c)

    def disc(self, cx, cy, r, c, inner=-1.0):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if inner < d <= r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, w=2):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            self.rect(int(x - w / 2 + 0.5), int(y - w / 2 + 0.5), int(x + w / 2 - 0.5), int(y + w / 2 - 0.5), c)


BLUE = (38, 110, 190, 255)
DARK = (40, 48, 60, 255)
ORANGE = (235, 140, 30, 255)
GREEN = (60, 160, 80, 255)
GREY = (150, 158, 170, 255)
WHITE = (255, 255, 255, 255)
FAINT = (38, 110, 190, 90)


def params():
    c = Canvas()
    c.rect(5, 3, 26, 28, WHITE)
    c.frame(5, 3, 26, 28, DARK)
    for i, y in enumerate((8, 14, 20)):
        c.rect(8, y, 11, y + 2, BLUE)
        c.rect(14, y + 1, 23 - 3 * (i % 2), y + 1, DARK)
    return c


def sync():
    c = Canvas()
    c.disc(16, 16, 12, BLUE, inner=8.5)
    c.rect(14, 2, 23, 9, (0, 0, 0, 0))
    c.rect(9, 23, 18, 30, (0, 0, 0, 0))
    c.line(22, 4, 27, 9, BLUE)
    c.line(10, 28, 5, 23, BLUE)
    return c


def save():
    c = Canvas()
    c.rect(4, 4, 27, 27, BLUE)
    c.rect(9, 4, 22, 12, WHITE)
    c.rect(18, 6, 20, 10, DARK)
    c.rect(8, 17, 23, 27, WHITE)
    for y in (20, 23):
        c.rect(10, y, 21, y, GREY)
    return c


def xml():
    c = Canvas()
    c.rect(6, 2, 25, 29, WHITE)
    c.frame(6, 2, 25, 29, DARK)
    c.line(13, 11, 9, 16, ORANGE)
    c.line(9, 16, 13, 21, ORANGE)
    c.line(18, 11, 22, 16, ORANGE)
    c.line(22, 16, 18, 21, ORANGE)
    c.line(17, 10, 14, 22, DARK, w=1)
    return c


def db_local():
    c = Canvas()
    for top in (5, 13, 21):
        c.rect(7, top, 24, top + 6, GREEN)
        c.rect(7, top, 24, top, DARK)
    c.frame(6, 4, 25, 28, DARK)
    return c


def korvex4d():
    c = Canvas()
    # a small building growing floor by floor
    c.rect(5, 23, 26, 28, BLUE)
    c.rect(7, 16, 24, 21, BLUE)
    c.rect(9, 9, 22, 14, FAINT)
    c.frame(9, 9, 22, 14, BLUE)
    c.rect(11, 4, 20, 7, FAINT)
    for x in (9, 14, 19):
        c.rect(x, 25, x + 2, 26, WHITE)
        c.rect(x, 18, x + 2, 19, WHITE)
    return c


def opacity():
    c = Canvas()
    c.disc(12, 16, 9, BLUE)
    c.disc(20, 16, 9, FAINT)
    c.disc(20, 16, 9, BLUE, inner=8.0)
    return c


ICONS = {
    "params_32.png": params,
    "sync_32.png": sync,
    "save_32.png": save,
    "xml_32.png": xml,
    "db_local_32.png": db_local,
    "Korvex4D_32.png": korvex4d,
    "opacity_32.png": opacity,
}

if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src/shell/images"
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in ICONS.items():
        (out / name).write_bytes(png(draw().p))
