// Sound CPU: reset state, I/O page, timers, catch-up, boot-program upload
// from the main CPU's side, and interpreter edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"
#include "sound/spc.h"

namespace {

// Common ground for the sound CPU tests. SetUp puts the global CPU, settings and sound records
// into a known state, and the tests then read and write those globals directly. Time is driven by
// hand: `now` is the main CPU's clock, and the sound CPU's own position, g_cpu.sound_cycles,
// follows it only when spc_catch_up is called.
class Spc : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&g_cpu, 0, sizeof g_cpu);
        core_settings_defaults(&g_settings);
        // Tests that compare the two entry points change this setting; the others run with 0.
        g_settings.core_select = 0;
        g_settings.sound_mode = SoundPerInstruction;
        ASSERT_EQ(spc_alloc_memory(), 1);
        spc_reset();
        now = 0;
    }
    // Advances the main CPU's clock and catches the sound CPU up.
    void run(s32 cycles) {
        // spc_catch_up takes an absolute position, not a distance, so the distances are summed
        // here.
        now += cycles;
        spc_catch_up(now);
    }
    // Looks at a port the sound CPU writes and lets it run 64 cycles between looks. The first look
    // comes before time moves, so a value that is already there returns at once. The limit turns a
    // stuck program into a failed test: 20000 rounds of 64 are 1,280,000 cycles.
    bool wait_port(u32 n, u8 value, int limit = 20000) {
        for (int i = 0; i < limit; i++) {
            if (spc_output_port(n) == value) return true;
            run(64);
        }
        return false;
    }
    // Places a program at `at` and points the sound CPU at it, boot ROM off.
    void load(u32 at, std::initializer_list<u8> bytes) {
        // Bit 7 clear hides the boot ROM, so a program at the top of memory is fetched from RAM.
        // Bits 0-2 clear stop the timers.
        spc_write_control(0x00);
        u32 a = at;
        // Goes straight into ram, past the I/O page handling. The mask carries a program that
        // passes $FFFF on to $0000.
        for (u8 b : bytes) g_spc.ram[a++ & 0xFFFF] = b;
        spc_set_pc(at);
    }
    // Runs one instruction: the target is one cycle past the sound CPU's position, and an
    // instruction costs more than that. With sound_cycles at 42 and now at 1, the run is 42 cycles
    // long and leaves now at 43.
    void step() { run(g_cpu.sound_cycles - now + 1); }
    s32 now = 0;
};

TEST_F(Spc, ResetState) {
    EXPECT_EQ(spc_pc16(), 0xFFC0u);
    EXPECT_EQ(g_spc.sp, 0xFF);
    // Bit 7 of the control register is the boot ROM's visibility, so it must agree with
    // boot_rom_visible.
    EXPECT_EQ(g_spc.ram[0xF1], 0x80);
    EXPECT_EQ(g_spc_io.boot_rom_visible, 1);
    EXPECT_EQ(g_spc_io.dsp_registers[DspFlg], 0x60);
    // Costs are kept multiplied by 21: the two extra cycles of a taken branch are 42, and the 12
    // cycles of DIV are 252.
    EXPECT_EQ(g_spc.branch_penalty, 42);
    EXPECT_EQ(spc_cycle_table[0x9E], 12 * 21);
    // RAM starts as runs of 32 bytes $00 and 32 bytes $FF, and the probes are the two ends of each
    // run. They miss $F1, which reset sets to $80. The loop ends before $FFC0 because the boot
    // ROM's bytes lie there.
    for (u32 a = 0; a < 0xFFC0; a += 64) {
        ASSERT_EQ(g_spc.ram[a], 0x00) << a;
        ASSERT_EQ(g_spc.ram[a + 31], 0x00) << a;
        ASSERT_EQ(g_spc.ram[a + 32], 0xFF) << a;
        ASSERT_EQ(g_spc.ram[a + 63], 0xFF) << a;
    }
    EXPECT_EQ(memcmp(g_spc.ram + 0xFFC0, spc_boot_rom, 64), 0);
}

// One table of I/O page cases: each a short script of sound-CPU accesses,
// main-CPU port writes and end-of-line ticks with the expected results.
enum IoOp { W, R, Raw, Main, Out, Tick, SetP, Ctl };
// The meaning of the fields depends on op. For Main and Out, address is a port number 0-3; for
// Tick it is the number of lines to run. Ctl uses only value, and SetP uses neither.
struct IoStep {
    IoOp op;
    u32 address;
    u32 value;
};
struct IoCase {
    const char* name;
    std::vector<IoStep> steps;
};

