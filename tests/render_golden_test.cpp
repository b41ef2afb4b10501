// Pictures of the shared test ROMs, run through the whole machine: each hash
// was accepted after looking at the frame's PNG. The same hash is expected
// on the host and on the handheld build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "sound/spc.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

struct Golden {
    const char* rom;
    int frames;
    u64 hash;
    const char* shows;
};

const Golden kGolden[] = {
    {"testroms/demos/SNES_01/SNES_01.sfc", 30, 0xfbeeae7004522325ull, "the whole picture red"},
    {"testroms/ppu/undisbeliever-ppu-bg/vram-writes-without-dma.sfc", 60, 0xa3730885dcfdae7full,
     "white \"HELLO WORLD\" in the upper left on black"},
};

u64 run_rom(const std::string& path, int frames) {
    test_machine_init();
    if (!spc_alloc_memory()) return 0;
    g_settings.sound_mode = SoundPerLine;
    g_settings.transparencies = 1;
    host_port_reset();
    g_host.quiet = true;
    if (!gfx_init() || !cart_load(&g_mem, path.c_str())) return 0;
    for (int f = 0; f < frames; f++) cpu_run_frame();
    if (getenv("GOLDEN_PNG_DIR")) {
        std::string out = std::string(getenv("GOLDEN_PNG_DIR")) + "/" + port_base_name(path.c_str()) + ".png";
        host_write_png(out.c_str());
    }
    return host_frame_hash();
}

TEST(GoldenFrames, SharedTestRoms) {
    for (const Golden& g : kGolden) {
        std::string path = shared_path(g.rom);
        if (!file_exists(path)) {
            GTEST_SKIP() << "test ROM not present: " << path;
        }
        u64 hash = run_rom(path, g.frames);
        EXPECT_EQ(g_host.last_width, 256) << g.rom;
        EXPECT_EQ(g_host.last_height, 224) << g.rom;
        EXPECT_EQ(hash, g.hash) << g.rom << " after " << g.frames << " frames should show " << g.shows
                                << "; got hash 0x" << std::hex << hash;
    }
}

}  // namespace
