// Directed interpreter cases the single-step vectors cannot show: block
// moves interrupted and resumed, interrupt entry and return, the idle-loop
// detector, the branch skip, WDM, WAI, and a program counter that crosses
// 4 KB blocks mapped to unrelated host memory.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/bus.h"
#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

u8* g_flat;

u8& mem(u32 address) { return g_flat[address & 0xFFFFFF]; }

void poke(u32 address, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) mem(address++) = b;
}

u16 peek16(u32 address) { return static_cast<u16>(mem(address) | mem(address + 1) << 8); }

// Fresh machine over the flat map; the CPU at `pc` (24-bit) with P and E.
void start(u32 pc, u16 p, bool emulation) {
    test_machine_init();
    g_flat = test_flat_map();
    memset(g_flat, 0, 0x1000000);
    g_settings.idle_skip = 0;
    g_settings.has_sa1 = 0;
    g_cpu.p = static_cast<u16>(p | (emulation ? FlagE | FlagM | FlagX : 0));
    g_cpu.s = emulation ? 0x01FF : 0x1FFF;
    g_cpu.pb = static_cast<u8>(pc >> 16);
    g_interp.pb_base = pc & 0xFF0000;
    g_interp.db_base = 0;
    cpu_unpack_status();
    cpu_select_opcode_table();
    g_cpu.next_event = 100000;
    bus_locate_pc(pc);
}

// One dispatch, as the frame loops do it.
void step() {
    g_cpu.cycles += g_cpu.pc_cost;
    g_cpu.opcode_start = g_cpu.pc_ptr;
    g_interp.table->handlers[*g_cpu.pc_ptr++]();
}

u16 pc16() { return static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base); }

void mark_bank0_ram() {
    for (u32 b = 0; b < 16; b++) g_mem.is_ram[b] = 1;
}

// ---- Status and tables -------------------------------------------------------

TEST(CpuStatus, PackAfterUnpackGivesBackEveryByte) {
    test_machine_init();
    for (u32 v = 0; v < 256; v++) {
        g_cpu.p = static_cast<u16>(FlagE | v);
        cpu_unpack_status();
        g_interp.flag_n ^= 0x7F;  // only bit 7 of the N byte counts
        cpu_pack_status();
        EXPECT_EQ(g_cpu.p, FlagE | v) << v;
    }
}

TEST(CpuStatus, TableFollowsEmulationAndWidthBits) {
    test_machine_init();
    struct Case {
        u16 p;
        const OpcodeTable* table;
    } cases[] = {
        {FlagE, &cpu_table_8bit},          {FlagE | FlagM | FlagX, &cpu_table_8bit},
        {FlagM | FlagX, &cpu_table_8bit},  {FlagM, &cpu_table_m1x0},
        {0, &cpu_table_m0x0},              {FlagX, &cpu_table_m0x1},
    };
    for (const Case& c : cases) {
        g_cpu.p = c.p;
        cpu_select_opcode_table();
        EXPECT_EQ(g_interp.table, c.table) << c.p;
    }
}

TEST(CpuStatus, RepSepAndXceKeepTheModelsInvariants) {
    // REP #$30 in emulation mode: M and X stay set, the 8-bit table stays.
    start(0x8000, 0, true);
    poke(0x8000, {0xC2, 0x30, 0xE2, 0x02});
    step();
    EXPECT_EQ(g_cpu.p & (FlagM | FlagX), FlagM | FlagX);
    EXPECT_EQ(g_interp.table, &cpu_table_8bit);
    step();  // SEP #$02 sets Z
    EXPECT_EQ(g_interp.flag_z, 0);

    // XCE with C = 1 from native 16-bit mode: page-1 stack, narrow index.
    start(0x8000, 0, false);
    g_cpu.x = 0x1234;
    g_cpu.y = 0xABCD;
    g_cpu.s = 0x2345;
    g_interp.flag_c = 1;
    poke(0x8000, {0xFB, 0xFB});
    step();
    EXPECT_TRUE(g_cpu.p & FlagE);
    EXPECT_EQ(g_interp.flag_c, 0);
    EXPECT_EQ(g_cpu.s, 0x0145);
    EXPECT_EQ(g_cpu.x, 0x34);
    EXPECT_EQ(g_cpu.y, 0xCD);
    // XCE with C = 0 back to native keeps M and X as they were.
    step();
    EXPECT_FALSE(g_cpu.p & FlagE);
    EXPECT_EQ(g_interp.flag_c, 1);
    EXPECT_EQ(g_cpu.p & (FlagM | FlagX), FlagM | FlagX);
}

