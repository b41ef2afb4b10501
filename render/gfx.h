// Renderer entry points called by the core's line events and the front end,
// and the layer routines the pipeline and the tests reach.
#pragma once
#include "core/types.h"
#include "render/frame_state.h"

struct DeferredWrite;

int gfx_init();
void gfx_release_tables();
void gfx_begin_frame();
void gfx_finish_frame();
void gfx_capture_line_state(u32 line);
void gfx_render_pending_lines();
void gfx_apply_deferred_write(DeferredWrite* entry);
int gfx_deferred_write_is_effective(const DeferredWrite* entry);
void gfx_draw_screen_layers(u16* pixels, u8 is_sub, u8 no_maths, u8 depth_base);
// Layers the Ignore option bits leave drawable, in the TM layout (bits 0-3
// BG0-BG3, bit 4 OBJ).
u32 gfx_enabled_layers();
// Clears the renderer's copies of the layer, window and colour-maths bytes.
void gfx_reset_registers();

// Tiles and palettes.
u8 gfx_decode_tile_2bpp(u8* dest, u32 address);
u8 gfx_decode_tile_4bpp(u8* dest, u32 address);
u8 gfx_decode_tile_8bpp(u8* dest, u32 address);
void gfx_select_tile_decoder(u32 bpp);
void gfx_pick_palette();
void gfx_fill_direct_colour_table();
// Sets g_layer for a bit depth (2, 4 or 8) with its tile cache.
void gfx_set_layer_depth(u32 bpp);

// Plotters and drawer sets.
void gfx_select_drawer_set(u8 maths_off);
void gfx_install_drawer_set(u32 index);
// Whether the sub screen's undrawn pixels hold their second colour (fixed
// colour or black), which lets the full add and subtract plotters skip the
// sub-screen depth.
void gfx_use_filled_sub_screen(u8 filled);
void gfx_plot_tile(u32 tile, s32 index, u32 row_offset, u32 rows);
void gfx_plot_tile_span(u32 tile, s32 index, u32 start, u32 width, u32 row_offset, u32 rows);
// Whole-tile runs of one line, one per drawer set.
void gfx_plot_tile_run(const TileRun& run);
void gfx_plot_tile_run_add(const TileRun& run);
void gfx_plot_tile_run_add_filled(const TileRun& run);
void gfx_plot_tile_run_sub_filled(const TileRun& run);
void gfx_plot_tile_run_add_half_fixed(const TileRun& run);
void gfx_plot_tile_run_add_half(const TileRun& run);
void gfx_plot_tile_run_sub(const TileRun& run);
void gfx_plot_tile_run_sub_half_fixed(const TileRun& run);
void gfx_plot_tile_run_sub_half(const TileRun& run);
void gfx_plot_mosaic_block(u32 tile, s32 index, u32 column, u32 width, u32 row_offset,
                           u32 height);
void gfx_plot_tile_hires(u32 tile, s32 index, u32 row_offset, u32 rows);
// The plain plotter without the depth test, for fresh depths.
void gfx_plot_tile_fresh(u32 tile, s32 index, u32 row_offset, u32 rows);
// Sets depth_fresh for the segment's lines, no columns drawn on them yet;
// `bgs` has bit n set for each BG n the pass will draw in `mode`.
void gfx_mark_fresh_depth(u32 mode, u32 bgs);
// Clears the segment's drawn columns before the pass first marks them.
void gfx_begin_column_marks();
// Bits of the 8-pixel columns that pixels [left, right) meet (left < right
// <= 256).
inline u32 gfx_column_bits(u32 left, u32 right) {
    return ((2u << ((right - 1) >> 3)) - 1) & ~((1u << (left >> 3)) - 1);
}
// Pixels [left, right) of lines first to last may be drawn.
void gfx_mark_drawn(u32 first, u32 last, u32 left, u32 right);
void gfx_plot_tile_span_hires(u32 tile, s32 index, u32 start, u32 width, u32 row_offset,
                              u32 rows);

// Builds the three colour-maths lookup tables (render/colour_math.h has
// the pixel forms).
void gfx_fill_colour_tables();

// Layers.
void gfx_draw_bg(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_bg_tiles_8(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_bg_tiles_16(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_bg_offset_per_tile(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_bg_hires(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_bg_mosaic(u32 mode, u32 bg, u8 low_depth, u8 high_depth);
void gfx_collect_sprites();
void gfx_draw_sprites(u8 maths_allowed, u8 depth_base);

// Mode 7. The _fixed half forms are for the fixed colour as second colour.
void gfx_draw_mode7_flat(u16* pixels);
void gfx_draw_mode7(u16* pixels, u8 depth);
void gfx_draw_mode7_add(u16* pixels, u8 depth);
void gfx_draw_mode7_add_half(u16* pixels, u8 depth);
void gfx_draw_mode7_add_half_fixed(u16* pixels, u8 depth);
void gfx_draw_mode7_sub(u16* pixels, u8 depth);
void gfx_draw_mode7_sub_half(u16* pixels, u8 depth);
void gfx_draw_mode7_sub_half_fixed(u16* pixels, u8 depth);
void gfx_draw_mode7_extbg(u16* pixels);
void gfx_draw_mode7_extbg_add(u16* pixels);
void gfx_draw_mode7_extbg_add_half(u16* pixels);
void gfx_draw_mode7_extbg_add_half_fixed(u16* pixels);
void gfx_draw_mode7_extbg_sub(u16* pixels);
void gfx_draw_mode7_extbg_sub_half(u16* pixels);
void gfx_draw_mode7_extbg_sub_half_fixed(u16* pixels);
extern u8 g_extbg_low_depth, g_extbg_high_depth;

// Windows.
void gfx_build_window_spans();
void gfx_merge_layer_windows(u8 invert, u32 layer, u8 masking, WindowSpans* record);
int gfx_compare_edges(const void* a, const void* b);
int gfx_compare_edge_pairs(const void* a, const void* b);

void gfx_draw_debug_glyph(u16* pixels, char character);
