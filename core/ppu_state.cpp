/*
 * Holds the g_ppu record, brings it and the related frame, serial and register-image state to
 * power-on values, and turns brightness into displayed colours. ppu_reset clears g_ppu first, then
 * the frame state, and only then applies brightness, which needs the colour components the frame
 * reset wrote. Tile cache buffers belong to the memory allocator and outlive a reset; only their
 * contents are marked stale.
 */
#include "core/ppu_state.h"

#include <cstring>

#include "core/cpu_io.h"
#include "core/state.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "render/gfx.h"

PpuState g_ppu;

namespace {

// Row b maps a 5-bit component to its displayed value at brightness b.
struct BrightnessTable {
    u8 row[16][32];
};

// Adding 7 before dividing by 15 rounds to the nearest step: component 31 at brightness 8 gives
// 255 / 15 = 17. Row 15 returns each component unchanged and row 0 is all zero.
constexpr BrightnessTable make_brightness_table() {
    BrightnessTable t{};
    for (int b = 0; b < 16; b++)
        for (int c = 0; c < 32; c++) t.row[b][c] = static_cast<u8>((c * b + 7) / 15);
    return t;
}

constexpr BrightnessTable kBrightness = make_brightness_table();

// Power-on palette: a spread of colours so an unset palette is not black.
inline u16 reset_colour(u32 i) {
    return static_cast<u16>((i & 7) << 2 | ((i >> 3) & 7) << 7 | ((i >> 6) & 2) << 13);
}

void reset_frame_state() {
    u8* pixels[3];
    u8* state[3];
    // The tile cache pointers live inside g_frame, so they are carried around the memset;
    // otherwise a reset would lose the buffers cart_alloc_memory put there.
    memcpy(pixels, g_frame.tile_pixels, sizeof pixels);
    memcpy(state, g_frame.tile_state, sizeof state);
    memset(&g_frame, 0, sizeof g_frame);
    memcpy(g_frame.tile_pixels, pixels, sizeof pixels);
    memcpy(g_frame.tile_state, state, sizeof state);
    g_frame.sprites_dirty = 1;
    g_frame.render_frame = 1;
    g_frame.direct_colour_dirty = 1;
    for (int d = 0; d < 3; d++)
        if (g_frame.tile_state[d]) memset(g_frame.tile_state[d], 0, kTileCacheTiles[d]);
    g_frame.output_width = 256;
    g_frame.output_height = 224;
    for (u32 i = 0; i < 256; i++) {
        // These are the components of reset_colour(i), already split: entry 0xFF gives 28, 28 and
        // 16, matching cgram value 0x439C.
        g_frame.colour_red[i] = (i & 7) << 2;
        g_frame.colour_green[i] = ((i >> 3) & 7) << 2;
        g_frame.colour_blue[i] = ((i >> 6) & 2) << 3;
        g_frame.palette[i] = i;
    }
    g_frame.brightness_row = nullptr;
}

void reset_register_image() {
    u8* image = g_mem.register_image;
    // Each page is filled with its own high address byte, so 0x4300 to 0x43FF hold 0x43. The
    // clears below must come after this fill.
    for (u32 page = 0; page < kRegisterImageSize / 256; page++)
        memset(image + page * 256, static_cast<int>(page), 256);
    memset(image + 0x2100, 0, 0x100);
    memset(image + 0x4000, 0, 0x100);
    memset(image + 0x4200, 0, 0x100);
    memset(image + 0x1000, 0, 0x1000);
    // The Super FX register space is the chip's own, not open bus: it reads
    // as the chip's reset leaves it (all 0) whichever reset runs last.
    memset(image + 0x3000, 0, 0x300);
    image[0x4201] = 0xFF;
    image[0x4213] = 0xFF;
}

}  // namespace

const u8* ppu_brightness_row(u32 brightness) { return kBrightness.row[brightness & 15]; }

void ppu_apply_brightness() {
    const u8* row = ppu_brightness_row(g_ppu.brightness);
    g_frame.brightness_row = row;
    g_frame.palette_stale = 0;
    if (!g_settings.palette_recompute) return;
    // Packs 5-6-5 with green shifted by 6, which leaves its lowest bit 0: full white is 0xFFDF.
    for (u32 i = 0; i < 256; i++)
        g_frame.palette[i] = static_cast<u32>(row[g_frame.colour_red[i] & 31]) << 11 |
                             static_cast<u32>(row[g_frame.colour_green[i] & 31]) << 6 |
                             row[g_frame.colour_blue[i] & 31];
}

void ppu_reset() {
    memset(&g_ppu, 0, sizeof g_ppu);
    g_ppu.vram_step = 1;
    for (u32 i = 0; i < 256; i++) g_ppu.cgram[i] = reset_colour(i);
    g_ppu.screen_height = 224;
    g_ppu.forced_blank = 1;
    g_ppu.h_irq_cycle = static_cast<s16>(g_settings.cycles_per_line + 1);
    g_ppu.window_pos[0] = 1;
    g_ppu.window_pos[2] = 1;
    for (int l = 0; l < 6; l++) g_ppu.w1_outside[l] = g_ppu.w2_outside[l] = 1;
    g_ppu.windows_changed = 1;

    reset_frame_state();
    ppu_apply_brightness();

    g_frame.first_undrawn_line = 0;
    g_frame.capture_end = 0;
    memset(&g_serial, 0, sizeof g_serial);
    for (MouseRecord& m : g_serial.mouse) {
        m.word = 0;
        m.prev_x = 128;
        m.prev_y = 112;
    }

    // The setting is stored one higher than the device number, with 0 meaning unset: 3 starts from
    // device 2, and 0 from 6.
    g_serial.port2_device =
        g_settings.port2_default ? static_cast<u32>(g_settings.port2_default - 1) : 6;
    io_next_port2_device();
    if (g_settings.mouse) {
        io_update_mouse(0);
        io_update_mouse(1);
    }

    // The image is null until cart_alloc_memory has run, and a reset may come before that.
    if (g_mem.register_image) reset_register_image();

    for (BgRegs& bg : g_ppu.bg) bg.scroll_changed = 0;
    g_deferred.count = 0;
    memset(static_cast<void*>(&g_deferred), 0, 65536);  // the first 64 KB of its entries
    gfx_reset_registers();
}
