#!/usr/bin/env python3
"""Draws the program's main icon and writes it as a Windows .ico file.

usage: make_icon.py OUTPUT.ico

Two 32 by 32 images: one in 256 colours and one in the 16 standard colours, for displays that
show no more. The picture: a yellow lightning flash on a blue rounded square, the rest
transparent.
"""
import struct
import sys

SIZE = 32
SUPER = 4  # samples per pixel along each axis, for the edges of the flash

# The flash, in pixel coordinates of the 32 by 32 image.
BOLT = [(19.5, 2.5), (7.0, 17.5), (14.5, 17.5), (11.0, 29.5), (25.5, 12.5), (17.5, 12.5), (22.5, 2.5)]

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded_square(x, y, margin=1.0, radius=6.0):
    lo, hi = margin, SIZE - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def coverage(px, py, test):
    hits = 0
    for sy in range(SUPER):
        for sx in range(SUPER):
            if test(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER):
                hits += 1
    return hits / (SUPER * SUPER)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def draw16():
    """The same picture in the standard colours, without shading: navy, a blue rim, yellow."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if coverage(x, y, inside_rounded_square) < 0.5:
                row.append(None)
            elif coverage(x, y, lambda u, v: inside_polygon(u, v, BOLT)) >= 0.5:
                row.append((255, 255, 0))
            elif not inside_rounded_square(x - 1.2, y - 1.2, margin=1.0):
                row.append((0, 0, 255))
            else:
                row.append((0, 0, 128))
        rows.append(row)
    return rows


def draw():
    """Rows of (r, g, b) or None for a transparent pixel, top row first."""
    rows = []
    for y in range(SIZE):
        t = y / (SIZE - 1)
        background = mix((52, 110, 220), (16, 36, 120), t)
        bolt = mix((255, 240, 80), (255, 170, 0), t)
        row = []
        for x in range(SIZE):
            if coverage(x, y, inside_rounded_square) < 0.5:
                row.append(None)
                continue
            # A lighter rim on the top and left edge gives the square some depth.
            rim = not inside_rounded_square(x - 1.2, y - 1.2, margin=1.0)
            base = mix(background, (150, 190, 255), 0.6) if rim else background
            c = coverage(x, y, lambda u, v: inside_polygon(u, v, BOLT))
            row.append(mix(base, bolt, c))
        rows.append(row)
    return rows


def nearest(color, palette):
    return min(range(len(palette)), key=lambda i: sum((color[k] - palette[i][k]) ** 2 for k in range(3)))


def palette_of(rows):
    colors = sorted({c for row in rows for c in row if c is not None})
    if len(colors) <= 255:
        return [(0, 0, 0)] + colors
    # Too many shades: the 6 by 6 by 6 colour cube serves.
    levels = [0, 51, 102, 153, 204, 255]
    return [(0, 0, 0)] + [(r, g, b) for r in levels for g in levels for b in levels]


def image(rows, palette, bits):
    """One icon image: header, palette, colour bits and the transparency mask, rows bottom up."""
    indexes = [[0 if c is None else nearest(c, palette) for c in row] for row in rows]
    color_bits = b''
    mask_bits = b''
    for y in reversed(range(SIZE)):
        if bits == 8:
            line = bytes(indexes[y])
        else:
            line = bytes((indexes[y][x] << 4) | indexes[y][x + 1] for x in range(0, SIZE, 2))
        color_bits += line
        mask = 0
        for x in range(SIZE):
            mask = (mask << 1) | (1 if rows[y][x] is None else 0)
        mask_bits += struct.pack('>I', mask)
    entries = 1 << bits
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in (palette + [(0, 0, 0)] * entries)[:entries])
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, bits, 0, len(color_bits) + len(mask_bits), 0, 0, 0, 0)
    return header + pal + color_bits + mask_bits


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rows = draw()
    images = [(16, 4, image(draw16(), VGA16, 4)), (0, 8, image(rows, palette_of(rows), 8))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for color_count, bits, data in images:
        out += struct.pack('<BBBBHHII', SIZE, SIZE, color_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(sys.argv[1], 'wb') as f:
        f.write(out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
