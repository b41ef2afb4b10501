// Tile plotters: decoded tile rows into the target screen with a strict
// depth test, blended per pixel for the colour-maths drawer sets.
#include "core/state.h"
#include "render/plot_forms.h"

// Turns a tile word and a target position into pixels. Each plotter first fetches the decoded
// tile, which also sets the palette pointer, then takes a PlotContext snapshot, and then writes
// the rows it was asked for, skipping colour 0. Callers reach the plotters through this table,
// which gfx_install_drawer_set overwrites as a whole, so the set for a layer must be selected
// before its tiles are drawn. The blend is a template argument, which keeps the choice of maths
// out of the pixel loops.
TileDrawerSet g_drawers = {gfx_plot_tile, gfx_plot_tile_span, gfx_plot_mosaic_block,
                           gfx_plot_tile_run};
// Installing a drawer set leaves these two pointers alone; the functions they start with plot
// without colour maths.
TileRowPlotter g_plot_hires = gfx_plot_tile_hires;
TileSpanPlotter g_plot_span_hires = gfx_plot_tile_span_hires;

namespace {

using namespace plot;

// Finds the decoded tile, decoding it on first use; null for a blank tile,
// which is remembered as the last blank tile.
inline const u8* fetch_tile(u32 tile) {
    u32 shift = g_layer.tile_shift;
    // Addresses wrap at 64 KB: with a shift of 5, base 0xC000 and tile 0x3FF give 0x13FE0, which
    // wraps to 0x3FE0, cache entry 0x1FF.
    u32 address = (g_layer.tile_base + ((tile & 0x3FF) << shift)) & 0xFFFF;
    u32 n = address >> shift;
    if (n >= g_layer.state_count) return nullptr;
    u8* state = &g_layer.state[n];
    u8* pixels = g_layer.pixels + n * 64;
    // State 0 means not decoded yet. The decoder's result is stored, so later uses of the tile
    // skip the decoding, and 2 marks a tile with nothing to draw.
    if (*state == 0) *state = g_tile_decoder(pixels, address);
    if (*state == 2) {
        g_last_blank_tile = tile;
        return nullptr;
    }
    // plot_context copies this pointer, so a plotter must call fetch_tile first or it would draw
    // with the palette of an earlier tile.
    g_render.palette =
        g_render.palette_base + ((tile & g_render.palette_mask) >> g_render.palette_shift);
    return pixels;
}

// row_offset counts pixels, eight per row. Offset 16 with r = 1 is row 3, or row 4 when bit 15
// flips the tile vertically. The final mask keeps the row inside the tile.
inline const u8* source_row(const u8* pixels, u32 tile, u32 row_offset, u32 r) {
    u32 row = (row_offset >> 3) + r;
    if (tile & 0x8000) row = 7 - row;
    return pixels + (row & 7) * 8;
}

// index is the target position of the first row's left pixel and moves down one line per row. With
// Test false the depth comparison is dropped but depths are still written, so later layers can
// test against them.
template <class B, bool Test = true>
void plot_row_block(u32 tile, s32 index, u32 row_offset, u32 rows) {
    const u8* pixels = fetch_tile(tile);
    if (!pixels) return;
    const PlotContext c = plot_context();
    bool hflip = tile & 0x4000;
    for (u32 r = 0; r < rows; r++, index += kPitch) {
        const u8* src = source_row(pixels, tile, row_offset, r);
        if (hflip) put_row<B, true, Test>(c, index, src);
        else put_row<B, false, Test>(c, index, src);
    }
}

template <class B>
void plot_span(u32 tile, s32 index, u32 start, u32 width, u32 row_offset, u32 rows) {
    // This check must come before the next line, where 8 - start would wrap round for a start
    // above 8. Start 5 with width 8 is cut to 3, columns 5 to 7. index stays the tile's left edge,
    // not the first drawn pixel.
    if (start > 7 || width == 0) return;
    if (width > 8 - start) width = 8 - start;
    const u8* pixels = fetch_tile(tile);
    if (!pixels) return;
    const PlotContext c = plot_context();
    bool hflip = tile & 0x4000;
    u32 end = start + width;
    for (u32 r = 0; r < rows; r++, index += kPitch) {
        const u8* src = source_row(pixels, tile, row_offset, r);
        if (hflip)
            for (u32 x = start; x < end; x++) put<B>(c, index + static_cast<s32>(x), src[7 - x]);
        else
            for (u32 x = start; x < end; x++) put<B>(c, index + static_cast<s32>(x), src[x]);
    }
}

template <class B>
void plot_mosaic(u32 tile, s32 index, u32 column, u32 width, u32 row_offset, u32 height) {
    const u8* pixels = fetch_tile(tile);
    if (!pixels) return;
    const u8* src = source_row(pixels, tile, row_offset, 0);
    // One source pixel colours the whole block, so a transparent one ends the call at once.
    u32 k = src[(tile & 0x4000) ? 7 - (column & 7) : (column & 7)];
    if (!k) return;
    const PlotContext c = plot_context();
    u32 colour = c.palette[k] & 0xFFFF;
    for (u32 r = 0; r < height; r++, index += kPitch)
        for (u32 x = 0; x < width; x++) {
            s32 i = index + static_cast<s32>(x);
            u8* d = c.depth + i;
            if (c.test > *d) {
                // The blend runs for each target pixel, since the second colour under the block
                // can change from one to the next.
                c.screen[i] = static_cast<u16>(B::f(c, colour, i));
                *d = c.write;
            }
        }
}

}  // namespace

