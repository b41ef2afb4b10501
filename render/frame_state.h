// Per-frame picture record shared by the register handlers and the renderer.
#pragma once
#include "core/types.h"

enum TileDepth { Tile2bpp = 0, Tile4bpp = 1, Tile8bpp = 2 };

// Decoded tile caches, one per bit depth.
constexpr u32 kTileCachePixels[3] = {0x80000, 0x40000, 0x20000};
constexpr u32 kTileCacheTiles[3] = {4096, 2048, 1024};

// Every pixel and depth buffer is 320 entries per line; the picture is at
// most 256 wide and 239 high, the page 240 lines.
constexpr u32 kPitch = 320;
constexpr u32 kPageLines = 240;
constexpr u32 kMaxSpans = 6;

// Pixel ranges [left, right) per layer (0-3 BG, 4 OBJ, 5 colour window) in
// which the layer may draw; count 0 means the whole line.
struct WindowSpans {
    u32 count[6];
    u32 left[kMaxSpans][6];
    u32 right[kMaxSpans][6];
};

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
    u8 palette_stale;  // palette[] not yet rebuilt for brightness_row
    u32 first_undrawn_line;
    u32 capture_end;
    WindowSpans main_windows;
    WindowSpans sub_windows;
};

extern PpuFrameState g_frame;

// Scroll and mode 7 state captured as each visible line is reached.
struct BgLineScroll {
    s16 v_offset1;  // vertical offset + 1
    s16 h_offset;
};
struct LineState {
    BgLineScroll bg[4];
};
struct Mode7LineState {
    s16 m7[6];  // A, B, C, D, X, Y
};
extern LineState g_line_state[kPageLines];
extern Mode7LineState g_mode7_line_state[kPageLines];

// One byte per pixel, pitch 320: 0 nothing drawn, 1 backdrop of the sub
// screen (fixed colour applies), larger the depth of the layer pixel.
typedef u8* DepthBuffer;

// Visible sprites: numbers in drawing order ended by -1, then per sprite
// number its size and top line on screen.
struct SpriteList {
    s16 order[129];
    u8 size[128];
    s16 top[128];
};

struct RenderTarget {
    u16* main_screen;
    u16* sub_screen;
    DepthBuffer main_screen_depth;
    DepthBuffer sub_screen_depth;
    s32 sub_screen_offset;
    u16* double_table;
    u16* subtract_table;
    u16* half_subtract_table;
    u16* target_screen;
    u8* target_depth;
    const u32* palette;
    const u32* palette_base;
    u32 palette_mask;
    u32 palette_shift;
    s32 depth_offset;
    u8 depth_test;
    u8 depth_write;
    // Nothing drawn over the target's depths since they were cleared below
    // every layer's depth, but in the 8-pixel screen columns whose bits are
    // set in drawn_columns of their line. Those are kept only once
    // columns_marked is set, and only while a later background of the pass
    // reads them (bit n of column_readers for BG n).
    u8 depth_fresh;
    u8 columns_marked;
    u8 column_readers;
    u32 fixed_colour;
    u32 first_line, last_line;
    const WindowSpans* window_spans;
    u8 main_layers;
    u8 main_layers_written;
    u8 sub_layers;
    u8 sub_layers_written;
    u8 main_window_layers_written;
    u8 sub_window_layers_written;
    u8 colour_window_select;
    u8 colour_window_select_written;
    u8 colour_math_select;
    u8 colour_math_select_written;
    u8 hires_blend;
    SpriteList sprites;
    u32 drawn_columns[kPageLines];
};

extern RenderTarget g_render;

// Drawing parameters of the layer being drawn.
struct LayerParams {
    u32 tile_size;
    u32 bpp;
    u32 tile_shift;
    u32 tile_base;  // VRAM byte address
    u32 start_palette;
    u32 palette_shift;
    u32 palette_mask;
    u8* pixels;
    u8* state;
    u32 state_count;
    u8 direct_colour;
};
extern LayerParams g_layer;

// Tile word of the most recent tile a plotter found all transparent.
extern u32 g_last_blank_tile;

// Plotters: target index is line * 320 + column of the tile's left edge; it
// may lie left of the line start for a partial tile, so it stays signed.
typedef void (*TileRowPlotter)(u32 tile, s32 index, u32 row_offset, u32 rows);
typedef void (*TileSpanPlotter)(u32 tile, s32 index, u32 start, u32 width, u32 row_offset,
                                u32 rows);
typedef void (*MosaicPlotter)(u32 tile, s32 index, u32 column, u32 width, u32 row_offset,
                              u32 height);
// A run of whole 8x8 tiles across one map row, one line of them: `count`
// little-endian map entries from `map`, the first at target index `index`,
// tile row `row`; the depth comes from each entry's priority bit (high when
// set). `fresh`: the target's depths are as cleared, so every pixel passes.
struct TileRun {
    const u8* map;
    u32 count;
    s32 index;
    u32 row;
    u8 low, high;
    u8 fresh;
};
typedef void (*TileRunPlotter)(const TileRun& run);

struct TileDrawerSet {
    TileRowPlotter tile;
    TileSpanPlotter span;
    MosaicPlotter mosaic;
    TileRunPlotter run;
};
extern TileDrawerSet g_drawers;
extern TileRowPlotter g_plot_hires;
extern TileSpanPlotter g_plot_span_hires;

typedef u8 (*TileDecoder)(u8* dest, u32 address);
extern TileDecoder g_tile_decoder;

// Direct colour: row = tile palette bits (b g r), entry = pixel BBGGGRRR.
struct DirectColourTable {
    u32 row[8][256];
};
extern DirectColourTable g_direct_colour;
