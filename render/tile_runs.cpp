// Lines of whole-tile runs: one call per map row piece of a line, the
// walker's per-tile work done beside the pixels.
#include "core/state.h"
#include "render/plot_forms.h"

namespace {

using namespace plot;

// One line of a run of whole tiles: the walker's and the plotter's per-tile
// work in one loop, everything it reads held in locals (the depth and
// screen stores could alias any global).
template <class B, bool Test>
void plot_run(const TileRun& run) {
    const PlotContext c0 = plot_context();
    const u8* map = run.map;
    const u32 shift = g_layer.tile_shift, base = g_layer.tile_base;
    // Tile bases are whole tiles, so the cache slot is the tile number plus
    // the base's, within the cache.
    const u32 first = base >> shift, slots = g_layer.state_count - 1;
    u8* const states = g_layer.state;
    u8* const cache = g_layer.pixels;
    // Per tile the palette by its three palette bits, and by its top three
    // bits (priority, flips) the depth in the low byte and the source row's
    // offset above it.
    const u32* palettes[8];
    u32 looks[8];
    for (u32 k = 0; k < 8; k++) {
        palettes[k] = g_render.palette_base + (((k << 10) & g_render.palette_mask) >> g_render.palette_shift);
        u32 r = (k & 4) ? 7 - run.row : run.row;
        looks[k] = ((k & 1) ? run.high : run.low) | r << 11;
    }
    u32 blank = g_last_blank_tile;
    PlotContext c = c0;
    c.screen += run.index;
    c.depth += run.index;
    c.sub += run.index;
    c.sub_depth += run.index;
    for (u32 t = run.count; t; t--, map += 2, c.screen += 8, c.depth += 8, c.sub += 8, c.sub_depth += 8) {
        u32 tile = map[0] | map[1] << 8;
        if (tile == blank) continue;
        u32 n = (first + (tile & 0x3FF)) & slots;
        u8* state = states + n;
        u8* pixels = cache + n * 64;
        if (__builtin_expect(*state != 1, 0)) {
            if (*state == 0) *state = g_tile_decoder(pixels, (base + ((tile & 0x3FF) << shift)) & 0xFFFF);
            if (*state == 2) {
                blank = tile;
                continue;
            }
        }
        c.palette = palettes[(tile >> 10) & 7];
        u32 look = looks[tile >> 13];
        c.test = c.write = static_cast<u8>(look);
        const u8* src = pixels + (look >> 8);
        if (tile & 0x4000) put_row<B, true, Test>(c, 0, src);
        else put_row<B, false, Test>(c, 0, src);
    }
    g_last_blank_tile = blank;
}

template <class B>
void plot_run_either(const TileRun& run) {
    if (run.fresh) plot_run<B, false>(run);
    else plot_run<B, true>(run);
}

}  // namespace

void gfx_plot_tile_run(const TileRun& run) { plot_run_either<BlendNone>(run); }
#define RUN_PLOTTER(NAME, BLEND) \
    void gfx_plot_tile_run_##NAME(const TileRun& run) { plot_run_either<BLEND>(run); }
RUN_PLOTTER(add, BlendAdd)
RUN_PLOTTER(add_filled, BlendAddFilled)
RUN_PLOTTER(sub_filled, BlendSubFilled)
RUN_PLOTTER(add_half_fixed, BlendAddHalfFixed)
RUN_PLOTTER(add_half, BlendAddHalf)
RUN_PLOTTER(sub, BlendSub)
RUN_PLOTTER(sub_half_fixed, BlendSubHalfFixed)
RUN_PLOTTER(sub_half, BlendSubHalf)
#undef RUN_PLOTTER
