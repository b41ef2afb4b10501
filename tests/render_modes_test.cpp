// Offset-per-tile (modes 2 and 4) and hi-res (mode 5) backgrounds on small
// directed scenes whose tiles each show one known colour index.
#include <gtest/gtest.h>

#include "core/state.h"
#include "render/frame_state.h"
#include "support/render_scene.h"

namespace {

// Writes tile `tile` of a bpp layer whose tiles start at byte `base`; pixel
// x of every row gets colour index index_of(x).
void write_tile(u32 base, u32 bpp, u32 tile, u32 (*index_of)(u32 tile, u32 x)) {
    // A tile is 8 rows of bpp bits per pixel, so 8 * bpp bytes: tile 3 at 4 bpp starts 96 bytes
    // past the base.
    u32 address = base + tile * 8 * bpp;
    for (u32 r = 0; r < 8; r++)
        for (u32 p = 0; p < bpp; p++) {
            // Bit 7 of a plane byte is the leftmost pixel, hence 0x80 >> x.
            u8 plane = 0;
            for (u32 x = 0; x < 8; x++)
                if (index_of(tile, x) & (1 << p)) plane |= static_cast<u8>(0x80 >> x);
            // Planes are stored in pairs, 16 bytes per pair, with the two bytes of a row side by
            // side. Plane 3 of row 2 goes to 16 + 4 + 1 = byte 21.
            scene_vram_byte(address + (p / 2) * 16 + 2 * r + (p % 2), plane);
        }
}

// Gives 1 to 15 and never 0, which would be transparent. The colours repeat every 15 tiles, so
// tiles 0, 15 and 30 look alike, but neighbouring tiles always differ.
u32 solid(u32 tile, u32) { return tile % 15 + 1; }

void distinct_palette() {
    // The multiplier is odd, so the 256 products stay distinct modulo 0x8000 and a wrong colour
    // index always shows up as a wrong colour.
    for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>((i * 0x0421 + 0x1234) & 0x7FFF));
}

// Expected values come from the renderer's own palette, so they compare directly with screen
// pixels and not with raw CGRAM words.
u16 colour(u32 index) { return static_cast<u16>(g_frame.palette[index]); }

TEST(OffsetPerTile, Mode2HorizontalEntriesShiftAllButFirstColumn) {
    scene_init();
    distinct_palette();
    for (u32 t = 0; t < 64; t++) write_tile(0x4000, 4, t, solid);
    // Map entry c names tile c in every row, so a pixel's colour tells which map column was
    // fetched.
    for (u32 r = 0; r < 32; r++)
        for (u32 c = 0; c < 32; c++) scene_vram_word(r * 32 + c, static_cast<u16>(c));
    for (u32 c = 0; c < 32; c++) {
        scene_vram_word(0x800 + c, 0x2000 | 8);  // applies to BG0: horizontal 8
        // In mode 2 the second row of the offset map holds the vertical entries; zero has no apply
        // bit set, so the vertical position stays as it was.
        scene_vram_word(0x800 + 32 + c, 0);      // no vertical entry
    }
    scene_reg(0x2105, 0x02);
    scene_reg(0x2107, 0x00);
    scene_reg(0x2109, 0x08);
    scene_reg(0x210B, 0x02);
    scene_reg(0x212C, 0x01);
    scene_frame();
    for (u32 x = 0; x < 256; x++) {
        // The leftmost column has no offset entry and keeps tile 0. From x = 8 the shift applies:
        // x = 8 shows tile 2, and x = 248 gives column 32, which wraps to tile 0.
        u32 column = x < 8 ? x / 8 : (x + 8) / 8;
        ASSERT_EQ(scene_pixel(x, 50), colour(16 * 0 + solid(column % 32, 0))) << x;
    }
}

TEST(OffsetPerTile, Mode2EntriesForOtherLayerAreIgnored) {
    scene_init();
    distinct_palette();
    for (u32 t = 0; t < 64; t++) write_tile(0x4000, 4, t, solid);
    for (u32 c = 0; c < 32 * 32; c++) scene_vram_word(c, static_cast<u16>(c & 31));
    // Both the horizontal and the vertical row carry only the other layer's apply bit. Were it
    // mistaken for BG0's, the offset of 40 pixels would move the picture by five tiles.
    for (u32 c = 0; c < 64; c++) scene_vram_word(0x800 + c, 0x4000 | 0x28);  // BG1 only
    scene_reg(0x2105, 0x02);
    scene_reg(0x2109, 0x08);
    scene_reg(0x210B, 0x02);
    scene_reg(0x212C, 0x01);
    scene_frame();
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(scene_pixel(x, 10), colour(solid((x / 8) % 32, 0))) << x;
}

