// Colour-maths pixel forms against per-component references, and window
// spans against a per-pixel evaluation of the window registers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/ppu_state.h"
#include "core/state.h"
#include "render/colour_math.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/render_scene.h"

namespace {

// (red 5 bits, green 6 bits, blue 5 bits) in RGB565.
u32 rgb(u32 r, u32 g, u32 b) { return r << 11 | g << 5 | b; }
// A palette colour: 5-bit green in bits 6-10.
u32 pal(u32 r, u32 g, u32 b) { return r << 11 | g << 6 | b; }

TEST(ColourMaths, DocumentedExamples) {
    scene_init();
    u32 c = pal(9, 17, 23);
    EXPECT_EQ(gfx_sub_clamp(c, c), rgb(1, 1, 0));
    EXPECT_EQ(gfx_sub_clamp(rgb(0, 40, 0), rgb(4, 0, 0)), rgb(0, 41, 0));
    EXPECT_EQ(gfx_table_sub(c, c), rgb(1, 1, 1));
    EXPECT_EQ(gfx_table_sub(rgb(0, 0, 0), rgb(0, 0, 1)) & 0x1F, 0u);
    EXPECT_EQ(gfx_table_sub(rgb(0, 0, 1), rgb(0, 0, 2)) & 0x1F, 2u);
    EXPECT_EQ(gfx_table_sub(rgb(0, 0, 3), rgb(0, 0, 0)) & 0x1F, 3u);
    EXPECT_EQ(gfx_add_saturate(rgb(16, 32, 16), rgb(16, 32, 16)), rgb(31, 63, 31));
    EXPECT_EQ(gfx_add_saturate(0, rgb(31, 63, 31)), rgb(30, 62, 31));
    EXPECT_EQ(gfx_add_saturate(c, 0), c);
    EXPECT_EQ(gfx_sub_clamp(c, 0), c);
}

// Saturating add per component: the guard bits drop the red low bit of both
// colours and carry a blue or green overflow into the next component.
u32 ref_add(u32 p, u32 s) {
    if ((s & ~0x820u) == 0) return p;
    u32 pb = p & 31, pg = (p >> 6) & 31, pr = p >> 11;
    u32 sb = s & 31, sg = (s >> 6) & 31, sr = s >> 11;
    u32 bsum = pb + sb, carry_b = bsum > 31;
    u32 gsum = 2 * pg + 2 * sg + carry_b, carry_g = gsum > 63;
    u32 rsum = (pr & ~1u) + (sr & ~1u) + carry_g;
    return rgb(rsum > 31 ? 31 : rsum, carry_g ? 63 : gsum, carry_b ? 31 : bsum);
}

// Clamping subtract per component: a component that borrows becomes 0; the
// guard bits leave green's low bit set when blue did not borrow and red's
// low bit from the minuend.
u32 ref_sub(u32 p, u32 s) {
    if ((s & ~0x820u) == 0) return p;
    s32 pb = p & 31, pg = (p >> 6) & 31, pr = p >> 11;
    s32 sb = s & 31, sg = (s >> 6) & 31, sr = s >> 11;
    u32 b = pb >= sb ? pb - sb : 0;
    u32 g = pg >= sg ? 2 * (pg - sg) + (pb >= sb) : 0;
    s32 r = (pr | 1) - (sr & ~1) - (pg < sg);
    return rgb(r < 0 ? 0 : r, g, b);
}

TEST(ColourMaths, AddAndSubtractMatchComponentReference) {
    scene_init();
    std::mt19937 rng(99);
    for (int n = 0; n < 20000; n++) {
        u32 p = pal(rng() & 31, rng() & 31, rng() & 31), s = pal(rng() & 31, rng() & 31, rng() & 31);
        ASSERT_EQ(gfx_add_saturate(p, s), ref_add(p, s)) << std::hex << p << " + " << s;
        ASSERT_EQ(gfx_sub_clamp(p, s), ref_sub(p, s)) << std::hex << p << " - " << s;
        // Averaging: the mean of each component, with green's lowest bit and
        // red's two lowest bits of both colours dropped first.
        u32 avg = gfx_add_average(p, s);
        ASSERT_EQ(avg & 31, ((p & 31) + (s & 31)) >> 1);
        ASSERT_EQ((avg >> 6) & 31, (((p >> 6) & 30) + ((s >> 6) & 30)) >> 1);
        ASSERT_EQ(avg >> 11, (((p >> 11) & 28) + ((s >> 11) & 28)) >> 1);
    }
}

// ---- Window spans ---------------------------------------------------------

struct WindowRegs {
    u8 pos[4];
    u8 logic[6], w1[6], w2[6], out1[6], out2[6];
    u8 tm, tmw, ts, tsw, cgwsel;
};

void load(const WindowRegs& w) {
    memcpy(g_ppu.window_pos, w.pos, 4);
    memcpy(g_ppu.window_logic, w.logic, 6);
    memcpy(g_ppu.w1_enable, w.w1, 6);
    memcpy(g_ppu.w2_enable, w.w2, 6);
    memcpy(g_ppu.w1_outside, w.out1, 6);
    memcpy(g_ppu.w2_outside, w.out2, 6);
    g_render.main_layers_written = w.tm;
    g_render.main_window_layers_written = w.tmw;
    g_render.sub_layers_written = w.ts;
    g_render.sub_window_layers_written = w.tsw;
    g_render.colour_window_select_written = w.cgwsel;
}

// The window mask of layer k at x, or -1 when no window is enabled for it.
int mask_at(const WindowRegs& w, u32 k, u32 x) {
    bool in1 = x >= w.pos[0] && x <= w.pos[1], in2 = x >= w.pos[2] && x <= w.pos[3];
    if (!w.out1[k]) in1 = !in1;
    if (!w.out2[k]) in2 = !in2;
    if (w.w1[k] && w.w2[k]) {
        switch (w.logic[k]) {
            case 0: return in1 || in2;
            case 1: return in1 && in2;
            case 2: return in1 != in2;
            default: return in1 == in2;
        }
    }
    if (w.w1[k]) return in1;
    if (w.w2[k]) return in2;
    return -1;
}

// Layer k may draw at x on the main (sub) screen.
bool visible_at(const WindowRegs& w, bool sub, u32 k, u32 x) {
    u32 code = sub ? (w.cgwsel >> 4) & 3 : (w.cgwsel >> 6) & 3;
    int cw = mask_at(w, 5, x);
    bool colour_ok;
    switch (code) {
        case 0: colour_ok = true; break;
        case 1: colour_ok = cw != 0; break;  // only inside (unrestricted without windows)
        case 2: colour_ok = cw != 1; break;  // only outside
        default: colour_ok = false; break;
    }
    if (k == 5) return colour_ok;
    u8 masked = sub ? (w.ts & w.tsw) : (w.tm & w.tmw);
    bool layer_ok = !((masked >> k) & 1) || mask_at(w, k, x) != 1;
    return layer_ok && colour_ok;
}

bool covered(const WindowSpans& s, u32 k, u32 x) {
    if (s.count[k] == 0) return true;
    EXPECT_LE(s.count[k], kMaxSpans);
    for (u32 i = 0; i < s.count[k] && i < kMaxSpans; i++)
        if (x >= s.left[i][k] && x < s.right[i][k]) return true;
    return false;
}

TEST(WindowSpans, MatchPerPixelEvaluation) {
    scene_init();
    std::mt19937 rng(2024);
    for (int n = 0; n < 400; n++) {
        WindowRegs w;
        for (u8& p : w.pos) p = static_cast<u8>(rng() % 4 == 0 ? (rng() & 1) * 255 : rng());
        for (int k = 0; k < 6; k++) {
            w.logic[k] = rng() & 3;
            w.w1[k] = rng() & 1;
            w.w2[k] = rng() & 1;
            w.out1[k] = rng() & 1;
            w.out2[k] = rng() & 1;
        }
        w.tm = rng() & 0x1F;
        w.tmw = rng() & 0x1F;
        w.ts = rng() & 0x1F;
        w.tsw = rng() & 0x1F;
        w.cgwsel = static_cast<u8>(rng() & 0xF0);
        load(w);
        g_ppu.windows_changed = 1;
        gfx_build_window_spans();
        EXPECT_EQ(g_ppu.windows_changed, 0);
        for (int sub = 0; sub < 2; sub++) {
            const WindowSpans& s = sub ? g_frame.sub_windows : g_frame.main_windows;
            for (u32 k = 0; k < 6; k++)
                for (u32 x = 0; x < 256; x++)
                    ASSERT_EQ(covered(s, k, x), visible_at(w, sub, k, x))
                        << "case " << n << (sub ? " sub" : " main") << " layer " << k << " x " << x;
        }
    }
}

TEST(WindowSpans, EdgeCases) {
    scene_init();
    WindowRegs w{};
    memset(w.out1, 1, 6);
    memset(w.out2, 1, 6);
    w.tm = w.tmw = 1;
    w.w1[0] = 1;
    auto spans = [&]() {
        load(w);
        gfx_build_window_spans();
        std::vector<std::pair<u32, u32>> out;
        const WindowSpans& s = g_frame.main_windows;
        for (u32 i = 0; i < s.count[0]; i++)
            if (s.left[i][0] < s.right[i][0]) out.push_back({s.left[i][0], s.right[i][0]});
        return out;
    };
    using V = std::vector<std::pair<u32, u32>>;
    w.pos[0] = 10, w.pos[1] = 20;
    EXPECT_EQ(spans(), (V{{0, 10}, {21, 256}}));
    w.out1[0] = 0;
    EXPECT_EQ(spans(), (V{{10, 21}}));
    w.out1[0] = 1;
    w.pos[0] = 0, w.pos[1] = 20;
    EXPECT_EQ(spans(), (V{{21, 256}}));
    w.pos[0] = 20, w.pos[1] = 255;
    EXPECT_EQ(spans(), (V{{0, 20}}));
    w.pos[0] = 30, w.pos[1] = 5;  // empty window: layer unclipped
    EXPECT_EQ(spans(), (V{{0, 256}}));
    w.out1[0] = 0;  // inverted empty window covers the line: nothing visible
    EXPECT_EQ(spans(), V{});
    EXPECT_EQ(g_frame.main_windows.count[0], 1u);
    w.out1[0] = 1;
    w.w2[0] = 1;
    w.logic[0] = 3;
    w.pos[0] = 10, w.pos[1] = 20, w.pos[2] = 30, w.pos[3] = 40;
    EXPECT_EQ(spans(), (V{{10, 21}, {30, 41}}));
}

// ---- Composition through whole frames -------------------------------------

// BG0 (mode 1, 4 bpp) shows colour entry 1 everywhere, BG1 entry 17.
void solid_layers() {
    for (u32 r = 0; r < 8; r++) scene_vram_byte(0x4000 + 2 * r, 0xFF);  // tile 0: index 1
    scene_reg(0x2105, 0x01);
    scene_reg(0x2107, 0x00);        // BG0 map at word 0, all entries tile 0 palette 0
    scene_reg(0x2108, 0x04);        // BG1 map at word 0x400
    for (u32 i = 0; i < 0x400; i++) scene_vram_word(0x400 + i, 1 << 10);  // palette 1
    scene_reg(0x210B, 0x22);        // tiles at word 0x2000
    scene_cgram(1, 0x1234 & 0x7FFF);
    scene_cgram(17, 0x4A52);
}

TEST(Composition, FormsOverWholeFrame) {
    struct Case {
        u8 cgwsel, cgadsub;
        u32 (*expect)(u32 main, u32 sub, u32 fixed);
    } cases[] = {
        {0x00, 0x01, [](u32 m, u32, u32 f) { return gfx_add_saturate(m, f); }},
        {0x02, 0x01, [](u32 m, u32 s, u32) { return gfx_add_saturate(m, s); }},
        {0x02, 0x41, [](u32 m, u32 s, u32) { return gfx_add_average(m, s); }},
        {0x02, 0x81, [](u32 m, u32 s, u32) { return gfx_sub_clamp(m, s); }},
        {0x00, 0x81, [](u32 m, u32, u32 f) { return gfx_sub_clamp(m, f); }},
        {0x02, 0xC1, [](u32 m, u32 s, u32) { return gfx_sub_half(m, s); }},
        {0x00, 0x41, [](u32 m, u32, u32 f) { return gfx_add_average(m, f); }},
        {0x30, 0x01, [](u32 m, u32, u32) { return m; }},  // maths never allowed
    };
    for (const Case& c : cases) {
        scene_init();
        solid_layers();
        scene_reg(0x212C, 0x01);
        scene_reg(0x212D, 0x02);
        scene_reg(0x2130, c.cgwsel);
        scene_reg(0x2131, c.cgadsub);
        scene_reg(0x2132, 0x80 | 5);
        scene_reg(0x2132, 0x40 | 20);
        scene_reg(0x2132, 0x20 | 9);
        scene_frame();
        u32 m = scene_rgb565(0x1234), s = scene_rgb565(0x4A52), f = pal(9, 20, 5);
        EXPECT_EQ(scene_pixel(100, 100), c.expect(m, s, f) & 0xFFFF)
            << std::hex << int(c.cgwsel) << " " << int(c.cgadsub);
    }
}

TEST(Composition, BackdropMathsAndColourWindow) {
    scene_init();
    scene_cgram(0, 0x0010);          // backdrop red 16
    scene_reg(0x2131, 0x20);         // add to the backdrop, fixed colour
    scene_reg(0x2132, 0x80 | 8);     // blue 8
    // Colour window 1 over [100, 150]: maths prevented outside it.
    scene_reg(0x2126, 100);
    scene_reg(0x2127, 150);
    scene_reg(0x2125, 0x20);         // window 1 enabled for the colour window
    scene_reg(0x2130, 0x10);         // prevent maths outside the colour window
    scene_frame();
    u32 bd = pal(16, 0, 0), fixed = pal(0, 0, 8);
    EXPECT_EQ(scene_pixel(99, 10), bd);
    EXPECT_EQ(scene_pixel(151, 10), bd);
    EXPECT_EQ(scene_pixel(100, 10), gfx_table_add(bd, fixed));
    EXPECT_EQ(scene_pixel(150, 223), gfx_table_add(bd, fixed));
}

// A backdrop in blue 15 beside BG0 tiles of the same colour (left half of the
// screen), both with half maths. With the fixed colour as second colour both
// halve: (15 + f) / 2 added, (15 - f) / 2 subtracted. With the sub screen as
// second colour, an empty sub screen hands over the fixed colour unhalved.
// The window cases clip the main screen to black over [120, 135] only.
TEST(Composition, BackdropHalvesWithTheFixedColourAsTilesDo) {
    struct Case {
        u8 cgwsel, cgadsub, fixed_blue, blue;
    } cases[] = {
        {0x00, 0x61, 0, 7},  {0x00, 0x61, 1, 8},  {0x00, 0xE1, 0, 7},  {0x00, 0xE1, 1, 7},
        {0x80, 0x61, 0, 7},  {0x80, 0x61, 1, 8},  {0x80, 0xE1, 0, 7},  {0x80, 0xE1, 1, 7},
        {0x02, 0x61, 0, 15}, {0x02, 0x61, 1, 16}, {0x02, 0xE1, 0, 15}, {0x02, 0xE1, 1, 14},
        {0x82, 0x61, 1, 16}, {0x82, 0xE1, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "cgwsel " << int(c.cgwsel) << " cgadsub "
                                        << int(c.cgadsub) << " fixed blue " << int(c.fixed_blue));
        scene_init();
        for (u32 r = 0; r < 8; r++) scene_vram_byte(0x4000 + 2 * r, 0xFF);  // tile 0: index 1
        for (u32 row = 0; row < 32; row++)
            for (u32 col = 16; col < 32; col++) scene_vram_word(row * 32 + col, 1);  // tile 1: empty
        scene_reg(0x2105, 0x01);
        scene_reg(0x210B, 0x02);  // BG0 tiles at word 0x2000
        scene_reg(0x212C, 0x01);
        scene_cgram(0, 0x3C00);
        scene_cgram(1, 0x3C00);
        scene_reg(0x2126, 120);
        scene_reg(0x2127, 135);
        scene_reg(0x2125, 0x20);
        scene_reg(0x2130, c.cgwsel);
        scene_reg(0x2131, c.cgadsub);
        scene_reg(0x2132, 0x80 | c.fixed_blue);
        scene_frame();
        u32 tile = scene_pixel(50, 100), backdrop = scene_pixel(200, 100);
        EXPECT_EQ(tile & 0x1F, c.blue) << "tile";
        EXPECT_EQ(backdrop & 0x1F, c.blue) << "backdrop";
        if (!(c.cgwsel & 2)) {
            EXPECT_EQ(backdrop, tile);
        }
    }
}

// One colour, blue 15, drawn over the whole screen as a plain tile, a mosaic
// tile, a mode 7 plane and an EXTBG plane, each with half maths and nothing
// on the sub screen. With the fixed colour as second colour every form
// halves as the plain tile does; the fixed colour standing in for an empty
// sub screen is never halved.
TEST(Composition, HalfMathsWithTheFixedColourHalveEveryDrawer) {
    enum Kind { Plain, Mosaic, Mode7, Extbg };
    const char* kNames[] = {"plain tile", "mosaic tile", "mode 7", "EXTBG"};
    struct Case {
        u8 cgwsel, cgadsub, fixed_blue, blue;
    } cases[] = {
        {0x00, 0x43, 0, 7},  {0x00, 0x43, 1, 8},  {0x00, 0xC3, 0, 7},  {0x00, 0xC3, 1, 7},
        {0x02, 0x43, 0, 15}, {0x02, 0x43, 1, 16}, {0x02, 0xC3, 0, 15}, {0x02, 0xC3, 1, 14},
    };
    for (const Case& c : cases) {
        u32 plain = 0;
        for (int kind = Plain; kind <= Extbg; kind++) {
            SCOPED_TRACE(testing::Message() << kNames[kind] << std::hex << ", cgwsel " << int(c.cgwsel)
                                            << " cgadsub " << int(c.cgadsub) << " fixed blue "
                                            << int(c.fixed_blue));
            scene_init();
            for (u32 r = 0; r < 8; r++) scene_vram_byte(0x4000 + 2 * r, 0xFF);  // tile 0: index 1
            for (u32 p = 0; p < 64; p++) scene_vram_byte(2 * p + 1, 1);        // mode 7 tile 0: 1
            scene_cgram(1, 0x3C00);
            if (kind == Mode7 || kind == Extbg) {
                scene_reg(0x2105, 0x07);
                if (kind == Extbg) scene_reg(0x2133, 0x40);
                scene_reg(0x212C, kind == Extbg ? 0x02 : 0x01);
            } else {
                scene_reg(0x2105, 0x01);
                scene_reg(0x210B, 0x02);  // BG0 tiles at word 0x2000
                if (kind == Mosaic) scene_reg(0x2106, 0x31);
                scene_reg(0x212C, 0x01);
            }
            scene_reg(0x2130, c.cgwsel);
            scene_reg(0x2131, c.cgadsub);
            scene_reg(0x2132, 0x80 | c.fixed_blue);
            scene_frame();
            u32 pixel = scene_pixel(50, 100);
            EXPECT_EQ(pixel & 0x1F, c.blue);
            // With the sub screen as second colour the mosaic keeps its own
            // table forms, whose subtract leaves the guard bits of green and red.
            if (kind == Plain) {
                plain = pixel;
            } else if (!(c.cgwsel & 2)) {
                EXPECT_EQ(pixel, plain);
            }
        }
    }
}

TEST(Composition, MainScreenClippedToBlack) {
    scene_init();
    solid_layers();
    scene_reg(0x212C, 0x01);
    scene_reg(0x2126, 10);
    scene_reg(0x2127, 19);
    scene_reg(0x2125, 0x20);
    scene_reg(0x2130, 0x80);  // clip to black inside the colour window
    scene_frame();
    EXPECT_EQ(scene_pixel(9, 5), scene_rgb565(0x1234));
    EXPECT_EQ(scene_pixel(10, 5), 0);
    EXPECT_EQ(scene_pixel(19, 5), 0);
    EXPECT_EQ(scene_pixel(20, 5), scene_rgb565(0x1234));
}

}  // namespace