// ---- Block moves -----------------------------------------------------------------

TEST(CpuBlockMove, MvnInterruptedByAnNmiResumesAndFinishes) {
    start(0x8000, FlagM, false);  // 16-bit index, 8-bit A
    poke(0x8000, {0x54, 0x7F, 0x12, 0xEA});  // MVN $12 -> $7F; NOP
    poke(0x120100, {0x11, 0x22, 0x33, 0x44});
    poke(0x00FFEA, {0x00, 0x90});  // NMI vector -> $9000: RTI
    poke(0x9000, {0x40});
    g_cpu.a = 2;  // three bytes
    g_cpu.x = 0x0100;
    g_cpu.y = 0x0200;
    step();
    EXPECT_EQ(pc16(), 0x8000) << "stays on the move while bytes remain";
    EXPECT_EQ(g_cpu.db, 0x7F);
    EXPECT_EQ(g_interp.db_base, 0x7F0000u);
    cpu_enter_nmi();
    EXPECT_EQ(pc16(), 0x9000);
    step();  // RTI back onto the move
    EXPECT_EQ(pc16(), 0x8000);
    step();
    step();
    EXPECT_EQ(pc16(), 0x8003);
    EXPECT_EQ(g_cpu.a, 0xFFFF);
    EXPECT_EQ(g_cpu.x, 0x0103);
    EXPECT_EQ(g_cpu.y, 0x0203);
    EXPECT_EQ(mem(0x7F0200), 0x11);
    EXPECT_EQ(mem(0x7F0201), 0x22);
    EXPECT_EQ(mem(0x7F0202), 0x33);
    EXPECT_EQ(mem(0x7F0203), 0x00) << "A + 1 bytes only";
}

TEST(CpuBlockMove, MvpWithNarrowIndexWrapsAtEightBits) {
    start(0x8000, FlagX, false);
    poke(0x8000, {0x44, 0x01, 0x02});  // MVP $02 -> $01
    poke(0x020000, {0x5A});
    g_cpu.a = 0;
    g_cpu.x = 0x00;
    g_cpu.y = 0x10;
    s32 before = g_cpu.cycles;
    step();
    EXPECT_EQ(mem(0x010010), 0x5A);
    EXPECT_EQ(g_cpu.x, 0xFF);
    EXPECT_EQ(g_cpu.y, 0x0F);
    EXPECT_EQ(g_cpu.a, 0xFFFF);
    EXPECT_EQ(pc16(), 0x8003);
    // opcode 8, operands 16, +12, read 8, write 8
    EXPECT_EQ(g_cpu.cycles - before, 8 + 16 + 12 + 8 + 8);
}

// ---- Interrupts ---------------------------------------------------------------------

struct EntryCase {
    const char* name;
    bool emulation;
    u8 opcode;     // 0x00 BRK, 0x02 COP, 0xFF for an NMI, 0xFE for an IRQ
    u32 vector;
    u16 pushed_pc;
    s32 extra;     // cycles beyond the opcode fetch
};

