// The native 65c816 core's edge cases, one row each: a few bytes of program
// over a flat RAM map, a start state, the core run until its first line
// event (which ends the frame here), and the state that must result.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bus.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "support/machine.h"

#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"

namespace {

// Puts the native CPU core through two kinds of directed test, each under both variants. In the
// table-driven test a row's setup writes code bytes into the flat memory and adjusts the global
// CPU state, run() executes up to a line event that ends the frame, and the row's check reads the
// same globals back. The WAI test builds its own start state and lets several line events pass.
// Everything is shared through globals, so memory, block map, timers and registers have to be put
// back before each case, and before its setup.
u8* g_ram;  // the flat 16 MB map: 24-bit address = offset

// The mask wraps addresses past $FF:FFFF to $00:0000, so an index stays inside the 16 MB map.
u8& at(u32 address) { return g_ram[address & 0xFFFFFF]; }

// Registers at entry; fields left 0 by default.
void reset_state() {
    // This also nulls the table pointers, so the assignments below have to come after it.
    memset(&g_cpu, 0, sizeof g_cpu);
    // E is clear, so a row starts in native mode with 8-bit A and index registers unless its setup
    // replaces P.
    g_cpu.p = FlagM | FlagX;
    g_cpu.s = 0x1FF;
    g_cpu.read_table = g_mem.read;
    g_cpu.write_table = g_mem.write;
    g_cpu.cost_table = g_mem.cost;
    g_cpu.ram_flags = g_mem.is_ram;
    g_cpu.apu_mode = SoundOff;
    // Both countdowns lie far beyond the length of a run. The NMI and IRQ entry rows lower them to
    // 1 and 0 to have the interrupt taken at once.
    g_cpu.nmi_countdown = 1000000;
    g_cpu.irq_countdown = 1000000;
}

// Runs from `pc` until the first line event at or after `next_event`.
void run(u32 pc, s32 next_event, bool variant_a) {
    // The start address comes from the caller, since setup may have moved g_start; PB and the code
    // pointer are set from the same value so that they agree.
    g_cpu.pb = static_cast<u8>(pc >> 16);
    bus_locate_pc(pc);
    g_cpu.next_event = next_event;
    g_cpu.event_kind = LineEnds;
    g_cpu.line = 261;
    if (variant_a)
        native_run_frame_batched_apu(&g_cpu);
    else
        native_run_frame_stepped_apu(&g_cpu);
    // Drops the end-of-frame bit and leaves the other pending bits for the checks.
    g_cpu.pending &= ~static_cast<u32>(EndOfFrame);
}

// pc_block_base stands for offset 0 of the bank, so the difference is the 16-bit PC without PB.
u16 pc16() { return static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base); }

void load(u32 address, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) at(address++) = b;
}

// setup and check are plain function pointers, so the lambdas in the table can't capture; they
// work on the globals instead. A next_event of 1 is passed by the first instruction, which ends
// the run after that one.
struct EdgeCase {
    const char* name;
    void (*setup)();     // program and registers; PC at $00:0200 unless changed
    s32 next_event;      // the event that ends the run
    // The flag is needed where the expected value is a handler table, since each variant has its
    // own.
    void (*check)(bool a);  // a: variant A ran
};

// Set back to $00:0200 before each setup; a row whose code lies elsewhere overwrites it there.
u32 g_start = 0x000200;

