#!/usr/bin/env python3
"""Draws the zelk mark: three lines of text turning into a play button on a
rounded blue tile. Writes public/logo-32.png and public/logo-128.png.

Pure Python (zlib + struct) so that it runs anywhere; each pixel is
supersampled for smooth edges."""
import struct
import zlib
from pathlib import Path

SUPER = 4


def inside_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def shade(u, v):
    """Colour of the mark at unit coordinates (u, v) in [0, 1], or None."""
    if not inside_rounded_rect(u, v, 0.02, 0.02, 0.98, 0.98, 0.22):
        return None
    # Tile: diagonal gradient from blue (#2563eb) to cyan (#22d3ee).
    t = (u + v) / 2
    tile = (
        int(0x25 + (0x22 - 0x25) * t),
        int(0x63 + (0xD3 - 0x63) * t),
        int(0xEB + (0xEE - 0xEB) * t),
        255,
    )
    white = (255, 255, 255, 255)
    # Three text lines of shrinking length on the left.
    for row, length in ((0.32, 0.30), (0.50, 0.22), (0.68, 0.14)):
        if inside_rounded_rect(u, v, 0.17, row - 0.045, 0.17 + length, row + 0.045, 0.045):
            return white
    # The play triangle on the right.
    if inside_triangle(u, v, (0.52, 0.27), (0.52, 0.73), (0.85, 0.50)):
        return white
    return tile


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    u = (px + (sx + 0.5) / SUPER) / size
                    v = (py + (sy + 0.5) / SUPER) / size
                    colour = shade(u, v)
                    if colour is None:
                        continue
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 255
            n = SUPER * SUPER
            alpha = acc[3] / n
            if alpha == 0:
                row += bytes(4)
            else:
                covered = acc[3] / 255
                row += bytes(
                    [round(acc[0] / covered), round(acc[1] / covered), round(acc[2] / covered), round(alpha)]
                )
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(pixels, 9))
        + chunk(b"IEND", b"")
    )


def main():
    out = Path(__file__).resolve().parent.parent / "public"
    out.mkdir(exist_ok=True)
    for size in (32, 128):
        (out / f"logo-{size}.png").write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()
