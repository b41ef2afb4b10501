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

struct NoBlend {
    static u32 f(u32 p, s32) { return p; }
};
inline u8 sub_depth(s32 i) { return g_render.sub_screen_depth[i]; }
inline u32 sub_pixel(s32 i) { return g_render.sub_screen[i]; }
inline u32 fixed() { return g_render.fixed_colour & 0xFFFF; }
struct Add {
    static u32 f(u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_add_saturate(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
struct AddHalf {
    static u32 f(u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return d == 1 ? gfx_add_guarded(p, fixed()) : gfx_add_average(p, sub_pixel(i));
    }
};
struct Sub {
    static u32 f(u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return gfx_sub_clamp(p, d == 1 ? fixed() : sub_pixel(i));
    }
};
struct SubHalf {
    static u32 f(u32 p, s32 i) {
        u8 d = sub_depth(i);
        if (!d) return p;
        return d == 1 ? gfx_sub_clamp(p, fixed()) : gfx_sub_half(p, sub_pixel(i));
    }
};

inline u8 plane_pixel(u32 tx, u32 ty) {
    const u8* vram = g_mem.vram;
    u32 tile = vram[(2 * (128 * (ty >> 3) + (tx >> 3))) & 0xFFFF];
    return vram[(128 * tile + 16 * (ty & 7) + 2 * (tx & 7) + 1) & 0xFFFF];
}

template <DrawKind Kind, class B>
void draw(u16* pixels, u8 depth) {
    const u32* palette = mode7_palette();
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
            for (u32 x = left; x < right; x++, u += du, v += dv) {
                s32 tx = u >> 8, ty = v >> 8;
                u8 value;
                if (over == 0) {
                    value = plane_pixel(static_cast<u32>(tx) & 1023, static_cast<u32>(ty) & 1023);
                } else if (tx < 0 || tx > 1023 || ty < 0 || ty > 1023) {
                    if (over != 3) continue;
                    // Tile 0 repeats over the whole plane outside, so it turns
                    // and scales with it.
                    value = g_mem.vram[16 * (ty & 7) + 2 * (tx & 7) + 1];
                } else {
                    value = plane_pixel(static_cast<u32>(tx), static_cast<u32>(ty));
                }
                if (!value) continue;
                s32 i = base + static_cast<s32>(x);
                u32 colour = palette[value] & 0xFFFF;
                if (Kind == Flat) {
                    pixels[i] = static_cast<u16>(colour);
                    continue;
                }
                u8 z = depth;
                if (Kind == Extbg) z = (value & 0x80) ? g_extbg_high_depth : g_extbg_low_depth;
                u8* stored = g_render.target_depth + i;
                if (z > *stored) {
                    pixels[i] = static_cast<u16>(B::f(colour, i));
                    *stored = z;
                }
            }
        }
    }
}

}  // namespace

void gfx_draw_mode7_flat(u16* pixels) { draw<Flat, NoBlend>(pixels, 0); }
void gfx_draw_mode7(u16* pixels, u8 depth) { draw<Tested, NoBlend>(pixels, depth); }
void gfx_draw_mode7_add(u16* pixels, u8 depth) { draw<Tested, Add>(pixels, depth); }
void gfx_draw_mode7_add_half(u16* pixels, u8 depth) { draw<Tested, AddHalf>(pixels, depth); }
void gfx_draw_mode7_sub(u16* pixels, u8 depth) { draw<Tested, Sub>(pixels, depth); }
void gfx_draw_mode7_sub_half(u16* pixels, u8 depth) { draw<Tested, SubHalf>(pixels, depth); }
void gfx_draw_mode7_extbg(u16* pixels) { draw<Extbg, NoBlend>(pixels, 0); }
void gfx_draw_mode7_extbg_add(u16* pixels) { draw<Extbg, Add>(pixels, 0); }
void gfx_draw_mode7_extbg_add_half(u16* pixels) { draw<Extbg, AddHalf>(pixels, 0); }
void gfx_draw_mode7_extbg_sub(u16* pixels) { draw<Extbg, Sub>(pixels, 0); }
void gfx_draw_mode7_extbg_sub_half(u16* pixels) { draw<Extbg, SubHalf>(pixels, 0); }
