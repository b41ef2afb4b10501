// Bit-plane tiles decoded to one byte per pixel, and palette selection.
#include <cstring>

#include "core/state.h"
#include "render/gfx.h"

LayerParams g_layer;
DirectColourTable g_direct_colour;
TileDecoder g_tile_decoder = gfx_decode_tile_4bpp;
u32 g_last_blank_tile = 0xFFFFFFFFu;

namespace {

// Each plane byte spread to eight pixel bytes (leftmost pixel first) of 0 or
// 1, as two words in memory order, so that a row is the planes' spreads
// shifted by their plane numbers and added.
struct PlaneSpread {
    u32 half[256][2];
    PlaneSpread() {
        for (u32 b = 0; b < 256; b++) {
            u8 bytes[8];
            for (u32 x = 0; x < 8; x++) bytes[x] = static_cast<u8>((b >> (7 - x)) & 1);
            memcpy(half[b], bytes, 8);
        }
    }
};
const PlaneSpread kSpread;

// planes / 2 pairs of interleaved bit planes, 16 bytes per pair.
template <u32 Pairs>
u8 decode_tile(u8* dest, u32 address) {
    const u8* vram = g_mem.vram;
    u32 any = 0;
    for (u32 r = 0; r < 8; r++) {
        u32 lo = 0, hi = 0;
        for (u32 p = 0; p < Pairs * 2; p++) {
            const u32* s = kSpread.half[vram[(address + (p >> 1) * 16 + 2 * r + (p & 1)) & 0xFFFF]];
            lo += s[0] << p;
            hi += s[1] << p;
        }
        // Decoded tiles sit at multiples of 64 bytes of their buffer.
        u8* row = static_cast<u8*>(__builtin_assume_aligned(dest + r * 8, 8));
        memcpy(row, &lo, 4);
        memcpy(row + 4, &hi, 4);
        any |= lo | hi;
    }
    return any ? 1 : 2;
}

}  // namespace

u8 gfx_decode_tile_2bpp(u8* dest, u32 address) { return decode_tile<1>(dest, address); }
u8 gfx_decode_tile_4bpp(u8* dest, u32 address) { return decode_tile<2>(dest, address); }
u8 gfx_decode_tile_8bpp(u8* dest, u32 address) { return decode_tile<4>(dest, address); }

void gfx_select_tile_decoder(u32 bpp) {
    if (bpp == 2) g_tile_decoder = gfx_decode_tile_2bpp;
    else if (bpp == 4) g_tile_decoder = gfx_decode_tile_4bpp;
    else if (bpp == 8) g_tile_decoder = gfx_decode_tile_8bpp;
}

void gfx_set_layer_depth(u32 bpp) {
    u32 cache = bpp == 2 ? Tile2bpp : bpp == 8 ? Tile8bpp : Tile4bpp;
    g_layer.bpp = bpp == 2 || bpp == 8 ? bpp : 4;
    g_layer.tile_shift = 4 + cache;
    g_layer.pixels = g_frame.tile_pixels[cache];
    g_layer.state = g_frame.tile_state[cache];
    g_layer.state_count = kTileCacheTiles[cache];
    gfx_select_tile_decoder(g_layer.bpp);
}

void gfx_pick_palette() {
    if (g_layer.direct_colour) {
        g_render.palette_base = g_direct_colour.row[0];
        g_render.palette_shift = 10;
    } else {
        g_render.palette_base = g_frame.palette + (g_layer.start_palette & 0xFF);
        g_render.palette_shift = 10 - g_layer.palette_shift;
    }
    g_render.palette_mask = g_layer.palette_mask << 10;
}

void gfx_fill_direct_colour_table() {
    for (u32 i = 0; i < 8; i++)
        for (u32 j = 0; j < 256; j++) {
            u32 blue = (i & 4) | ((j & 0xC0) >> 3);
            u32 green = (i & 2) | ((j & 0x38) >> 1);
            u32 red = ((i & 1) << 1) | ((j & 7) << 2);
            g_direct_colour.row[i][j] = blue | green << 6 | red << 11;
        }
    g_frame.direct_colour_dirty = 0;
}
