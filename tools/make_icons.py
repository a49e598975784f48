#!/usr/bin/env python3
"""Draws the program icon (a window with drawn curtains) as PNG files and one ICO.

Run from the repository root: python3 tools/make_icons.py
Writes resources/icons/app-{size}.png and resources/icons/app.ico, and the small
chevron that drop-down lists show (resources/icons/chevron-down.png).
"""
import math
import struct
import zlib
from pathlib import Path

OUT = Path("resources/icons")
SIZES = [16, 24, 32, 48, 64, 128, 256]
ICO_SIZES = [16, 24, 32, 48, 64, 256]
SAMPLES = 4


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(u, v):
    """u, v in 0..1; returns (r, g, b, a) with components 0..1."""
    if not inside_rounded(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return (0, 0, 0, 0)
    base = mix((0.16, 0.42, 0.86), (0.09, 0.27, 0.62), v)
    # The window pane.
    if 0.2 <= u <= 0.8 and 0.24 <= v <= 0.82:
        base = (0.93, 0.96, 1.0)
    # The curtain rod.
    if 0.14 <= u <= 0.86 and 0.17 <= v <= 0.22:
        return (1.0, 1.0, 1.0, 1.0)
    # Two curtain panels with soft folds, gathered towards the sides.
    for left in (True, False):
        edge = 0.2 + 0.17 * (v - 0.22) / 0.6 if left else 0.8 - 0.17 * (v - 0.22) / 0.6
        within = (0.16 <= u <= edge) if left else (edge <= u <= 0.84)
        if 0.22 <= v <= 0.86 and within:
            fold = 0.5 + 0.5 * math.cos(u * math.pi * 18)
            return mix((0.98, 0.78, 0.36, 1.0), (0.93, 0.6, 0.2, 1.0), fold)
    return base + (1.0,)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def chevron_at(u, v):
    """A grey downward chevron with round ends (#6B7280)."""
    d = min(segment_distance(u, v, 0.2, 0.36, 0.5, 0.66), segment_distance(u, v, 0.5, 0.66, 0.8, 0.36))
    if d > 0.075:
        return (0, 0, 0, 0)
    return (0x6B / 255, 0x72 / 255, 0x80 / 255, 1.0)


def render(size, colour_at=colour_at):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at((x + (sx + 0.5) / SAMPLES) / size,
                                           (y + (sy + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [int(round(255 * acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(255 * alpha))])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    pngs = {}
    for size in SIZES:
        pngs[size] = render(size)
        (OUT / f"app-{size}.png").write_bytes(pngs[size])
    entries = b""
    images = b""
    offset = 6 + 16 * len(ICO_SIZES)
    for size in ICO_SIZES:
        data = pngs[size]
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    (OUT / "app.ico").write_bytes(struct.pack("<HHH", 0, 1, len(ICO_SIZES)) + entries + images)
    (OUT / "chevron-down.png").write_bytes(render(48, chevron_at))


if __name__ == "__main__":
    main()
