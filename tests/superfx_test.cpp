// Super FX: running through the register space, data operations against
// their formulas, register selection, control flow, RAM and ROM access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "chips/superfx.h"
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/superfx_fixture.h"

namespace {

using Code = std::vector<u8>;

class SuperFx : public ::testing::Test {
protected:
    void SetUp() override { fx_test_setup(); }
    static u16 reg(int n) { return fx_test_reg(n); }
    static u16 sfr() { return fx_test_sfr(); }
};

// ---- running ----------------------------------------------------------------

TEST_F(SuperFx, StopRaisesIrqAndReadOf3031AcknowledgesOnce) {
    fx_test_run({0xD1, 0x00, 0x01});  // INC R1; STOP
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(sfr() & kFxGo, 0);
    EXPECT_TRUE(sfr() & 0x8000);
    EXPECT_TRUE(g_cpu.irq_sources & IrqSuperFx);
    EXPECT_EQ(ppu_port_read(0x3031) & 0x80, 0x80);
    EXPECT_FALSE(g_cpu.irq_sources & IrqSuperFx);
    EXPECT_EQ(ppu_port_read(0x3031) & 0x80, 0);
}

TEST_F(SuperFx, CfgrBit7StopsWithoutInterrupt) {
    fx_test_write(0x3037, 0x80);
    fx_test_run({0xD1, 0x00, 0x01});
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(sfr() & (kFxGo | 0x8000), 0);
    EXPECT_FALSE(g_cpu.irq_sources & IrqSuperFx);
}

TEST_F(SuperFx, WithoutRanAndRonGoStaysSetUntilALineEnd) {
    fx_test_write(0x303A, 0x10);  // RON only
    fx_test_run({0xD1, 0x00, 0x01});
    EXPECT_EQ(reg(1), 0);
    EXPECT_TRUE(sfr() & kFxGo);
    fx_test_write(0x303A, 0x18);
    fx_start_on_go();  // what the line-end event does
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(sfr() & kFxGo, 0);
}

TEST_F(SuperFx, NonExecutableProgramCountersClearGoAtOnce) {
    struct Case {
        const char* name;
        u8 pbr;
        u16 pc;
        u8 scmr;
    } cases[] = {
        {"system bank below $8000", 0x00, 0x1000, 0x18},
        {"banks $60-$6F", 0x60, 0x8000, 0x18},
        {"past the RAM banks", 0x74, 0x0000, 0x18},
        {"RAM bank without RAN", 0x70, 0x0000, 0x10},
        {"ROM bank without RON", 0x40, 0x8000, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx_test_setup();
        fx_test_program(0x8000, {0xD1, 0x00, 0x01});
        fx_test_write(0x303A, c.scmr);
        fx_test_write(0x3034, c.pbr);
        fx_test_start(c.pc);
        // Without both RAN and RON the start waits; the run itself refuses.
        if (c.scmr != 0x18) {
            EXPECT_EQ(fx_execute(100), 0);
        }
        EXPECT_EQ(sfr() & (kFxGo | 0x8000), 0);
        EXPECT_EQ(reg(1), 0);
        EXPECT_FALSE(g_cpu.irq_sources & IrqSuperFx);
    }
}

TEST_F(SuperFx, SystemBankRunsFromTheDoubledView) {
    // Bank $00 sees ROM block 0 in both halves.
    fx_test_setup();
    fx_test_program(0x0000, {0xD1, 0x00, 0x01});
    fx_configure(&g_superfx_config);  // builds the doubled banks from the image
    fx_test_write(0x303A, 0x18);
    fx_test_write(0x3034, 0x00);
    fx_test_start(0x8000);
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(sfr() & kFxGo, 0);
}

// IWT R12,#1000; IWT R13,#$8006; INC R1; LOOP; NOP; STOP; NOP
const Code kLongLoop = {0xFC, 0xE8, 0x03, 0xFD, 0x06, 0x80, 0xD1, 0x3C, 0x01, 0x00, 0x01};

TEST_F(SuperFx, SlicedTitlesRunInBudgetsAndInterruptAtTheEnd) {
    struct Case {
        u8 clsr;
        u16 r1_after_first;
    } cases[] = {{0, 116}, {1, 233}};  // NOP + 2 IWT, then 3 per iteration
    for (const Case& c : cases) {
        fx_test_setup();
        g_settings.fx_sliced = 1;
        fx_test_write(0x3039, c.clsr);
        fx_test_run(kLongLoop);
        EXPECT_EQ(reg(1), c.r1_after_first);
        EXPECT_TRUE(sfr() & kFxGo);
        EXPECT_FALSE(g_cpu.irq_sources & IrqSuperFx);
        int calls = 1;
        while ((sfr() & kFxGo) && calls < 100) {
            fx_start_on_go();
            calls++;
        }
        EXPECT_EQ(reg(1), 1000);
        EXPECT_TRUE(g_cpu.irq_sources & IrqSuperFx);
        EXPECT_EQ(calls, c.clsr ? 5 : 9);
    }
}

// loop: INC R1; BRA loop; NOP (its delay slot) -- never stops.
const Code kEndless = {0xD1, 0x05, 0xFD, 0x01};

// A start without STOP ends after a bounded run and then goes on in slices
// at each line end, from where it stopped; once the main CPU clears GO, the
// next program gets a whole start again.
TEST_F(SuperFx, ProgramWithoutStopEndsEachStartAndContinuesInSlices) {
    struct Case {
        u8 clsr;
        u16 per_line;  // iterations of three instructions in one slice
    } cases[] = {{0, 350 / 3}, {1, 700 / 3}};
    for (const Case& c : cases) {
        fx_test_setup();
        fx_test_write(0x3039, c.clsr);
        fx_test_run(kEndless);  // returns
        EXPECT_TRUE(sfr() & kFxGo);
        EXPECT_FALSE(g_cpu.irq_sources & IrqSuperFx);
        for (int line = 0; line < 3; line++) {
            const u16 before = reg(1);
            fx_start_on_go();
            const u16 ran = static_cast<u16>(reg(1) - before);
            EXPECT_GE(ran, c.per_line);
            EXPECT_LE(ran, c.per_line + 1);
            EXPECT_TRUE(sfr() & kFxGo);
        }
        fx_test_write(0x3030, 0);  // the main CPU stops it
        fx_test_program(0x8000, kLongLoop);
        fx_test_start(0x8000);
        EXPECT_EQ(reg(12), 0);  // all 1000 iterations in this one start
        EXPECT_EQ(sfr() & kFxGo, 0);
        EXPECT_TRUE(g_cpu.irq_sources & IrqSuperFx);
    }
}

// The same program started by a cartridge's main CPU: every frame ends, and
// the chip runs on by one slice per line.
TEST(SuperFxCartridge, ProgramWithoutStopLetsEveryFrameEnd) {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    ASSERT_TRUE(gfx_init());
    FixtureHeader h;
    h.cart_type = 0x15;
    h.title = "ENDLESS FX";
    Bytes image = fixture_image(0x40000, h);
    // SEI; LDA #$18; STA $303A (RAN, RON); STZ $3034; STZ $301E;
    // LDA #$81; STA $301F (R15 = $8100, GO); loop: BRA loop
    const Code main_cpu = {0x78, 0xA9, 0x18, 0x8D, 0x3A, 0x30, 0x9C, 0x34, 0x30, 0x9C, 0x1E,
                           0x30, 0xA9, 0x81, 0x8D, 0x1F, 0x30, 0x80, 0xFE};
    std::copy(main_cpu.begin(), main_cpu.end(), image.begin());
    std::copy(kEndless.begin(), kEndless.end(), image.begin() + 0x100);
    fixture_write_header(image, h);
    const std::string path = make_scratch_dir("superfx_endless") + "/endless.sfc";
    write_file(path, image);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    ASSERT_TRUE(g_settings.has_superfx);
    cpu_run_frame();
    ASSERT_TRUE(fx_test_sfr() & kFxGo);
    const u16 before = fx_test_reg(1);
    cpu_run_frame();
    EXPECT_TRUE(fx_test_sfr() & kFxGo);
    // 350 instructions at each of the 262 line ends, three per iteration.
    const u16 ran = static_cast<u16>(fx_test_reg(1) - before);
    EXPECT_GE(ran, 262 * 350 / 3 - 262);
    EXPECT_LE(ran, 262 * 350 / 3 + 262);
}

TEST_F(SuperFx, SliceExemptTitlesRunToStop) {
    g_settings.fx_sliced = 1;
    g_settings.fx_slice_exempt = 1;
    fx_test_run(kLongLoop);
    EXPECT_EQ(reg(1), 1000);
    EXPECT_EQ(sfr() & kFxGo, 0);
}

TEST_F(SuperFx, AltPrefixTravelsAcrossRunsThroughSfr) {
    // NOP; ALT1; ADC R3 (would be ADD R3 in ALT0); STOP
    fx_test_program(0x8000, {0x3D, 0x53, 0x00, 0x01});
    fx_test_set_reg(0, 1);
    fx_test_set_reg(3, 2);
    fx_test_write(0x3030, kFxCy);
    fx_test_write(0x301E, 0x00);
    g_mem.register_image[0x301F] = 0x80;
    g_mem.register_image[0x3030] |= kFxGo;
    fx_execute(2);  // the pipe's NOP and ALT1
    EXPECT_EQ(sfr() & 0x0300, 0x0100);
    EXPECT_TRUE(sfr() & kFxGo);
    fx_execute(10);
    EXPECT_EQ(reg(0), 4);  // 1 + 2 + carry
    EXPECT_EQ(sfr() & 0x0300, 0);
}

TEST_F(SuperFx, ClearingGoInvalidatesTheCache) {
    // NOP; CACHE at $8001 -> CBR $8000; STOP
    fx_test_run({0x02, 0x00, 0x01});
    EXPECT_EQ(fx_test_image(0x303E) | fx_test_image(0x303F) << 8, 0x8000);
    EXPECT_TRUE(g_fx.cache_valid);
    g_mem.register_image[0x3030] |= kFxGo;
    fx_test_write(0x3030, 0);
    EXPECT_FALSE(g_fx.cache_valid);
    EXPECT_EQ(g_fx.cbr, 0u);
    fx_cache_line_written(0x311F);
    fx_cache_line_written(0x3120);
    EXPECT_EQ(g_fx.cache_line_mask, 1u << 17);  // line $311x of the 32 tracked
}

TEST_F(SuperFx, BankCountsFromTinyToHugeImagesStayInsideTheBuffers) {
    for (u32 banks : {0u, 1u, 2u, 31u, 64u, 200u}) {
        fx_test_setup(banks, banks ? 3 : 0);
        const uintptr_t rom = reinterpret_cast<uintptr_t>(g_mem.rom);
        for (u32 b = 0; b < 256; b++) {
            uintptr_t p = reinterpret_cast<uintptr_t>(g_fx.bank_table[b]);
            if (b >= 0x70 && b <= 0x73) {
                EXPECT_LE(p + 0x10000, reinterpret_cast<uintptr_t>(g_mem.sram) + kSramSize);
            } else {
                EXPECT_GE(p, rom);
                EXPECT_LE(p + 0x10000 - rom, kRomBufferSize - kRegisterImageSize);
            }
        }
    }
    fx_test_setup(40);  // 1.25 MB: 32 banks in use
    EXPECT_EQ(g_fx.bank_table[0x40], g_mem.rom);
    EXPECT_EQ(g_fx.bank_table[0x5F], g_mem.rom + 0x1F0000);
    EXPECT_EQ(g_fx.bank_table[0x60], g_mem.rom);
    EXPECT_EQ(g_fx.bank_table[0x71], g_mem.sram);
}

// ---- data operations against their formulas ----------------------------------

struct Expect {
    u16 r;
    int s, z, cy, ov;  // -1: unchanged
};

struct AluCase {
    const char* name;
    std::function<Code(u16 b)> code;    // operates on R0 (source) and R3 / #n
    std::function<u16(u16 b)> operand;  // the b the reference sees
    std::function<Expect(u16 a, u16 b, int cy)> ref;
    bool stores = true;
};

int sign16(u16 v) { return v >> 15; }
int zero16(u16 v) { return v == 0; }
Expect nz(u16 r) { return {r, sign16(r), zero16(r), -1, -1}; }
u16 imm_nz(u16 b) { return static_cast<u16>((b & 0xF) ? (b & 0xF) : 1); }

Expect ref_add(u16 a, u16 b, int c) {
    u32 t = u32(a) + b + c;
    u16 r = static_cast<u16>(t);
    return {r, sign16(r), zero16(r), t > 0xFFFF, ((~(a ^ b) & (a ^ r)) & 0x8000) != 0};
}
Expect ref_sub(u16 a, u16 b, int borrow) {
    int t = int(a) - int(b) - borrow;
    u16 r = static_cast<u16>(t);
    return {r, sign16(r), zero16(r), t >= 0, (((a ^ b) & (a ^ r)) & 0x8000) != 0};
}
s32 s8v(u16 v) { return static_cast<s8>(v & 0xFF); }

const std::vector<AluCase>& alu_cases() {
    auto id = [](u16 b) { return b; };
    auto reg3 = [](u8 op) { return [op](u16) { return Code{op}; }; };
    static const std::vector<AluCase> cases = {
        {"ADD R3", reg3(0x53), id, [](u16 a, u16 b, int) { return ref_add(a, b, 0); }},
        {"ADC R3", [](u16) { return Code{0x3D, 0x53}; }, id, [](u16 a, u16 b, int c) { return ref_add(a, b, c); }},
        {"ADD #n", [](u16 b) { return Code{0x3E, u8(0x50 | (b & 0xF))}; }, [](u16 b) { return u16(b & 0xF); },
         [](u16 a, u16 b, int) { return ref_add(a, b, 0); }},
        {"ADC #n", [](u16 b) { return Code{0x3F, u8(0x50 | (b & 0xF))}; }, [](u16 b) { return u16(b & 0xF); },
         [](u16 a, u16 b, int c) { return ref_add(a, b, c); }},
        {"SUB R3", reg3(0x63), id, [](u16 a, u16 b, int) { return ref_sub(a, b, 0); }},
        {"SBC R3", [](u16) { return Code{0x3D, 0x63}; }, id, [](u16 a, u16 b, int c) { return ref_sub(a, b, !c); }},
        {"SUB #n", [](u16 b) { return Code{0x3E, u8(0x60 | (b & 0xF))}; }, [](u16 b) { return u16(b & 0xF); },
         [](u16 a, u16 b, int) { return ref_sub(a, b, 0); }},
        {"CMP R3", [](u16) { return Code{0x3F, 0x63}; }, id, [](u16 a, u16 b, int) { return ref_sub(a, b, 0); },
         false},
        {"AND R3", reg3(0x73), id, [](u16 a, u16 b, int) { return nz(a & b); }},
        {"BIC R3", [](u16) { return Code{0x3D, 0x73}; }, id, [](u16 a, u16 b, int) { return nz(a & ~b); }},
        {"AND #n", [](u16 b) { return Code{0x3E, u8(0x70 | imm_nz(b))}; }, imm_nz,
         [](u16 a, u16 b, int) { return nz(a & b); }},
        {"BIC #n", [](u16 b) { return Code{0x3F, u8(0x70 | imm_nz(b))}; }, imm_nz,
         [](u16 a, u16 b, int) { return nz(a & ~b); }},
        {"OR R3", reg3(0xC3), id, [](u16 a, u16 b, int) { return nz(a | b); }},
        {"XOR R3", [](u16) { return Code{0x3D, 0xC3}; }, id, [](u16 a, u16 b, int) { return nz(a ^ b); }},
        {"OR #n", [](u16 b) { return Code{0x3E, u8(0xC0 | imm_nz(b))}; }, imm_nz,
         [](u16 a, u16 b, int) { return nz(a | b); }},
        {"XOR #n", [](u16 b) { return Code{0x3F, u8(0xC0 | imm_nz(b))}; }, imm_nz,
         [](u16 a, u16 b, int) { return nz(a ^ b); }},
        {"NOT", reg3(0x4F), id, [](u16 a, u16, int) { return nz(~a); }},
        {"SWAP", reg3(0x4D), id, [](u16 a, u16, int) { return nz(u16(a << 8 | a >> 8)); }},
        {"SEX", reg3(0x95), id, [](u16 a, u16, int) { return nz(u16(s8v(a))); }},
        {"LSR", reg3(0x03), id,
         [](u16 a, u16, int) {
             Expect e = nz(a >> 1);
             e.cy = a & 1;
             return e;
         }},
        {"ASR", reg3(0x96), id,
         [](u16 a, u16, int) {
             Expect e = nz(u16((a >> 1) | (a & 0x8000)));
             e.cy = a & 1;
             return e;
         }},
        {"DIV2", [](u16) { return Code{0x3D, 0x96}; }, id,
         [](u16 a, u16, int) {
             Expect e = nz(a == 0xFFFF ? 0 : u16((a >> 1) | (a & 0x8000)));
             e.cy = a & 1;
             return e;
         }},
        {"ROL", reg3(0x04), id,
         [](u16 a, u16, int c) {
             Expect e = nz(u16(a << 1 | c));
             e.cy = a >> 15;
             return e;
         }},
        {"ROR", reg3(0x97), id,
         [](u16 a, u16, int c) {
             Expect e = nz(u16(c << 15 | a >> 1));
             e.cy = a & 1;
             return e;
         }},
        {"LOB", reg3(0x9E), id, [](u16 a, u16, int) { return Expect{u16(a & 0xFF), (a >> 7) & 1, (a & 0xFF) == 0, -1, -1}; }},
        {"HIB", reg3(0xC0), id, [](u16 a, u16, int) { return Expect{u16(a >> 8), (a >> 15) & 1, (a >> 8) == 0, -1, -1}; }},
        {"MULT R3", reg3(0x83), id, [](u16 a, u16 b, int) { return nz(u16(s8v(a) * s8v(b))); }},
        {"UMULT R3", [](u16) { return Code{0x3D, 0x83}; }, id,
         [](u16 a, u16 b, int) { return nz(u16((a & 0xFF) * (b & 0xFF))); }},
        {"MULT #n", [](u16 b) { return Code{0x3E, u8(0x80 | (b & 0xF))}; }, [](u16 b) { return u16(b & 0xF); },
         [](u16 a, u16 b, int) { return nz(u16(s8v(a) * b)); }},
        {"UMULT #n", [](u16 b) { return Code{0x3F, u8(0x80 | (b & 0xF))}; }, [](u16 b) { return u16(b & 0xF); },
         [](u16 a, u16 b, int) { return nz(u16((a & 0xFF) * b)); }},
        {"FMULT", reg3(0x9F), id,  // R6 = b
         [](u16 a, u16 b, int) {
             s32 p = s32(s16(a)) * s32(s16(b));
             Expect e = nz(u16(u32(p) >> 16));
             e.cy = (u32(p) >> 15) & 1;
             return e;
         }},
    };
    return cases;
}

TEST_F(SuperFx, DataOperationsMatchTheirFormulas) {
    std::mt19937 rng(0x5F0C);
    const u16 edges[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
    for (const AluCase& c : alu_cases()) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (int i = 0; i < 160 && failures < 3; i++) {
            u16 a = i < 81 ? edges[i % 9] : u16(rng());
            u16 braw = i < 81 ? edges[i / 9] : u16(rng());
            u16 in_flags = u16(rng() & (kFxZ | kFxCy | kFxS | kFxOv));
            int cy = (in_flags & kFxCy) != 0;
            u16 b = c.operand(braw);
            fx_test_set_reg(0, a);
            fx_test_set_reg(3, braw);
            fx_test_set_reg(6, braw);
            Code code = c.code(braw);
            code.push_back(0x00);
            code.push_back(0x01);
            fx_test_run(code, in_flags);
            Expect e = c.ref(a, b, cy);
            auto want = [&](int v, u16 bit) { return v < 0 ? (in_flags & bit) != 0 : v != 0; };
            u16 f = sfr();
            bool ok = reg(0) == (c.stores ? e.r : a) && ((f & kFxS) != 0) == want(e.s, kFxS) &&
                      ((f & kFxZ) != 0) == want(e.z, kFxZ) && ((f & kFxCy) != 0) == want(e.cy, kFxCy) &&
                      ((f & kFxOv) != 0) == want(e.ov, kFxOv) && reg(3) == braw;
            if (!ok) {
                failures++;
                ADD_FAILURE() << std::hex << "a=" << a << " b=" << b << " flags in=" << in_flags << " got r0=" << reg(0)
                              << " sfr=" << f << " want r=" << e.r;
            }
        }
    }
}

TEST_F(SuperFx, DataOperationEdgeCases) {
    // ADD R0 with R0 = 0x8000: 0, Z, CY, OV, not S.
    fx_test_set_reg(0, 0x8000);
    fx_test_run({0x50, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0);
    EXPECT_EQ(sfr() & (kFxZ | kFxCy | kFxOv | kFxS), kFxZ | kFxCy | kFxOv);

    // MERGE R7 = 0x1200, R8 = 0x3400: 0x1234, Z set by its rule, CY, no S, no OV.
    fx_test_set_reg(7, 0x1200);
    fx_test_set_reg(8, 0x3400);
    fx_test_run({0x70, 0x00, 0x01}, kFxOv | kFxS);
    EXPECT_EQ(reg(0), 0x1234);
    EXPECT_EQ(sfr() & (kFxZ | kFxCy | kFxOv | kFxS), kFxZ | kFxCy);
    fx_test_set_reg(7, 0x8000);
    fx_test_set_reg(8, 0x0000);
    fx_test_run({0x70, 0x00, 0x01});
    EXPECT_EQ(sfr() & (kFxZ | kFxCy | kFxOv | kFxS), kFxZ | kFxCy | kFxOv | kFxS);

    // LMULT: R4 gets the low half, the result the high half.
    fx_test_set_reg(0, 0x4000);
    fx_test_set_reg(6, 0x4000);
    fx_test_set_reg(4, 0x5555);
    fx_test_run({0x3D, 0x9F, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0x1000);
    EXPECT_EQ(reg(4), 0);
    EXPECT_EQ(sfr() & kFxCy, 0);
    fx_test_set_reg(0, 0x7FFF);
    fx_test_set_reg(6, 0x7FFF);  // p = 0x3FFF0001
    fx_test_run({0x3D, 0x9F, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0x3FFF);
    EXPECT_EQ(reg(4), 0x0001);
    EXPECT_EQ(sfr() & kFxCy, 0);
    fx_test_set_reg(0, 0x8000);
    fx_test_set_reg(6, 0x8000);  // p = 0x40000000: with R4 as destination CY is bit 31
    fx_test_run({0x14, 0x3D, 0x9F, 0x00, 0x01});
    EXPECT_EQ(reg(4), 0x4000);
    EXPECT_EQ(sfr() & kFxCy, 0);
    fx_test_set_reg(0, 0xFFFF);
    fx_test_set_reg(6, 0x8000);  // p = 0x00008000: low half's bit 15 -> CY
    fx_test_run({0x3D, 0x9F, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0x0000);
    EXPECT_EQ(reg(4), 0x8000);
    EXPECT_TRUE(sfr() & kFxCy);

    // INC / DEC work on their own register; INC of 0xFFFF sets Z and keeps CY.
    fx_test_set_reg(5, 0xFFFF);
    fx_test_set_reg(0, 0x1234);
    fx_test_run({0xD5, 0x00, 0x01}, kFxCy);
    EXPECT_EQ(reg(5), 0);
    EXPECT_EQ(reg(0), 0x1234);
    EXPECT_EQ(sfr() & (kFxZ | kFxCy | kFxS), kFxZ | kFxCy);
    fx_test_run({0xE5, 0x00, 0x01});
    EXPECT_EQ(reg(5), 0xFFFF);
    EXPECT_EQ(sfr() & (kFxZ | kFxS), kFxS);
}

// ---- register selection --------------------------------------------------------

TEST_F(SuperFx, FromToWithSelectRegisters) {
    struct Case {
        const char* name;
        Code code;
        int reg;
        u16 want;
    } cases[] = {
        {"WITH R5; TO R6 moves", {0x25, 0x16}, 6, 0x0505},
        {"WITH R5; TO R6 keeps R0", {0x25, 0x16}, 0, 0x0100},
        {"FROM R4; TO R7; ADD R3", {0xB4, 0x17, 0x53}, 7, 0x0404 + 0x0303},
        {"TO R7; FROM R4; ADD R3", {0x17, 0xB4, 0x53}, 7, 0x0404 + 0x0303},
        {"selection resets after one op", {0xB4, 0x17, 0x53, 0x53}, 0, 0x0100 + 0x0303},
        {"WITH R5; ALT1; TO R6; ADC R3", {0x25, 0x3D, 0x16, 0x53}, 6, 0x0505 + 0x0303},
        {"WITH R5; ALT1; TO R6 keeps R5", {0x25, 0x3D, 0x16, 0x53}, 5, 0x0505},
        {"WITH R2; ADD R3 writes R2", {0x22, 0x53}, 2, 0x0202 + 0x0303},
        {"TO R5; CMP R3 stores nothing", {0x15, 0x3F, 0x63}, 5, 0x0505},
        {"TO R9; ADD R15 sees the next address", {0x19, 0x5F}, 9, 0x0100 + 0x8002},
        {"WITH R9; TO R14 moves into R14", {0x29, 0x1E}, 14, 0x0909},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n < 15; n++) fx_test_set_reg(n, u16(n * 0x0101));
        fx_test_set_reg(0, 0x0100);
        Code code = c.code;
        code.insert(code.end(), {0x00, 0x01});
        fx_test_run(code);
        EXPECT_EQ(reg(c.reg), c.want);
        EXPECT_EQ(sfr() & 0x1300, 0);
    }
}

TEST_F(SuperFx, MovesSetsFlagsFromTheValue) {
    struct Case {
        u16 v;
        u16 flags;
    } cases[] = {{0x0000, kFxZ}, {0x8000, kFxS}, {0x0080, kFxOv}, {0x1234, 0}};
    for (const Case& c : cases) {
        fx_test_set_reg(9, c.v);
        fx_test_run({0x22, 0xB9, 0x00, 0x01}, kFxCy);  // WITH R2; FROM R9 = MOVES R2, R9
        EXPECT_EQ(reg(2), c.v);
        EXPECT_EQ(sfr() & (kFxZ | kFxS | kFxOv | kFxCy), c.flags | kFxCy);
    }
}

// ---- control flow --------------------------------------------------------------

TEST_F(SuperFx, BranchesTakeTheirConditionsAndAlwaysRunTheDelaySlot) {
    // Bxx +2; INC R1 (delay); INC R2 (fall-through only); STOP
    for (u8 op = 0x05; op <= 0x0F; op++) {
        for (u16 fl = 0; fl < 16; fl++) {
            u16 flags = u16(((fl & 1) ? kFxZ : 0) | ((fl & 2) ? kFxCy : 0) | ((fl & 4) ? kFxS : 0) |
                            ((fl & 8) ? kFxOv : 0));
            bool z = fl & 1, cy = fl & 2, s = fl & 4, ov = fl & 8;
            bool taken[] = {true, s == ov, s != ov, !z, z, !s, s, !cy, cy, !ov, ov};
            fx_test_set_reg(1, 0);
            fx_test_set_reg(2, 0);
            fx_test_run({op, 0x02, 0xD1, 0xD2, 0x00, 0x01}, flags);
            SCOPED_TRACE(int(op));
            EXPECT_EQ(reg(1), 1);
            EXPECT_EQ(reg(2), taken[op - 5] ? 0 : 1) << "flags " << fl;
            EXPECT_EQ(sfr() & (kFxCy | kFxOv), flags & (kFxCy | kFxOv));
        }
    }
}

TEST_F(SuperFx, BranchKeepsSelectionAndAltBits) {
    // TO R5; BRA +0; ADD R3 -> R5 = R0 + R3 (the branch leaves TO in force)
    fx_test_set_reg(0, 0x10);
    fx_test_set_reg(3, 0x20);
    fx_test_set_reg(5, 0);
    fx_test_run({0x15, 0x05, 0x00, 0x53, 0x00, 0x01});
    EXPECT_EQ(reg(5), 0x30);
}

TEST_F(SuperFx, BackwardBranchLoopsOverItsDelaySlot) {
    // $8000: BRA -2; INC R1: the pair repeats forever.
    fx_test_program(0x8000, {0x05, 0xFE, 0xD1});
    fx_test_set_reg(1, 0);
    fx_test_write(0x301E, 0x00);
    g_mem.register_image[0x301F] = 0x80;
    g_mem.register_image[0x3030] |= kFxGo;
    fx_execute(1 + 2 * 5);
    EXPECT_EQ(reg(1), 5);
    EXPECT_TRUE(sfr() & kFxGo);
}

TEST_F(SuperFx, LoopCountsDownR12) {
    struct Case {
        u16 r12;
        u16 iterations;
        u16 r12_after;
    } cases[] = {{5, 5, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        // IWT R13,#$8003; INC R1; LOOP; INC R2 (delay, every pass); STOP
        fx_test_set_reg(12, c.r12);
        fx_test_set_reg(1, 0);
        fx_test_set_reg(2, 0);
        fx_test_run({0xFD, 0x03, 0x80, 0xD1, 0x3C, 0xD2, 0x00, 0x01});
        EXPECT_EQ(reg(1), c.iterations);
        EXPECT_EQ(reg(2), c.iterations);
        EXPECT_EQ(reg(12), c.r12_after);
    }
    // R12 = 0 wraps to 0xFFFF and loops: stop it after three passes.
    fx_test_program(0x8000, {0xFD, 0x03, 0x80, 0xD1, 0x3C, 0x01, 0x00, 0x01});
    fx_test_set_reg(12, 0);
    fx_test_set_reg(1, 0);
    fx_test_write(0x301E, 0x00);
    g_mem.register_image[0x301F] = 0x80;
    g_mem.register_image[0x3030] |= kFxGo;
    fx_execute(1 + 1 + 3 * 3);
    EXPECT_EQ(reg(1), 3);
    EXPECT_EQ(reg(12), 0xFFFD);
}

TEST_F(SuperFx, JumpsHaveOneDelaySlot) {
    struct Case {
        const char* name;
        Code code;
    } cases[] = {
        // IWT R15,#$8010; INC R1 (delay); INC R2 (skipped)
        {"IWT R15", {0xFF, 0x10, 0x80, 0xD1, 0xD2}},
        // IBT R8,#$10 is too short: IWT R8,#$8010; JMP R8; INC R1; INC R2
        {"JMP R8", {0xF8, 0x10, 0x80, 0x98, 0xD1, 0xD2}},
        // IWT R0,#$8010; TO R15; ADD R3 (R3 = 0); INC R1; INC R2
        {"TO R15; ADD", {0xF0, 0x10, 0x80, 0x1F, 0x53, 0xD1, 0xD2}},
        // IWT R0,#$8010; WITH R0; TO R15 (MOVE R15, R0); INC R1; INC R2
        {"MOVE R15", {0xF0, 0x10, 0x80, 0x20, 0x1F, 0xD1, 0xD2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n : {1, 2, 3}) fx_test_set_reg(n, 0);
        fx_test_set_reg(3, 0);
        fx_test_program(0x8010, {0xD3, 0x00, 0x01});
        fx_test_run(c.code);
        EXPECT_EQ(reg(1), 1);
        EXPECT_EQ(reg(2), 0);
        EXPECT_EQ(reg(3), 1);
    }
}

TEST_F(SuperFx, LinkThenJumpBack) {
    // IWT R8,#$8020; LINK #2 (at $8003: R11 = $8006); JMP R8; NOP; $8006: INC R2; STOP
    fx_test_program(0x8020, {0xD1, 0x9B, 0x01});  // INC R1; JMP R11; NOP
    fx_test_run({0xF8, 0x20, 0x80, 0x92, 0x98, 0x01, 0xD2, 0x00, 0x01});
    EXPECT_EQ(reg(11), 0x8006);
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(reg(2), 1);
}

TEST_F(SuperFx, LongJumpSwitchesBankAndCacheBase) {
    // IWT R8,#$41; IWT R0,#$8000; ALT1; LJMP R8; INC R1 (delay, old bank)
    g_mem.rom[0x18000] = 0xD2;  // $41:8000 INC R2
    g_mem.rom[0x18001] = 0x00;
    g_mem.rom[0x18002] = 0x01;
    fx_test_run({0xF8, 0x41, 0x00, 0xF0, 0x00, 0x80, 0x3D, 0x98, 0xD1, 0xD3});
    EXPECT_EQ(fx_test_image(0x3034), 0x41);
    EXPECT_EQ(fx_test_image(0x303E) | fx_test_image(0x303F) << 8, 0x8000);
    EXPECT_TRUE(g_fx.cache_valid);
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(reg(2), 1);
    EXPECT_EQ(reg(3), 0);
}

// ---- RAM and ROM -----------------------------------------------------------------

TEST_F(SuperFx, WordAccessesPairBytesByXorOne) {
    u8* ram = g_mem.sram;
    // R0 = 0xBEEF; STW (R3) with R3 = 0x0101; LDW (R3) into R4 via TO
    fx_test_set_reg(0, 0xBEEF);
    fx_test_set_reg(3, 0x0101);
    fx_test_run({0x33, 0x14, 0x43, 0x00, 0x01});
    EXPECT_EQ(ram[0x0101], 0xEF);
    EXPECT_EQ(ram[0x0100], 0xBE);
    EXPECT_EQ(reg(4), 0xBEEF);
    // STB / LDB
    fx_test_set_reg(0, 0x1277);
    fx_test_run({0x3D, 0x33, 0x15, 0x3D, 0x43, 0x00, 0x01});
    EXPECT_EQ(ram[0x0101], 0x77);
    EXPECT_EQ(ram[0x0100], 0xBE);
    EXPECT_EQ(reg(5), 0x0077);
    // LM R1,(0x2001) then SBK writes the source back there (low byte at 0x2001).
    ram[0x2001] = 0x34;
    ram[0x2000] = 0x12;
    fx_test_set_reg(0, 0xA55A);
    fx_test_run({0x3D, 0xF1, 0x01, 0x20, 0x90, 0x00, 0x01});
    EXPECT_EQ(reg(1), 0x1234);
    EXPECT_EQ(ram[0x2001], 0x5A);
    EXPECT_EQ(ram[0x2000], 0xA5);
    // SM (0x3000),R2 and SM (0xFFFF),R2 (the pair stays inside the bank).
    fx_test_set_reg(2, 0xCAFE);
    fx_test_run({0x3E, 0xF2, 0x00, 0x30, 0x3E, 0xF2, 0xFF, 0xFF, 0x00, 0x01});
    EXPECT_EQ(ram[0x3000], 0xFE);
    EXPECT_EQ(ram[0x3001], 0xCA);
    EXPECT_EQ(ram[0xFFFF], 0xFE);
    EXPECT_EQ(ram[0xFFFE], 0xCA);
    EXPECT_EQ(ram[0x10000], 0x00);
}

TEST_F(SuperFx, ShortAddressesAndR15Stores) {
    u8* ram = g_mem.sram;
    ram[0x1FE] = 0x78;
    ram[0x1FF] = 0x56;
    // LMS R6,(0xFF<<1); SMS (0x10<<1),R6; SMS (0x11<<1),R15; STOP
    fx_test_run({0x3D, 0xA6, 0xFF, 0x3E, 0xA6, 0x10, 0x3E, 0xAF, 0x11, 0x00, 0x01});
    EXPECT_EQ(reg(6), 0x5678);
    EXPECT_EQ(ram[0x20], 0x78);
    EXPECT_EQ(ram[0x21], 0x56);
    // SMS R15 stores the address of its yy byte ($8008).
    EXPECT_EQ(ram[0x22] | ram[0x23] << 8, 0x8008);
    // SM (0x0040),R15 at $8000: ALT2 at $8000, F F at $8001, lo at $8002.
    fx_test_run({0x3E, 0xFF, 0x40, 0x00, 0x00, 0x01});
    EXPECT_EQ(ram[0x40] | ram[0x41] << 8, 0x8002);
}

TEST_F(SuperFx, RomBufferFollowsR14AndRomb) {
    g_mem.rom[0x10000 + 0x1234] = 0xA7;  // bank $41
    g_mem.rom[0x20000 + 0x1234] = 0x3C;  // bank $42
    g_mem.rom[0x20000 + 0x1235] = 0x81;
    fx_test_set_reg(0, 0x41);
    fx_test_set_reg(5, 0x42);
    fx_test_set_reg(9, 0x1100);
    // ROMB (R0); IWT R14,#$1234; GETB into R1; FROM R5; ROMB; GETB into R2 (old byte);
    // INC R14; TO R3; GETB (new bank, new address); FROM R9; TO R4; ALT1; GETBH; STOP
    fx_test_run({0x3F, 0xDF, 0xFE, 0x34, 0x12, 0x11, 0xEF, 0xB5, 0x3F, 0xDF, 0x12, 0xEF, 0xDE, 0x13,
                 0xEF, 0xB9, 0x14, 0x3D, 0xEF, 0x00, 0x01});
    EXPECT_EQ(reg(1), 0xA7);
    EXPECT_EQ(reg(2), 0xA7);
    EXPECT_EQ(reg(3), 0x81);
    EXPECT_EQ(reg(4), 0x8100);
    EXPECT_EQ(fx_test_image(0x3036), 0x42);
    // GETBL and GETBS
    fx_test_set_reg(0, 0x5500);
    fx_test_run({0x3E, 0xEF, 0x17, 0x3F, 0xEF, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0x5581);
    EXPECT_EQ(reg(7), 0xFF81);
    // A run starts by filling the buffer from ROMBR:R14.
    fx_test_set_reg(14, 0x1234);
    fx_test_write(0x3036, 0x41);
    fx_test_run({0xEF, 0x00, 0x01});
    EXPECT_EQ(reg(0), 0xA7);
}

TEST_F(SuperFx, RambSelectsTheSecondRamBank) {
    fx_test_setup(32, 2);
    fx_test_set_reg(0, 1);
    fx_test_set_reg(1, 0x4242);
    fx_test_set_reg(3, 0x0010);
    // RAMB (R0 = 1); FROM R1; STW (R3)
    fx_test_run({0x3E, 0xDF, 0xB1, 0x33, 0x00, 0x01});
    EXPECT_EQ(fx_test_image(0x303C), 1);
    EXPECT_EQ(g_mem.sram[0x10010], 0x42);
    EXPECT_EQ(g_mem.sram[0x0010], 0x00);
    // Any RAMB value stays inside the buffer.
    fx_test_set_reg(0, 0xFFFF);
    fx_test_set_reg(3, 0xFFFF);
    fx_test_run({0x3E, 0xDF, 0xB1, 0x33, 0x00, 0x01});
    EXPECT_EQ(fx_test_image(0x303C), 3);
    EXPECT_EQ(g_mem.sram[0x1FFFF], 0x42);
}

TEST_F(SuperFx, StopLeavesANopInThePipe) {
    // STOP at $8000 with INC R1 behind it: the INC never runs, and the next
    // start runs one NOP before fetching at R15.
    fx_test_run({0x00, 0xD1});
    EXPECT_EQ(reg(1), 0);
    EXPECT_EQ(g_fx.pipe, 0x01);
    EXPECT_EQ(reg(15), 0x8002);
    fx_test_program(0x9000, {0xD2, 0x00, 0x01});
    fx_test_start(0x9000);
    EXPECT_EQ(reg(1), 0);
    EXPECT_EQ(reg(2), 1);
}

}  // namespace
