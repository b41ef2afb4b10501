// Scheduler: lines per frame, H/V timer positions, NMI and IRQ delays, WAI
// release and the IRQ line's sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "sound/spc.h"
#include "support/core_checks.h"
#include "support/machine.h"

namespace {

// Below the program, which runs upward from $8000 and never gets there.
constexpr u32 kNmiHandler = 0x2000;
constexpr u32 kIrqHandler = 0x3000;

u8* g_flat;

// One record per instruction the frame loop dispatched.
struct Step {
    u32 address;
    s32 line;
    u32 pending;
};
std::vector<Step> g_steps;

// Every opcode is a one-byte instruction that only logs where it ran: the
// loop's own opcode fetch is its whole cost.
void logging_op() {
    g_steps.push_back({static_cast<u32>(g_cpu.opcode_start - g_flat), g_cpu.line, g_cpu.pending});
}

OpcodeTable g_logging_table;

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        g_flat = test_interrupt_machine(kNmiHandler, kIrqHandler);
        for (auto& h : g_logging_table.handlers) h = logging_op;
        g_interp.table = &g_logging_table;
        g_steps.clear();
        g_sched_counters = SchedulerCounters{};
    }
    static u8* reg(u32 address) { return g_mem.register_image + (address & 0x7FFF); }

    // Index of the first step matching `pred`, or -1.
    template <typename F>
    static long first(F pred, size_t from = 0) {
        for (size_t i = from; i < g_steps.size(); i++)
            if (pred(g_steps[i])) return static_cast<long>(i);
        return -1;
    }
};

TEST_F(Scheduler, LinesPerFrameNtscAndPal) {
    for (int pal = 0; pal < 2; pal++) {
        g_settings.pal = static_cast<u8>(pal);
        for (int frame = 0; frame < 3; frame++) {
            u64 before = g_sched_counters.lines;
            cpu_run_frame();
            EXPECT_EQ(g_sched_counters.lines - before, pal ? 312u : 262u) << "pal " << pal << " frame " << frame;
            EXPECT_EQ(g_cpu.line, 0);
            EXPECT_EQ(g_cpu.pending & EndOfFrame, 0u);
        }
    }
}

TEST_F(Scheduler, NmiTakenAfterItsDelay) {
    // With delay n the NMI is taken before the n-th instruction after the
    // line that raised it; a delay restored as 0 is taken at once.
    struct { s32 delay; long instructions_before; } cases[] = {{4, 3}, {1, 0}, {25, 24}, {0, 0}};
    for (auto& c : cases) {
        SetUp();
        *reg(0x4200) = 0x80;
        g_cpu.nmi_delay = c.delay;
        cpu_run_frame();
        const s32 raise_line = g_ppu.screen_height + 1;
        long raised = first([&](const Step& s) { return s.line == raise_line; });
        long taken = first([](const Step& s) { return s.address == kNmiHandler; });
        ASSERT_GE(raised, 0);
        ASSERT_GE(taken, 0) << "delay " << c.delay;
        EXPECT_EQ(taken - raised, c.instructions_before) << "delay " << c.delay;
        EXPECT_EQ(g_sched_counters.nmis_taken, 1u);
        EXPECT_EQ(g_cpu.nmi_raised, 0);  // cleared again at the frame wrap
    }
}

TEST_F(Scheduler, NoNmiWhenDisabled) {
    cpu_run_frame();
    EXPECT_EQ(first([](const Step& s) { return s.address == kNmiHandler; }), -1);
    EXPECT_EQ(*reg(0x4210), 0x80);  // the V-blank flag still rises
}

