// Our DSP-1 program run by the main CPU: 8-bit command writes, 16-bit
// parameter writes and result reads through the bus reach the chip as the
// same byte sequence that the direct calls give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

// The test plays one list of commands into the chip twice, first by direct port calls and then
// through a cartridge program on the emulated CPU, and compares the result words. Both runs share
// the global chip state, so the direct results are collected before the machine starts.
struct Call {
    u8 command;
    // Only the low 16 bits are sent, low byte first: -2000 goes out as 0x30, 0xF8.
    std::vector<s32> params;
    u32 results;
};

// The program's list, in its order.
const std::vector<Call> kCalls = {
    {0x00, {0x4000, 0x4000}, 1},
    {0x10, {0x3000, 0}, 2},
    {0x04, {0x2000, 10000}, 2},
    {0x28, {300, 400, 1200}, 1},
    {0x01, {0x7FFF, 0x1000, 0x0800, 0x0400}, 0},
    {0x09, {1000, -2000, 3000}, 3},
    {0x1C, {0x1000, 0x0800, -0x1000, 3000, -4000, 5000}, 3},
    {0x02, {1000, 2000, 100, 0, 256, 0x1000, 0x3000}, 4},
    {0x06, {1040, 1900, 0}, 3},
    {0x0A, {60}, 8},
    {0x27, {0}, 1},
};

std::vector<u16> direct_results() {
    memset(&g_dsp_port, 0, sizeof g_dsp_port);
    memset(&g_dsp1, 0, sizeof g_dsp1);
    dsp1_reset();
    // The status byte takes slot 0, so command results start at index 1.
    std::vector<u16> out{dsp1_read(0x7000)};
    for (const Call& c : kCalls) {
        dsp1_write(c.command, 0x6000);
        for (s32 p : c.params) {
            dsp1_write(static_cast<u8>(p), 0x6000);
            dsp1_write(static_cast<u8>(p >> 8), 0x6001);
        }
        for (u32 i = 0; i < c.results; i++) {
            u8 lo = dsp1_read(0x6000);
            u8 hi = dsp1_read(0x6001);
            out.push_back(static_cast<u16>(lo | hi << 8));
        }
        // The raster command keeps streaming lines; eight writes use up the pending line, so the
        // next byte is taken as a command.
        if (c.command == 0x0A)
            for (int i = 0; i < 8; i++) dsp1_write(0, 0x6000);
    }
    return out;
}

TEST(Dsp1Program, BusTrafficMatchesDirectCalls) {
    std::vector<u16> want = direct_results();
    ASSERT_EQ(want.front(), 0x80);
    // 0x4000 * 0x4000 >> 15 = 0x2000.
    ASSERT_EQ(want[1], 0x2000);
    ASSERT_EQ(want.back(), 0x0100);

    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    g_settings.force_dsp1 = 1;
    std::string path = program_path("dsp1_calls");
    if (!file_exists(path)) GTEST_SKIP() << "dsp1_calls.sfc not built (ca65 missing)";
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    ASSERT_TRUE(g_settings.has_dsp);
    // Starts from the same zeroed state as the direct run.
    memset(&g_dsp1, 0, sizeof g_dsp1);
    cpu_reset_machine();
    for (int f = 0; f < 3; f++) cpu_run_frame();
    auto wram = [](u32 at) { return static_cast<u16>(g_mem.work_ram[at] | g_mem.work_ram[at + 1] << 8); };
    // Checked first, since unfinished output would make the word comparison meaningless.
    ASSERT_EQ(wram(0x1FE), 0x600D) << "the program ran to its end";
    // Result words lie low byte first from 0x100, status word included.
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(wram(0x100 + 2 * i), want[i]) << "word " << i;
}

}  // namespace
