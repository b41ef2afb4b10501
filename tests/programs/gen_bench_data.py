#!/usr/bin/env python3
"""Writes the tile, map, palette and HDMA tables of the benchmark programs
(bench_*.s) into the directory given as the only argument."""
import math
import os
import struct
import sys

out_dir = sys.argv[1]


def write(name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(bytes(data))


def planar(pix, depth):
    """One 8x8 tile in the SNES bit-plane layout; pix(x, y) is the colour index."""
    out = []
    for pair in range(depth // 2):
        for row in range(8):
            for half in range(2):
                bit = pair * 2 + half
                out.append(sum(((pix(x, row) >> bit) & 1) << (7 - x) for x in range(8)))
    return out


def words(values):
    return b"".join(struct.pack("<H", v & 0xFFFF) for v in values)


def bgr(r, g, b):
    return (r & 31) | (g & 31) << 5 | (b & 31) << 10


def hdma_table(per_line, unit):
    """Repeat-mode HDMA table for 224 lines in two blocks of 112; per_line(l)
    gives the bytes of line l, `unit` bytes each."""
    out = bytearray()
    for block in range(2):
        out.append(0x80 | 112)
        for l in range(block * 112, block * 112 + 112):
            b = per_line(l)
            assert len(b) == unit
            out += b
    out.append(0)
    return out


# Mode 7: a 128x128 map of 16 patterned tiles; matrix and centre per line.
m7_map = [((r // 4 + c // 4) % 8) + 8 * (((r // 16) ^ (c // 16)) & 1) for r in range(128) for c in range(128)]
write("bench_m7_map.bin", m7_map)
m7_tiles = []
for t in range(16):
    for y in range(8):
        for x in range(8):
            v = (t * 16 + (x + y) % 8 + 1 + (8 if x == 0 or y == 0 else 0)) & 255
            m7_tiles.append(v or 1)
write("bench_m7_tiles.bin", m7_tiles)
write("bench_m7_pal.bin", words(bgr((i >> 4) * 2 + (i & 15), 31 - (i >> 4) * 2, (i & 15) * 2) for i in range(256)))
m7_rows = {
    "a": lambda l: 20480 // (l + 40),
    "b": lambda l: ((l % 64) - 32) * 3,
    "c": lambda l: -(((l % 64) - 32) * 3),
    "d": lambda l: 20480 // (l + 40),
    "x": lambda l: 512 + (l >> 2) % 16 - 8,
    "y": lambda l: 512 + l // 2,
}
for name, f in m7_rows.items():
    write("bench_m7_hdma_%s.bin" % name, hdma_table(lambda l, f=f: words([f(l)]), 2))

# 256 colours per line: mode 3, an 8 bpp BG1 over a 4 bpp BG2; six channels
# rewrite one colour each per line, one the fixed colour, one BG2's scroll.
write("bench_pal_tiles8.bin", sum((planar(lambda x, y, t=t: ((t * 8 + x + y) & 255) or 1, 8) for t in range(32)), []))
write("bench_pal_map1.bin", words(((r * 3 + c) % 32) for r in range(32) for c in range(32)))
write("bench_pal_tiles4.bin", sum((planar(lambda x, y, t=t: ((x ^ y) & 7) + 1 + (t & 1) * 7, 4) for t in range(8)), []))
write("bench_pal_map2.bin", words(((r + c) % 8) | (((r // 2) % 8) << 10) for r in range(32) for c in range(32)))
write("bench_pal_pal.bin", words(bgr(i, i >> 3, (255 - i) >> 3) for i in range(256)))
for k in range(6):
    write("bench_pal_hdma%d.bin" % k,
          hdma_table(lambda l, k=k: bytes([(k * 43 + l * 3) & 255] * 2) +
                     words([bgr(l >> 3, k * 5, 31 - (l >> 3))]), 4))
write("bench_pal_hdma_fixed.bin", hdma_table(lambda l: bytes([0x80 | ((l >> 3) & 31)]), 1))
write("bench_pal_hdma_scroll.bin", hdma_table(lambda l: words([abs(l % 32 - 16)]), 2))

# Sprites: four 32x32 rings (tiles 0-63 in rows of 16), two 4 bpp layers and
# a 2 bpp layer; the OAM image of 128 large sprites.
spr_tiles = [[0] * 32 for _ in range(64)]
for s in range(4):
    for cy in range(4):
        for cx in range(4):
            def ring(x, y, s=s, cx=cx, cy=cy):
                px, py = cx * 8 + x, cy * 8 + y
                d = math.sqrt((px - 15.5) ** 2 + (py - 15.5) ** 2)
                return 0 if d >= 16 or d < 4 + s else 1 + (int(d) // 2 + s * 3) % 15
            spr_tiles[s * 4 + cx + cy * 16] = planar(ring, 4)
write("bench_spr_tiles.bin", sum(spr_tiles, []))
write("bench_spr_bg4.bin", sum((planar(lambda x, y, t=t: (x * (t + 1) + y) % 15 + 1 if (x + y + t) % 5 else 0, 4)
                               for t in range(16)), []))
write("bench_spr_bg2.bin", sum((planar(lambda x, y, t=t: (x + y * t) % 3 + 1 if (x ^ y) & 2 else 0, 2)
                               for t in range(8)), []))
write("bench_spr_map1.bin", words(((r + c) % 16) | (((r // 4) % 8) << 10) | ((c & 8) << 10)
                                  for r in range(32) for c in range(32)))
write("bench_spr_map2.bin", words(((r * 5 + c * 3) % 16) | (((c // 4) % 8) << 10) | (0x4000 if r & 1 else 0)
                                  for r in range(32) for c in range(32)))
write("bench_spr_map3.bin", words(((r + 2 * c) % 8) | (((r + c) % 8) << 10) for r in range(32) for c in range(32)))
write("bench_spr_pal.bin", words(bgr(i * 7, i * 3 + (i >> 4), 31 - i) if i & 15 else 0 for i in range(256)))
oam = bytearray()
for i in range(128):
    oam += bytes([(i * 37) & 255, (i * 23) % 224, (i % 4) * 4, ((i % 8) << 1) | (((i >> 3) & 3) << 4)])
oam += bytes([0xAA] * 32)
write("bench_spr_oam.bin", oam)
write("bench_spr_speed.bin", bytes([1 + (i % 3) for i in range(128)]))

# Super FX: the map of its 256x128 4 bpp screen (tiles column by column) and
# 16 colours.
write("bench_fx_map.bin", words((c * 16 + r) if r < 16 else 512 for r in range(32) for c in range(32)))
write("bench_fx_pal.bin", words(bgr(i * 2, 31 - i * 2, (i * 5) & 31) for i in range(16)))

# SA-1: 2 bpp tiles 0-511 over the first 16 map rows, repeated below.
write("bench_sa1_map.bin", words((r % 16) * 32 + c for r in range(32) for c in range(32)))
write("bench_sa1_pal.bin", words([bgr(0, 0, 4), bgr(31, 8, 0), bgr(8, 31, 8), bgr(31, 31, 31)] * 8))
