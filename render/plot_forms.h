// Pixel forms and row writers shared by the tile plotters.
#pragma once
#include "render/colour_math.h"
#include "render/gfx.h"

namespace plot {

// What a plotter reads per pixel, loaded once per call: byte stores into the
// depth buffer could otherwise alias the globals and force reloads. Palette
// entries are 16-bit colours, so the forms need not mask them.
struct PlotContext {
    u16* screen;
    u8* depth;
    const u32* palette;
    const u16* sub;
    const u8* sub_depth;
    u32 fixed;
    u8 test, write;
};

inline PlotContext plot_context() {
    return {g_render.target_screen, g_render.target_depth, g_render.palette, g_render.sub_screen,
            g_render.sub_screen_depth, g_render.fixed_colour & 0xFFFF, g_render.depth_test,
            g_render.depth_write};
}

// The second colour under main pixel i: 0 none, else fixed colour or the
// sub-screen pixel, by the sub-screen depth.
#define sub_depth(i) (c.sub_depth[i])
#define sub_pixel(i) (static_cast<u32>(c.sub[i]))
#define fixed() (c.fixed)

struct BlendNone {
    static u32 f(const PlotContext&, u32 p, s32) { return p; }
};
struct BlendAdd {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_add_saturate_unmasked(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
// The filled forms read the second colour straight from the sub screen: the
// segment has filled its undrawn pixels with the fixed colour (depth 1) or
// black (depth 0), and black leaves the pixel as it is.
struct BlendAddFilled {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return gfx_add_saturate_unmasked(p, sub_pixel(i)); }
};
struct BlendAddHalfFixed {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return sub_depth(i) == 1 ? gfx_add_average(p, fixed()) : p; }
};
struct BlendAddHalf {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return d == 1 ? gfx_add_guarded_unmasked(p, fixed()) : gfx_add_average(p, sub_pixel(i));
    }
};
struct BlendSub {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_sub_clamp_unmasked(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
struct BlendSubFilled {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return gfx_sub_clamp_unmasked(p, sub_pixel(i)); }
};
struct BlendSubHalfFixed {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return sub_depth(i) == 1 ? gfx_sub_half_fixed(p, fixed()) : p; }
};
struct BlendSubHalf {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        if (d == 1) return gfx_sub_clamp_unmasked(p, fixed());
        return gfx_sub_clamp_unmasked(gfx_half(p), gfx_half(sub_pixel(i)));
    }
};
struct MosaicAdd {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_table_add(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
struct MosaicAddHalf {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return d == 1 ? gfx_table_add(p, fixed()) : gfx_table_average(p, sub_pixel(i));
    }
};
// With the fixed colour as second colour the mosaic halves as the tiles
// of that drawer set do.
struct MosaicAddHalfFixed {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return sub_depth(i) == 1 ? gfx_add_average(p, fixed()) : p; }
};
struct MosaicSub {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_table_sub(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
struct MosaicSubHalf {
    static u32 f(const PlotContext& c, u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return d == 1 ? gfx_table_sub(p, fixed()) : gfx_table_sub_half(p, sub_pixel(i));
    }
};
struct MosaicSubHalfFixed {
    static u32 f(const PlotContext& c, u32 p, s32 i) { return sub_depth(i) == 1 ? gfx_sub_half_fixed(p, fixed()) : p; }
};

#undef sub_depth
#undef sub_pixel
#undef fixed

// Untested puts are for a layer drawn first onto freshly cleared depths,
// which its depth always passes.
template <class B, bool Test = true>
inline void put(const PlotContext& c, s32 i, u32 k) {
    if (!k) return;
    u8* d = c.depth + i;
    if (!Test || c.test > *d) {
        c.screen[i] = static_cast<u16>(B::f(c, c.palette[k], i));
        *d = c.write;
    }
}

// All eight columns of a tile row, written out so that every access is at a
// constant offset from the row's start.
template <class B, bool Flip, bool Test = true>
inline void put_row(const PlotContext& c, s32 index, const u8* src) {
    put<B, Test>(c, index + 0, src[Flip ? 7 : 0]);
    put<B, Test>(c, index + 1, src[Flip ? 6 : 1]);
    put<B, Test>(c, index + 2, src[Flip ? 5 : 2]);
    put<B, Test>(c, index + 3, src[Flip ? 4 : 3]);
    put<B, Test>(c, index + 4, src[Flip ? 3 : 4]);
    put<B, Test>(c, index + 5, src[Flip ? 2 : 5]);
    put<B, Test>(c, index + 6, src[Flip ? 1 : 6]);
    put<B, Test>(c, index + 7, src[Flip ? 0 : 7]);
}

}  // namespace plot