// Timers 0 and 1 advance once in two lines and timer 2 by 4 on each line. Target 0 therefore needs
// 512 lines on timer 0 (511 still read 0) and 64 on timer 2. In the wrap case 34 lines make 17
// counts at target 1, and 17 cut to 4 bits reads 1. In the restart case 6 lines leave 3 ticks;
// after re-enabling with target 1, two lines give one count, so the old ticks and target are gone.
TEST_F(Spc, IoPageTable) {
    const IoCase cases[] = {
        {"timer 0 target 0 is 256, counter read clears",
         {{W, 0xFA, 0}, {Ctl, 0, 0x01}, {Tick, 511, 0}, {R, 0xFD, 0}, {Tick, 1, 0}, {R, 0xFD, 1}, {R, 0xFD, 0}}},
        {"timer 2 ticks by 4 each line",
         {{W, 0xFC, 8}, {Ctl, 0, 0x04}, {Tick, 2, 0}, {R, 0xFF, 1}, {Tick, 4, 0}, {R, 0xFF, 2}}},
        {"timer 2 target 0: 64 lines per count, no endless loop",
         {{W, 0xFC, 0}, {Ctl, 0, 0x04}, {Tick, 63, 0}, {R, 0xFF, 0}, {Tick, 1, 0}, {R, 0xFF, 1}}},
        {"counter wraps at 4 bits",
         {{W, 0xFB, 1}, {Ctl, 0, 0x02}, {Tick, 34, 0}, {R, 0xFE, 1}}},
        {"enabling a running timer keeps its ticks and counter",
         {{W, 0xFA, 2}, {Ctl, 0, 0x01}, {Tick, 2, 0}, {Ctl, 0, 0x01}, {Tick, 2, 0}, {R, 0xFD, 1}}},
        {"disable and re-enable restarts with the target in RAM then",
         {{W, 0xFA, 4}, {Ctl, 0, 0x01}, {Tick, 6, 0}, {Ctl, 0, 0x00}, {W, 0xFA, 1}, {Ctl, 0, 0x01},
          {Tick, 2, 0}, {R, 0xFD, 1}}},
        {"writing the target takes effect at once",
         {{W, 0xFA, 100}, {Ctl, 0, 0x01}, {W, 0xFA, 1}, {Tick, 2, 0}, {R, 0xFD, 1}}},
        {"a disabled timer does not count",
         {{W, 0xFA, 1}, {Tick, 20, 0}, {Raw, 0xFD, 0xFF}}},
        {"port write is seen by the main CPU, not by a sound-CPU read",
         {{Main, 0, 0x12}, {W, 0xF4, 0x34}, {Out, 0, 0x34}, {R, 0xF4, 0x12}, {Raw, 0xF4, 0x12}}},
        {"control bits 4 and 5 clear the input ports",
         {{Main, 0, 1}, {Main, 1, 2}, {Main, 2, 3}, {Main, 3, 4}, {Ctl, 0, 0x10}, {R, 0xF4, 0}, {R, 0xF5, 0},
          {R, 0xF6, 3}, {Ctl, 0, 0x20}, {R, 0xF7, 0}}},
        {"high page write with the boot ROM visible lands in the store only",
         {{Ctl, 0, 0x80}, {W, 0xFFC0, 0x42}, {R, 0xFFC0, spc_boot_rom[0]}, {Ctl, 0, 0x00}, {R, 0xFFC0, 0x42},
          {Ctl, 0, 0x80}, {R, 0xFFC0, spc_boot_rom[0]}}},
        {"high page write with the boot ROM hidden reaches RAM",
         {{Ctl, 0, 0x00}, {W, 0xFFFF, 0x99}, {R, 0xFFFF, 0x99}}},
        {"$FD-$FF writes are ignored",
         {{W, 0xFD, 7}, {Raw, 0xFD, 0xFF}}},
        {"DSP address and data",
         {{W, 0xF2, 0x0C}, {W, 0xF3, 0x55}, {R, 0xF3, 0x55}, {W, 0xF2, 0x8C}, {W, 0xF3, 0x11}, {R, 0xF3, 0x55}}},
        {"with P set the direct page's $F0-$FF are RAM at $01F0-$01FF",
         {{SetP, 0, 1}, {W, 0x1F4, 0x66}, {Out, 0, 0}, {Raw, 0x1F4, 0x66}}},
    };
    for (const IoCase& c : cases) {
        SCOPED_TRACE(c.name);
        spc_reset();
        // Counts on through the Tick steps of one case, so a later Tick keeps the line parity that
        // timers 0 and 1 depend on.
        s32 line = 0;
        for (const IoStep& s : c.steps) {
            switch (s.op) {
            case W:
                // With P set only the low byte is passed, and the flag has to choose the page:
                // $1F4 goes in as $F4. A full address given to spc_write_byte would not test that
                // choice.
                if (g_spc.psw & SpcFlagP)
                    spc_write_direct_page(static_cast<u8>(s.value), s.address & 0xFF);
                else
                    spc_write_byte(static_cast<u8>(s.value), s.address);
                break;
            case R: EXPECT_EQ(spc_read_byte(s.address), s.value) << std::hex << s.address; break;
            // Looks at ram without the side effects of a read, since reading a timer counter
            // clears it. The $FF expected at $FD is the reset pattern, which shows that nothing
            // has touched the counter.
            case Raw: EXPECT_EQ(g_spc.ram[s.address], s.value) << std::hex << s.address; break;
            case Main: spc_input_port_write(s.address, static_cast<u8>(s.value)); break;
            case Out: EXPECT_EQ(spc_output_port(s.address), s.value); break;
            case Tick:
                for (u32 i = 0; i < s.address; i++) spc_tick_timers(line++);
                break;
            case SetP:
                g_spc.psw |= SpcFlagP;
                // psw was changed directly, so the direct page has to be brought into line before
                // the next W.
                spc_update_direct_page();
                break;
            case Ctl: spc_write_byte(static_cast<u8>(s.value), 0xF1); break;
            }
        }
    }
}

