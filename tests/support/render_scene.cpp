/*
 * Drives the renderer the way a running machine would, with register writes and frame hooks, and
 * reads the result back from the main screen. A test calls scene_init first, then sets registers,
 * VRAM and palette, runs a frame, and only then reads pixels or a hash. All of it works on global
 * state, so a scene lasts until the next scene_init.
 */
#include "support/render_scene.h"

#include <cstring>

#include "core/ppu_regs.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/machine.h"

void scene_init() {
    test_machine_init();
    memset(g_mem.vram, 0, kVramSize);
    g_settings.transparencies = 1;
    g_settings.palette_recompute = 1;
    ppu_reset();
    host_port_reset();
    g_host.quiet = true;
    if (!gfx_init()) abort();
    memset(g_host.page, 0, sizeof g_host.page);
    // Leave forced blank, full brightness.
    scene_reg(0x2100, 0x8F);
    scene_reg(0x2100, 0x0F);
}

void scene_reg(u16 address, u8 value) { ppu_port_write(value, address); }

void scene_reg16(u16 address, u16 value) {
    ppu_port_write(static_cast<u8>(value), address);
    ppu_port_write(static_cast<u8>(value >> 8), address);
}

void scene_vram_byte(u32 byte_address, u8 value) { ppu_vram_store(byte_address & 0xFFFF, value); }

// The mask wraps at 32K words: word 0x1234 fills bytes 0x2468 and 0x2469, and word 0x8000 lands on
// word 0.
void scene_vram_word(u32 word_address, u16 value) {
    scene_vram_byte(2 * (word_address & 0x7FFF), static_cast<u8>(value));
    scene_vram_byte(2 * (word_address & 0x7FFF) + 1, static_cast<u8>(value >> 8));
}

void scene_cgram(u32 index, u16 bgr555) {
    scene_reg(0x2121, static_cast<u8>(index));
    scene_reg(0x2122, static_cast<u8>(bgr555));
    scene_reg(0x2122, static_cast<u8>(bgr555 >> 8));
}

// The callback runs before the capture, so a register it writes already counts for that same line.
void scene_frame(u32 lines, void (*between)(u32)) {
    g_frame.render_frame = 1;
    gfx_begin_frame();
    for (u32 line = 0; line < lines; line++) {
        if (between) between(line);
        gfx_capture_line_state(line);
    }
    gfx_finish_frame();
}

std::vector<u16> scene_picture(u32 height) {
    std::vector<u16> out(256 * height);
    for (u32 y = 0; y < height; y++)
        memcpy(&out[y * 256], g_render.main_screen + y * kPitch, 256 * sizeof(u16));
    return out;
}

u16 scene_pixel(u32 x, u32 y) { return g_render.main_screen[y * kPitch + x]; }

u32 scene_hash(u32 height) {
    u32 h = 2166136261u;
    for (u32 y = 0; y < height; y++)
        for (u32 x = 0; x < 256; x++) {
            u16 p = g_render.main_screen[y * kPitch + x];
            h = (h ^ (p & 0xFF)) * 16777619u;
            h = (h ^ (p >> 8)) * 16777619u;
        }
    return h;
}

// Red and blue swap ends, and green starts at bit 6, which leaves its lowest bit 0: white 0x7FFF
// becomes 0xFFDF, not 0xFFFF.
u16 scene_rgb565(u16 c) {
    return static_cast<u16>((c & 0x1F) << 11 | ((c >> 5) & 0x1F) << 6 | ((c >> 10) & 0x1F));
}