const EdgeCase kCases[] = {
    {"idle loop LDA $10 / BEQ in work RAM skips to the next event at the first branch back",
     [] { load(0x200, {0xA5, 0x10, 0xF0, 0xFC}); at(0x10) = 0; }, 5000,
     [](bool) {
         // A skip sets the clock to the event exactly, while stepping through the loop overshoots
         // it. That is how these rows tell the two apart.
         EXPECT_EQ(g_cpu.cycles, 5000);
         EXPECT_EQ(pc16(), 0x200);
         EXPECT_EQ(g_cpu.idle_counter, 1);  // the event's count only
     }},
    {"the same loop with an NMI pending does not skip and leaves the counter at 0",
     [] { load(0x200, {0xA5, 0x10, 0xF0, 0xFC}); at(0x10) = 0; g_cpu.pending = NmiPending; }, 5000,
     [](bool) {
         // Not equal, yet at least 5000: the loop ran on instruction by instruction and passed the
         // event by a few cycles.
         EXPECT_NE(g_cpu.cycles, 5000);
         EXPECT_GE(g_cpu.cycles, 5000);
         EXPECT_EQ(g_cpu.idle_counter, 1);
     }},
    {"after an event the loop branches back once, after two events twice, then skips",
     [] { load(0x200, {0xA5, 0x10, 0xF0, 0xFC}); at(0x10) = 0; g_cpu.idle_counter = 2; }, 5000,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 5000);
         // The skip brought the counter from 2 to 0, and the event then added 1.
         EXPECT_EQ(g_cpu.idle_counter, 1);
     }},
    {"a loop that counts (DEX) is never skipped",
     [] { load(0x200, {0xA5, 0x10, 0xCA, 0xF0, 0xFB}); at(0x10) = 0; g_cpu.x = 0; }, 5000,
     [](bool) { EXPECT_NE(g_cpu.cycles, 5000); }},
    {"backward BNE after the branch-skip flag is not taken, the flag is cleared",
     [] { load(0x200, {0xD0, 0xFC, 0xDB}); g_cpu.skip_next_branch = 1; g_cpu.p |= 0; }, 1,
     [](bool) {
         // Z is clear, so an ordinary BNE would go to $0202 - 4 = $01FE. Staying at $0202 shows
         // that the flag suppressed the branch.
         EXPECT_EQ(pc16(), 0x202);
         EXPECT_EQ(g_cpu.skip_next_branch, 0);
     }},
    {"forward BNE with the branch-skip flag is taken as usual",
     [] { load(0x200, {0xD0, 0x10}); g_cpu.skip_next_branch = 1; }, 1,
     [](bool) {
         // $0202 + $10: the flag holds back backward branches, but a forward one uses it up as
         // well.
         EXPECT_EQ(pc16(), 0x212);
         EXPECT_EQ(g_cpu.skip_next_branch, 0);
     }},
    {"WAI with an IRQ source raised costs 14 cycles and does not wait",
     [] { load(0x200, {0xCB}); g_cpu.irq_sources = IrqVTimer; g_cpu.p |= FlagI; }, 1,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 8 + 14);
         EXPECT_EQ(pc16(), 0x201);
         EXPECT_EQ(g_cpu.wai_flag, 0);
     }},
    {"WAI without a source waits on its opcode until the next event",
     [] { load(0x200, {0xCB}); }, 700,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 700);
         // PC stays on the WAI, with wai_flag marking the wait.
         EXPECT_EQ(pc16(), 0x200);
         EXPECT_EQ(g_cpu.wai_flag, 1);
     }},
    {"MVN with C = 0 moves exactly one byte and leaves C = $FFFF",
     [] {
         // The destination bank comes first in the code bytes: $7F is written, $7E is read.
         load(0x200, {0x54, 0x7F, 0x7E, 0xDB});
         g_cpu.a = 0;
         at(0x7E0000) = 0xAB;
         g_cpu.x = 0x00;
         g_cpu.y = 0x20;
     }, 2000,
     [](bool) {
         EXPECT_EQ(at(0x7F0020), 0xAB);
         // C holds the byte count minus one and is decremented past zero, so a finished move
         // leaves $FFFF.
         EXPECT_EQ(g_cpu.a, 0xFFFF);
         // A block move leaves DB at the destination bank.
         EXPECT_EQ(g_cpu.db, 0x7F);
         EXPECT_EQ(g_cpu.x, 0x01);
         EXPECT_EQ(g_cpu.y, 0x21);
         EXPECT_EQ(pc16(), 0x203);  // on the STP after it
     }},
    {"MVP with C = 2 and 16-bit index registers moves three bytes down",
     [] {
         load(0x200, {0x44, 0x7F, 0x7E, 0xDB});
         g_cpu.p = FlagM;  // X clear
         // The move counts with all 16 bits of C although M is set.
         g_cpu.a = 2;
         g_cpu.x = 0x1002;
         g_cpu.y = 0x3002;
         load(0x7E1000, {1, 2, 3});
     }, 2000,
     [](bool) {
         EXPECT_EQ(at(0x7F3000), 1);
         EXPECT_EQ(at(0x7F3001), 2);
         EXPECT_EQ(at(0x7F3002), 3);
         EXPECT_EQ(g_cpu.a, 0xFFFF);
         // X and Y end one below the last byte moved: $1002 - 3 = $0FFF.
         EXPECT_EQ(g_cpu.x, 0x0FFF);
         EXPECT_EQ(g_cpu.y, 0x2FFF);
     }},
    {"XCE with C and E clear changes nothing and keeps the table",
     [] { load(0x200, {0xFB}); g_cpu.p = 0; }, 1,
     [](bool a) {
         EXPECT_EQ(g_cpu.p, 0);
         // The handler table follows variant and register widths; with P = 0 both M and X are
         // clear, hence m0x0.
         EXPECT_EQ(g_cpu.native_table, a ? &native_table_a_m0x0 : &native_table_b_m0x0);
     }},
    {"XCE with C set enters emulation mode: S in page 1, index high bytes lost",
     [] { load(0x200, {0xFB}); g_cpu.p = FlagC; g_cpu.s = 0x1234; g_cpu.x = 0x5678; g_cpu.a = 0xBEEF; }, 1,
     [](bool a) {
         // XCE swaps C and E: the old E of 0 lands in C, and entering emulation mode forces M and
         // X on.
         EXPECT_EQ(g_cpu.p, FlagE | FlagM | FlagX);
         EXPECT_EQ(g_cpu.s, 0x0134);
         EXPECT_EQ(g_cpu.x, 0x0078);
         EXPECT_EQ(g_cpu.a, 0xBEEF);  // B is kept
         EXPECT_EQ(g_cpu.native_table, a ? &native_table_a_m1x1 : &native_table_b_m1x1);
     }},
    {"SEP #$30 with X = $1234, then REP #$10: X = $0034",
     [] { load(0x200, {0xE2, 0x30, 0xC2, 0x10}); g_cpu.p = 0; g_cpu.x = 0x1234; }, 40,
     [](bool) {
         // SEP sets X and cuts the index to $34. REP makes it 16 bits wide again, but the lost $12
         // doesn't return.
         EXPECT_EQ(g_cpu.x, 0x0034);
         EXPECT_EQ(g_cpu.p, FlagM);
     }},
    {"WDM $D5 with Z clear branches 11 bytes back from the next instruction",
     [] { load(0x240, {0x42, 0xD5}); g_start = 0x240; }, 300,
     [](bool) {
         // $0242 - 11 = $0237; the base is the address after the operand, as for an ordinary
         // relative branch.
         EXPECT_EQ(pc16(), 0x242 - 11);
         EXPECT_EQ(g_cpu.cycles, 300 + 8 + 7);  // at the event, then the operand and the branch
     }},
    {"WDM $D5 with Z set only skips the time",
     [] { load(0x240, {0x42, 0xD5}); g_start = 0x240; g_cpu.p |= FlagZ; }, 300,
     [](bool) {
         EXPECT_EQ(pc16(), 0x242);
         EXPECT_EQ(g_cpu.cycles, 300 + 8);
     }},
    {"BRK in native mode pushes PB, the address after the signature byte and P",
     [] {
         load(0x12200, {0x00, 0xEE});
         g_start = 0x12200;
         g_cpu.p = FlagM | FlagX | FlagD;
         g_cpu.s = 0x1FF;
         load(0xFFE6, {0x00, 0x90});
     }, 1,
     [](bool) {
         EXPECT_EQ(at(0x1FF), 0x01);  // PB
         EXPECT_EQ(at(0x1FE), 0x22);
         EXPECT_EQ(at(0x1FD), 0x02);  // $2202
         // Four bytes go down from $01FF to $01FC, which leaves S at $01FB.
         EXPECT_EQ(at(0x1FC), FlagM | FlagX | FlagD);
         EXPECT_EQ(g_cpu.s, 0x1FB);
         EXPECT_EQ(g_cpu.pb, 0);
         EXPECT_EQ(pc16(), 0x9000);
         // Entry clears D, which setup had set, and sets I.
         EXPECT_EQ(g_cpu.p & (FlagD | FlagI), FlagI);
         EXPECT_EQ(g_cpu.brk_seen, 1);
         // Opcode fetch 8, entry 20, four pushes at 8 and two vector bytes at 8: 76 cycles.
         EXPECT_EQ(g_cpu.cycles, 8 + 20 + 4 * 8 + 16);
     }},
    {"COP in emulation mode pushes the address after the signature byte and P only",
     [] {
         load(0x0200, {0x02, 0xEE});
         g_cpu.p = FlagE | FlagM | FlagX;
         g_cpu.s = 0x1FF;
         load(0xFFF4, {0x00, 0x91});
     }, 1,
     [](bool) {
         EXPECT_EQ(at(0x1FF), 0x02);
         EXPECT_EQ(at(0x1FE), 0x02);
         // E was set in g_cpu.p but is not part of the pushed byte.
         EXPECT_EQ(at(0x1FD), FlagM | FlagX);
         EXPECT_EQ(g_cpu.s, 0x1FC);
         EXPECT_EQ(pc16(), 0x9100);
         EXPECT_EQ(g_cpu.brk_seen, 0);
         // Emulation mode pushes no PB: 8 + 12 + 24 + 16 = 60 cycles.
         EXPECT_EQ(g_cpu.cycles, 8 + 12 + 3 * 8 + 16);
     }},
    {"NMI entry in native mode: PB, PC and P pushed, vector $FFEA, 20 cycles",
     [] {
         load(0x12200, {0xEA});
         g_start = 0x12200;
         g_cpu.p = FlagM | FlagX;
         g_cpu.pending = NmiPending;
         g_cpu.nmi_countdown = 1;
         load(0xFFEA, {0x00, 0x92});
         load(0x9200, {0xDB});
     }, 1,
     [](bool) {
         EXPECT_EQ(at(0x1FF), 0x01);
         EXPECT_EQ(at(0x1FE), 0x22);
         // The pushed address is $2200, that of the NOP itself, so the interrupt came before the
         // first instruction.
         EXPECT_EQ(at(0x1FD), 0x00);
         EXPECT_EQ(at(0x1FC), FlagM | FlagX);
         EXPECT_EQ(g_cpu.pending & NmiPending, 0u);
         EXPECT_EQ(pc16(), 0x9200);  // on the handler's STP
         // Entry 20, pushes 32, vector 16, and 8 for fetching the handler's STP: 76 cycles.
         EXPECT_EQ(g_cpu.cycles, 20 + 4 * 8 + 16 + 8);
     }},
    {"IRQ entry in emulation mode: PC and P pushed, vector $FFFE, 12 cycles",
     [] {
         load(0x0200, {0xEA});
         g_cpu.p = FlagE | FlagM | FlagX;
         g_cpu.pending = IrqPending;
         g_cpu.irq_countdown = 0;
         g_cpu.irq_sources = IrqHTimer;
         load(0xFFFE, {0x00, 0x93});
         load(0x9300, {0xDB});
     }, 1,
     [](bool) {
         EXPECT_EQ(at(0x1FF), 0x02);
         EXPECT_EQ(at(0x1FE), 0x00);
         EXPECT_EQ(at(0x1FD), FlagM | FlagX);
         EXPECT_EQ(pc16(), 0x9300);
         // 12 + 24 + 16 for the entry and 8 for the STP fetch: 60 cycles.
         EXPECT_EQ(g_cpu.cycles, 12 + 3 * 8 + 16 + 8);
     }},
    {"STP stays on its opcode and does not set CpuStopped",
     [] { load(0x200, {0xDB}); }, 50,
     [](bool) {
         EXPECT_EQ(pc16(), 0x200);
         EXPECT_EQ(g_cpu.pending & CpuStopped, 0u);
     }},
    {"LDA $FF,X in emulation mode with D = 0 and X = 2 reads $00:0101",
     [] { load(0x200, {0xB5, 0xFF}); g_cpu.p = FlagE | FlagM | FlagX; g_cpu.x = 2; at(0x101) = 0x5A; at(0x001) = 0; }, 1,
     [](bool) { EXPECT_EQ(g_cpu.a & 0xFF, 0x5A); }},
    {"LDA $FFFF,X with DB = $7E and X = 1 reads $7F:0000",
     [] { load(0x200, {0xBD, 0xFF, 0xFF}); g_cpu.db = 0x7E; g_cpu.x = 1; at(0x7F0000) = 0x66; }, 1,
     [](bool) { EXPECT_EQ(g_cpu.a & 0xFF, 0x66); }},
    {"ADC #$01 in decimal mode with A = $99 and C clear: A = $00, C and Z set",
     [] { load(0x200, {0x69, 0x01}); g_cpu.p |= FlagD; g_cpu.a = 0x99; }, 1,
     [](bool) {
         // $99 + 1 is 100 in decimal: the digits kept are 00 and the hundred goes to C. Z follows
         // the corrected result, not the binary $9A.
         EXPECT_EQ(g_cpu.a & 0xFF, 0x00);
         EXPECT_EQ(g_cpu.p & (FlagC | FlagZ), FlagC | FlagZ);
     }},
    {"SBC #$01 in decimal mode with A = $00 and C set: A = $99, C clear",
     [] { load(0x200, {0xE9, 0x01}); g_cpu.p |= FlagD | FlagC; g_cpu.a = 0x00; }, 1,
     [](bool) {
         // C set means no borrow on entry; 0 - 1 wraps to 99 and the borrow clears C.
         EXPECT_EQ(g_cpu.a & 0xFF, 0x99);
         EXPECT_EQ(g_cpu.p & FlagC, 0);
     }},
    {"BIT #$80 with A = $00 changes only Z",
     [] { load(0x200, {0x89, 0x80}); g_cpu.p |= FlagV; g_cpu.a = 0; }, 1,
     [](bool) { EXPECT_EQ(g_cpu.p, FlagM | FlagX | FlagV | FlagZ); }},
    {"TXA with M = 0, X = 1 and X = $80 gives A = $0080, N clear",
     [] { load(0x200, {0x8A}); g_cpu.p = FlagX; g_cpu.x = 0x80; g_cpu.a = 0xFFFF; }, 1,
     [](bool) {
         // With M clear the transfer is 16 bits wide and takes a zero high byte from the 8-bit X,
         // so N looks at bit 15, not at the $80.
         EXPECT_EQ(g_cpu.a, 0x0080);
         EXPECT_EQ(g_cpu.p & FlagN, 0);
     }},
    {"PHA in emulation mode with S = $0100 writes $00:0100 and leaves S = $00FF",
     [] { load(0x200, {0x48}); g_cpu.p = FlagE | FlagM | FlagX; g_cpu.s = 0x100; g_cpu.a = 0x3C; }, 1,
     [](bool) {
         EXPECT_EQ(at(0x100), 0x3C);
         EXPECT_EQ(g_cpu.s, 0x00FF);
     }},
    {"with M = 1 the hidden B survives the frame boundary",
     [] { load(0x200, {0xA9, 0x11}); g_cpu.a = 0x7700; }, 1,
     [](bool) { EXPECT_EQ(g_cpu.a, 0x7711); }},
    {"WAI released by the V-timer IRQ that the frame's last line event raises goes on past WAI",
     [] {
         load(0x200, {0xCB});
         g_cpu.p |= FlagI;  // released, not taken
         g_ppu.v_timer_on = 1;
         g_ppu.v_irq_line = 0;
     }, 700,
     [](bool) {
         EXPECT_EQ(pc16(), 0x201);
         EXPECT_EQ(g_cpu.wai_flag, 0);
         EXPECT_NE(g_cpu.pending & IrqPending, 0u);
     }},
    {"a loop polling $4210 records its own start through the register handler and skips",
     [] {
         // LDA $10 arms the detector; LDA $4210 moves the recorded start to itself.
         load(0x200, {0xA5, 0x10, 0xAD, 0x10, 0x42, 0x10, 0xFB});
         // Turns $4000-$4FFF into the CPU register region at 6 cycles per access; without it the
         // poll would read plain memory.
         test_map_block(0x004, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
     }, 5000,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 5000);
         // The BPL goes back to $0202, not $0200, so the LDA $10 is outside the loop.
         EXPECT_EQ(pc16(), 0x202);
     }},
    {"a loop that only polls $4210 (BIT $4210 / BPL) skips: the register read arms the detector",
     [] {
         load(0x200, {0x2C, 0x10, 0x42, 0x10, 0xFB});
         test_map_block(0x004, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
     }, 5000,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 5000);
         EXPECT_EQ(pc16(), 0x200);
     }},
    {"a 16-bit poll of $4212 (LDA $4212 / BPL) skips",
     [] {
         // REP #$20 comes first and makes A 16 bits wide, so N, which BPL tests, comes from the
         // byte at $4213.
         load(0x200, {0xC2, 0x20, 0xAD, 0x12, 0x42, 0x10, 0xFB});
         test_map_block(0x004, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
     }, 5000,
     [](bool) {
         EXPECT_EQ(g_cpu.cycles, 5000);
         EXPECT_EQ(pc16(), 0x202);
     }},
    {"a loop polling $4211, which does not arm the detector, is not skipped",
     [] {
         load(0x200, {0x2C, 0x11, 0x42, 0x10, 0xFB});
         test_map_block(0x004, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
     }, 5000,
     [](bool) { EXPECT_NE(g_cpu.cycles, 5000); }},
};

// Builds the machine and flat map anew for each test, so settings one test changes don't reach the
// next.
class NativeCpuEdge : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        g_ram = test_flat_map();
        memset(g_ram, 0, 0x1000000);
        // Bank 0's first 8 KB is work RAM: its reads arm the idle detector.
        for (u32 b = 0; b < 2; b++) g_mem.is_ram[b] = 1;
        // A line end takes the line's length off the cycle count. With length 0 the count stays as
        // it was, so the rows can compare raw totals.
        g_settings.cycles_per_line = 0;
    }
};

