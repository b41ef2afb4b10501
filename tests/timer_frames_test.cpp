// H/V timer interrupts through whole frames of line events.
#include <gtest/gtest.h>

#include <vector>

#include "core/cpu_io.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

// Where a timer interrupt came up: the line, the cycle within it, and the H and V source bits set.
struct Raise {
    s32 line;
    s32 cycles;
    u8 sources;
};

struct FrameRun {
    std::vector<Raise> raises;
    // The latest cycle at which any event was due, used to check that none falls beyond the line's
    // length.
    s32 longest_line;
    int frames_ended;
};

// Runs line events for `lines` lines, noting every timer IRQ raised and
// clearing it again as a handler would.
FrameRun run_lines(int lines) {
    FrameRun run{{}, 0, 0};
    int ended = 0;
    while (ended < lines) {
        s32 at = g_cpu.next_event;
        if (at > run.longest_line) run.longest_line = at;
        // No instructions run here: the clock jumps straight to each event.
        g_cpu.cycles = at;
        // Taken before the call, which moves on to the next event and its kind.
        u8 kind = g_cpu.event_kind;
        cpu_process_line_event();
        if (kind == LineEnds) ended++;
        u8 timer = g_cpu.irq_sources & (IrqHTimer | IrqVTimer);
        if (timer) {
            run.raises.push_back({g_cpu.line, g_cpu.cycles, timer});
            io_lower_irq(IrqHTimer | IrqVTimer);
        }
        if (g_cpu.pending & EndOfFrame) {
            run.frames_ended++;
            g_cpu.pending &= ~static_cast<u32>(EndOfFrame);
        }
        // No CPU is running to take the NMI, so it is dropped by hand.
        g_cpu.pending &= ~static_cast<u32>(NmiPending);
    }
    return run;
}

class TimerFrames : public ::testing::Test {
protected:
    void SetUp() override {
        test_io_machine();
        g_cpu.cycles = 0;
        g_cpu.line = 0;
        g_cpu.next_event = g_settings.hblank_start;
        g_cpu.event_kind = BlankBegins;
    }
    static void w(u16 a, u8 v) { io_port_write(v, a); }
    static void set_h(u16 dot) {
        w(0x4207, static_cast<u8>(dot));
        w(0x4208, static_cast<u8>(dot >> 8));
    }
    static void set_v(u16 line) {
        w(0x4209, static_cast<u8>(line));
        w(0x420A, static_cast<u8>(line >> 8));
    }
};

// A first_line of -1 means that the line is not checked, for H-only cases that fire on every line.
struct TimerCase {
    const char* name;
    u8 nmitimen;
    u16 h_dot, v_line;
    size_t raises_per_frame;
    s32 first_line, first_cycles;
};

TEST_F(TimerFrames, TimerTable) {
    const TimerCase cases[] = {
        {"V only", 0x20, 0, 100, 1, 100, 0},
        {"H only", 0x10, 100, 0, 262, -1, 400},
        {"H before blank start", 0x10, 256, 0, 262, -1, 1023},
        {"H after blank start", 0x10, 300, 0, 262, -1, 1200},
        {"H and V", 0x30, 200, 50, 1, 50, 800},
        {"H past the line", 0x10, 400, 0, 0, 0, 0},
        {"H at the line end", 0x30, 342, 20, 0, 0, 0},
        {"V past the frame", 0x20, 0, 300, 0, 0, 0},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture prepares only once per test, so each row resets the machine itself.
        SetUp();
        set_h(c.h_dot);
        set_v(c.v_line);
        w(0x4200, c.nmitimen);
        run_lines(262);  // settle into whole frames
        // Any 262 line ends in a row cover one frame, hence exactly one frame end.
        FrameRun run = run_lines(262);
        EXPECT_EQ(run.frames_ended, 1);
        EXPECT_LE(run.longest_line, g_settings.cycles_per_line);
        ASSERT_EQ(run.raises.size(), c.raises_per_frame);
        if (!run.raises.empty()) {
            if (c.first_line >= 0) {
                EXPECT_EQ(run.raises[0].line, c.first_line);
            }
            EXPECT_EQ(run.raises[0].cycles, c.first_cycles);
        }
    }
}

}  // namespace