TEST_F(Spc, HostileTimerTargetField) {
    // A zero divider in the record itself (e.g. from a freeze file) must not
    // spin; it counts as 256.
    g_spc_io.timer_enabled[2] = 1;
    // Set in the record itself, so the handling of a write to $FC is not involved. At 4 ticks a
    // line, 64 lines make 256 ticks and so one count.
    g_spc_io.timer_target[2] = 0;
    // Reset leaves $FF in this byte; the count of 1 expected below needs it to start from 0.
    g_spc.ram[0xFF] = 0;
    for (int i = 0; i < 64; i++) spc_tick_timers(i);
    EXPECT_EQ(g_spc.ram[0xFF], 1);
}

TEST_F(Spc, CatchUpRunsWhileBehind) {
    load(0x0200, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // NOPs, 42 cycles each
    spc_catch_up(0);
    EXPECT_EQ(spc_pc16(), 0x200u) << "level with the target: nothing runs";
    spc_catch_up(1);
    EXPECT_EQ(spc_pc16(), 0x201u);
    EXPECT_EQ(g_cpu.sound_cycles, 42);
    // The position is already 42, so a target of 42 is not ahead of it and nothing runs.
    spc_catch_up(42);
    EXPECT_EQ(spc_pc16(), 0x201u);
    // Two NOPs run: 42 and then 84 are still below 85, and the second one ends at 126. The
    // overshoot is kept in sound_cycles and counts towards the next target.
    spc_catch_up(85);
    EXPECT_EQ(spc_pc16(), 0x203u);
    EXPECT_EQ(g_cpu.sound_cycles, 126);
    // With the sound CPU off, a target far ahead must leave it where it stands.
    g_cpu.apu_mode = SoundOff;
    spc_catch_up(1000);
    EXPECT_EQ(spc_pc16(), 0x203u);
}

TEST_F(Spc, BothEntryPointsRunTheSameInstructions) {
    // The same program and targets through the native entry and the
    // portable loop end in the same place.
    const std::initializer_list<u8> prog = {0xE8, 0x05, 0x1D, 0xD0, 0xFD, 0x3F, 0x10, 0x02, 0x2F, 0xF6,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6F};
    // Close pairs such as 1 and 2 cover a target that has already been passed: the first MOV takes
    // the position to 42, so the second call must run nothing.
    const s32 targets[] = {1, 2, 100, 101, 300, 301, 700, 1200, 1201, 1800, 4000};
    std::vector<u32> pcs[2];
    std::vector<s32> pos[2];
    for (int core = 0; core < 2; core++) {
        spc_reset();
        g_settings.core_select = static_cast<u8>(core);
        load(0x0300, prog);
        g_spc.ram[0x0210] = 0x6F;  // a RET-less target of the CALL
        for (s32 t : targets) {
            spc_catch_up(t);
            // Recorded after each target, not only at the end, so that a difference which later
            // evens out is still seen.
            pcs[core].push_back(spc_pc16());
            pos[core].push_back(g_cpu.sound_cycles);
        }
    }
    EXPECT_EQ(pcs[0], pcs[1]);
    EXPECT_EQ(pos[0], pos[1]);
}

// Loops that wait on an input port: long catch-ups over them must end where
// catching up one instruction at a time ends, before and after the main CPU
// writes the awaited value, through both entry points.
TEST_F(Spc, PortWaitLoopsEndWhereSteppingEnds) {
    struct WaitCase {
        const char* name;
        std::vector<u8> code;  // at $0300: the loop, mov a,#n, bra to itself
        u32 port;              // written with `value` half way
        u8 value;
        u8 y;
        bool page1;
    };
    // In the first case the loop is CMP $F5,#$5A and BNE back to it; MOV A,#1 follows, then a
    // branch to itself. The number in A differs from case to case. The third case reads $01F4
    // because P is set, and the last reads $E4, so neither of them waits on a port.
    const WaitCase cases[] = {
        {"cmp port,#imm", {0x78, 0x5A, 0xF5, 0xD0, 0xFB, 0xE8, 0x01, 0x2F, 0xFE}, 1, 0x5A, 0, false},
        {"cmp y,port", {0x7E, 0xF6, 0xD0, 0xFC, 0xE8, 0x02, 0x2F, 0xFE}, 2, 0x33, 0x33, false},
        {"direct page 1: plain memory", {0x78, 0x5A, 0xF4, 0xD0, 0xFB, 0xE8, 0x03, 0x2F, 0xFE}, 0, 0x5A, 0, true},
        {"not a port", {0x78, 0x5A, 0xE4, 0xD0, 0xFB, 0xE8, 0x04, 0x2F, 0xFE}, 0, 0x5A, 0, false},
    };
    // One lap of the CMP port,#imm loop is 5 + 4 cycles, or 189 units. The targets fall just past
    // the compare (106), just past a lap (190), and one lap or one compare after the changes made
    // below (2189 and 5105).
    const s32 targets[] = {1, 2, 106, 190, 400, 401, 2000, 2189, 5000, 5001, 5105, 9000};
    for (const WaitCase& c : cases)
        for (int core = 0; core < 2; core++) {
            SoundCpuRegisters end[2];
            s32 cycles[2];
            for (int stepped = 0; stepped < 2; stepped++) {
                spc_reset();
                g_cpu.sound_cycles = 0;
                g_settings.core_select = static_cast<u8>(core);
                spc_write_control(0x00);
                for (size_t i = 0; i < c.code.size(); i++) g_spc.ram[0x300 + i] = c.code[i];
                spc_set_pc(0x300);
                // Y starts one off, so the CMP Y loop does not hold its final operand until Y is
                // set at target 2000.
                g_spc.y = c.y + 1;
                if (c.page1) {
                    g_spc.psw |= SpcFlagP;
                    spc_update_direct_page();
                }
                for (s32 t : targets) {
                    // The changes are made before the catch-up to this target. Both runs have the
                    // same position by then, so the change falls between the same two instructions
                    // in each. The two plain memory cells get the value as well, which lets one
                    // step serve the loops that do not read a port.
                    if (t == 5000) {
                        spc_input_port_write(c.port, c.value);
                        g_spc.ram[0x1F4] = g_spc.ram[0xE4] = c.value;
                    }
                    // A register changes in the middle of the wait. The awaited port does not hold
                    // $33 yet, so the loop must go on until target 5000.
                    if (t == 2000) g_spc.y = c.y;
                    // One cycle past the position runs one instruction, so this loop reaches the
                    // target without a long catch-up.
                    if (stepped)
                        while (g_cpu.sound_cycles < t) spc_catch_up(g_cpu.sound_cycles + 1);
                    else
                        spc_catch_up(t);
                }
                end[stepped] = g_spc;
                cycles[stepped] = g_cpu.sound_cycles;
            }
            EXPECT_EQ(cycles[0], cycles[1]) << c.name << " core " << core;
            // The whole record is compared, so flags or Y that differ are caught even where the
            // cycle counts agree.
            EXPECT_EQ(memcmp(&end[0], &end[1], sizeof end[0]), 0) << c.name << " core " << core;
            // The third byte from the end is the operand of MOV A,#n. Without this check, two runs
            // that both stayed in the loop would count as equal.
            EXPECT_EQ(end[0].a, c.code[c.code.size() - 3]) << c.name << " core " << core << ": left the loop";
        }
}

TEST_F(Spc, SleepStopsLaterCatchUps) {
    load(0x0200, {0xEF, 0x00, 0x00, 0x00, 0x00});
    spc_catch_up(100);  // SLEEP (63) then one NOP to pass the target
    // SLEEP switches the sound CPU off, but the catch-up under way still goes on to its target: 63
    // is below 100, so the NOP at $0201 runs and ends at 105. Only the next call is stopped by the
    // mode.
    EXPECT_EQ(g_cpu.apu_mode, SoundOff);
    EXPECT_EQ(spc_pc16(), 0x202u);
    spc_catch_up(1000);
    EXPECT_EQ(spc_pc16(), 0x202u);
}

TEST_F(Spc, TakenBranchCostsTwoMoreCycles) {
    load(0x0200, {0xF0, 0x10, 0xD0, 0x10});  // BEQ (not taken: Z clear), BNE taken
    // nz holds the last result, with bit 7 as N and a value of zero as Z. A 1 therefore means that
    // both are clear.
    g_spc.nz = 1;
    step();
    EXPECT_EQ(g_cpu.sound_cycles, 2 * 21);
    step();
    EXPECT_EQ(g_cpu.sound_cycles, 2 * 21 + 4 * 21);
    // The offset counts from the byte after the branch: $0204 + $10.
    EXPECT_EQ(spc_pc16(), 0x214u);
}

// The functions are plain pointers, so their lambdas capture nothing and work on the global
// records. setup may be null; check is called without a test and must be given.
struct EdgeCase {
    const char* name;
    u32 at;
    std::vector<u8> code;
    void (*setup)();
    void (*check)();
};

// Worked results: $FFF0 + $20 is cut to $0010. $0F00 + $0100 is $1000, a carry out of bit 11. $10
// x $02 is $0020, so Y is 0 and Z is set although A is not 0. DAS takes $60 from $9C and then 6,
// giving $36; with the low digit first, $96 would no longer call for the high step. TSET1 stores
// $FF but takes its flags from $0F - $F0 = $1F.
TEST_F(Spc, InterpreterEdgeCases) {
    const EdgeCase cases[] = {
        {"CALL with SP 0 wraps the stack", 0x0200, {0x3F, 0x00, 0x04},
         [] { g_spc.sp = 0; g_spc.ram[0x400] = 0x6F; },
         [] {
             // The return address is $0203. Its high byte goes to $0100 while SP is 0; SP then
             // wraps to $FF, so the low byte goes to $01FF.
             EXPECT_EQ(g_spc.ram[0x100], 0x02);
             EXPECT_EQ(g_spc.ram[0x1FF], 0x03);
             EXPECT_EQ(g_spc.sp, 0xFE);
             EXPECT_EQ(spc_pc16(), 0x400u);
         }},
        {"MOV A,[$FF]+Y takes the high byte from offset $00", 0x0200, {0xF7, 0xFF},
         [] { g_spc.ram[0xFF] = 0x34; g_spc.ram[0x00] = 0x12; g_spc.y = 2; g_spc.ram[0x1236] = 0xAB; },
         [] { EXPECT_EQ(g_spc.a, 0xAB); }},
        {"a branch from $FFFE wraps to the start of RAM", 0xFFFE, {0x2F, 0x04},
         nullptr, [] { EXPECT_EQ(spc_pc16(), 0x0004u); }},
        {"operand fetch past $FFFF wraps", 0xFFFF, {0xE8},
         [] { g_spc.ram[0x0000] = 0x5C; },
         [] { EXPECT_EQ(g_spc.a, 0x5C); EXPECT_EQ(spc_pc16(), 0x0001u); }},
        {"!a+X cuts the address to 16 bits", 0x0200, {0xF5, 0xF0, 0xFF},
         [] { g_spc.x = 0x20; g_spc.ram[0x0010] = 0x77; },
         [] { EXPECT_EQ(g_spc.a, 0x77); }},
        {"BRK takes its vector from $FFDE in the store, B set, I clear", 0x0200, {0x0F},
         [] {
             // The boot ROM is made visible, so the vector must come from the store behind it.
             // Offsets $1E and $1F there are $FFDE and $FFDF.
             spc_write_control(0x80);
             g_spc_io.high_page_store[0x1E] = 0x00;
             g_spc_io.high_page_store[0x1F] = 0x05;
             g_spc.psw = SpcFlagI;
         },
         [] {
             EXPECT_EQ(spc_pc16(), 0x0500u);
             EXPECT_EQ(g_spc.psw & (SpcFlagB | SpcFlagI), SpcFlagB);
             // The pushed return address is $0201, the byte after BRK, with the high byte first.
             EXPECT_EQ(g_spc.ram[0x1FF], 0x02);
             EXPECT_EQ(g_spc.ram[0x1FE], 0x01);
         }},
        {"TCALL 15 reads $FFC0", 0x0200, {0xF1},
         [] { g_spc_io.high_page_store[0] = 0x34; g_spc_io.high_page_store[1] = 0x12; },
         [] { EXPECT_EQ(spc_pc16(), 0x1234u); }},
        {"CMP A,#$80 with A=$7F", 0x0200, {0x68, 0x80},
         [] { g_spc.a = 0x7F; },
         [] { EXPECT_EQ(g_spc.carry, 0); EXPECT_TRUE(g_spc.nz & 0x80); EXPECT_NE(g_spc.nz, 0); }},
        {"DIV by zero gives the chip's overflow results", 0x0200, {0x9E},
         [] { g_spc.a = 0x34; g_spc.y = 0x12; g_spc.x = 0; },
         [] {
             // YA is $1234 and X is 0. The chip then gives A = 255 - $1234 / 256 = $ED, and the
             // remainder $34 in Y. H is set because the low digit of Y, 2, is not below that of X.
             EXPECT_EQ(g_spc.a, 0xED);
             EXPECT_EQ(g_spc.y, 0x34);
             EXPECT_NE(g_spc.overflow, 0);
             EXPECT_TRUE(g_spc.psw & SpcFlagH);
         }},
        {"DIV with a quotient above 255", 0x0200, {0x9E},
         [] { g_spc.a = 0x00; g_spc.y = 0x20; g_spc.x = 0x10; },
         [] { EXPECT_NE(g_spc.overflow, 0); EXPECT_EQ(g_spc.a, 0xFF); EXPECT_EQ(g_spc.y, 0x10); }},
        {"DIV 1000 / 7", 0x0200, {0x9E},
         [] { g_spc.a = 0xE8; g_spc.y = 0x03; g_spc.x = 7; },
         [] { EXPECT_EQ(g_spc.a, 142); EXPECT_EQ(g_spc.y, 6); EXPECT_EQ(g_spc.overflow, 0); }},
        {"ADDW takes H from the carry out of bit 11", 0x0200, {0x7A, 0x10},
         [] { g_spc.a = 0x00; g_spc.y = 0x0F; g_spc.ram[0x10] = 0x00; g_spc.ram[0x11] = 0x01; },
         [] { EXPECT_EQ(g_spc.y, 0x10); EXPECT_TRUE(g_spc.psw & SpcFlagH); }},
        {"MUL sets Z from Y", 0x0200, {0xCF},
         [] { g_spc.a = 0x10; g_spc.y = 0x02; },
         [] { EXPECT_EQ(g_spc.a, 0x20); EXPECT_EQ(g_spc.y, 0x00); EXPECT_EQ(g_spc.nz, 0); }},
        {"MUL $FF x $FF", 0x0200, {0xCF},
         [] { g_spc.a = 0xFF; g_spc.y = 0xFF; },
         [] { EXPECT_EQ(g_spc.y, 0xFE); EXPECT_EQ(g_spc.a, 0x01); EXPECT_TRUE(g_spc.nz & 0x80); }},
        {"DAA of $9A", 0x0200, {0xDF},
         [] { g_spc.a = 0x9A; g_spc.carry = 0; g_spc.psw &= ~SpcFlagH; },
         [] { EXPECT_EQ(g_spc.a, 0x00); EXPECT_EQ(g_spc.carry, 1); }},
        {"DAS adjusts the high digit first", 0x0200, {0xBE},
         [] { g_spc.a = 0x9C; g_spc.carry = 1; g_spc.psw &= ~SpcFlagH; },
         [] { EXPECT_EQ(g_spc.a, 0x36); EXPECT_EQ(g_spc.carry, 0); }},
        {"TSET1 on $F0 with A=$0F sets N/Z as CMP A,m", 0x0200, {0x0E, 0xF0, 0x00},
         [] { g_spc.a = 0x0F; g_spc.ram[0xF0] = 0xF0; },
         [] { EXPECT_EQ(g_spc.ram[0xF0], 0xFF); EXPECT_EQ(g_spc.nz, 0x1F); }},
        {"TCLR1 clears A's bits", 0x0200, {0x4E, 0x00, 0x30},
         [] { g_spc.a = 0x0F; g_spc.ram[0x3000] = 0x3C; },
         [] { EXPECT_EQ(g_spc.ram[0x3000], 0x30); }},
        {"MOV (X)+,A then MOV A,(X)+", 0x0200, {0xAF, 0x1D, 0xBF},
         [] { g_spc.a = 0x44; g_spc.x = 0x10; },
         [] { EXPECT_EQ(g_spc.ram[0x10], 0x44); EXPECT_EQ(g_spc.x, 0x11); }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        spc_reset();
        spc_write_control(0x00);
        for (size_t i = 0; i < c.code.size(); i++) g_spc.ram[(c.at + i) & 0xFFFF] = c.code[i];
        // The bytes were put straight into ram, so the store behind $FFC0-$FFFF is made to match.
        // This must come before setup, which places vectors in the store.
        memcpy(g_spc_io.high_page_store, g_spc.ram + 0xFFC0, 64);
        spc_set_pc(c.at);
        if (c.setup) c.setup();
        // The MOV (X)+ case is the one with three instructions. The DEC X in the middle brings X
        // from $11 back to $10, so the load reads the byte just stored.
        if (c.code.size() == 3 && c.code[0] == 0xAF) {
            step();
            step();
        }
        step();
        c.check();
    }
}

// The main CPU's side of the boot upload: wait for $AA/$BB, send blocks,
// then start the program.
class BootUpload : public Spc {
protected:
    // Value for port 0 that opens the next block or starts the program: $CC for the first after a
    // boot, then derived from the length of the last block.
    u8 kick = 0xCC;
    // Address and port 1 are set before port 0, because the change on port 0 is what the boot
    // program acts on. It answers by echoing the value there. `first` only chooses the failure
    // message.
    void send_block(u32 address, const std::vector<u8>& data, bool first) {
        spc_input_port_write(2, address & 0xFF);
        spc_input_port_write(3, address >> 8);
        // Not zero: a block follows. start() writes 0 here, which makes the boot program jump to
        // the address instead.
        spc_input_port_write(1, 1);
        spc_input_port_write(0, kick);
        ASSERT_TRUE(wait_port(0, kick)) << (first ? "start" : "next block");
        for (size_t i = 0; i < data.size(); i++) {
            // The data byte must be in place before its index, which announces it. The index is
            // cut to 8 bits and goes from 255 back to 0 in longer blocks.
            spc_input_port_write(1, data[i]);
            spc_input_port_write(0, i & 0xFF);
            ASSERT_TRUE(wait_port(0, i & 0xFF)) << "byte " << i;
        }
        // Must differ from the index the boot program expects next, or it would be taken for
        // another data byte. After 300 bytes the last index is 43 and 44 would be next, so the
        // value is 45.
        kick = static_cast<u8>(data.size() + 1);
        // 0 is the index of a block's first byte and so cannot announce a block; a length of 255
        // would give it.
        if (kick == 0) kick = 1;
    }
    void start(u32 address) {
        spc_input_port_write(2, address & 0xFF);
        spc_input_port_write(3, address >> 8);
        spc_input_port_write(1, 0);
        spc_input_port_write(0, kick);
        ASSERT_TRUE(wait_port(0, kick));
    }
    // Reports A, X, Y on ports 1-3, then $77 on port 0.
    const std::vector<u8> report_registers = {0xC4, 0xF5, 0xD8, 0xF6, 0xCB, 0xF7, 0x8F, 0x77, 0xF4, 0x2F, 0xFE};
    // After report_registers was started: it was entered with A = X = Y = 0
    // and SP = $EF.
    void expect_entered_clean() {
        // The program writes port 0 last, so once $77 is there the other three ports are ready to
        // read.
        ASSERT_TRUE(wait_port(0, 0x77));
        EXPECT_EQ(spc_output_port(1), 0);
        EXPECT_EQ(spc_output_port(2), 0);
        EXPECT_EQ(spc_output_port(3), 0);
        EXPECT_EQ(g_spc.sp, 0xEF);
    }
};

TEST_F(BootUpload, UploadsBlocksAndStartsTheProgram) {
    ASSERT_TRUE(wait_port(0, 0xAA));
    ASSERT_TRUE(wait_port(1, 0xBB));
    EXPECT_EQ(g_spc.sp, 0xEF);
    for (u32 a = 0; a < 0xF0; a++) ASSERT_EQ(g_spc.ram[a], 0) << a;
    const std::vector<u8>& prog = report_registers;
    // More than 256 bytes, so the index on port 0 has to wrap within the block.
    std::vector<u8> data(300);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i * 7 + 3);
    send_block(0x0400, prog, true);
    send_block(0x08F0, data, false);
    start(0x0400);
    ASSERT_NO_FATAL_FAILURE(expect_entered_clean());
    EXPECT_EQ(memcmp(g_spc.ram + 0x400, prog.data(), prog.size()), 0);
    EXPECT_EQ(memcmp(g_spc.ram + 0x8F0, data.data(), data.size()), 0) << "crosses a page";
}

TEST_F(BootUpload, StartsAtOnceWithoutBlocks) {
    ASSERT_TRUE(wait_port(0, 0xAA));
    g_spc.ram[0x0300] = 0x8F;  // mov $F4,#$5A ; bra $
    g_spc.ram[0x0301] = 0x5A;
    g_spc.ram[0x0302] = 0xF4;
    g_spc.ram[0x0303] = 0x2F;
    g_spc.ram[0x0304] = 0xFE;
    // No block has been sent, so the start uses the opening value $CC itself.
    start(0x0300);
    ASSERT_TRUE(wait_port(0, 0x5A));
}

// Programs that hand the sound CPU back to the boot program first check that
// $FFC0 holds its first instruction, MOV X,#imm, and otherwise stop on a
// branch to itself. This one does so, jumps back and takes a second upload;
// the boot program then enters it as it entered the first, on either core.
TEST_F(BootUpload, ReenteredAfterCheckingItsFirstByte) {
    for (u8 core : {0, 1}) {
        SCOPED_TRACE(core ? "native core entry" : "portable core");
        g_settings.core_select = core;
        spc_reset();
        native_spc_select_table();
        // Both clocks go back to 0 together. With only `now` set back, run() would ask for
        // positions the sound CPU has already passed.
        g_cpu.sound_cycles = 0;
        now = 0;
        kick = 0xCC;
        ASSERT_TRUE(wait_port(0, 0xAA));
        // mov a,!$FFC0 ; cmp a,#$CD ; bne $ ; jmp !$FFC0
        std::vector<u8> back = {0xE5, 0xC0, 0xFF, 0x68, 0xCD, 0xD0, 0xFE, 0x5F, 0xC0, 0xFF};
        send_block(0x0300, back, true);
        // Puts bytes other than 0 into the direct page, so the zero check below shows that the
        // boot program cleared it again.
        send_block(0x0020, std::vector<u8>(16, 0x5A), false);
        start(0x0300);
        // Port 0 last held $11, the start value after 16 bytes, so $AA can only come from the
        // second boot.
        ASSERT_TRUE(wait_port(0, 0xAA)) << "the program stopped at $" << std::hex << spc_pc16();
        EXPECT_EQ(spc_output_port(1), 0xBB);
        for (u32 a = 0; a < 0xF0; a++) ASSERT_EQ(g_spc.ram[a], 0) << a;
        kick = 0xCC;
        send_block(0x0400, report_registers, true);
        start(0x0400);
        ASSERT_NO_FATAL_FAILURE(expect_entered_clean());
    }
}

// The boot program's timing is part of what programs see: from reset it
// signals $AA/$BB after the same number of sound-CPU cycles, with the
// registers as before.
TEST_F(BootUpload, SignalsReadyAfterItsUsualCycleCount) {
    while (spc_output_port(1) != 0xBB) step();
    EXPECT_EQ(g_cpu.sound_cycles / g_spc.clock_multiplier, 2416);
    EXPECT_EQ(spc_pc16(), 0xFFD0u);
    EXPECT_EQ(g_spc.a, 0);
    EXPECT_EQ(g_spc.x, 0xEF);
    EXPECT_EQ(g_spc.y, 0);
}

}  // namespace

namespace {

TEST_F(Spc, StatusWordWithNAndZBothSet) {
    // POP PSW $82; BEQ +2 (taken); PUSH PSW pushes $82 back.
    load(0x0200, {0x8E, 0xF0, 0x02, 0x00, 0x00, 0x0D});
    // POP raises SP before it reads, so the status word comes from $01F0; the later PUSH writes to
    // that same byte.
    g_spc.sp = 0xEF;
    g_spc.ram[0x1F0] = 0x82;
    step();
    // A single result cannot be both negative and zero, so the interpreter has to keep Z apart
    // from nz here.
    EXPECT_TRUE(g_spc.nz & 0x80);
    step();
    EXPECT_EQ(spc_pc16(), 0x0205u) << "BEQ sees Z";
    step();
    EXPECT_EQ(g_spc.ram[0x1F0], 0x82);
    // Any N/Z result ends the both-set state.
    load(0x0300, {0x8E, 0xE8, 0x01, 0x0D});
    g_spc.sp = 0xEF;
    g_spc.ram[0x1F0] = 0x82;
    step();
    step();
    step();
    EXPECT_EQ(g_spc.ram[0x1F0] & 0x82, 0x00);
}

}  // namespace