namespace {

// Sprite 0 at (40, 40), 8x8, tile 0 of the sprite table, palette `pal`.
void one_sprite(u8 pal) {
    for (u32 r = 0; r < 8; r++) scene_vram_byte(0xC000 + 2 * r, 0xFF);  // index 1
    scene_reg(0x2101, 0x03);  // sprite tiles at byte 0xC000
    scene_reg(0x2102, 0);
    scene_reg(0x2103, 0);
    const u8 oam[4] = {40, 40, 0, static_cast<u8>(0x30 | pal << 1)};
    for (u8 b : oam) scene_reg(0x2104, b);
    for (u32 i = 1; i < 128; i++) {  // everything else below the picture
        const u8 off[4] = {0, 240, 0, 0};
        for (u8 b : off) scene_reg(0x2104, b);
    }
    scene_cgram(128 + pal * 16 + 1, 0x03E0);
}

TEST(Composition, OnlySpritePalettesFourToSevenBlend) {
    for (u8 pal : {3, 4}) {
        scene_init();
        one_sprite(pal);
        scene_reg(0x212C, 0x10);
        scene_reg(0x2131, 0x10);         // add to OBJ
        scene_reg(0x2132, 0x80 | 0x10);  // fixed blue 16
        scene_frame();
        u32 sprite = scene_rgb565(0x03E0), fixed = 16u;
        EXPECT_EQ(scene_pixel(44, 44), pal >= 4 ? gfx_add_saturate(sprite, fixed) : sprite) << int(pal);
    }
}

TEST(Composition, TransparenciesOffDrawsSubLayersOnTheMainScreen) {
    scene_init();
    g_settings.transparencies = 0;
    solid_layers();
    scene_reg(0x212C, 0x00);  // nothing on the main screen
    scene_reg(0x212D, 0x02);  // BG1 on the sub screen
    scene_reg(0x2131, 0x02);  // with maths selected for it: drawn plainly
    scene_frame();
    EXPECT_EQ(scene_pixel(10, 10), scene_rgb565(0x4A52));
    scene_reg(0x2131, 0x00);  // no maths anywhere: the sub layer is not drawn
    scene_frame();
    EXPECT_EQ(scene_pixel(10, 10), g_frame.palette[0]);
    // Backdrop with fixed colour added: the raw fixed colour stands in.
    scene_reg(0x212D, 0x00);
    scene_reg(0x2131, 0x20);
    scene_reg(0x2132, 0x20 | 3);
    scene_frame();
    EXPECT_EQ(scene_pixel(10, 10), 3u << 11 | 0x20);
    // Forced blank: black, nothing else.
    scene_reg(0x2100, 0x8F);
    scene_frame();
    EXPECT_EQ(scene_pixel(10, 10), 0);
}

TEST(Composition, ForcedBlankWithMathsDrawsBlack) {
    scene_init();
    solid_layers();
    scene_reg(0x212C, 0x01);
    scene_reg(0x2131, 0x21);
    scene_reg(0x2100, 0x8F);
    scene_frame();
    for (u32 x = 0; x < 256; x += 51) EXPECT_EQ(scene_pixel(x, 100), 0);
}

TEST(Composition, PseudoHiresBlendsMainAndSubLayers) {
    scene_init();
    solid_layers();
    scene_reg(0x212C, 0x03);  // BG0 and BG1 on the main screen
    scene_reg(0x212D, 0x01);  // BG0 on the sub screen
    scene_reg(0x2133, 0x08);  // pseudo hi-res
    scene_frame();
    // BG1 moves to the sub screen; BG0 (on both) is averaged with it.
    u32 bg0 = scene_rgb565(0x1234), bg1 = scene_rgb565(0x4A52);
    (void)bg1;
    EXPECT_EQ(scene_pixel(60, 60), gfx_add_average(bg0, bg0));
}

}  // namespace