TEST(OffsetPerTile, Mode4EntryReplacesHorizontalOffset) {
    scene_init();
    distinct_palette();
    for (u32 t = 0; t < 40; t++) write_tile(0x4000, 8, t, solid);
    for (u32 c = 0; c < 32 * 32; c++) scene_vram_word(c, static_cast<u16>(c & 31));
    // Mode 4 has a single row of entries, where bit 15 picks vertical or horizontal; it is clear
    // here, so the 16 is a horizontal offset.
    for (u32 c = 0; c < 32; c++) scene_vram_word(0x800 + c, 0x2000 | 16);  // horizontal 16
    scene_reg(0x2105, 0x04);
    scene_reg(0x2109, 0x08);
    scene_reg(0x210B, 0x02);
    scene_reg(0x212C, 0x01);
    scene_frame();
    for (u32 x = 0; x < 256; x++) {
        // x = 8 shows column 24 / 8 = 3, and x = 255 gives 271 / 8 = 33, which wraps to column 1.
        u32 column = x < 8 ? 0 : ((x + 16) / 8) % 32;
        ASSERT_EQ(scene_pixel(x, 100), colour(solid(column, 0))) << x;
    }
}

// 16x16 tiles: the offset column runs 0-127, and every column above 31
// comes from the right-hand screen of the 64-wide offset map.
TEST(OffsetPerTile, BigTilesTakeColumnsAbove31FromTheRightHandScreen) {
    const u16 kOffsetH[] = {1, 257, 513, 769};  // offset columns 0-31, 32-63, 64-95, 96-127
    for (u16 offset_h : kOffsetH) {
        scene_init();
        distinct_palette();
        for (u32 t = 0; t < 64; t++) write_tile(0x4000, 4, t, solid);
        // A 16-pixel entry draws tile 2c on its left half and 2c + 1 on its right, so entry 3
        // covers 8-pixel columns 6 and 7 with tiles 6 and 7. Only map row 0 is filled, which is
        // enough for the line tested.
        for (u32 c = 0; c < 32; c++) scene_vram_word(c, static_cast<u16>(2 * c));  // tile n at 8-px column n
        for (u32 c = 0; c < 32; c++) {
            scene_vram_word(0x800 + c, 0x2000 | 8);    // left-hand screen: horizontal 8
            scene_vram_word(0xC00 + c, 0x2000 | 16);   // right-hand screen: horizontal 16
        }
        scene_reg(0x2105, 0x12);  // mode 2, BG0 16x16
        scene_reg(0x2107, 0x00);
        scene_reg(0x2109, 0x09);  // offset map at word 0x800, 64 columns
        scene_reg(0x210B, 0x02);
        // Scrolling BG3 selects which part of the offset map the screen columns read; the picture
        // of BG0 moves only through the entries found there.
        scene_reg16(0x2111, offset_h);
        scene_reg(0x212C, 0x01);
        scene_frame();
        u32 h = offset_h > 256 ? 16 : 8;
        for (u32 x = 0; x < 256; x++) {
            // No wrap is needed: the map of 16-pixel tiles is 512 pixels wide, and the largest
            // column, (255 + 16) / 8 = 33, is still among the 64 tiles written.
            u32 n = x < 8 ? 0 : (x + h) / 8;
            ASSERT_EQ(scene_pixel(x, 2), colour(solid(n, 0))) << "offset h " << offset_h << " x " << x;
        }
    }
}

// Even tiles hold 1 to 8 and odd tiles go on from 9, so one colour identifies both the half and
// the pixel. For even x, the only ones compared, the index stays at or below 15 and fits four
// planes.
u32 ramp(u32 tile, u32 x) { return (tile & 1) * 8 + x + 1; }

TEST(Hires, Mode5ShowsEveryOtherPixelOfSixteenPixelTiles) {
    struct Case {
        u16 h;
        bool hflip;
    } cases[] = {{0, false}, {3, false}, {0, true}, {5, true}};
    for (const Case& c : cases) {
        scene_init();
        distinct_palette();
        write_tile(0x4000, 4, 0, ramp);
        write_tile(0x4000, 4, 1, ramp);
        // Every entry names tile 0; the 16-pixel width brings in tile 1 as the other half. 0x4000
        // is the horizontal flip bit.
        for (u32 i = 0; i < 32 * 32; i++) scene_vram_word(i, c.hflip ? 0x4000 : 0);
        scene_reg(0x2105, 0x05);
        scene_reg(0x210B, 0x02);
        scene_reg16(0x210D, c.h);
        scene_reg(0x212C, 0x01);
        scene_frame();
        for (u32 x = 0; x < 256; x++) {
            // Scroll and screen position both count two hi-res pixels per step, so hx is always
            // even: h = 3 at x = 0 starts at hi-res pixel 6.
            u32 hx = (2 * c.h + 2 * x) & 0x3FF;
            // A flip mirrors the whole 16-pixel tile, so the halves swap as well as the pixels
            // within them.
            u32 tile = ((hx & 8) != 0) != c.hflip ? 1 : 0;
            // Flipped, the samples run 6, 4, 2, 0: at h = 0, x = 0 the expected pixel is column 6
            // of tile 1, index 15.
            u32 source = c.hflip ? 6 - (hx & 7) : (hx & 7);
            ASSERT_EQ(scene_pixel(x, 30), colour(ramp(tile, source))) << "h " << c.h << " x " << x;
        }
    }
}

}  // namespace
