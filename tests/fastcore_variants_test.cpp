// The fast build's versions of the core functions (no SA-1; register reads
// that hand flag bits back to the native core) and native_run_frame.
#include <gtest/gtest.h>

#if !defined(__arm__)

TEST(FastBuild, NeedsTheArmBuild) { GTEST_SKIP() << "the fast build exists only in the ARM build"; }

#else

#include <cstring>
#include <string>

#include "chips/sa1.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/flavour.h"
#include "core/freeze.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "fastcore/native_core.h"
#include "host_port.h"
#include "sound/spc.h"
#include "support/cart_fixture.h"
#include "support/core_checks.h"
#include "support/machine.h"
#include "support/paths.h"

static_assert(kFastBuild, "these tests link the fast build's core");

namespace {

u8* g_flat;

class FastBuild : public ::testing::Test {
protected:
    void SetUp() override {
        g_flat = test_nop_machine();
        g_flat[0xFFFC] = 0x00;
        g_flat[0xFFFD] = 0x80;
        for (u32 b = 2; b < 4; b++) test_map_block(b, region_entry(RegionPpuIo), region_entry(RegionPpuIo), 6, 0);
        for (u32 b = 4; b < 6; b++) test_map_block(b, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
        cpu_reset_machine();
        g_cpu.next_event = 0x7FFFFFFF;
    }
    static NativeMemoryCall read_through_core(u32 address, u32 flags) {
        NativeMemoryCall call{};
        call.routine = NativeReadByte;
        call.r0 = address;
        call.flags = flags;
        native_memory_trampoline(&call);
        return call;
    }
};

TEST_F(FastBuild, SoundPortReadWithTheSoundOffSkipsTheNextBranch) {
    // The bit comes back to the core through the flag shadow; with the
    // sound CPU on nothing is added.
    for (u8 sound : {0, 1}) {
        SetUp();
        g_settings.sound_mode = sound;
        g_cpu.skip_next_branch = 0;
        NativeMemoryCall call = read_through_core(0x002140, 0x01000000);
        EXPECT_EQ(call.flags & kNativeBranchSkip, sound ? 0u : kNativeBranchSkip) << int(sound);
        EXPECT_EQ(g_cpu.skip_next_branch, sound ? 0 : 1);
        EXPECT_EQ(call.flags & ~kNativeBranchSkip, 0x01000000u);
    }
}

TEST_F(FastBuild, SuperFxStatusReadArmsTheIdleDetector) {
    for (u8 fx : {0, 1}) {
        SetUp();
        g_settings.has_superfx = fx;
        g_cpu.opcode_start = g_flat + 0x8123;
        g_cpu.idle_loop_addr = 0;
        NativeMemoryCall call = read_through_core(0x003030, 0);
        EXPECT_EQ(call.flags & kNativeIdleArmed, fx ? kNativeIdleArmed : 0u) << int(fx);
        EXPECT_EQ(g_cpu.idle_loop_addr, fx ? reinterpret_cast<uintptr_t>(g_flat + 0x8123) : 0u);
    }
}

TEST_F(FastBuild, NoSa1Registers) {
    g_settings.has_sa1 = 1;
    memset(&g_sa1, 0, sizeof g_sa1);
    g_mem.register_image[0x2300] = 0x77;
    EXPECT_EQ(ppu_port_read(0x2300), 0);
    EXPECT_EQ(ppu_port_read(0x230D), 0);
    ppu_port_write(0x81, 0x2200);  // would start or reset an SA-1
    EXPECT_EQ(g_mem.register_image[0x2200], 0x81);
    EXPECT_EQ(g_sa1.executing, 0);
    EXPECT_EQ(g_sa1.pending, 0u);
}

TEST_F(FastBuild, WritesWakeNoSa1) {
    g_settings.has_sa1 = 1;
    memset(&g_sa1, 0, sizeof g_sa1);
    static u8 program[16];
    g_sa1.table = program;
    g_sa1.wait_addr[0] = g_flat + 0x0100;
    for (u32 b : {0x400u, 0x401u})
        test_map_block(b, region_entry(RegionSharedRam), region_entry(RegionSharedRam), 8, 0);
    test_map_block(0x402, region_entry(RegionSa1Sram), region_entry(RegionSa1Sram), 8, 0);

    bus_write_byte(0x12, 0x000100);  // the wait address
    bus_write_word(0x3456, 0x000100);
    EXPECT_EQ(g_sa1.executing, 0);
    EXPECT_EQ(g_flat[0x100], 0x56);

    struct Case { u32 address; bool word; s32 cycles; };
    for (const Case& c : {Case{0x400123, false, 8}, Case{0x401FFE, true, 8}, Case{0x402345, false, 8}}) {
        memset(g_mem.sram, 0, kSramSize);
        g_cpu.cycles = 0;
        if (c.word)
            bus_write_word(0xBEEF, c.address);
        else
            bus_write_byte(0xA5, c.address);
        const u32 a16 = c.address & 0xFFFF;
        EXPECT_EQ(g_mem.sram[a16], c.word ? 0xEF : 0xA5) << std::hex << c.address;
        if (c.word) {
            EXPECT_EQ(g_mem.sram[a16 + 1], 0xBE);
        }
        EXPECT_EQ(g_cpu.cycles, c.cycles);
        EXPECT_EQ(g_sa1.executing, 0);
        EXPECT_EQ(g_cpu.save_ram_written, 0);
    }
}

TEST_F(FastBuild, HiRomDmaFromBanks40To4FArrivesUnchanged) {
    static u8 bank40[0x10000];
    for (u32 i = 0; i < sizeof bank40; i++) bank40[i] = static_cast<u8>(i * 29 + 3);
    for (u32 b = 0; b < 16; b++) test_map_block(0x400 + b, bank40, bank40, 8, 0);
    g_sa1.conv_state = 1;  // would turn the bitmap into tiles
    memset(g_mem.vram, 0, kVramSize);
    bus_write_byte(0x80, 0x2115);
    bus_write_byte(0x00, 0x2116);
    bus_write_byte(0x00, 0x2117);
    const u8 setup[] = {0x01, 0x18, 0x00, 0x10, 0x40, 0x40, 0x00};  // mode 1 to $2118, $40:1000, 64 bytes
    for (u32 i = 0; i < sizeof setup; i++) bus_write_byte(setup[i], 0x4300 + i);
    bus_write_byte(0x01, 0x420B);
    g_sa1.conv_state = 0;
    EXPECT_EQ(memcmp(g_mem.vram, bank40 + 0x1000, 64), 0);
}

TEST_F(FastBuild, ResetsLeaveTheInterpreterAndTheSa1Alone) {
    const OpcodeTable* sentinel = reinterpret_cast<const OpcodeTable*>(&g_flat[0x40]);
    g_interp.table = sentinel;
    g_sa1.executing = 1;
    g_sa1.pending = 0x1234;
    cpu_reset_machine();
    EXPECT_EQ(g_interp.table, sentinel);
    EXPECT_EQ(g_sa1.executing, 1);
    EXPECT_EQ(g_sa1.pending, 0x1234u);
    cpu_reset();
    EXPECT_EQ(g_interp.table, sentinel);
    EXPECT_EQ(g_cpu.p, 0x134);
}

TEST_F(FastBuild, Sa1LayoutFillsOnlyTheMainTables) {
    memset(g_sa1.read_table, 0, sizeof g_sa1.read_table);
    cart_map_sa1(&g_mem);
    EXPECT_EQ(g_mem.read[0x000], g_mem.work_ram);
    EXPECT_EQ(g_mem.read[0x002], region_entry(RegionPpuIo));
    for (u32 b = 0; b < kBlockCount; b++) ASSERT_EQ(g_sa1.read_table[b], nullptr) << b;
}

TEST_F(FastBuild, FreezeCarriesNoSa1Blocks) {
    const std::string dir = make_scratch_dir("fastcore_freeze");
    g_settings.has_sa1 = 1;
    const std::string file = dir + "/state.frz";
    ASSERT_EQ(freeze_save(file.c_str()), 1);
    Bytes data = read_file(file);
    std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("CPU:"), std::string::npos);
    EXPECT_EQ(text.find("SA1:"), std::string::npos);
    EXPECT_EQ(text.find("SAR:"), std::string::npos);
    // Loading selects no interpreter table.
    const OpcodeTable* sentinel = reinterpret_cast<const OpcodeTable*>(&g_flat[0x40]);
    g_interp.table = sentinel;
    ASSERT_EQ(freeze_load(file.c_str()), 1);
    EXPECT_EQ(g_interp.table, sentinel);
}

// A state saved by the compatible build after its STP carries CpuStopped
// (its freeze files of a game without an SA-1 are the fast build's, block
// for block). The native core never sets or reads that bit, and any bit
// left in the pending word sends every instruction through the dispatch's
// slow checks: loading and resetting keep only the interrupts it serves.
TEST_F(FastBuild, StoppedBitFromTheCompatibleBuildIsClearedOnLoadAndReset) {
    const std::string dir = make_scratch_dir("fastcore_stopped");
    const std::string file = dir + "/stopped.frz";
    struct Case {
        const char* name;
        u32 saved;  // pending word at the save, after the compatible STP
        u32 live;   // pending word of the machine that loads it
        u32 loaded;
    };
    const Case kCases[] = {
        {"stopped", CpuStopped, 0, 0},
        {"stopped with an IRQ pending", CpuStopped | IrqPending, 0, IrqPending},
        {"stopped with an NMI pending", CpuStopped | NmiPending, 0, NmiPending},
        {"a clean state loaded into a stopped machine", 0, CpuStopped | 0x2, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_flat[0x8000] = 0xDB;  // STP at the reset vector
        // The compatible build's STP, through the portable interpreter.
        cpu_select_opcode_table();
        g_cpu.opcode_start = g_cpu.pc_ptr;
        g_interp.table->handlers[*g_cpu.pc_ptr++]();
        ASSERT_NE(g_cpu.pending & CpuStopped, 0u);
        g_cpu.pending = c.saved;
        if (c.saved & IrqPending) g_cpu.irq_sources = IrqVTimer;
        ASSERT_EQ(freeze_save(file.c_str()), 1);
        g_cpu.pending = c.live;
        ASSERT_EQ(freeze_load(file.c_str()), 1);
        EXPECT_EQ(g_cpu.pending, c.loaded);
        cpu_reset();
        EXPECT_EQ(g_cpu.pending & ~static_cast<u32>(NmiPending | IrqPending), 0u);
    }
}

// ---- native_run_frame -------------------------------------------------------

TEST_F(FastBuild, FrameEndingInsideARegisterAreaKeepsItsPc) {
    struct Case { u32 address; u16 pc; };
    for (const Case& c : {Case{0x002100, 0x2100}, Case{0x004321, 0x4321}, Case{0x0081FF, 0x81FF}}) {
        SetUp();
        bus_locate_pc(c.address);
        g_cpu.pending = EndOfFrame;
        g_cpu.pc = 0;
        native_run_frame();
        EXPECT_EQ(g_cpu.pc, c.pc);
        EXPECT_EQ(g_cpu.pending, 0u);
    }
}

TEST_F(FastBuild, CoreSelectionPicksTheVariantAndItsSoundCore) {
    // Selection 1: variant A, the native sound core, which runs even when
    // level; selection 0: variant B and the portable handlers, which do not.
    for (u8 select : {0, 1}) {
        SetUp();
        g_settings.core_select = select;
        spc_reset();
        g_cpu.apu_mode = SoundPerInstruction;
        g_cpu.pending = EndOfFrame;
        g_cpu.sound_cycles = g_cpu.cycles;
        u8* sound_pc = g_spc.pc;
        native_run_frame();
        EXPECT_EQ(g_spc.pc != sound_pc, select == 1) << int(select);
        const NativeOpcodeTable* const* tables = select ? native_tables_a : native_tables_b;
        EXPECT_EQ(g_cpu.native_table, tables[3]);
    }
}

TEST_F(FastBuild, BrkInSuperFxGameRetriesDeinterleaveOnce) {
    expect_brk_retries_deinterleave_once("fastcore_brk", [] {
        g_cpu.pending |= EndOfFrame;
        native_run_frame();
    });
}

}  // namespace

#endif
