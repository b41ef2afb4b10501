// Super FX under hostile programs: random code, registers and modes run
// under the sanitizers; every pointer the chip keeps stays in its buffers.
#include <gtest/gtest.h>

#include <random>

#include "chips/superfx.h"
#include "core/state.h"
#include "support/superfx_fixture.h"

namespace {

bool inside(const u8* p, const u8* base, size_t size, size_t window) {
    return p >= base && p + window <= base + size;
}

TEST(SuperFxHostile, RandomProgramsStayInsideTheBuffers) {
    std::mt19937 rng(0x6502);
    for (int seed = 0; seed < 32; seed++) {
        SCOPED_TRACE(seed);
        fx_test_setup(1 + rng() % 64, 1 + rng() % 2);
        // No STOP opcodes, so each slice runs its whole budget.
        auto byte = [&rng] {
            u8 b = static_cast<u8>(rng());
            return b ? b : u8(0x01);
        };
        for (u32 i = 0; i < 0x20000; i++) g_mem.rom[i] = byte();
        for (u32 i = 0; i < kSramSize; i++) g_mem.sram[i] = byte();
        for (int n = 0; n < 15; n++) fx_test_set_reg(n, static_cast<u16>(rng()));
        fx_test_write(0x3037, static_cast<u8>(rng()));
        fx_test_write(0x3038, static_cast<u8>(rng()));
        fx_test_write(0x303A, static_cast<u8>(rng() | 0x18));
        fx_test_write(0x303C, static_cast<u8>(rng()));
        fx_test_write(0x3036, static_cast<u8>(rng()));
        const u8 banks[] = {0x40, 0x41, 0x70, 0x71};
        fx_test_write(0x3034, banks[rng() % 4]);
        fx_test_write(0x301E, static_cast<u8>(rng()));
        g_mem.register_image[0x301F] = static_cast<u8>(rng());
        for (int slice = 0; slice < 8; slice++) {
            g_mem.register_image[0x3030] |= kFxGo;  // on again after a STOP or a refused start
            fx_execute(4000);
            const SuperFxState& f = g_fx;
            ASSERT_TRUE(f.dest >= f.r && f.dest < f.r + 16);
            ASSERT_TRUE(f.src >= f.r && f.src < f.r + 16);
            ASSERT_TRUE(inside(f.ram_bank_ptr, g_mem.sram, kSramSize, 0x10000));
            const size_t rom_size = kRomBufferSize - kRegisterImageSize;
            for (const u8* p : {f.prog_bank_ptr, f.rom_bank_ptr})
                ASSERT_TRUE(inside(p, g_mem.rom, rom_size, 0x10000) || inside(p, g_mem.sram, kSramSize, 0x10000));
            ASSERT_TRUE(inside(f.screen_base, g_mem.sram, kSramSize, f.screen_size));
        }
    }
}

}  // namespace