void gfx_plot_tile(u32 tile, s32 index, u32 row_offset, u32 rows) {
    plot_row_block<BlendNone>(tile, index, row_offset, rows);
}
void gfx_plot_tile_fresh(u32 tile, s32 index, u32 row_offset, u32 rows) {
    plot_row_block<BlendNone, false>(tile, index, row_offset, rows);
}
void gfx_plot_tile_span(u32 tile, s32 index, u32 start, u32 width, u32 row_offset, u32 rows) {
    // A full row needs no column limits and can take the unrolled row writer.
    if (width == 8 && start == 0) gfx_plot_tile(tile, index, row_offset, rows);
    else plot_span<BlendNone>(tile, index, start, width, row_offset, rows);
}
void gfx_plot_mosaic_block(u32 tile, s32 index, u32 column, u32 width, u32 row_offset,
                           u32 height) {
    plot_mosaic<BlendNone>(tile, index, column, width, row_offset, height);
}

#define PLOTTER_SET(NAME, BLEND)                                                          \
    void gfx_plot_tile_##NAME(u32 t, s32 i, u32 ro, u32 rows) {                           \
        plot_row_block<BLEND>(t, i, ro, rows);                                            \
    }                                                                                     \
    void gfx_plot_tile_span_##NAME(u32 t, s32 i, u32 s, u32 w, u32 ro, u32 rows) {        \
        if (w == 8 && s == 0) plot_row_block<BLEND>(t, i, ro, rows);                      \
        else plot_span<BLEND>(t, i, s, w, ro, rows);                                      \
    }
PLOTTER_SET(add, BlendAdd)
PLOTTER_SET(add_filled, BlendAddFilled)
PLOTTER_SET(sub_filled, BlendSubFilled)
PLOTTER_SET(add_half_fixed, BlendAddHalfFixed)
PLOTTER_SET(add_half, BlendAddHalf)
PLOTTER_SET(sub, BlendSub)
PLOTTER_SET(sub_half_fixed, BlendSubHalfFixed)
PLOTTER_SET(sub_half, BlendSubHalf)
#undef PLOTTER_SET

#define MOSAIC_PLOTTER(NAME, BLEND)                                                       \
    void gfx_plot_mosaic_block_##NAME(u32 t, s32 i, u32 c, u32 w, u32 ro, u32 h) {        \
        plot_mosaic<BLEND>(t, i, c, w, ro, h);                                            \
    }
MOSAIC_PLOTTER(add, MosaicAdd)
MOSAIC_PLOTTER(add_half, MosaicAddHalf)
MOSAIC_PLOTTER(add_half_fixed, MosaicAddHalfFixed)
MOSAIC_PLOTTER(sub, MosaicSub)
MOSAIC_PLOTTER(sub_half, MosaicSubHalf)
MOSAIC_PLOTTER(sub_half_fixed, MosaicSubHalfFixed)
#undef MOSAIC_PLOTTER

