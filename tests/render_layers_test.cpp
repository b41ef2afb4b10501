// Backgrounds and sprites of modes 0, 1 and 3 (direct colour too) against a per-pixel reference
// written from the hardware's tile, map, scroll and priority rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/render_scene.h"

namespace {

// The scene in decoded form. apply_scene packs it into register writes for the renderer, while the
// reference functions read the fields directly, so a field must mean the same in both places.
struct Scene {
    u8 mode, bg3_priority;
    u8 big[4];
    u16 map_word[4];  // map base, VRAM word address
    // Bit 0 makes the map 64 tiles wide, bit 1 makes it 64 tiles high.
    u8 map_size[4];
    u16 tile_word[4];  // tile base, VRAM word address
    u16 h[4], v[4];
    u8 main_layers;
    u8 obj_select;
    // Four bytes for each of 128 sprites, then 32 bytes holding two bits per sprite: X bit 8 and
    // the size choice.
    u8 oam[544];
    u8 first_sprite;
    u8 mosaic;  // $2106
    u8 direct;  // CGWSEL bit 0: BG0 of mode 3 in direct colour
};

// Collects one pixel from planar tile data. Planes come in pairs of interleaved bytes, each pair
// 16 bytes after the last: plane 3 of row 2 is at 16 + 4 + 1 = 21. The leftmost pixel is bit 7.
// Tile numbers wrap at 1024 and addresses at 64 KB.
u8 pixel_index(u32 tile_byte_base, u32 tile, u32 bpp, u32 px, u32 py) {
    u32 address = (tile_byte_base + (tile & 0x3FF) * 8 * bpp) & 0xFFFF;
    u8 k = 0;
    for (u32 p = 0; p < bpp; p++) {
        u8 b = g_mem.vram[(address + (p >> 1) * 16 + 2 * py + (p & 1)) & 0xFFFF];
        k |= ((b >> (7 - px)) & 1) << p;
    }
    return k;
}

struct LayerPixel {
    u8 index;  // colour index, 0 when transparent
    bool high;
    u16 colour;
};

// Direct colour: pixel BBGGGRRR widened to 5 bits per component.
u16 direct_colour(u32 k) {
    // Components land in RGB565 positions with the lowest green bit left 0: k = 0xFF gives red 28,
    // green 28 and blue 24, which is 0xE718.
    u32 b = (k & 0xC0) >> 3, g = (k & 0x38) >> 1, r = (k & 7) << 2;
    return static_cast<u16>(b | g << 6 | r << 11);
}

LayerPixel bg_pixel(const Scene& s, u32 bg, u32 sx, u32 line) {
    // Bits per pixel by mode and background; 0 means the mode has no such layer. The mode 2 row is
    // a filler, since random_scene does not pick that mode.
    static const u8 kBpp[4][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {0, 0, 0, 0}, {8, 4, 0, 0}};
    u32 bpp = kBpp[s.mode][bg];
    if (!bpp) return {0, false, 0};
    u32 ts = s.big[bg] ? 16 : 8;
    // The extra 1 is there because the first visible line shows background row v + 1, not row v.
    u32 x = (sx + s.h[bg]) & 0x3FF, y = (line + s.v[bg] + 1) & 0x3FF;
    u32 col = (x / ts) & 63, row = (y / ts) & 63;
    u32 screen = 0;
    if ((s.map_size[bg] & 1) && col >= 32) screen += 1;
    // Map screens of 32 x 32 entries follow one another in memory, so the lower half is two
    // screens on in a 64 x 64 map but just one on in a 32 x 64 map.
    if ((s.map_size[bg] & 2) && row >= 32) screen += (s.map_size[bg] & 1) ? 2 : 1;
    u32 entry_word = s.map_word[bg] + screen * 0x400 + (row & 31) * 32 + (col & 31);
    u32 a = (entry_word * 2) & 0xFFFF;
    u16 entry = g_mem.vram[a] | g_mem.vram[(a + 1) & 0xFFFF] << 8;
    bool hf = entry & 0x4000, vf = entry & 0x8000;
    u32 ox = x % ts, oy = y % ts;
    // The flip covers the whole tile, before the 8 x 8 part is chosen: in a 16-pixel tile column 3
    // becomes 12, which is column 4 of the right-hand part.
    if (hf) ox = ts - 1 - ox;
    if (vf) oy = ts - 1 - oy;
    u32 tile = (entry & 0x3FF) + (ox >> 3) + 16 * (oy >> 3);
    u8 k = pixel_index(s.tile_word[bg] * 2u, tile, bpp, ox & 7, oy & 7);
    if (!k) return {0, false, 0};
    u32 pal = (entry >> 10) & 7;
    // Mode 0 gives each background its own 32 colours: background 2, palette 3, pixel 1 is 64 + 12
    // + 1 = 77. At 8 bpp the pixel is the index itself.
    u32 index = s.mode == 0 ? bg * 32 + pal * 4 + k : bpp == 8 ? k : (bpp == 4 ? pal * 16 + k : pal * 4 + k);
    u16 colour = bpp == 8 && s.direct ? direct_colour(k) : static_cast<u16>(g_frame.palette[index]);
    return {static_cast<u8>(k), (entry & 0x2000) != 0, colour};
}

struct SpritePixel {
    u8 index;
    u8 priority;
};

SpritePixel sprite_pixel(const Scene& s, u32 sx, u32 line) {
    static const u8 kSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32},
                                    {16, 64}, {32, 64}, {32, 64}, {32, 64}};
    // The first sprite with an opaque pixel here wins, starting from first_sprite and wrapping at
    // 128. Its priority field plays no part among sprites; it is only weighed against the
    // backgrounds later.
    for (u32 k = 0; k < 128; k++) {
        u32 i = (s.first_sprite + k) & 127;
        const u8* o = &s.oam[4 * i];
        u8 hi = s.oam[512 + i / 4] >> (2 * (i & 3));
        s32 x = o[0] | ((hi & 1) ? -256 : 0);
        s32 size = kSizes[s.obj_select >> 5][(hi >> 1) & 1];
        s32 y = o[1] < 224 ? o[1] : o[1] - 256;
        s32 ox = static_cast<s32>(sx) - x, oy = static_cast<s32>(line) - y;
        if (ox < 0 || ox >= size || oy < 0 || oy >= size) continue;
        bool hf = o[3] & 0x40, vf = o[3] & 0x80;
        if (hf) ox = size - 1 - ox;
        if (vf) oy = size - 1 - oy;
        u32 name = o[2] | (o[3] & 1) << 8;
        u32 tile = name + (ox >> 3) + 16 * (oy >> 3);
        u32 base = (s.obj_select & 3) << 14;
        // Name bit 8 already moves the address by 256 tiles of 32 bytes (0x2000) inside
        // pixel_index. This adds the selectable gap of 0 to 3 further steps of 0x2000.
        if (name & 0x100) base += ((s.obj_select >> 3) & 3) << 13;
        u8 c = pixel_index(base, tile, 4, ox & 7, oy & 7);
        if (!c) continue;
        return {static_cast<u8>(128 + ((o[3] >> 1) & 7) * 16 + c), static_cast<u8>((o[3] >> 4) & 3)};
    }
    return {0, 0};
}

