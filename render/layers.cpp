// Drawing order and depths of the layers of one screen, per BG mode.
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/gfx.h"

namespace {

// Picks the layers that show on a screen, gives each its drawer set and depths, and calls the
// drawing routines in turn. Sprites normally go first and the BG layers after them, so it is the
// depths handed out here, not the call order, that decide which pixel shows. The target screen and
// window spans go into g_render before anything is drawn. Register reads give 0 while there is no
// register image.
inline u8 reg(u32 address) { return g_mem.register_image ? g_mem.register_image[address & 0x7FFF] : 0; }

// The colour-maths forms by CGADSUB bits 6-7, with the sub screen as
// second colour and with the fixed colour, whose half forms halve.
using Mode7Draw = void (*)(u16*, u8);
using ExtbgDraw = void (*)(u16*);
const Mode7Draw kMode7Maths[2][4] = {
    {gfx_draw_mode7_add, gfx_draw_mode7_add_half, gfx_draw_mode7_sub, gfx_draw_mode7_sub_half},
    {gfx_draw_mode7_add, gfx_draw_mode7_add_half_fixed, gfx_draw_mode7_sub, gfx_draw_mode7_sub_half_fixed},
};
const ExtbgDraw kExtbgMaths[2][4] = {
    {gfx_draw_mode7_extbg_add, gfx_draw_mode7_extbg_add_half, gfx_draw_mode7_extbg_sub,
     gfx_draw_mode7_extbg_sub_half},
    {gfx_draw_mode7_extbg_add, gfx_draw_mode7_extbg_add_half_fixed, gfx_draw_mode7_extbg_sub,
     gfx_draw_mode7_extbg_sub_half_fixed},
};

void draw_mode7_layer(u16* pixels, u32 layers, bool maths_off, u8 base) {
    bool bg0 = layers & 1, bg1 = layers & 2;
    u8 cgadsub = g_render.colour_math_select;
    bool maths = !maths_off && (cgadsub & 1);
    // Bits 6 and 7 become the table column: 0x40 gives 1, add half; 0x80 gives 2, subtract; 0xC0
    // gives 3, subtract half.
    u32 form = (cgadsub >> 6) & 3;
    u32 fixed = (g_render.colour_window_select & 2) ? 0 : 1;
    if (bg1 && (reg(0x2133) & 0x40)) {
        // The EXTBG draw functions take no depth argument, so both globals must be set before the
        // call. The high depth, base + 9, lies between sprite priorities 1 (base + 8) and 2 (base
        // + 12).
        g_extbg_low_depth = static_cast<u8>(bg0 ? base + 5 : base + 1);
        g_extbg_high_depth = static_cast<u8>(base + 9);
        if (!maths) gfx_draw_mode7_extbg(pixels);
        else kExtbgMaths[fixed][form](pixels);
        return;
    }
    if (!bg0) return;
    u8 depth = static_cast<u8>(base + 5);
    if (maths) {
        kMode7Maths[fixed][form](pixels, depth);
    } else if (base != 0 || !compat_options[11]) {
        gfx_draw_mode7(pixels, depth);
    } else {
        gfx_draw_mode7_flat(pixels);
    }
}

}  // namespace

u32 gfx_enabled_layers() {
    // The option keeps OBJ at 0x10 and BG0-BG3 at 0x20-0x100: not one shift.
    u32 ignore = g_settings.ignore_flags;
    // Ignoring OBJ and BG0, flags 0x30, hides 0x01 | 0x10 = 0x11 and returns 0x0E.
    u32 hidden = ((ignore >> 5) & 0x0F) | (ignore & 0x10);
    return ~hidden & 0x1F;
}

namespace {

u32 screen_layers(u8 is_sub) {
    u8 cgwsel = g_render.colour_window_select;
    u32 layers = g_render.main_layers;
    // The sub screen has no layers unless bit 1 is set, nor when bits 4 and 5 are both set.
    if (is_sub) layers = ((cgwsel & 0x30) != 0x30 && (cgwsel & 2)) ? g_render.sub_layers : 0;
    return layers & gfx_enabled_layers();
}

void draw_screen_layers(u16* pixels, u8 is_sub, u8 no_maths, u8 base) {
    g_render.target_screen = pixels;
    g_render.window_spans = is_sub ? &g_frame.sub_windows : &g_frame.main_windows;
    u32 layers = screen_layers(is_sub);
    bool maths_off = is_sub || no_maths;
    u8 cgadsub = g_render.colour_math_select;
    auto select = [&](u32 bit) { gfx_select_drawer_set(maths_off || !(cgadsub & bit)); };
    auto sprites = [&]() {
        if (!(layers & 0x10)) return;
        select(0x10);
        gfx_draw_sprites(!maths_off, base);
    };
    u32 mode = g_ppu.bg_mode & 7;
    if (mode == 7) {
        // The flat mode 7 form writes no depths, so sprites drawn after it still pass their test
        // and land on top of it.
        bool hold = compat_options[11] && base == 0;
        if (!hold) sprites();
        select(1);
        draw_mode7_layer(pixels, layers, maths_off, base);
        if (hold) sprites();
        return;
    }
    sprites();
    auto bg = [&](u32 n, u32 low, u32 high) {
        if (!(layers & (1u << n))) return;
        select(1u << n);
        gfx_draw_bg(mode, n, static_cast<u8>(base + low), static_cast<u8>(base + high));
    };
    if (mode <= 1) {
        bg(0, 10, 14);
        bg(1, 9, 13);
        // Sprites write 4, 8, 12 or 16 above base by priority, so at 17 the high tiles of this
        // layer cover every sprite, while at 6 they cover only priority 0.
        bg(2, 3, g_ppu.bg3_priority ? 17 : 6);
        if (mode == 0) bg(3, 2, 5);
    } else {
        bg(0, 5, 13);
        if (mode != 6) bg(1, 2, 9);
    }
}

}  // namespace

void gfx_draw_screen_layers(u16* pixels, u8 is_sub, u8 no_maths, u8 base) {
    // Every caller has just cleared the target's depths.
    gfx_mark_fresh_depth(g_ppu.bg_mode & 7, screen_layers(is_sub) & 0xF);
    draw_screen_layers(pixels, is_sub, no_maths, base);
    // The mark holds for this one draw; the depths are no longer clear once layers have been
    // drawn.
    g_render.depth_fresh = 0;
}

namespace {

// 8x9 characters: '#' white, '.' black, ' ' left alone.
struct Glyph {
    char c;
    const char* rows[9];
};
const Glyph kGlyphs[] = {
    {'0', {" ###### ", "##....##", "##...###", "##..#.##", "##.#..##", "###...##", "##....##", " ###### ", "        "}},
    {'1', {"   ##   ", "  ###   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", " ###### ", "        "}},
    {'?', {" ###### ", "##....##", "     ## ", "    ##  ", "   ##   ", "        ", "   ##   ", "   ##   ", "        "}},
};

}  // namespace

void gfx_draw_debug_glyph(u16* pixels, char character) {
    // Characters without a glyph show as '?', which must therefore stay at index 2 of the table.
    const Glyph* g = &kGlyphs[2];
    for (const Glyph& k : kGlyphs)
        if (k.c == character) g = &k;
    for (u32 r = 0; r < 9; r++)
        for (u32 c = 0; c < 8; c++) {
            char ch = g->rows[r][c];
            if (ch == '#') pixels[r * kPitch + c] = 0xFFFF;
            else if (ch == '.') pixels[r * kPitch + c] = 0;
        }
}
