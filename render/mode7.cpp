// Mode 7: the affine 1024x1024 plane of 8-bit pixels, drawn per line from
// the captured matrix, plain, depth-tested, with colour maths and as EXTBG.
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/colour_math.h"
#include "render/gfx.h"

u8 g_extbg_low_depth, g_extbg_high_depth;

namespace {

inline s32 sext13(s32 v) { return static_cast<s32>(static_cast<u32>(v) << 19) >> 19; }
// The distance from the centre to the scroll position keeps its sign and 10
// bits, as the hardware's (13-bit minus 13-bit) difference does.
inline s32 clip10(s32 d) { return d < 0 ? (d | ~0x3FF) : (d & 0x3FF); }

const u32* mode7_palette() {
    if (g_render.colour_window_select & 1) {
        if (g_frame.direct_colour_dirty) gfx_fill_direct_colour_table();
        return g_direct_colour.row[0];
    }
    return g_frame.palette;
}

// How a drawn pixel lands: Kind 0 flat (no depth), 1 depth-tested, 2 EXTBG.
enum DrawKind { Flat, Tested, Extbg };

// What the inner loop reads, loaded once per draw: byte stores into the depth
// buffer could otherwise alias the globals and force reloads per pixel.
struct Mode7Context {
    const u8* vram;
    u8* depth;
    const u8* sub_depth;
    const u16* sub;
    const u32* palette;
    u32 fixed;
    u8 low, high;
};

struct NoBlend {
    static u32 f(const Mode7Context&, u32 p, s32) { return p; }
};
struct Add {
    static u32 f(const Mode7Context& c, u32 p, s32 i) {
        u8 d = c.sub_depth[i];
        if (!d) return p;
        return gfx_add_saturate(p, d == 1 ? c.fixed : c.sub[i]);
    }
};
struct AddHalf {
    static u32 f(const Mode7Context& c, u32 p, s32 i) {
        u8 d = c.sub_depth[i];
        if (!d) return p;
        return d == 1 ? gfx_add_guarded(p, c.fixed) : gfx_add_average(p, c.sub[i]);
    }
};
// With the fixed colour as second colour (no sub screen drawn) the half
// forms halve as the tiles of those drawer sets do.
struct AddHalfFixed {
    static u32 f(const Mode7Context& c, u32 p, s32 i) { return c.sub_depth[i] == 1 ? gfx_add_average(p, c.fixed) : p; }
};
struct SubHalfFixed {
    static u32 f(const Mode7Context& c, u32 p, s32 i) { return c.sub_depth[i] == 1 ? gfx_sub_half_fixed(p, c.fixed) : p; }
};
struct Sub {
    static u32 f(const Mode7Context& c, u32 p, s32 i) {
        u8 d = c.sub_depth[i];
        if (!d) return p;
        return gfx_sub_clamp(p, d == 1 ? c.fixed : c.sub[i]);
    }
};
struct SubHalf {
    static u32 f(const Mode7Context& c, u32 p, s32 i) {
        u8 d = c.sub_depth[i];
        if (!d) return p;
        return d == 1 ? gfx_sub_clamp(p, c.fixed) : gfx_sub_half(p, c.sub[i]);
    }
};

// Pixel (tx, ty) of the plane, both 0..1023: the map byte and the tile byte
// both lie in the first 32 KB.
inline u8 plane_pixel(const u8* vram, u32 tx, u32 ty) {
    u32 tile = vram[256 * (ty >> 3) + 2 * (tx >> 3)];
    return vram[128 * tile + 16 * (ty & 7) + 2 * (tx & 7) + 1];
}

// One span of one line: Over is the screen-over form (0 repeat, 2
// transparent outside, 3 tile 0 outside).
template <DrawKind Kind, class B, u32 Over>
void draw_span(const Mode7Context& c, u16* pixels, u8 depth, s32 base, u32 left, u32 right, s32 u, s32 v,
               s32 du, s32 dv) {
    for (u32 x = left; x < right; x++, u += du, v += dv) {
        s32 tx = u >> 8, ty = v >> 8;
        u8 value;
        if (Over == 0) {
            value = plane_pixel(c.vram, static_cast<u32>(tx) & 1023, static_cast<u32>(ty) & 1023);
        } else if (static_cast<u32>(tx) > 1023 || static_cast<u32>(ty) > 1023) {
            if (Over != 3) continue;
            // Tile 0 repeats over the whole plane outside, so it turns and
            // scales with it.
            value = c.vram[16 * (ty & 7) + 2 * (tx & 7) + 1];
        } else {
            value = plane_pixel(c.vram, static_cast<u32>(tx), static_cast<u32>(ty));
        }
        if (!value) continue;
        s32 i = base + static_cast<s32>(x);
        u32 colour = c.palette[value] & 0xFFFF;
        if (Kind == Flat) {
            pixels[i] = static_cast<u16>(colour);
            continue;
        }
        u8 z = depth;
        if (Kind == Extbg) z = (value & 0x80) ? c.high : c.low;
        u8* stored = c.depth + i;
        if (z > *stored) {
            pixels[i] = static_cast<u16>(B::f(c, colour, i));
            *stored = z;
        }
    }
}

template <DrawKind Kind, class B>
void draw(u16* pixels, u8 depth) {
    const Mode7Context ctx{g_mem.vram,
                           g_render.target_depth,
                           g_render.sub_screen_depth,
                           g_render.sub_screen,
                           mode7_palette(),
                           g_render.fixed_colour & 0xFFFF,
                           g_extbg_low_depth,
                           g_extbg_high_depth};
    const WindowSpans* w = g_render.window_spans;
    u32 span_count = (!w || w->count[0] == 0) ? 1 : (w->count[0] < kMaxSpans ? w->count[0] : kMaxSpans);
    u32 over = g_ppu.m7_screen_over;
    bool hflip = g_ppu.m7_hflip, vflip = g_ppu.m7_vflip;
    for (u32 line = g_render.first_line; line <= g_render.last_line && line < kPageLines; line++) {
        const s16* m7 = g_mode7_line_state[line].m7;
        s32 a = m7[0], b = m7[1], c = m7[2], d = m7[3];
        s32 cx = sext13(m7[4]), cy = sext13(m7[5]);
        s32 v1 = g_line_state[line].bg[0].v_offset1, h = g_line_state[line].bg[0].h_offset;
        s32 dy = clip10(sext13(v1) - cy), dx = clip10(sext13(h) - cx);
        s32 screen_line = vflip ? 255 - static_cast<s32>(line) : static_cast<s32>(line);
        s32 yy = screen_line + dy;
        s32 base = static_cast<s32>(line * kPitch);
        for (u32 s = 0; s < span_count; s++) {
            u32 left = 0, right = 256;
            if (w && w->count[0]) {
                left = w->left[s][0];
                right = w->right[s][0] > 256 ? 256 : w->right[s][0];
            }
            if (left >= right) continue;
            s32 xx = (hflip ? static_cast<s32>(right) - 1 : static_cast<s32>(left)) + dx;
            s32 u = a * xx + b * yy + cx * 256;
            s32 v = c * xx + d * yy + cy * 256;
            s32 du = hflip ? -a : a, dv = hflip ? -c : c;
            if (over == 0)
                draw_span<Kind, B, 0>(ctx, pixels, depth, base, left, right, u, v, du, dv);
            else if (over == 3)
                draw_span<Kind, B, 3>(ctx, pixels, depth, base, left, right, u, v, du, dv);
            else
                draw_span<Kind, B, 2>(ctx, pixels, depth, base, left, right, u, v, du, dv);
        }
    }
}

}  // namespace