TEST(CpuInterrupts, EntryPushesVectorsAndRtiReturns) {
    const EntryCase cases[] = {
        {"BRK native", false, 0x00, 0xFFE6, 0x8002, 12},
        {"COP native", false, 0x02, 0xFFE4, 0x8002, 12},
        {"NMI native", false, 0xFF, 0xFFEA, 0x8000, 12},
        {"IRQ native", false, 0xFE, 0xFFEE, 0x8000, 12},
        {"BRK emulation", true, 0x00, 0xFFFE, 0x8002, 6},
        {"COP emulation", true, 0x02, 0xFFF4, 0x8002, 6},
        {"NMI emulation", true, 0xFF, 0xFFFA, 0x8000, 6},
        {"IRQ emulation", true, 0xFE, 0xFFFE, 0x8000, 6},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(0x258000, FlagD | FlagC, c.emulation);
        if (!c.emulation) g_cpu.p &= ~(FlagM | FlagX);
        cpu_select_opcode_table();
        cpu_unpack_status();
        g_interp.flag_n = 0x80;
        poke(0x258000, {c.opcode, 0x77});
        poke(c.vector, {0x34, 0x92});
        poke(0x009234, {0x40});  // RTI
        u16 s0 = g_cpu.s;
        s32 before = g_cpu.cycles;
        bool software = c.opcode <= 0x02;
        if (software) {
            step();
            before += 8;  // the opcode fetch
        } else if (c.opcode == 0xFF) {
            cpu_enter_nmi();
        } else {
            cpu_enter_irq();
        }
        u8 pushed_p = static_cast<u8>(FlagN | FlagD | FlagC | (c.emulation ? FlagM | FlagX : 0));
        u32 pushes = c.emulation ? 3 : 4;
        s32 bus = static_cast<s32>(pushes) * 8 + 16;  // stack writes + vector read
        EXPECT_EQ(g_cpu.cycles - before, c.extra + bus);
        EXPECT_EQ(g_cpu.s, static_cast<u16>(s0 - pushes));
        EXPECT_EQ(mem(s0 - pushes + 1), pushed_p);
        EXPECT_EQ(peek16(s0 - pushes + 2), c.pushed_pc);
        if (!c.emulation) {
            EXPECT_EQ(mem(s0), 0x25) << "program bank";
        }
        EXPECT_EQ(g_cpu.pb, 0);
        EXPECT_EQ(g_interp.pb_base, 0u);
        EXPECT_EQ(pc16(), 0x9234);
        EXPECT_TRUE(g_cpu.p & FlagI);
        EXPECT_FALSE(g_cpu.p & FlagD);
        EXPECT_EQ(g_cpu.brk_seen, c.opcode == 0x00 ? 1 : 0);
        step();  // RTI
        EXPECT_EQ(g_cpu.s, s0);
        EXPECT_EQ(g_cpu.pb, c.emulation ? 0 : 0x25);
        EXPECT_EQ(g_interp.pb_base, c.emulation ? 0u : 0x250000u);
        EXPECT_EQ(pc16(), c.pushed_pc);
        EXPECT_TRUE(g_cpu.p & FlagD);
        EXPECT_FALSE(g_cpu.p & FlagI);
        EXPECT_EQ(g_interp.flag_c, 1);
        EXPECT_EQ(g_interp.flag_n & 0x80, 0x80);
    }
}

TEST(CpuInterrupts, Sa1CanReplaceTheNmiAndIrqVectors) {
    start(0x8000, 0, false);
    g_settings.has_sa1 = 1;
    u8* image = g_mem.register_image;
    image[0x2209] = 0x20 | 0x40;
    image[0x220C] = 0x00, image[0x220D] = 0xA0;
    image[0x220E] = 0x00, image[0x220F] = 0xB0;
    poke(0xFFEA, {0x11, 0x11});
    poke(0xFFEE, {0x22, 0x22});
    cpu_enter_nmi();
    EXPECT_EQ(pc16(), 0xA000);
    cpu_enter_irq();
    EXPECT_EQ(pc16(), 0xB000);
    image[0x2209] = 0;
    cpu_enter_nmi();
    EXPECT_EQ(pc16(), 0x1111);
    image[0x2209] = 0;
    g_settings.has_sa1 = 0;
}

TEST(CpuInterrupts, RtsFromFFFFContinuesAtTheStartOfTheSameBank) {
    start(0x128000, 0, true);
    poke(0x128000, {0x60});
    g_cpu.s = 0x01FD;
    poke(0x01FE, {0xFF, 0xFF});
    step();
    EXPECT_EQ(g_cpu.pb, 0x12);
    EXPECT_EQ(pc16(), 0x0000);
}