TEST_F(Scheduler, VTimerIrqAfterThreeInstructionsOnlyWithIClear) {
    g_ppu.v_timer_on = 1;
    g_ppu.h_timer_on = 0;
    g_ppu.v_irq_line = 100;
    g_cpu.p &= ~FlagI;
    cpu_run_frame();
    long raised = first([](const Step& s) { return s.line == 100; });
    long taken = first([](const Step& s) { return s.address == kIrqHandler; });
    ASSERT_GE(raised, 0);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(taken - raised, 3);
    EXPECT_EQ(g_sched_counters.irqs_taken, 1u);  // entry sets I: no second entry

    // With I set the IRQ stays pending, without counting down again.
    SetUp();
    g_ppu.v_timer_on = 1;
    g_ppu.v_irq_line = 100;
    cpu_run_frame();
    EXPECT_EQ(first([](const Step& s) { return s.address == kIrqHandler; }), -1);
    EXPECT_TRUE(g_cpu.pending & IrqPending);
    EXPECT_EQ(g_cpu.irq_countdown, 0);
    EXPECT_EQ(g_cpu.irq_sources, IrqVTimer);
}

TEST_F(Scheduler, IrqLineSources) {
    cpu_raise_irq(IrqHTimer);
    EXPECT_EQ(g_cpu.irq_countdown, 3);
    cpu_raise_irq(IrqSuperFx);
    EXPECT_EQ(g_cpu.irq_sources, IrqHTimer | IrqSuperFx);
    cpu_lower_irq(IrqHTimer);
    EXPECT_TRUE(g_cpu.pending & IrqPending);
    cpu_lower_irq(IrqSuperFx);
    EXPECT_FALSE(g_cpu.pending & IrqPending);
    EXPECT_EQ(g_cpu.irq_sources, 0);
}

TEST_F(Scheduler, RaisedIrqReleasesWaiAtOnce) {
    u8* wai_at = g_cpu.pc_ptr;
    g_cpu.wai_flag = 1;
    cpu_raise_irq(IrqVTimer);
    EXPECT_EQ(g_cpu.wai_flag, 0);
    EXPECT_EQ(g_cpu.pc_ptr, wai_at + 1);
    EXPECT_EQ(g_cpu.irq_countdown, 0);
    // Due before the next instruction.
    g_cpu.p &= ~FlagI;
    cpu_run_frame();
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps[0].address, kIrqHandler);
}

// Walks one line of events from a line end and records what ran where.
struct Event {
    u8 kind;
    s32 at;
    bool h_irq;
    s32 line = 0;
};

// Enters the next line (its LineEnds event) and handles its events up to,
// not including, the next line end.
std::vector<Event> walk_line() {
    std::vector<Event> out;
    g_cpu.event_kind = LineEnds;
    g_cpu.cycles = g_settings.cycles_per_line;
    cpu_process_line_event();
    for (int guard = 0; guard < 8; guard++) {
        u8 kind = g_cpu.event_kind;
        s32 at = g_cpu.next_event;
        if (kind == LineEnds) {
            out.push_back({kind, at, false, g_cpu.line});
            break;
        }
        g_cpu.irq_sources = 0;
        g_cpu.cycles = at;
        s32 line = g_cpu.line;
        cpu_process_line_event();
        out.push_back({kind, at, (g_cpu.irq_sources & IrqHTimer) != 0, line});
    }
    return out;
}

// The idle detector's count of events since it was armed: -1 (an interrupt
// was pending at the check) becomes 0, and the count stops at its largest
// value instead of overflowing in a game that never arms the detector again.
TEST_F(Scheduler, IdleCounterCountsEventsAndStopsAtItsLargestValue) {
    const s32 cases[][2] = {{-1, 0}, {0, 1}, {1, 2}, {1000, 1001}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : cases) {
        g_ppu.h_timer_on = 0;
        g_cpu.line = 10;
        g_cpu.event_kind = BlankBegins;
        g_cpu.idle_counter = c[0];
        cpu_process_line_event();
        EXPECT_EQ(g_cpu.idle_counter, c[1]) << "from " << c[0];
    }
}

