// headless render-bench FRAMES [MODE]: draws a busy picture (three textured
// backgrounds or mode 7, 128 sprites, windows, colour maths with the sub
// screen) FRAMES times and prints the time per frame.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/ppu_regs.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "session.h"

namespace {

// The fixed seed gives every run the same scene, so picture hashes are comparable for equal FRAMES
// and mode.
u32 g_seed = 1;
// Linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat with short
// periods in such a generator. From seed 1 the first result is 1103527590 >> 8 = 4310654.
u32 next_random() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}

void reg(u16 a, u8 v) { ppu_port_write(v, a); }

void busy_scene(u32 mode) {
    // ANDing two random bytes leaves each bit set about one time in four.
    for (u32 a = 0; a < kVramSize; a++) ppu_vram_store(a, static_cast<u8>(next_random() & next_random()));
    for (u32 i = 0; i < 256; i++) {
        reg(0x2121, static_cast<u8>(i));
        u32 c = next_random();
        reg(0x2122, static_cast<u8>(c));
        // A palette entry takes two writes, low byte first; the mask keeps the colour to 15 bits.
        reg(0x2122, static_cast<u8>(c >> 8 & 0x7F));
    }
    const u8 regs[][2] = {{0x00, 0x8F}, {0x00, 0x0F}, {0x05, 0x01}, {0x07, 0x10}, {0x08, 0x21},
                          {0x09, 0x32}, {0x0B, 0x40}, {0x0C, 0x06}, {0x01, 0x62}, {0x26, 40},
                          {0x27, 120},  {0x23, 0x02}, {0x2C, 0x17}, {0x2D, 0x02}, {0x2E, 0x01},
                          {0x30, 0x02}, {0x31, 0x45}, {0x32, 0xE7}};
    for (const auto& r : regs) reg(static_cast<u16>(0x2100 + r[0]), r[1]);
    if (mode == 7) {
        // Replaces the 0x01 that the table above wrote to the same register.
        reg(0x2105, 0x07);
        const u8 m7[] = {0x40, 0x01, 0x20, 0x00, 0xF0, 0xFF, 0xC0, 0x00, 0x80, 0x00, 0x70, 0x00};
        // k / 2 sends two bytes in a row to each of six registers: k = 0 and 1 go to $211B, k = 10
        // and 11 to $2120.
        for (u32 k = 0; k < 12; k++) reg(static_cast<u16>(0x211B + k / 2), m7[k]);
    }
    reg(0x2102, 0);
    reg(0x2103, 0);
    for (u32 i = 0; i < 544; i++) {
        u8 v = static_cast<u8>(next_random());
        // Byte 1 of each 4-byte sprite entry is its Y position, kept within the 224 drawn lines.
        // The last 32 bytes hold the extra sprite bits and stay fully random.
        if (i < 512 && (i & 3) == 1) v = static_cast<u8>(next_random() % 224);
        reg(0x2104, v);
    }
}

}  // namespace

int cmd_render_bench(int argc, char** argv) {
    long frames = 0, mode = 1;
    if (argc < 2 || argc > 4 || !headless_number("FRAMES", argv[1], 1, LONG_MAX, &frames) ||
        (argc > 2 && !headless_number("mode", argv[2], 1, 7, &mode)) || (mode != 1 && mode != 7)) {
        fprintf(stderr, "usage: headless render-bench FRAMES [1|7] [PNG]\n");
        return 2;
    }
    core_settings_defaults(&g_settings);
    g_settings.transparencies = 1;
    if (!cart_alloc_memory(&g_mem)) return 1;
    ppu_reset();
    host_port_reset();
    g_host.quiet = true;
    if (!gfx_init()) return 1;
    busy_scene(static_cast<u32>(mode));
    auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
        g_frame.render_frame = 1;
        gfx_begin_frame();
        for (u32 line = 0; line < 224; line++) {
            g_ppu.bg[0].h_offset = static_cast<s16>(f + line / 16);  // scroll changes per line
            g_ppu.bg[0].scroll_changed = 1;
            gfx_capture_line_state(line);
        }
        gfx_finish_frame();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("mode %ld: %ld frames, %.3f ms per frame, picture %016llx\n", mode, frames, ms / frames,
           static_cast<unsigned long long>(host_frame_hash()));
    if (argc > 3 && !host_write_png(argv[3])) return 1;
    return 0;
}