namespace {

// The mosaic entry stays the ordinary form, which looks at the sub-screen depth, because only the
// tile plotters have filled versions.
const TileDrawerSet kFilledAdd = {gfx_plot_tile_add_filled, gfx_plot_tile_span_add_filled,
                                  gfx_plot_mosaic_block_add, gfx_plot_tile_run_add_filled};
const TileDrawerSet kFilledSub = {gfx_plot_tile_sub_filled, gfx_plot_tile_span_sub_filled,
                                  gfx_plot_mosaic_block_sub, gfx_plot_tile_run_sub_filled};
// Read when a set is installed, so a change does not affect the set already in g_drawers.
bool g_sub_filled = false;

// Indexed by 4 for subtract, 2 for half and 1 for the sub screen as second colour; 8 is no maths.
// The full-strength pairs are equal because those forms choose between fixed colour and sub screen
// by depth themselves.
const TileDrawerSet kDrawerSets[9] = {
    {gfx_plot_tile_add, gfx_plot_tile_span_add, gfx_plot_mosaic_block_add, gfx_plot_tile_run_add},
    {gfx_plot_tile_add, gfx_plot_tile_span_add, gfx_plot_mosaic_block_add, gfx_plot_tile_run_add},
    {gfx_plot_tile_add_half_fixed, gfx_plot_tile_span_add_half_fixed,
     gfx_plot_mosaic_block_add_half_fixed, gfx_plot_tile_run_add_half_fixed},
    {gfx_plot_tile_add_half, gfx_plot_tile_span_add_half, gfx_plot_mosaic_block_add_half,
     gfx_plot_tile_run_add_half},
    {gfx_plot_tile_sub, gfx_plot_tile_span_sub, gfx_plot_mosaic_block_sub, gfx_plot_tile_run_sub},
    {gfx_plot_tile_sub, gfx_plot_tile_span_sub, gfx_plot_mosaic_block_sub, gfx_plot_tile_run_sub},
    {gfx_plot_tile_sub_half_fixed, gfx_plot_tile_span_sub_half_fixed,
     gfx_plot_mosaic_block_sub_half_fixed, gfx_plot_tile_run_sub_half_fixed},
    {gfx_plot_tile_sub_half, gfx_plot_tile_span_sub_half, gfx_plot_mosaic_block_sub_half,
     gfx_plot_tile_run_sub_half},
    {gfx_plot_tile, gfx_plot_tile_span, gfx_plot_mosaic_block, gfx_plot_tile_run},
};

}  // namespace

void gfx_use_filled_sub_screen(u8 filled) { g_sub_filled = filled != 0; }

void gfx_install_drawer_set(u32 index) {
    if (index > 8) index = 8;
    // Half forms are left out since they need the depth: averaging with the black of an undrawn
    // pixel would darken the main pixel instead of leaving it alone. Index 5 becomes kFilledSub,
    // while 7 keeps its table entry.
    if (g_sub_filled && (index & 2) == 0 && index < 8) g_drawers = index < 4 ? kFilledAdd : kFilledSub;
    else g_drawers = kDrawerSets[index];
}

void gfx_select_drawer_set(u8 maths_off) {
    // CGADSUB 0xC0 gives 6, and bit 1 of the colour window register adds 1, so 7 selects subtract
    // half with the sub screen.
    u32 index = maths_off ? 8
                          : (((g_render.colour_math_select >> 5) & 6) |
                             ((g_render.colour_window_select >> 1) & 1));
    gfx_install_drawer_set(index);
}

// Hi-res: every other source pixel, four target pixels per tile row.
void gfx_plot_tile_hires(u32 tile, s32 index, u32 row_offset, u32 rows) {
    gfx_plot_tile_span_hires(tile, index, 0, 8, row_offset, rows);
}

void gfx_plot_tile_span_hires(u32 tile, s32 index, u32 start, u32 width, u32 row_offset,
                              u32 rows) {
    if (width == 0 || start > 7) return;
    const u8* pixels = fetch_tile(tile);
    if (!pixels) return;
    const PlotContext c = plot_context();
    bool hflip = tile & 0x4000;
    for (u32 r = 0; r < rows; r++, index += kPitch) {
        const u8* src = source_row(pixels, tile, row_offset, r);
        for (u32 k = 0; k < 4; k++) {
            u32 column = 2 * k;
            // start and width count source columns, not target pixels. Start 3 with width 3 covers
            // columns 3 to 5, of which only column 4 is sampled, and it lands at target pixel 2.
            if (column < start || column >= start + width) continue;
            // Flipping from 6 rather than 7 keeps to the same even columns, in reverse order.
            put<BlendNone>(c, index + static_cast<s32>(k), src[hflip ? 6 - column : column]);
        }
    }
}
