// Super FX pixel plotting: COLOR rules, row tables, PLOT and RPIX.
#include <cstdio>

#include "chips/superfx.h"
#include "chips/superfx_internal.h"

using namespace fxi;

const FxHandler fx_plot_table[5] = {fx_plot_2bpp, fx_plot_4bpp, fx_plot_4bpp, fx_plot_8bpp, fx_plot_obj};
const FxHandler fx_rpix_table[5] = {fx_rpix_2bpp, fx_rpix_4bpp, fx_rpix_4bpp, fx_rpix_8bpp, fx_rpix_obj};

namespace {

constexpr u32 kPlaneOffset[8] = {0, 1, 16, 17, 32, 33, 48, 49};

// Byte of the pixel's row in plane 0, or null when the tile lies outside the
// RAM buffer (the screen base can sit near its end).
inline u8* pixel_row(u32 x, u32 y) {
    const SuperFxState& f = g_fx;
    uintptr_t off = reinterpret_cast<uintptr_t>(f.row_ptr[(y >> 3) & 31]) - reinterpret_cast<uintptr_t>(f.ram) +
                    f.col_offset[(x & 0xFF) >> 3] + (y & 7) * 2;
    if (off + kPlaneOffset[7] >= kFxRamBytes) return nullptr;
    return f.ram + off;
}

// PLOT's common part: R15 and R1 move on whether or not a pixel is drawn.
inline void plot_step(u32* x, u32* y) {
    *x = g_fx.r[1];
    *y = g_fx.r[2] & 0xFF;
    inc_pc();
    g_fx.r[1] = (g_fx.r[1] + 1) & 0xFFFF;
    reset_sel();
}

inline void write_planes(u8* p, u32 x, u32 v, int planes) {
    u8 m = static_cast<u8>(0x80 >> (x & 7));
    for (int k = 0; k < planes; k++) {
        u8& b = p[kPlaneOffset[k]];
        b = (v >> k) & 1 ? static_cast<u8>(b | m) : static_cast<u8>(b & ~m);
    }
}

// The colour PLOT writes at a pixel of parity (x ^ y) & 1, and whether it
// writes at all (transparent colours are skipped unless the option says not).
struct PlotColour {
    u32 v;
    bool draw;
};

template <int Planes>
inline PlotColour plot_colour(u32 parity) {
    const SuperFxState& f = g_fx;
    u32 v = f.colour;
    if (Planes == 8) {
        v &= 0xFF;
        bool skip = !(f.plot_option & 0x01) &&
                    ((f.plot_option & 0x10) ? v == 0 : (f.colour & 0x0F) == 0);
        return {v, !skip};
    }
    if ((f.plot_option & 0x02) && parity) v = f.colour >> 4;
    v &= 0xFF;
    return {v, (f.plot_option & 0x01) || (v & 0x0F) != 0};
}

// PLOT followed by LOOP with a NOP in its delay slot and R13 at the PLOT:
// every further round until R12 reaches 1 plots the next pixel of the same
// line, so they run here while the budget holds three instructions a round.
// The interpreter takes the last LOOP (the one that falls through).
template <int Planes>
void plot_span() {
    SuperFxState& f = g_fx;
    if (!f.span_ok || f.pipe != 0x3C) return;
    const u8* prog = f.prog_bank_ptr;
    // Plots could rewrite a loop that runs from the RAM.
    if (prog >= f.ram && prog < f.ram + kFxRamBytes) return;
    u32 p = f.r[15];
    u32 a = (p - 2) & 0xFFFF;
    if (f.r[13] != a || prog[a] != 0x4C || prog[(p - 1) & 0xFFFF] != 0x3C || prog[p] != 0x01) return;
    u32 rounds = (f.r[12] - 1) & 0xFFFF;
    if (rounds > f.budget / 3) rounds = f.budget / 3;
    if (rounds == 0) return;
    f.budget -= 3 * rounds;
    f.r[12] = (f.r[12] - rounds) & 0xFFFF;
    set_sz(static_cast<s32>(f.r[12]));
    u32 x = f.r[1];
    f.r[1] = (x + rounds) & 0xFFFF;
    const u32 y = f.r[2] & 0xFF;
    if (y >= f.screen_height) return;
    const PlotColour c[2] = {plot_colour<Planes>(0), plot_colour<Planes>(1)};
    if (!c[0].draw && !c[1].draw) return;
    u8* const ram = f.ram;
    const uintptr_t row = reinterpret_cast<uintptr_t>(f.row_ptr[(y >> 3) & 31]) - reinterpret_cast<uintptr_t>(ram) +
                          (y & 7) * 2;
    const u32* const col = f.col_offset;
    // Pixels of one tile column share their bytes: each run of up to eight
    // is written a plane byte at a time. On an even line the pixels of odd x
    // (the dither's second colour) are the bits 0x40, 0x10, 0x04 and 0x01.
    const u8 odd = (y & 1) ? 0xAA : 0x55;
    const u8 keep0 = c[0].draw ? static_cast<u8>(~odd) : 0, keep1 = c[1].draw ? odd : 0;
    const u8 keep = keep0 | keep1;
    // Each plane's byte where all eight pixels are plotted.
    u8 pattern[Planes];
    for (int k = 0; k < Planes; k++)
        pattern[k] = static_cast<u8>(((c[0].v >> k) & 1 ? keep0 : 0) | ((c[1].v >> k) & 1 ? keep1 : 0));
    while (rounds) {
        u32 s = x & 7;
        u32 n = 8 - s < rounds ? 8 - s : rounds;
        u8 run = static_cast<u8>((0xFFu >> s) & ~(0xFFu >> (s + n)));
        uintptr_t off = row + col[(x & 0xFF) >> 3];
        x += n;
        rounds -= n;
        if (off + kPlaneOffset[7] >= kFxRamBytes) continue;
        const u8 w = run & keep;  // the bits written
        u8* b = ram + off;
        if (w == 0xFF) {
            for (int k = 0; k < Planes; k++) b[kPlaneOffset[k]] = pattern[k];
            continue;
        }
        for (int k = 0; k < Planes; k++) {
            u8& d = b[kPlaneOffset[k]];
            d = static_cast<u8>((d & ~w) | (pattern[k] & w));
        }
    }
}

template <int Planes>
void plot_depth() {
    u32 x, y;
    plot_step(&x, &y);
    const SuperFxState& f = g_fx;
    if (y < f.screen_height) {
        PlotColour c = plot_colour<Planes>(((x & 0xFF) ^ y) & 1);
        u8* p = c.draw ? pixel_row(x, y) : nullptr;
        if (p) write_planes(p, x, c.v, Planes);
    }
    plot_span<Planes>();
}

template <int Planes>
void rpix_depth() {
    SuperFxState& f = g_fx;
    u32 x = f.r[1];
    u32 y = f.r[2] & 0xFF;
    inc_pc();
    reset_sel();
    if (y >= f.screen_height) return;
    u8* p = pixel_row(x, y);
    u32 v = 0;
    if (p) {
        u8 m = static_cast<u8>(0x80 >> (x & 7));
        for (int k = 0; k < Planes; k++)
            if (p[kPlaneOffset[k]] & m) v |= 1u << k;
    }
    f.r[0] = v;
    if (Planes == 8) f.zero_value = static_cast<s32>(v);
}

}  // namespace

