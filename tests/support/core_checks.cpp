/*
 * Runs the same load and frame sequence for two cartridge types, counting host messages to tell
 * whether a reload was tried.
 */
#include "support/core_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cart_load.h"
#include "core/state.h"
#include "host_port.h"
#include "support/cart_fixture.h"
#include "support/paths.h"

void expect_brk_retries_deinterleave_once(const char* scratch, void (*frame)()) {
    std::string dir = make_scratch_dir(scratch);
    auto retries = [] {
        int n = 0;
        for (const std::string& m : g_host.messages) n += m.find("interleaved format") != std::string::npos;
        return n;
    };
    for (u8 type : {0x13, 0x00}) {
        FixtureHeader h;
        h.cart_type = type;
        write_file(dir + "/game.sfc", fixture_image(0x100000, h));
        host_port_reset();
        g_host.quiet = true;
        // A failed load returns from the function here, so no frame runs without a cartridge.
        ASSERT_EQ(cart_load(&g_mem, (dir + "/game.sfc").c_str()), 1);
        // The second pass shows the retry does not repeat: one message in total for 0x13, none for
        // 0x00.
        for (int brk = 0; brk < 2; brk++) {
            g_cpu.brk_seen = 1;
            frame();
        }
        EXPECT_EQ(retries(), type == 0x13 ? 1 : 0) << "type " << int(type);
        EXPECT_EQ(g_cpu.deinterleave_tried, type == 0x13 ? 1 : 0);
    }
}