// Front-to-back priority lists: 'S'+n sprite priority n, BG n high/low.
u16 reference_colour(const Scene& s, u32 sx, u32 line) {
    LayerPixel bg[4][1];
    u32 size = (s.mosaic >> 4) + 1;
    for (u32 n = 0; n < 4; n++) {
        bg[n][0] = LayerPixel{0, false, 0};
        if (!((s.main_layers >> n) & 1)) continue;
        // Mosaic: every size x size block shows its top-left pixel.
        if (size > 1 && ((s.mosaic >> n) & 1)) bg[n][0] = bg_pixel(s, n, sx - sx % size, line - line % size);
        else bg[n][0] = bg_pixel(s, n, sx, line);
    }
    SpritePixel sp = (s.main_layers & 0x10) ? sprite_pixel(s, sx, line) : SpritePixel{0, 0};
    const char* order;
    if (s.mode == 3) order = "S3 0H S2 1H S1 0L S0 1L";
    else if (s.mode == 0) order = "S3 0H 1H S2 0L 1L S1 2H 3H S0 2L 3L";
    else if (s.bg3_priority) order = "2H S3 0H 1H S2 0L 1L S1 S0 2L";
    else order = "S3 0H 1H S2 0L 1L S1 2H S0 2L";
    for (const char* p = order; *p; p += 3) {
        if (p[0] == 'S') {
            if (sp.index && sp.priority == static_cast<u8>(p[1] - '0'))
                return static_cast<u16>(g_frame.palette[sp.index]);
        } else {
            const LayerPixel& l = bg[p[0] - '0'][0];
            if (l.index && l.high == (p[1] == 'H')) return l.colour;
        }
        // The last entry has no space after it, so p[2] is the end of the string and a step of
        // three would jump over it.
        if (!p[2]) break;
    }
    return static_cast<u16>(g_frame.palette[0]);
}

