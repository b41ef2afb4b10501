/*
 * Turns one screen position into a plane position through the matrix, rounds it down to a whole
 * pixel and looks that up in VRAM. It keeps no state and reads only its arguments and VRAM.
 */
#include "support/mode7_reference.h"

#include "core/state.h"

namespace {

s32 sext13(s32 v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); }
// The difference of scroll and centre keeps 10 bits and its sign.
s32 clip10(s32 d) { return d < 0 ? (d | ~0x3FF) : (d & 0x3FF); }

u8 tile_pixel(u32 tile, s64 tx, s64 ty) {
    return g_mem.vram[(128 * tile + 16 * static_cast<u32>(ty & 7) + 2 * static_cast<u32>(tx & 7) + 1) & 0xFFFF];
}

}  // namespace

int mode7_plane_pixel(const Mode7Line& m, s32 hscroll, s32 vscroll, s32 column, s32 row, u32 over) {
    s32 cx = sext13(m.x), cy = sext13(m.y);
    s32 dx = clip10(sext13(hscroll) - cx), dy = clip10(sext13(vscroll + 1) - cy);
    s64 xx = static_cast<s64>(column) + dx, yy = static_cast<s64>(row) + dy;
    s64 u = m.a * xx + m.b * yy + cx * 256, v = m.c * xx + m.d * yy + cy * 256;
    // Division truncates toward zero, so negative values are rounded down by hand: -1 and -256
    // both give -1, and -257 gives -2.
    s64 tx = u >= 0 ? u / 256 : -((-u + 255) / 256);
    s64 ty = v >= 0 ? v / 256 : -((-v + 255) / 256);
    bool outside = tx < 0 || tx > 1023 || ty < 0 || ty > 1023;
    if (over < 2) {
        tx &= 1023;
        ty &= 1023;
    } else if (outside) {
        if (over == 2) return -1;
        return tile_pixel(0, tx, ty);
    }
    // Tile numbers sit in even bytes, pixels in odd ones.
    u32 tile = g_mem.vram[2 * (128 * (ty >> 3) + (tx >> 3))];
    return tile_pixel(tile, tx, ty);
}
