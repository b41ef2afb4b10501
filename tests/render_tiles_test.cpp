// Tile decoding and the tile plotters: decoded pixels against the planar
// formula, the depth test, transparency, flips, partial widths, mosaic and
// hi-res sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/state.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/render_scene.h"

namespace {

u8 planar(u32 address, u32 bpp, u32 x, u32 r) {
    u8 k = 0;
    for (u32 p = 0; p < bpp; p++) {
        u32 byte = g_mem.vram[(address + (p / 2) * 16 + 2 * r + (p % 2)) & 0xFFFF];
        if (byte & (0x80 >> x)) k |= static_cast<u8>(1 << p);
    }
    return k;
}

TEST(TileDecode, MatchesPlanarFormulaAtEveryDepth) {
    scene_init();
    std::mt19937 rng(7);
    for (u32 a = 0; a < 0x10000; a++) g_mem.vram[a] = static_cast<u8>(rng());
    struct Case {
        u32 bpp;
        u8 (*decode)(u8*, u32);
    } cases[] = {{2, gfx_decode_tile_2bpp}, {4, gfx_decode_tile_4bpp}, {8, gfx_decode_tile_8bpp}};
    for (const Case& c : cases)
        for (u32 address : {0u, 0x1230u, 0xFFC0u, 0xFFF0u}) {
            alignas(8) u8 out[64];  // the decoder stores whole words
            EXPECT_EQ(c.decode(out, address), 1);
            for (u32 r = 0; r < 8; r++)
                for (u32 x = 0; x < 8; x++)
                    ASSERT_EQ(out[r * 8 + x], planar(address, c.bpp, x, r))
                        << c.bpp << " bpp at " << address << " (" << x << "," << r << ")";
        }
    memset(g_mem.vram, 0, 0x100);
    alignas(8) u8 out[64];  // the decoder stores whole words
    EXPECT_EQ(gfx_decode_tile_8bpp(out, 0), 2);
    g_mem.vram[0x3F] = 0x01;  // one bit of plane 7, pixel 7 of row 7
    EXPECT_EQ(gfx_decode_tile_8bpp(out, 0), 1);
    EXPECT_EQ(out[63], 0x80);
}

TEST(TileDecode, UnknownDepthKeepsDecoder) {
    gfx_select_tile_decoder(2);
    gfx_select_tile_decoder(3);
    EXPECT_EQ(g_tile_decoder, gfx_decode_tile_2bpp);
    gfx_select_tile_decoder(8);
    EXPECT_EQ(g_tile_decoder, gfx_decode_tile_8bpp);
}

TEST(DirectColour, TableFormula) {
    gfx_fill_direct_colour_table();
    // Pixel BBGGGRRR = 0xFF with palette bits b g r all set: the top bits of
    // every component (blue 28, green 30, red 30).
    EXPECT_EQ(g_direct_colour.row[7][0xFF], 28u | 30u << 6 | 30u << 11);
    EXPECT_EQ(g_direct_colour.row[0][0x07], 28u << 11);  // red 7 -> 28
    EXPECT_EQ(g_direct_colour.row[1][0x00], 2u << 11);   // palette r bit
    EXPECT_EQ(g_direct_colour.row[0][0xC0], 24u);        // blue 3 -> 24
    EXPECT_EQ(g_frame.direct_colour_dirty, 0);
}

// A 4 bpp tile at VRAM 0 whose pixel (x, r) has colour index (x + r) & 15,
// with (0, 0) transparent.
class Plotters : public ::testing::Test {
protected:
    void SetUp() override {
        scene_init();
        for (u32 r = 0; r < 8; r++)
            for (u32 x = 0; x < 8; x++) {
                u32 k = (x + r) & 15;
                for (u32 p = 0; p < 4; p++)
                    if (k & (1 << p)) g_mem.vram[(p / 2) * 16 + 2 * r + (p % 2)] |= 0x80 >> x;
            }
        gfx_set_layer_depth(4);
        g_layer.tile_base = 0;
        g_layer.start_palette = 0;
        g_layer.palette_shift = 4;
        g_layer.palette_mask = 7;
        g_layer.direct_colour = 0;
        for (u32 i = 0; i < 256; i++) g_frame.palette[i] = 0x1000 + i;
        gfx_pick_palette();
        gfx_install_drawer_set(8);
        g_render.target_screen = g_render.main_screen;
        g_render.target_depth = g_render.main_screen_depth;
        for (u32 i = 0; i < 320 * 20; i++) {
            g_render.main_screen[i] = 0xDEAD;
            g_render.main_screen_depth[i] = 0;
        }
        g_render.depth_test = g_render.depth_write = 10;
    }
    static u16 at(u32 x, u32 y) { return g_render.main_screen[y * kPitch + x]; }
    static u8 depth(u32 x, u32 y) { return g_render.main_screen_depth[y * kPitch + x]; }
    static u16 expect_colour(u32 k, u32 pal) { return k ? static_cast<u16>(0x1000 + pal * 16 + k) : 0xDEAD; }
};

TEST_F(Plotters, RowBlockFlipsAndTransparency) {
    struct Case {
        u32 flips;
    } cases[] = {{0}, {1}, {2}, {3}};
    for (const Case& c : cases) {
        SetUp();
        u32 tile = c.flips << 14 | 2 << 10;
        gfx_plot_tile(tile, 0, 0, 8);
        for (u32 r = 0; r < 8; r++)
            for (u32 x = 0; x < 8; x++) {
                u32 sx = (c.flips & 1) ? 7 - x : x, sr = (c.flips & 2) ? 7 - r : r;
                u32 k = (sx + sr) & 15;
                ASSERT_EQ(at(x, r), expect_colour(k, 2)) << c.flips << " " << x << "," << r;
                ASSERT_EQ(depth(x, r), k ? 10 : 0);
            }
        EXPECT_EQ(at(8, 0), 0xDEAD);
    }
}

TEST_F(Plotters, DepthTestIsStrict) {
    g_render.main_screen_depth[1] = 10;  // equal: kept
    g_render.main_screen_depth[2] = 9;   // below: drawn
    g_render.main_screen_depth[3] = 11;  // above: kept
    gfx_plot_tile(0, 0, 0, 1);
    EXPECT_EQ(at(1, 0), 0xDEAD);
    EXPECT_EQ(at(2, 0), expect_colour(2, 0));
    EXPECT_EQ(at(3, 0), 0xDEAD);
    EXPECT_EQ(depth(3, 0), 11);
}

TEST_F(Plotters, PartialWidthsAndRowOffsets) {
    // Row offset 3 (byte 24), two rows; columns 5 .. 7 at target index -5 + 320.
    for (u32 width = 0; width <= 3; width++) {
        SetUp();
        gfx_plot_tile_span(0, static_cast<s32>(kPitch) - 5, 5, width, 3 * 8, 2);
        for (u32 c = 0; c < 8; c++) {
            bool drawn = c < width;
            EXPECT_EQ(at(c, 1), drawn ? expect_colour((5 + c + 3) & 15, 0) : 0xDEAD) << width;
            EXPECT_EQ(at(c, 2), drawn ? expect_colour((5 + c + 4) & 15, 0) : 0xDEAD) << width;
        }
        EXPECT_EQ(at(0, 3), 0xDEAD);
    }
    // Horizontally flipped partial: target column c shows source column 7 - c.
    SetUp();
    gfx_plot_tile_span(0x4000, 0, 2, 3, 0, 1);
    for (u32 c = 2; c < 5; c++) EXPECT_EQ(at(c, 0), expect_colour((7 - c) & 15, 0));
    EXPECT_EQ(at(1, 0), 0xDEAD);
    EXPECT_EQ(at(5, 0), 0xDEAD);
}

TEST_F(Plotters, BlankTileRecordedAndVramWraps) {
    g_last_blank_tile = 0xFFFFFFFFu;
    gfx_plot_tile_span(0x0005, 0, 0, 3, 0, 1);  // tile 5 is empty
    EXPECT_EQ(g_last_blank_tile, 0x0005u);
    EXPECT_EQ(at(0, 0), 0xDEAD);
    // Tile base 0xF000 + tile 0x80 * 32 wraps to VRAM 0: our test tile.
    g_layer.tile_base = 0xF000;
    gfx_plot_tile(0x80, 0, 0, 1);
    EXPECT_EQ(at(1, 0), expect_colour(1, 0));
}

TEST_F(Plotters, MosaicBlockTakesOnePixel) {
    // Pixel (3, 2) has index 5: the whole 5 x 3 block gets it.
    gfx_plot_mosaic_block(0, 0, 3, 5, 2 * 8, 3);
    for (u32 y = 0; y < 3; y++)
        for (u32 x = 0; x < 5; x++) EXPECT_EQ(at(x, y), expect_colour(5, 0));
    EXPECT_EQ(at(5, 0), 0xDEAD);
    EXPECT_EQ(at(0, 3), 0xDEAD);
    // Pixel (0, 0) is transparent: nothing at all, though the tile has colour.
    SetUp();
    gfx_plot_mosaic_block(0, 0, 0, 8, 0, 8);
    for (u32 x = 0; x < 8; x++) EXPECT_EQ(at(x, 0), 0xDEAD);
}

TEST_F(Plotters, HiresSamplesEveryOtherPixel) {
    gfx_plot_tile_hires(0, 0, 8, 1);  // row 1: index x + 1
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(at(k, 0), expect_colour(2 * k + 1, 0));
    EXPECT_EQ(at(4, 0), 0xDEAD);
    SetUp();
    gfx_plot_tile_hires(0x4000, 0, 8, 1);  // flipped: source 6, 4, 2, 0
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(at(k, 0), expect_colour(6 - 2 * k + 1, 0));
    SetUp();
    gfx_plot_tile_span_hires(0, 0, 4, 4, 8, 1);  // source columns 4 and 6 only
    EXPECT_EQ(at(1, 0), 0xDEAD);
    EXPECT_EQ(at(2, 0), expect_colour(5, 0));
    EXPECT_EQ(at(3, 0), expect_colour(7, 0));
}

}  // namespace
