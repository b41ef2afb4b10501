// Mode 7 against a slow per-pixel evaluation of the affine transform:
// per-line matrices, both flips, every screen-over form, windows, EXTBG.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/ppu_state.h"
#include "core/state.h"
#include "render/colour_math.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/mode7_reference.h"
#include "support/render_scene.h"

namespace {

// One line's mode 7 registers; the braced initialisers below depend on this member order.
struct Matrix {
    s16 a, b, c, d, x, y;
};
// Read by both sides: write_matrix feeds these to the renderer and reference_value evaluates them,
// so a test must fill them before scene_frame.
Matrix g_lines[224];
u16 g_h, g_v;

void write_matrix(u32 line) {
    const Matrix& m = g_lines[line];
    const s16 regs[6] = {m.a, m.b, m.c, m.d, m.x, m.y};
    for (u32 k = 0; k < 6; k++) {
        // Each register takes two writes, low byte first. The casts split the signed value: -2 is
        // 0xFFFE and goes out as 0xFE, then 0xFF.
        scene_reg(static_cast<u16>(0x211B + k), static_cast<u8>(regs[k]));
        scene_reg(static_cast<u16>(0x211B + k), static_cast<u8>(regs[k] >> 8));
    }
}

// Plane pixel value at screen (x, line), or -1 where nothing is drawn.
int reference_value(u32 x, u32 line, u32 left, u32 right, u8 m7sel) {
    const Matrix& m = g_lines[line];
    bool hflip = m7sel & 1, vflip = m7sel & 2;
    // The horizontal flip mirrors within the span, not the screen: with left 37 and right 201, x
    // 37 reads column 200 and x 200 reads 37. The sum is unsigned, so x must lie in [left, right).
    s32 column = hflip ? static_cast<s32>(right - 1 - (x - left)) : static_cast<s32>(x);
    s32 row = vflip ? 255 - static_cast<s32>(line) : static_cast<s32>(line);
    return mode7_plane_pixel({m.a, m.b, m.c, m.d, m.x, m.y}, g_h, g_v, column, row, m7sel >> 6);
}

void random_plane(std::mt19937& rng) {
    for (u32 a = 0; a < 0x8000; a++) {
        u8 v = static_cast<u8>(rng());
        // Odd bytes are pixels: leave some transparent.
        g_mem.vram[a] = (a & 1) && (v & 3) == 0 ? 0 : v;
    }
    // The bytes above went straight into g_mem.vram, so the tile states of all three depths are
    // cleared here by hand.
    for (u32 d = 0; d < 3; d++) memset(g_frame.tile_state[d], 0, kTileCacheTiles[d]);
}

void random_lines(std::mt19937& rng, bool small_centre) {
    Matrix m;
    m.a = static_cast<s16>(rng());
    m.b = static_cast<s16>(rng());
    m.c = static_cast<s16>(rng());
    m.d = static_cast<s16>(rng());
    // 0x100 is a scale of 1, so this range of -512 to 511 runs from -2 to just under 2.
    if (rng() & 1) {  // gentle scales as games use them
        m.a = static_cast<s16>(static_cast<s32>(rng() % 1024) - 512);
        m.b = static_cast<s16>(static_cast<s32>(rng() % 1024) - 512);
        m.c = static_cast<s16>(static_cast<s32>(rng() % 1024) - 512);
        m.d = static_cast<s16>(static_cast<s32>(rng() % 1024) - 512);
    }
    m.x = static_cast<s16>(small_centre ? rng() % 512 : rng() & 0x1FFF);
    m.y = static_cast<s16>(small_centre ? rng() % 512 : rng() & 0x1FFF);
    for (u32 l = 0; l < 224; l++) {
        g_lines[l] = m;
        g_lines[l].a = static_cast<s16>(m.a + static_cast<s32>(l) * 3);  // per-line change
        g_lines[l].d = static_cast<s16>(m.d - static_cast<s32>(l) * 2);
    }
}

TEST(Mode7, MatchesPerPixelTransform) {
    std::mt19937 rng(77);
    const u8 selects[] = {0x00, 0x01, 0x02, 0x03, 0x40, 0x80, 0x81, 0xC0, 0xC3};
    int round = 0;
    for (u8 sel : selects)
        for (int windowed = 0; windowed < 2; windowed++, round++) {
            scene_init();
            random_plane(rng);
            for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>(rng() & 0x7FFF));
            // round & 1 equals windowed, so the windowed rounds get the small centres and the
            // others the 13-bit ones.
            random_lines(rng, round & 1);
            g_h = static_cast<u16>(rng() & 0x1FFF);
            g_v = static_cast<u16>(rng() & 0x1FFF);
            scene_reg(0x2105, 0x07);
            scene_reg(0x211A, sel);
            scene_reg16(0x210D, g_h);
            scene_reg16(0x210E, g_v);
            scene_reg(0x212C, 0x01);
            u32 left = 0, right = 256;
            if (windowed) {
                left = 37, right = 201;
                scene_reg(0x2126, static_cast<u8>(left));
                // The window register holds the last column inside, while right is one past it:
                // 201 is written as 200.
                scene_reg(0x2127, static_cast<u8>(right - 1));
                scene_reg(0x2123, 0x03);  // window 1, inverted: draw inside it
                scene_reg(0x212E, 0x01);
            }
            scene_frame(224, write_matrix);
            // ADD_FAILURE does not stop the test, so this count ends a round after five mismatches
            // and the next round still runs.
            int bad = 0;
            for (u32 y = 0; y < 224 && bad < 5; y++)
                for (u32 x = 0; x < 256 && bad < 5; x++) {
                    int value = -1;
                    // Outside the window the value stays -1, which also keeps reference_value
                    // within its span. Both -1 and a transparent 0 expect the backdrop colour.
                    if (x >= left && x < right) value = reference_value(x, y, left, right, sel);
                    u16 want = static_cast<u16>(g_frame.palette[value > 0 ? value : 0]);
                    if (scene_pixel(x, y) != want) {
                        ADD_FAILURE() << "select " << std::hex << int(sel) << std::dec << " windowed "
                                      << windowed << " at " << x << "," << y << " value " << value;
                        bad++;
                    }
                }
        }
}

