// HDMA effects of a homebrew demo, one per button press: a colour gradient,
// a diamond window, wavy horizontal scrolling, per-line mosaic and a
// window with colour maths. Each hash was accepted after looking at the
// frame's PNG; the same hashes hold on the host and the handheld build.
#include <gtest/gtest.h>

#include <string>

#include "core/cpu_sched.h"
#include "core/port.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

struct EffectFrame {
    int frame;
    u64 hash;
    const char* shows;
};

TEST(HdmaEffects, DemoEffectsDrawAsAccepted) {
    const EffectFrame kFrames[] = {
        {120, 0x851e0ed7bc39ef98ull, "the portrait over a red-to-black gradient"},
        {160, 0x625b4ca3b3e5eb61ull, "a black diamond window over the portrait"},
        {200, 0x3bba5d84f07a12c8ull, "the frame and portrait waving left and right"},
        {240, 0x9b1c903d228ba886ull, "mosaic growing towards the bottom"},
        {280, 0x002cd9b2f61ea6c4ull, "the inside of the frame tinted blue"},
    };
    std::string path = shared_path("testroms/demos/SNES_11/SNES_11.sfc");
    if (!file_exists(path)) GTEST_SKIP() << "demo ROM not present: " << path;
    ASSERT_TRUE(test_start_rom(path, true));
    size_t next = 0;
    for (int f = 1; f <= 280; f++) {
        // A press (frames 100-104, 140-144, ...) moves on to the next effect.
        g_host.pad = (f > 100 && (f - 101) % 40 < 5) ? static_cast<u32>(PadA) : 0u;
        cpu_run_frame();
        if (next < sizeof kFrames / sizeof kFrames[0] && kFrames[next].frame == f) {
            u64 hash = host_frame_hash();
            if (getenv("GOLDEN_PNG_DIR")) {
                std::string out = std::string(getenv("GOLDEN_PNG_DIR")) + "/hdma_" + std::to_string(f) + ".png";
                host_write_png(out.c_str());
            }
            EXPECT_EQ(hash, kFrames[next].hash) << "frame " << f << " should show " << kFrames[next].shows
                                                << "; got hash 0x" << std::hex << hash;
            next++;
        }
    }
}

}  // namespace