TEST_F(Scheduler, HTimerPositions) {
    const s32 end = g_settings.cycles_per_line, blank = g_settings.hblank_start;
    struct Case {
        s16 h;
        std::vector<Event> expect;
    } cases[] = {
        {500, {{HIrqEarly, 500, true}, {BlankBegins, blank, false}, {LineEnds, end, false}}},
        {0, {{HIrqEarly, 0, true}, {BlankBegins, blank, false}, {LineEnds, end, false}}},
        {static_cast<s16>(blank + 100), {{BlankBegins, blank, false}, {HIrqLate, blank + 100, true}, {LineEnds, end, false}}},
        {static_cast<s16>(blank), {{BlankBegins, blank, false}, {LineEnds, end, false}}},
        {static_cast<s16>(end), {{BlankBegins, blank, false}, {LineEnds, end, false}}},
        {static_cast<s16>(end + 200), {{BlankBegins, blank, false}, {LineEnds, end, false}}},
        {-4, {{BlankBegins, blank, false}, {LineEnds, end, false}}},
    };
    for (const Case& c : cases) {
        g_ppu.h_timer_on = 1;
        g_ppu.v_timer_on = 0;
        g_ppu.h_irq_cycle = c.h;
        g_cpu.line = 10;
        std::vector<Event> got = walk_line();
        ASSERT_EQ(got.size(), c.expect.size()) << "h " << c.h;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].kind, c.expect[i].kind) << "h " << c.h << " event " << i;
            EXPECT_EQ(got[i].at, c.expect[i].at) << "h " << c.h << " event " << i;
            EXPECT_EQ(got[i].h_irq, c.expect[i].h_irq) << "h " << c.h << " event " << i;
        }
    }
}

TEST_F(Scheduler, HvTimerOnlyOnItsLine) {
    g_ppu.h_timer_on = 1;
    g_ppu.v_timer_on = 1;
    g_ppu.h_irq_cycle = 300;
    g_ppu.v_irq_line = 50;
    int raised = 0, raised_line = -1;
    g_cpu.line = 0;
    for (int line = 0; line < 262; line++) {
        for (const Event& e : walk_line())
            if (e.h_irq) {
                raised++;
                raised_line = e.line;
            }
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(raised_line, 50);
}

TEST_F(Scheduler, SoundOffKeepsSoundPositionAtZero) {
    g_cpu.apu_mode = SoundOff;
    g_cpu.sound_cycles = 500;
    cpu_run_frame();
    EXPECT_EQ(g_cpu.sound_cycles, 0);
    g_cpu.apu_mode = SoundPerLine;
    cpu_run_frame();
    EXPECT_LE(g_cpu.sound_cycles, g_settings.cycles_per_line);
    EXPECT_GE(g_cpu.sound_cycles, -g_settings.cycles_per_line);
}

TEST_F(Scheduler, ResetKeepsStoppedAndClearsTheRest) {
    g_cpu.pending = CpuStopped | 0x2 | NmiPending | IrqPending | EndOfFrame;
    g_cpu.irq_sources = 3;
    g_cpu.wai_flag = 1;
    g_cpu.x = 0x1234;
    g_cpu.a = 0xBEEF;
    g_cpu.nmi_delay = 25;
    cpu_reset();
    EXPECT_EQ(g_cpu.pending, CpuStopped | 0x2u);
    EXPECT_EQ(g_cpu.irq_sources, 0);
    EXPECT_EQ(g_cpu.wai_flag, 0);
    EXPECT_EQ(g_cpu.x, 0x34);
    EXPECT_EQ(g_cpu.a, 0xBEEF);
    EXPECT_EQ(g_cpu.p, 0x134);
    EXPECT_EQ(g_cpu.s, 0x1FF);
    EXPECT_EQ(g_cpu.nmi_delay, 25);
    EXPECT_EQ(g_cpu.pc_ptr, g_flat + 0x8000);
    EXPECT_EQ(g_interp.table, &cpu_table_8bit);
    EXPECT_EQ(g_cpu.next_event, g_settings.hblank_start);
}

TEST_F(Scheduler, BrkInSuperFxGameRetriesDeinterleaveOnce) {
    expect_brk_retries_deinterleave_once("cpu_sched_brk", [] {
        g_interp.table = &g_logging_table;
        cpu_run_frame();
    });
}

}  // namespace