TEST(Mode7, ColourMathsFormUsesTheSameCoordinates) {
    std::mt19937 rng(5);
    scene_init();
    random_plane(rng);
    for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>(rng() & 0x7FFF));
    random_lines(rng, false);
    g_h = 0x0F00;  // far from the centre: the difference is clipped as in every form
    g_v = 0x0123;
    scene_reg(0x2105, 0x07);
    scene_reg(0x211A, 0x80);
    scene_reg16(0x210D, g_h);
    scene_reg16(0x210E, g_v);
    scene_reg(0x212C, 0x01);
    // Adds the fixed colour to BG0 only; the backdrop's bit, 0x20, stays clear.
    scene_reg(0x2131, 0x01);
    // The three top bits select red, green and blue together, so one write sets each to 6. The
    // expected value holds green as five bits from bit 6.
    scene_reg(0x2132, 0xE0 | 6);
    scene_frame(224, write_matrix);
    u32 fixed = 6u << 11 | 6u << 6 | 6u;
    for (u32 y = 0; y < 224; y += 7)
        for (u32 x = 0; x < 256; x++) {
            int value = reference_value(x, y, 0, 256, 0x80);
            u32 bd = g_frame.palette[0] & 0xFFFF;
            u32 want = value > 0 ? gfx_add_saturate(g_frame.palette[value] & 0xFFFF, fixed)
                                 : gfx_table_add(bd, fixed);
            if (value <= 0) want = bd;  // backdrop maths is off
            ASSERT_EQ(scene_pixel(x, y), want) << x << "," << y;
        }
}

TEST(Mode7, ExtbgPriorityBitSelectsDepth) {
    scene_init();
    // Identity matrix over a plane whose tile 0 alternates 0x05 and 0x85.
    for (u32 p = 0; p < 64; p++) g_mem.vram[2 * p + 1] = (p & 1) ? 0x85 : 0x05;
    // With scale 1 and no offset, column x of the screen shows column x of the plane, so odd x
    // meets 0x85.
    for (u32 l = 0; l < 224; l++) g_lines[l] = Matrix{0x100, 0, 0, 0x100, 0, 0};
    scene_cgram(0x85, 0x7C00);
    scene_cgram(0x05, 0x001F);
    scene_reg(0x2105, 0x07);
    // A whole frame runs first; the drawers called directly below work from the state it leaves.
    scene_frame(224, write_matrix);
    g_render.first_line = 0;
    g_render.last_line = 0;
    g_render.window_spans = nullptr;
    g_render.target_depth = g_render.main_screen_depth;
    // Depth 7 lies between the two layer depths, 5 and 9: pixels with the priority bit pass and
    // store 9, while the rest fail and leave colour and depth alone.
    memset(g_render.main_screen_depth, 7, 256);
    for (u32 x = 0; x < 256; x++) g_render.main_screen[x] = 0x1234;
    g_extbg_low_depth = 5;
    g_extbg_high_depth = 9;
    gfx_draw_mode7_extbg(g_render.main_screen);
    for (u32 x = 0; x < 16; x++) {
        bool high = x & 1;
        EXPECT_EQ(g_render.main_screen[x], high ? g_frame.palette[0x85] : 0x1234) << x;
        EXPECT_EQ(g_render.main_screen_depth[x], high ? 9 : 7) << x;
    }
    // A flat draw leaves the depths alone.
    memset(g_render.main_screen_depth, 3, 256);
    gfx_draw_mode7_flat(g_render.main_screen);
    // Pixel 0 still held 0x1234 after the EXTBG draw, since 0x05 lost the depth test there, so
    // this colour can only come from the flat draw.
    EXPECT_EQ(g_render.main_screen[0], g_frame.palette[0x05]);
    EXPECT_EQ(g_render.main_screen_depth[0], 3);
}

}  // namespace