void fx_build_row_pointers() {
    SuperFxState& f = g_fx;
    if (static_cast<s32>(f.colour_depth) == f.built_depth && static_cast<s32>(f.screen_height) == f.built_height &&
        !f.rows_stale)
        return;
    f.rows_stale = 0;
    u32 t = f.colour_depth == 0 ? 16 : (f.colour_depth == 1 ? 32 : 64);
    for (u32 i = 0; i < 32; i++) {
        if (f.screen_height == 256) {
            f.row_ptr[i] = f.screen_base + ((i & 0x10) * 32 + (i & 0x0F) * 16) * t;
            f.col_offset[i] = ((i & 0x0F) + (i & 0x10) * 16) * t;
        } else {
            f.row_ptr[i] = f.screen_base + i * t;
            f.col_offset[i] = i * (f.screen_height / 8) * t;
        }
    }
    f.built_depth = static_cast<s32>(f.colour_depth);
    f.built_height = static_cast<s32>(f.screen_height);
}

void fx_set_colour(u32 s) {
    SuperFxState& f = g_fx;
    u32 v = (f.plot_option & 0x04) ? ((s & 0xF0) | ((s & 0xFF) >> 4)) : (s & 0xFF);
    f.colour = (f.plot_option & 0x08) ? ((f.colour & 0xF0) | (v & 0x0F)) : v;
}

void fx_plot_2bpp() { plot_depth<2>(); }
void fx_plot_4bpp() { plot_depth<4>(); }

void fx_plot_8bpp() { plot_depth<8>(); }

void fx_plot_obj() { printf("ERROR fx_plot_obj called\n"); }

void fx_rpix_2bpp() { rpix_depth<2>(); }
void fx_rpix_4bpp() { rpix_depth<4>(); }
void fx_rpix_8bpp() { rpix_depth<8>(); }
void fx_rpix_obj() { printf("ERROR fx_rpix_obj called\n"); }