void gfx_draw_mode7_flat(u16* pixels) { draw<Flat, NoBlend>(pixels, 0); }
void gfx_draw_mode7(u16* pixels, u8 depth) { draw<Tested, NoBlend>(pixels, depth); }
void gfx_draw_mode7_add(u16* pixels, u8 depth) { draw<Tested, Add>(pixels, depth); }
void gfx_draw_mode7_add_half(u16* pixels, u8 depth) { draw<Tested, AddHalf>(pixels, depth); }
void gfx_draw_mode7_add_half_fixed(u16* pixels, u8 depth) { draw<Tested, AddHalfFixed>(pixels, depth); }
void gfx_draw_mode7_sub(u16* pixels, u8 depth) { draw<Tested, Sub>(pixels, depth); }
void gfx_draw_mode7_sub_half(u16* pixels, u8 depth) { draw<Tested, SubHalf>(pixels, depth); }
void gfx_draw_mode7_sub_half_fixed(u16* pixels, u8 depth) { draw<Tested, SubHalfFixed>(pixels, depth); }
void gfx_draw_mode7_extbg(u16* pixels) { draw<Extbg, NoBlend>(pixels, 0); }
void gfx_draw_mode7_extbg_add(u16* pixels) { draw<Extbg, Add>(pixels, 0); }
void gfx_draw_mode7_extbg_add_half(u16* pixels) { draw<Extbg, AddHalf>(pixels, 0); }
void gfx_draw_mode7_extbg_add_half_fixed(u16* pixels) { draw<Extbg, AddHalfFixed>(pixels, 0); }
void gfx_draw_mode7_extbg_sub(u16* pixels) { draw<Extbg, Sub>(pixels, 0); }
void gfx_draw_mode7_extbg_sub_half(u16* pixels) { draw<Extbg, SubHalf>(pixels, 0); }
void gfx_draw_mode7_extbg_sub_half_fixed(u16* pixels) { draw<Extbg, SubHalfFixed>(pixels, 0); }