// ---- WAI ------------------------------------------------------------------------------

TEST(CpuWai, WaitsOnItsOpcodeUnlessAnIrqLineIsUp) {
    start(0x8000, 0, true);
    poke(0x8000, {0xCB, 0xEA});
    g_cpu.irq_sources = IrqVTimer;
    s32 before = g_cpu.cycles;
    step();
    EXPECT_EQ(g_cpu.cycles - before, 8 + 12);
    EXPECT_EQ(pc16(), 0x8001);
    EXPECT_EQ(g_cpu.wai_flag, 0);

    for (int skip = 0; skip < 2; skip++) {
        start(0x8000, 0, true);
        poke(0x8000, {0xCB});
        g_settings.idle_skip = static_cast<u8>(skip);
        g_cpu.next_event = 5000;
        step();
        EXPECT_EQ(g_cpu.wai_flag, 1);
        EXPECT_EQ(pc16(), 0x8000);
        EXPECT_EQ(g_cpu.cycles, skip ? 5000 : 8);
    }
}

// ---- Idle-loop detector -----------------------------------------------------------------

// A polling loop at $8000 whose first instruction reads `load` bytes and
// whose last is a branch back onto $8000.
void start_loop(std::initializer_list<u8> body) {
    start(0x8000, 0, true);
    mark_bank0_ram();
    g_settings.idle_skip = 1;
    g_cpu.next_event = 9000;
    poke(0x8000, body);
}

// Runs the loop `passes` times (each pass executes every instruction of the
// body until control is back at $8000).
void run_passes(int passes) {
    for (int i = 0; i < passes; i++) {
        do step();
        while (pc16() != 0x8000 && g_cpu.cycles < g_cpu.next_event);
    }
}

TEST(CpuIdleLoop, PollingLoopIsSkippedOnTheSecondMatchAfterAnEvent) {
    start_loop({0xAD, 0x10, 0x00, 0xF0, 0xFB});  // LDA $0010; BEQ $8000
    g_cpu.idle_counter = 1;
    run_passes(1);
    EXPECT_EQ(g_cpu.idle_counter, 0);
    EXPECT_LT(g_cpu.cycles, 9000);
    run_passes(1);
    EXPECT_EQ(g_cpu.cycles, 9000);
    EXPECT_EQ(g_cpu.idle_loop_addr, 0u);
}

TEST(CpuIdleLoop, PendingInterruptHoldsTheSkipOff) {
    start_loop({0xAD, 0x10, 0x00, 0xF0, 0xFB});
    g_cpu.pending = IrqPending;
    run_passes(1);
    EXPECT_EQ(static_cast<u32>(g_cpu.idle_counter), 0xFFFFFFFFu);
    g_cpu.pending = 0;
    run_passes(1);
    EXPECT_EQ(g_cpu.idle_counter, 1);
    run_passes(1);
    EXPECT_EQ(g_cpu.idle_counter, 0);
    EXPECT_LT(g_cpu.cycles, 9000);
    run_passes(1);
    EXPECT_EQ(g_cpu.cycles, 9000);
}

