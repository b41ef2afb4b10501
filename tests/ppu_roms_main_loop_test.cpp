// Picture-processor test ROMs reach their main loops: display on, and an
// NMI taken on every frame once they run.
#include <gtest/gtest.h>

#include <string>

#include "core/cpu_sched.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Starts the listed ROMs in turn, runs 60 uncounted frames to get past start-up, then samples a
// global NMI counter around each of 30 more. Display, brightness and the stopped state of the CPU
// are read once, after the last frame, so they say nothing about the frames between.
TEST(PpuRomMainLoops, DisplayOnAndNmiEveryFrame) {
    const char* roms[] = {
        "ppu/undisbeliever-ppu-bg/textbuffer-hello-world",
        "ppu/undisbeliever-ppu-bg/vmain-horizontal-scrolling",
        "ppu/undisbeliever-ppu-bg/vmain-vertical-scrolling-2-rows",
        "ppu/undisbeliever-ppu-bg/vram-writes-without-dma",
        "ppu/undisbeliever-ppu-obj/object-dropout-test",
        "ppu/undisbeliever-ppu-window/inidisp_fadein_fadeout",
        "ppu/undisbeliever-ppu-window/window-mask-logic",
        "ppu/undisbeliever-ppu-window/window-precalculated-symmetrical",
        "ppu/undisbeliever-ppu-window/window-shapes-single",
        "ppu/undisbeliever-inidisp/hdma-2100-glitch",
        "ppu/undisbeliever-inidisp/hdma-2100-glitch-2ch-81",
        "ppu/undisbeliever-inidisp/hdma-21ff-2100-glitch",
        "ppu/undisbeliever-inidisp/inidisp_enable_display_mid_frame",
    };
    for (const char* rom : roms) {
        SCOPED_TRACE(rom);
        std::string path = shared_path(std::string("testroms/") + rom + ".sfc");
        // A missing file skips the whole test here, not just this ROM, so those after it in the
        // list are not run either.
        if (!file_exists(path)) GTEST_SKIP() << "test ROM not present: " << path;
        ASSERT_TRUE(test_start_rom(path, false));
        for (int f = 0; f < 60; f++) cpu_run_frame();
        int frames_with_nmi = 0;
        for (int f = 0; f < 30; f++) {
            u64 before = g_sched_counters.nmis_taken;
            cpu_run_frame();
            // Counts frames, not interrupts: two NMIs in one frame add one, so they cannot make up
            // for a frame without any.
            if (g_sched_counters.nmis_taken > before) frames_with_nmi++;
        }
        EXPECT_EQ(frames_with_nmi, 30);
        EXPECT_EQ(g_ppu.forced_blank, 0);
        EXPECT_GT(g_ppu.brightness, 0);
        EXPECT_EQ(g_cpu.pending & CpuStopped, 0u);
    }
}

}  // namespace
