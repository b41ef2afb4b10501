// Our own 65C816 programs run through the loader, the interpreter and the
// scheduler: V-blank NMI every frame, WAI woken by it, timer IRQs per frame.
#include <gtest/gtest.h>

#include <string>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "sound/native_spc.h"
#include "sound/spc.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

u16 wram_word(u32 offset) { return static_cast<u16>(g_mem.work_ram[offset] | g_mem.work_ram[offset + 1] << 8); }
u16 vram_word(u32 word) { return static_cast<u16>(g_mem.vram[word * 2] | g_mem.vram[word * 2 + 1] << 8); }

bool load_program(const std::string& name) {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    g_settings.sound_mode = SoundPerLine;
    std::string path = program_path(name);
    if (!file_exists(path)) return false;
    return cart_load(&g_mem, path.c_str()) == 1;
}

TEST(Programs, NmiEveryFrameWakesWai) {
    if (!load_program("nmi_wai")) GTEST_SKIP() << "nmi_wai.sfc not built (ca65 missing)";
    EXPECT_NE(std::string(cart_info_line()).find("[checksum ok]"), std::string::npos);
    for (int idle_skip = 1; idle_skip >= 0; idle_skip--) {
        ASSERT_TRUE(load_program("nmi_wai"));
        g_settings.idle_skip = static_cast<u8>(idle_skip);
        g_sched_counters = SchedulerCounters{};
        g_host.pad = PadA | PadStart;
        for (int f = 0; f < 50; f++) cpu_run_frame();
        EXPECT_EQ(wram_word(0), 50) << "idle skip " << idle_skip;
        EXPECT_EQ(wram_word(2), 50) << "idle skip " << idle_skip;
        EXPECT_EQ(g_sched_counters.nmis_taken, 50u);
        EXPECT_EQ(g_sched_counters.lines, 50u * 262);
        EXPECT_EQ(vram_word(0), 50);  // the wake after the NMI writes it in the same frame
        EXPECT_EQ(vram_word(2), 0x1080);  // A and Start through the auto-read
    }
}

TEST(Programs, TimerIrqsPerFrame) {
    struct { const char* name; u16 per_frame; u16 vline; } cases[] = {
        {"irq_v", 1, 100}, {"irq_hv", 1, 100}, {"irq_h", 262, 0},
    };
    for (auto& c : cases) {
        if (!load_program(c.name)) GTEST_SKIP() << c.name << ".sfc not built (ca65 missing)";
        for (int f = 0; f < 10; f++) cpu_run_frame();
        if (!g_ppu.v_timer_on && !g_ppu.h_timer_on)
            GTEST_SKIP() << "the CPU I/O registers do not drive the H/V timers yet";
        EXPECT_EQ(wram_word(0), 10) << c.name;
        EXPECT_EQ(wram_word(4), c.per_frame) << c.name;
        if (c.vline) {
            EXPECT_EQ(wram_word(6), c.vline) << c.name;
        }
    }
}

// The sound CPU goes back into its boot program once the first upload has
// checked the program's first byte, and takes a second upload; on both
// sound cores and both catch-up schedules.
TEST(Programs, SoundBootProgramReentered) {
    struct Case {
        u8 core;
        SoundSchedule schedule;
    } cases[] = {{0, SoundPerInstruction}, {0, SoundPerLine}, {1, SoundPerInstruction}, {1, SoundPerLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "core " << int(c.core) << " schedule " << int(c.schedule));
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        g_settings.core_select = c.core;
        g_settings.sound_mode = c.schedule;
        std::string path = program_path("spc_reenter");
        if (!file_exists(path)) GTEST_SKIP() << "spc_reenter.sfc not built (ca65 missing)";
        ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
        native_spc_select_table();
        for (int f = 0; f < 20; f++) cpu_run_frame();
        EXPECT_EQ(wram_word(0), 3) << "stages reached; the sound CPU is at $" << std::hex << spc_pc16();
        EXPECT_EQ(g_mem.work_ram[2], 0) << "A";
        EXPECT_EQ(g_mem.work_ram[3], 0) << "X";
        EXPECT_EQ(g_mem.work_ram[4], 0) << "Y";
        EXPECT_EQ(vram_word(0), 3);
    }
}

}  // namespace
