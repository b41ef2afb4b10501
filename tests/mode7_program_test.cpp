// A mode 7 scene driven by HDMA (M7A, M7D and M7Y in bands of 32, 32, 32,
// 24 and 24 lines, then one line at a time) run as a whole cartridge, and
// its picture against a per-pixel reference built from a per-line model of
// the registers: every screen-over form, with and without transparencies,
// each colour-maths form, and as EXTBG.
#include <gtest/gtest.h>

#include <string>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "host_port.h"
#include "render/colour_math.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/machine.h"
#include "support/mode7_reference.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

s32 g_centre_x = 0x0100, g_scroll_h = 0x0040;
constexpr s32 kScrollV = 0x10;

// The HDMA tables of the program, line by line.
Mode7Line line_regs(u32 line) {
    static const s32 kA[5] = {0x0100, 0x0180, 0x0200, 0x0280, 0x0300};
    static const s32 kD[5] = {0x0100, 0x00C0, 0x0140, 0x0090, 0x0200};
    static const s32 kY[5] = {0x0080, 0x0100, 0x0180, 0x0200, 0x0280};
    static const u32 kBandEnd[5] = {32, 64, 96, 120, 144};
    Mode7Line r{0, 0x0020, -16, 0, g_centre_x, 0};
    if (line >= 144) {
        r.a = 0x0100 + 8 * static_cast<s32>(line - 144);
        r.d = 0x0200 - 2 * static_cast<s32>(line - 144);
        r.y = 0x0200 + static_cast<s32>(line - 144);
        return r;
    }
    u32 band = 0;
    while (line >= kBandEnd[band]) band++;
    r.a = kA[band];
    r.d = kD[band];
    r.y = kY[band];
    return r;
}

// Plane pixel value at (x, line), 0 where nothing is drawn.
u8 reference_value(u32 x, u32 line, u32 over) {
    int p = mode7_plane_pixel(line_regs(line), g_scroll_h, kScrollV, static_cast<s32>(x), static_cast<s32>(line), over);
    return static_cast<u8>(p < 0 ? 0 : p);
}

// The program leaves CGWSEL at 0: the second colour is the fixed colour,
// and the half forms halve with it.
u16 blend(u32 p, u8 cgadsub) {
    u32 fixed = g_render.fixed_colour & 0xFFFF;
    switch (cgadsub & 0xC0) {
    case 0x00: return static_cast<u16>(gfx_add_saturate(p, fixed));
    case 0x40: return static_cast<u16>(gfx_add_average(p, fixed));
    case 0x80: return static_cast<u16>(gfx_sub_clamp(p, fixed));
    default: return static_cast<u16>(gfx_sub_half_fixed(p, fixed));
    }
}

TEST(Mode7Program, HdmaBandsMatchThePerLineModel) {
    if (!file_exists(program_path("mode7_hdma"))) GTEST_SKIP() << "mode7_hdma.sfc not built (ca65 missing)";
    struct Case {
        bool transparencies;
        u8 cgadsub;
        bool extbg;
    } cases[] = {
        {false, 0x00, false}, {true, 0x00, false}, {true, 0x01, false}, {true, 0x41, false},
        {true, 0x81, false},  {true, 0xC1, false}, {true, 0x00, true},  {true, 0x01, true},
    };
    const u8 kSelects[] = {0x00, 0x80, 0xC0};
    // Centre and scroll: near each other, and 1792 pixels apart (the kept
    // 10 bits put the plane 1024 pixels on, outside it).
    const s32 kPlaces[][2] = {{0x0100, 0x0040}, {0x0700, 0x0000}};
    for (auto& place : kPlaces)
    for (u8 select : kSelects)
        for (const Case& c : cases) {
            g_centre_x = place[0];
            g_scroll_h = place[1];
            SCOPED_TRACE(testing::Message() << "M7SEL " << std::hex << int(select) << " CGADSUB " << int(c.cgadsub)
                                            << " transparencies " << c.transparencies << " EXTBG " << c.extbg
                                            << " M7X " << g_centre_x << " H " << g_scroll_h);
            test_machine_init();
            host_port_reset();
            g_host.quiet = true;
            g_settings.sound_mode = SoundOff;
            g_settings.transparencies = c.transparencies;
            ASSERT_TRUE(gfx_init());
            std::string path = program_path("mode7_hdma");
            ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
            const u8 config[4] = {select, c.cgadsub, static_cast<u8>(c.extbg ? 0x02 : 0x01),
                                  static_cast<u8>(c.extbg ? 0x40 : 0x00)};
            for (u32 i = 0; i < 4; i++) g_mem.rom[i] = config[i];
            const s32 words[2] = {g_centre_x, g_scroll_h};
            for (u32 i = 0; i < 2; i++) {
                g_mem.rom[4 + 2 * i] = static_cast<u8>(words[i]);
                g_mem.rom[5 + 2 * i] = static_cast<u8>(words[i] >> 8);
            }
            // The set-up takes a few frames; then two whole frames under HDMA.
            auto ready = [] { return (g_mem.vram[2 * 0x7FF0] | g_mem.vram[2 * 0x7FF0 + 1] << 8) == 0x600D; };
            for (int f = 0; f < 100 && !ready(); f++) cpu_run_frame();
            ASSERT_TRUE(ready());
            for (int f = 0; f < 2; f++) {
                g_frame.render_frame = 1;
                cpu_run_frame();
            }
            ASSERT_EQ(g_host.last_height, 224);
            u32 over = select >> 6;
            bool maths = c.transparencies && (c.cgadsub & 1);
            int bad = 0;
            for (u32 y = 0; y < 224 && bad < 4; y++)
                for (u32 x = 0; x < 256 && bad < 4; x++) {
                    u8 value = reference_value(x, y, over);
                    u16 want = static_cast<u16>(g_frame.palette[value]);
                    if (value && maths) want = blend(g_frame.palette[value] & 0xFFFF, c.cgadsub);
                    u16 got = g_host.frame[y * 256 + x];
                    if (got != want) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " value " << int(value);
                        bad++;
                    }
                }
        }
}

}  // namespace
