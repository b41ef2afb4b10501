// Per-frame picture record shared by the register handlers and the renderer.
#pragma once
#include "core/types.h"

enum TileDepth { Tile2bpp = 0, Tile4bpp = 1, Tile8bpp = 2 };

// Decoded tile caches, one per bit depth.
constexpr u32 kTileCachePixels[3] = {0x80000, 0x40000, 0x20000};
constexpr u32 kTileCacheTiles[3] = {4096, 2048, 1024};

struct PpuFrameState {
    u8 hdma_channels;
    u8 sprites_dirty;
    u8 render_frame;
    u8 direct_colour_dirty;
    u8* tile_pixels[3];
    u8* tile_state[3];
    u8 vram_read_latch;
    u32 output_height;
    u32 output_width;
    u32 colour_red[256];
    u32 colour_green[256];
    u32 colour_blue[256];
    const u8* brightness_row;
    u32 palette[256];
    u32 first_undrawn_line;
    u32 capture_end;
};

extern PpuFrameState g_frame;