TEST(CpuIdleLoop, LoopsThatWriteCountOrPollNonRamAreNeverSkipped) {
    struct Case {
        const char* name;
        std::vector<u8> body;
    } cases[] = {
        {"store", {0xAD, 0x10, 0x00, 0x8D, 0x20, 0x00, 0xF0, 0xF8}},   // LDA; STA; BEQ
        {"INC memory", {0xAD, 0x10, 0x00, 0xEE, 0x20, 0x00, 0xD0, 0xF8}},  // LDA; INC; BNE
        {"DEX", {0xAD, 0x10, 0x00, 0xCA, 0xD0, 0xFA}},                 // LDA; DEX; BNE
        {"INC A", {0xAD, 0x10, 0x00, 0x1A, 0xD0, 0xFA}},               // LDA; INC A; BNE
        {"register poll", {0xAD, 0x10, 0x42, 0xF0, 0xFB}},             // LDA $4210 (not RAM)
        {"two loads", {0xAD, 0x10, 0x00, 0xAD, 0x11, 0x00, 0xF0, 0xF8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_loop({});
        for (size_t i = 0; i < c.body.size(); i++) mem(0x8000 + i) = c.body[i];
        g_mem.is_ram[4] = 0;  // $4000-$4FFF answers like registers
        mem(0x0020) = 0;      // INC $0020 never reaches 0 in these passes
        for (int round = 0; round < 3; round++) {
            g_cpu.idle_counter = 1;
            run_passes(3);
        }
        EXPECT_LT(g_cpu.cycles, 9000);
    }
}

TEST(CpuIdleLoop, OffSwitchLeavesLoopsAlone) {
    start_loop({0xAD, 0x10, 0x00, 0xF0, 0xFB});
    g_settings.idle_skip = 0;
    g_cpu.idle_counter = 1;
    run_passes(4);
    EXPECT_EQ(g_cpu.idle_counter, 1);
    EXPECT_LT(g_cpu.cycles, 9000);
}

// ---- Branch skip ----------------------------------------------------------------------------

TEST(CpuBranchSkip, BackwardBranchIsDroppedOnceForwardOnesAreTested) {
    start(0x8010, 0, true);
    poke(0x8010, {0xD0, 0xEE});  // BNE back to $8000
    g_interp.flag_z = 1;           // Z clear: taken normally
    g_cpu.skip_next_branch = 1;
    step();
    EXPECT_EQ(pc16(), 0x8012);
    EXPECT_EQ(g_cpu.skip_next_branch, 0);
    bus_locate_pc(0x8010);
    step();
    EXPECT_EQ(pc16(), 0x8000) << "the following branch behaves normally";

    start(0x8010, 0, true);
    poke(0x8010, {0xD0, 0x10});  // forward
    g_interp.flag_z = 1;
    g_cpu.skip_next_branch = 1;
    step();
    EXPECT_EQ(pc16(), 0x8022);
    EXPECT_EQ(g_cpu.skip_next_branch, 0);

    start(0x8010, 0, true);
    poke(0x8010, {0x80, 0xEE});  // BRA ignores the flag
    g_cpu.skip_next_branch = 1;
    step();
    EXPECT_EQ(pc16(), 0x8000);
    EXPECT_EQ(g_cpu.skip_next_branch, 1);
}

// ---- WDM ---------------------------------------------------------------------------------------

TEST(CpuWdm, OperandEncodesABranchAfterTheTimeSkip) {
    struct Case {
        u8 operand;
        u8 flag_z;  // 0 means Z set
        u16 pc_after;
    } cases[] = {
        {0xD2, 1, 0x8012 - 14},  // BNE taken: 14 bytes back from after the operand
        {0xD2, 0, 0x8012},       // BNE not taken: only the time
        {0xF0, 0, 0x8012 - 16},  // BEQ taken, n = 0
        {0x8F, 1, 0x8012 - 1},   // BRA, n = 15
        {0x42, 1, 0x8012},       // no branch kind: only the time
        {0x00, 0, 0x8012},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        start(0x8010, 0, true);
        poke(0x8010, {0x42, c.operand});
        g_interp.flag_z = c.flag_z;
        g_cpu.next_event = 7000;
        g_cpu.idle_loop_addr = 1;
        step();
        EXPECT_EQ(pc16(), c.pc_after);
        EXPECT_EQ(g_cpu.idle_loop_addr, 0u);
        bool taken = c.pc_after != 0x8012;
        EXPECT_EQ(g_cpu.cycles, 7000 + 8 + (taken ? 6 : 0));
    }
}

// ---- Program counter across blocks -------------------------------------------------------------

// Bank $00 blocks 0 and 1 in unrelated host memory, so a fetch that runs on
// through the old base finds the wrong bytes.
void start_swapped(u32 pc) {
    start(pc, 0, true);
    test_map_block(0x000, g_flat + 0x20000, g_flat + 0x20000, 8, 0);
    test_map_block(0x001, g_flat + 0x30000, g_flat + 0x30000, 8, 0);
    bus_locate_pc(pc);
}

TEST(CpuProgramCounter, OperandsAndOpcodesAcrossABlockEndComeFromTheNextBlock) {
    start_swapped(0x0FFE);
    u8* b0 = g_flat + 0x20000;  // host of $00:0000-$0FFF
    u8* b1 = g_flat + 0x30000;  // host of $00:1000-$1FFF
    b0[0x0FFE] = 0xA9;          // LDA #imm (8-bit)
    b0[0x0FFF] = 0x5C;
    b1[0x1000] = 0xEA;  // NOP, the next opcode
    step();
    EXPECT_EQ(g_cpu.a & 0xFF, 0x5C);
    EXPECT_EQ(pc16(), 0x1000);
    EXPECT_EQ(g_cpu.pc_ptr, b1 + 0x1000);

    // An implied opcode as the block's last byte: the next dispatch fetches
    // from the next block.
    start_swapped(0x0FFF);
    b0[0x0FFF] = 0x18;  // CLC
    b1[0x1000] = 0x38;  // SEC
    b0[0x1000] = 0x18;  // the old base's byte there: must not run
    step();
    step();
    EXPECT_EQ(g_interp.flag_c, 1);

    // A 16-bit operand split over the two blocks, native 16-bit A.
    start_swapped(0x0FFE);
    g_cpu.p = 0;
    cpu_select_opcode_table();
    b0[0x0FFE] = 0xA9;
    b0[0x0FFF] = 0x34;
    b1[0x1000] = 0x12;
    step();
    EXPECT_EQ(g_cpu.a, 0x1234);
}

TEST(CpuProgramCounter, BranchesAndRewindsReLocateAcrossBlocks) {
    start_swapped(0x0FF0);
    u8* b0 = g_flat + 0x20000;
    u8* b1 = g_flat + 0x30000;
    b0[0x0FF0] = 0x80;  // BRA +0x20 into block 1
    b0[0x0FF1] = 0x20;
    step();
    EXPECT_EQ(pc16(), 0x1012);
    EXPECT_EQ(g_cpu.pc_ptr, b1 + 0x1012);

    // WAI as the last byte of a block rewinds into the right block.
    start_swapped(0x0FFF);
    b0[0x0FFF] = 0xCB;
    step();
    EXPECT_EQ(pc16(), 0x0FFF);
    EXPECT_EQ(g_cpu.pc_ptr, b0 + 0x0FFF);

    // An IRQ that releases it steps over it into the next block.
    b1[0x1000] = 0x38;  // SEC
    b0[0x1000] = 0x18;  // CLC through the old base: must not run
    g_interp.flag_c = 0;
    cpu_raise_irq(IrqVTimer);
    EXPECT_EQ(g_cpu.wai_flag, 0);
    EXPECT_EQ(g_cpu.pc_ptr, b1 + 0x1000);
    step();
    EXPECT_EQ(g_interp.flag_c, 1);

    // MVN straddling the block end steps back onto its opcode.
    start_swapped(0x0FFE);
    g_cpu.p = FlagM;
    cpu_select_opcode_table();
    b0[0x0FFE] = 0x54;
    b0[0x0FFF] = 0x7F;
    b1[0x1000] = 0x7E;
    g_cpu.a = 1;
    step();
    EXPECT_EQ(pc16(), 0x0FFE);
    EXPECT_EQ(g_cpu.pc_ptr, b0 + 0x0FFE);
}

TEST(CpuProgramCounter, SequentialFetchWrapsInsideTheBank) {
    start(0x12FFFF, 0, true);
    poke(0x12FFFF, {0xA9});
    poke(0x120000, {0x66});
    poke(0x130000, {0x99});
    step();
    EXPECT_EQ(g_cpu.a & 0xFF, 0x66);
    EXPECT_EQ(g_cpu.pb, 0x12);
    EXPECT_EQ(pc16(), 0x0001);
}

// ---- Cycle rules -----------------------------------------------------------------------------------

TEST(CpuCycles, OperandFetchDataAccessAndInternalSteps) {
    struct Case {
        const char* name;
        std::vector<u8> code;
        u16 p;
        s32 cycles;
    } cases[] = {
        {"LDA #imm8", {0xA9, 0x01}, FlagM | FlagX, 8 + 8},
        {"LDA #imm16", {0xA9, 0x01, 0x02}, 0, 8 + 16},
        {"ADC #imm8 through the bus", {0x69, 0x01}, FlagM | FlagX, 8 + 8},
        {"LDA abs16", {0xAD, 0x00, 0x10}, 0, 8 + 16 + 16},
        {"LDA dp,X", {0xB5, 0x10}, FlagM | FlagX, 8 + 8 + 6 + 8},
        {"STA (dp,X) narrow X", {0x81, 0x10}, FlagM | FlagX, 8 + 8 + 16 + 6 + 8 + 6},
        {"STA (dp,X) wide X", {0x81, 0x10}, FlagM, 8 + 8 + 16 + 6 + 8},
        {"ASL A", {0x0A}, FlagM | FlagX, 8 + 6},
        {"INC abs", {0xEE, 0x00, 0x10}, FlagM | FlagX, 8 + 16 + 6 + 8 + 8},
        {"XBA", {0xEB}, 0, 8 + 12},
        {"PLA 16", {0x68}, 0, 8 + 12 + 16},
        {"RTS", {0x60}, 0, 8 + 18 + 16},
        {"JSR abs", {0x20, 0x00, 0x90}, 0, 8 + 16 + 6 + 16},
        {"BRA", {0x80, 0x10}, 0, 8 + 8 + 6},
        {"BEQ not taken", {0xF0, 0x10}, 0, 8 + 8},
        {"(sr,S),Y", {0xB3, 0x01}, FlagM | FlagX, 8 + 8 + 16 + 12 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(0x8000, c.p, false);
        cpu_select_opcode_table();
        g_interp.flag_z = 1;
        for (size_t i = 0; i < c.code.size(); i++) mem(0x8000 + i) = c.code[i];
        step();
        EXPECT_EQ(g_cpu.cycles, c.cycles);
    }
}

}  // namespace

// ---- Word data at the end of a bank --------------------------------------------

// A 16-bit store or read-modify-write at $7E:FFFF reads its high byte from
// $7F:0000 and writes it back there; $7E:0000 (low RAM) is left alone.
TEST(CpuBankEnd, WordWritesCrossIntoTheNextBankAsTheReadsDo) {
    struct Case {
        const char* name;
        u8 opcode;
        u16 before, after;
    } cases[] = {
        {"INC", 0xEE, 0x12FF, 0x1300}, {"DEC", 0xCE, 0x1300, 0x12FF}, {"ASL", 0x0E, 0x4081, 0x8102},
        {"LSR", 0x4E, 0x8102, 0x4081}, {"ROL", 0x2E, 0x4081, 0x8102}, {"ROR", 0x6E, 0x8102, 0x4081},
        {"TSB", 0x0C, 0x1200, 0x12F0}, {"TRB", 0x1C, 0x12FF, 0x120F}, {"STA", 0x8D, 0x0000, 0x00F0},
    };
    for (const Case& c : cases) {
        start(0x008000, 0, false);  // native, 16-bit A, carry clear
        poke(0x008000, {c.opcode, 0xFF, 0xFF});
        g_cpu.db = 0x7E;
        g_interp.db_base = 0x7E0000;
        g_cpu.a = 0x00F0;
        mem(0x7EFFFF) = static_cast<u8>(c.before);
        mem(0x7F0000) = static_cast<u8>(c.before >> 8);
        mem(0x7E0000) = 0x5A;
        step();
        EXPECT_EQ(mem(0x7EFFFF) | mem(0x7F0000) << 8, c.after) << c.name;
        EXPECT_EQ(mem(0x7E0000), 0x5A) << c.name;
    }
}
