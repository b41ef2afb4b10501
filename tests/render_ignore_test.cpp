// The Ignore option bits each hide exactly their own layer, in every way a
// segment is drawn: transparencies off, on without maths, on with maths.
#include <gtest/gtest.h>

#include "core/state.h"
#include "render/frame_state.h"
#include "support/render_scene.h"

namespace {

// Mode 0: BG n shows a solid tile on lines 32n..32n+7, the sprite on lines
// 160..167; everything at columns 0-7.
const u32 kLayerLine[5] = {2, 34, 66, 98, 162};  // BG0-BG3, OBJ
const u16 kLayerColour[5] = {0x001F, 0x03E0, 0x7C00, 0x7FE0, 0x7C1F};
constexpr u16 kBackdrop = 0x2108;

void layered_scene(bool transparencies, bool maths) {
    scene_init();
    g_settings.transparencies = transparencies ? 1 : 0;
    scene_cgram(0, kBackdrop);
    for (u32 n = 0; n < 4; n++) scene_cgram(32 * n + 1, kLayerColour[n]);
    scene_cgram(129, kLayerColour[4]);
    // BG tiles at word 0x2000: tile 1 is colour 1 everywhere.
    for (u32 r = 0; r < 8; r++) scene_vram_word(0x2000 + 8 + r, 0x00FF);
    // Sprite tile 1 (4 bpp, name base 0): colour 1 everywhere.
    for (u32 r = 0; r < 8; r++) scene_vram_word(16 + r, 0x00FF);
    for (u32 n = 0; n < 4; n++) {
        u32 map = 0x1000 + 0x400 * n;
        scene_vram_word(map + 32 * (4 * n), 1);
        scene_reg(static_cast<u16>(0x2107 + n), static_cast<u8>(map >> 8));
    }
    scene_reg(0x210B, 0x22);
    scene_reg(0x210C, 0x22);
    // Sprite 0 at (0, 160), tile 1; the others stay on tile 0 (empty).
    scene_reg(0x2102, 0);
    scene_reg(0x2103, 0);
    scene_reg(0x2104, 0);
    scene_reg(0x2104, 160);
    scene_reg(0x2104, 1);
    scene_reg(0x2104, 0);
    scene_reg(0x2105, 0x00);
    scene_reg(0x212C, 0x1F);
    // Maths on the backdrop only: the segment takes the colour-maths path,
    // the layers keep their own colours.
    if (maths) scene_reg(0x2131, 0x20);
}

TEST(IgnoreLayers, EachBitHidesItsOwnLayer) {
    struct Mode {
        bool transparencies, maths;
    } modes[] = {{false, false}, {true, false}, {true, true}};
    const u32 kBits[6] = {0, 0x20, 0x40, 0x80, 0x100, 0x10};  // none, BG0-BG3, OBJ
    for (const Mode& m : modes)
        for (u32 b = 0; b < 6; b++) {
            layered_scene(m.transparencies, m.maths);
            g_settings.ignore_flags = kBits[b];
            scene_frame();
            for (u32 layer = 0; layer < 5; layer++) {
                bool hidden = b != 0 && (b - 1) == layer;
                u16 want = scene_rgb565(hidden ? kBackdrop : kLayerColour[layer]);
                EXPECT_EQ(scene_pixel(3, kLayerLine[layer]), want)
                    << "transparencies " << m.transparencies << " maths " << m.maths << " ignore 0x"
                    << std::hex << kBits[b] << " layer " << layer;
            }
            g_settings.ignore_flags = 0;
        }
}

}  // namespace