TEST_F(NativeCpuEdge, DirectedCases) {
    for (int variant = 0; variant < 2; variant++) {
        for (const EdgeCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (variant ? " (variant A)" : " (variant B)"));
            memset(g_ram, 0, 0x1000000);
            // Undoes the register mapping that the polling rows leave behind. The pointer passed
            // is the start of the bank, not of the block, since entries are offset by the 16-bit
            // address.
            test_map_block(0x004, g_ram, g_ram, 8, 0);
            // A timer left on by the WAI row would raise IRQs in the rows of the next variant.
            g_ppu.v_timer_on = g_ppu.h_timer_on = 0;
            reset_state();
            g_start = 0x000200;
            // Must follow the resets, which would otherwise wipe out what the row sets.
            c.setup();
            run(g_start, c.next_event, variant == 1);
            c.check(variant == 1);
        }
    }
}

// A WAI that an IRQ releases while I is set goes on with the byte after it
// in its own bank, at that block's access cost, also where that byte starts
// the next 4 KB block; bank 0 holds other code at the same 16-bit address.
TEST_F(NativeCpuEdge, WaiReleasedByIrqWithIMaskedStaysInItsBank) {
    struct WaiCase {
        const char* name;
        u32 wai;        // address of the WAI
        s32 next_cost;  // access cost of the block after the WAI's byte
        s32 irq_line;   // the V-timer IRQ's line: 260 or 261
    };
    const WaiCase kWaiCases[] = {
        {"WAI at $01:2FFF, the next byte starts a block", 0x012FFF, 6, 260},
        {"WAI at $7E:3FFF, the next byte starts a block", 0x7E3FFF, 6, 260},
        {"WAI at $01:2800, mid-block", 0x012800, 8, 260},
        {"WAI at $7E:3FFF waits through two more events", 0x7E3FFF, 6, 261},
    };
    for (int variant = 0; variant < 2; variant++) {
        for (const WaiCase& c : kWaiCases) {
            SCOPED_TRACE(std::string(c.name) + (variant ? " (variant A)" : " (variant B)"));
            memset(g_ram, 0, 0x1000000);
            // For the WAIs at $7E:3FFF the decoy code lies at $00:4000, inside this block.
            test_map_block(0x004, g_ram, g_ram, 8, 0);
            u32 next = c.wai + 1;
            u8* bank = &at(next & 0xFF0000);
            // Only the block with the following byte gets next_cost. For a WAI on a block's last
            // byte the cost changes between the two, so a stale cost shows up in the cycle total.
            test_map_block(next >> 12, bank, bank, static_cast<u32>(c.next_cost), 0);
            reset_state();
            g_cpu.p |= FlagI;  // released, not taken
            g_settings.cycles_per_line = 700;
            g_settings.hblank_start = 300;
            g_ppu.h_timer_on = 0;
            g_ppu.v_timer_on = 1;
            g_ppu.v_irq_line = static_cast<u16>(c.irq_line);
            at(c.wai) = 0xCB;
            load(next, {0xA9, 0x11, 0xDB});           // LDA #$11, STP
            // If the bank were lost on release, this code would run and leave $22 in A.
            load(next & 0xFFFF, {0xA9, 0x22, 0xDB});  // bank 0: LDA #$22, STP
            g_cpu.pb = static_cast<u8>(c.wai >> 16);
            bus_locate_pc(c.wai);
            g_cpu.next_event = 700;
            g_cpu.event_kind = LineEnds;
            g_cpu.line = 259;
            // The end of line 259 (or of line 260, after its blank) raises the
            // V-timer IRQ, which releases the WAI at cycle 0 of the next
            // line; the frame ends with line 261.
            if (variant == 1)
                native_run_frame_batched_apu(&g_cpu);
            else
                native_run_frame_stepped_apu(&g_cpu);
            g_cpu.pending &= ~static_cast<u32>(EndOfFrame);
            EXPECT_EQ(g_cpu.wai_flag, 0);
            EXPECT_EQ(g_cpu.a & 0xFF, 0x11);
            // Compares the full pointer, so a right offset in a wrong bank fails too.
            EXPECT_EQ(g_cpu.pc_ptr, &at(next + 2));  // on the STP
            // LDA #$11, then the STP's fetches through the events of the
            // rest of the frame (blank at 300, line end at 700, each line).
            s32 t = 2 * c.next_cost;
            // STP keeps fetching at the block's cost until the event is reached, and the overshoot
            // carries over into the next stretch.
            auto run_to = [&](s32 event) {
                while (t < event) t += c.next_cost;
            };
            for (s32 line = c.irq_line; line < 262; line++) {
                run_to(300);
                run_to(700);
                t -= 700;
            }
            EXPECT_EQ(g_cpu.cycles, t);
            // Puts the block back to 8 cycles, so the next case doesn't inherit this one's cost.
            test_map_block(next >> 12, bank, bank, 8, 0);
        }
    }
}

}  // namespace

#else

// Keeps the test's name in the results as skipped, so a build without the core doesn't look as if
// it had passed.
TEST(NativeCpuEdge, DirectedCases) { GTEST_SKIP() << "this build has no native 65c816 core (ARM builds only)"; }

#endif