void apply_scene(const Scene& s) {
    scene_reg(0x2105, static_cast<u8>(s.mode | (s.bg3_priority ? 8 : 0) | s.big[0] << 4 | s.big[1] << 5 |
                                      s.big[2] << 6 | s.big[3] << 7));
    for (u32 n = 0; n < 4; n++) {
        // Map bases are multiples of 0x400 words, which leaves the low two bits of the register
        // value free for the map size.
        scene_reg(static_cast<u16>(0x2107 + n), static_cast<u8>((s.map_word[n] >> 8) | s.map_size[n]));
        scene_reg(static_cast<u16>(0x210D + 2 * n), static_cast<u8>(s.h[n]));
        scene_reg(static_cast<u16>(0x210D + 2 * n), static_cast<u8>(s.h[n] >> 8));
        scene_reg(static_cast<u16>(0x210E + 2 * n), static_cast<u8>(s.v[n]));
        scene_reg(static_cast<u16>(0x210E + 2 * n), static_cast<u8>(s.v[n] >> 8));
    }
    scene_reg(0x210B, static_cast<u8>(s.tile_word[0] >> 12 | (s.tile_word[1] >> 12) << 4));
    scene_reg(0x210C, static_cast<u8>(s.tile_word[2] >> 12 | (s.tile_word[3] >> 12) << 4));
    scene_reg(0x2101, s.obj_select);
    scene_reg(0x2102, 0);
    scene_reg(0x2103, 0);
    for (u32 i = 0; i < 544; i++) scene_reg(0x2104, s.oam[i]);
    // This has to follow the upload, which needs address 0. The address counts words, two per
    // sprite, and 0x80 in the next write makes the sprite it points at the first in order.
    scene_reg(0x2102, static_cast<u8>(s.first_sprite * 2));
    scene_reg(0x2103, 0x80);
    scene_reg(0x212C, s.main_layers);
    scene_reg(0x2106, s.mosaic);
    scene_reg(0x2130, s.direct);
}

Scene random_scene(std::mt19937& rng) {
    Scene s{};
    static const u8 kModes[] = {0, 1, 3};
    s.mode = kModes[rng() % 3];
    s.direct = s.mode == 3 && (rng() & 1);
    s.bg3_priority = s.mode == 1 && (rng() & 1);
    for (u32 n = 0; n < 4; n++) {
        s.big[n] = rng() & 1;
        s.map_word[n] = static_cast<u16>((rng() & 0x7C) << 8);
        s.map_size[n] = rng() & 3;
        s.tile_word[n] = static_cast<u16>((rng() & 7) << 12);
        s.h[n] = rng() & 0x3FF;
        s.v[n] = rng() & 0x3FF;
    }
    s.main_layers = static_cast<u8>(rng() & 0x1F) | 0x10;
    // Sizes stay within the first six rows of kSizes, and the mask 0x1B keeps bit 2 clear, so the
    // tile base stays inside the 64 KB of video memory.
    s.obj_select = static_cast<u8>((rng() % 6) << 5 | (rng() & 0x1B));
    for (u32 i = 0; i < 128; i++) {
        u8* o = &s.oam[4 * i];
        o[0] = static_cast<u8>(rng());
        // About a quarter of the sprites get Y 230-255 and hang over the top edge; the others
        // start on a visible line.
        o[1] = static_cast<u8>(rng() % 4 == 0 ? 230 + rng() % 26 : rng() % 224);
        // Names whose sprite never carries across a 16-tile row or column.
        o[2] = static_cast<u8>((rng() & 0x88) | (rng() & 0x00));
        o[3] = static_cast<u8>(rng() & 0xFF);
    }
    for (u32 i = 512; i < 544; i++) s.oam[i] = static_cast<u8>(rng());
    s.first_sprite = rng() % 4 == 0 ? static_cast<u8>(rng() & 127) : 0;
    s.mosaic = rng() % 2 == 0 ? static_cast<u8>(rng()) : 0;
    return s;
}

class Layers : public ::testing::Test {
protected:
    void SetUp() override { scene_init(); }
};

TEST_F(Layers, RandomScenesMatchPerPixelReference) {
    // The fixed seed makes each run draw the same scenes, so a reported round can be repeated.
    // Adding or removing an rng() call changes the scenes that come after it.
    std::mt19937 rng(12345);
    // Scenes with every sprite and with a few: few sprites leave the layers
    // drawn onto untouched depths in most columns.
    for (u32 sprites : {128u, 6u})
    for (int round = 0; round < 24; round++) {
        scene_init();
        // Sparse tile data so layers show through each other.
        for (u32 a = 0; a < 0x10000; a++) g_mem.vram[a] = static_cast<u8>(rng() & rng() & rng());
        for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>(rng() & 0x7FFF));
        Scene s = random_scene(rng);
        for (u32 i = sprites; i < 128; i++) {  // x = -256: off screen
            s.oam[4 * i] = 0;
            s.oam[512 + i / 4] = static_cast<u8>(s.oam[512 + i / 4] | 1u << (2 * (i & 3)));
        }
        apply_scene(s);
        // The frame must be drawn before the comparison, because the reference takes its colours
        // from g_frame.palette.
        scene_frame();
        u32 mismatches = 0;
        for (u32 y = 0; y < 224 && mismatches < 5; y++)
            for (u32 x = 0; x < 256 && mismatches < 5; x++) {
                u16 want = reference_colour(s, x, y);
                u16 got = scene_pixel(x, y);
                if (want != got) {
                    ADD_FAILURE() << sprites << " sprites, round " << round << " mode " << int(s.mode) << " at (" << x << ","
                                  << y << "): want " << std::hex << want << " got " << got;
                    mismatches++;
                }
            }
    }
}

}  // namespace
