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

template <int Planes>
void plot_low_depth() {
    u32 x, y;
    plot_step(&x, &y);
    const SuperFxState& f = g_fx;
    if (y >= f.screen_height) return;
    u32 v = f.colour;
    if ((f.plot_option & 0x02) && (((x & 0xFF) ^ y) & 1)) v = f.colour >> 4;
    v &= 0xFF;
    if (!(f.plot_option & 0x01) && (v & 0x0F) == 0) return;
    u8* p = pixel_row(x, y);
    if (p) write_planes(p, x, v, Planes);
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

void fx_plot_2bpp() { plot_low_depth<2>(); }
void fx_plot_4bpp() { plot_low_depth<4>(); }

void fx_plot_8bpp() {
    u32 x, y;
    plot_step(&x, &y);
    const SuperFxState& f = g_fx;
    if (y >= f.screen_height) return;
    u32 v = f.colour & 0xFF;
    if (!(f.plot_option & 0x01)) {
        if (!(f.plot_option & 0x10) && (f.colour & 0x0F) == 0) return;
        if ((f.plot_option & 0x10) && v == 0) return;
    }
    u8* p = pixel_row(x, y);
    if (p) write_planes(p, x, v, 8);
}

void fx_plot_obj() { printf("ERROR fx_plot_obj called\n"); }

void fx_rpix_2bpp() { rpix_depth<2>(); }
void fx_rpix_4bpp() { rpix_depth<4>(); }
void fx_rpix_8bpp() { rpix_depth<8>(); }
void fx_rpix_obj() { printf("ERROR fx_rpix_obj called\n"); }
