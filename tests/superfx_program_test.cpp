// Whole Super FX cartridges: the main CPU waits for the idle chip, starts
// it, the GSU plots a full screen at every depth and height, the main CPU
// copies it by DMA to VRAM and the picture processor shows it.
#include <gtest/gtest.h>

#include <string>

#include "chips/superfx.h"
#include "core/cart_load.h"
#include "core/ppu_regs.h"
#include "core/ppu_state.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "host_port.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

bool load(const std::string& name) {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    g_settings.sound_mode = SoundOff;
    if (!gfx_init()) return false;
    std::string path = program_path(name);
    return file_exists(path) && cart_load(&g_mem, path.c_str()) == 1 && g_settings.has_superfx;
}

u16 vram_word(u32 word) { return static_cast<u16>(g_mem.vram[2 * word] | g_mem.vram[2 * word + 1] << 8); }

TEST(SuperFxPrograms, PlottedScreenShowsAtEveryDepthAndHeight) {
    const u32 kDepths[] = {0, 1, 3};
    const u32 kHeights[] = {128, 160, 192};
    for (u32 depth : kDepths)
        for (u32 height : kHeights) {
            std::string name = "superfx_plot_" + std::to_string(depth) + "_" + std::to_string(height);
            SCOPED_TRACE(name);
            if (!file_exists(program_path(name))) GTEST_SKIP() << name << ".sfc not built (ca65 missing)";
            ASSERT_TRUE(load(name));
            for (int f = 0; f < 4; f++) {
                g_frame.render_frame = 1;
                cpu_run_frame();
            }
            ASSERT_EQ(vram_word(0x7FF0), 0x600D) << "the main CPU never finished its set-up";
            ASSERT_EQ(g_host.last_width, 256);
            u32 mask = depth == 0 ? 3 : depth == 1 ? 15 : 255;
            int bad = 0;
            for (u32 y = 0; y < height && bad < 5; y++)
                for (u32 x = 0; x < 256 && bad < 5; x++) {
                    u32 colour = ((x >> 3) + x + 6 * y + (y >> 3)) & 0xFF & mask;
                    u16 want = static_cast<u16>(g_frame.palette[colour]);
                    u16 got = g_host.frame[y * 256 + x];
                    if (got != want) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " colour " << colour << " want " << std::hex
                                      << want << " got " << got;
                        bad++;
                    }
                }
        }
}

// Whatever order the chip and the picture processor are reset in, the
// register space reads 0 (GO and OV clear), and an instruction test that
// leaves OV alone reports it clear.
TEST(SuperFxPrograms, RegisterSpaceReadsAsTheChipResetLeavesIt) {
    if (!file_exists(program_path("superfx_plot_0_128"))) GTEST_SKIP() << "superfx_plot_0_128.sfc not built";
    void (*const kOrders[][2])() = {
        {cpu_reset_machine, nullptr},
        {ppu_reset, cpu_reset_superfx},
        {cpu_reset_superfx, ppu_reset},
    };
    for (auto& order : kOrders) {
        ASSERT_TRUE(load("superfx_plot_0_128"));
        for (auto step : order)
            if (step) step();
        int nonzero = 0;
        for (u32 a = 0x3000; a < 0x3300; a++) nonzero += g_mem.register_image[a] != 0;
        EXPECT_EQ(nonzero, 0);
        // IBT R0,#$7F; NOP; NOP; STOP; NOP from Super FX RAM.
        const u8 code[] = {0xA0, 0x7F, 0x01, 0x01, 0x00, 0x01};
        for (u32 i = 0; i < sizeof code; i++) g_mem.sram[0x100 + i] = code[i];
        ppu_port_write(0x01, 0x3039);  // CLSR
        ppu_port_write(0x80, 0x3037);  // CFGR: no STOP interrupt
        ppu_port_write(0x70, 0x3034);  // PBR: the RAM bank
        ppu_port_write(0x38, 0x303A);  // SCMR: RON, RAN, 2 bpp, 192 lines
        ppu_port_write(0x00, 0x301E);
        ppu_port_write(0x01, 0x301F);  // R15 = $0100: GO
        u16 sfr = static_cast<u16>(g_mem.register_image[0x3030] | g_mem.register_image[0x3031] << 8);
        EXPECT_EQ(sfr & 0x30, 0) << "SFR " << std::hex << sfr;  // GO and OV clear
        EXPECT_EQ(g_mem.register_image[0x3000], 0x7F);
        EXPECT_EQ(g_mem.register_image[0x3001], 0x00);
    }
}

}  // namespace
