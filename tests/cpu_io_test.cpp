// CPU I/O registers: multiplier and divider, interrupt and timer control,
// status reads, controller ports and DMA channel registers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu_io.h"
#include "core/dma.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/frame_state.h"
#include "support/machine.h"

namespace {

// Each test starts from a freshly built I/O machine, then drives registers by bus address and
// checks the globals and register bytes that result. Writes and reads through w and r take the
// port handlers, so reads can have side effects such as clearing a flag. img looks at the backing
// register image directly and disturbs nothing, so it suits checks made between two steps of a
// sequence.
class CpuIo : public ::testing::Test {
protected:
    void SetUp() override {
        test_io_machine();
        // Puts the next event out of reach; tests about event scheduling set their own value.
        g_cpu.next_event = 0x7FFFFFFF;
    }
    // io_port_write takes the value first and the address second, the reverse of this helper.
    static void w(u16 a, u8 v) { io_port_write(v, a); }
    static u8 r(u16 a) { return io_port_read(a); }
    static u8 img(u16 a) { return g_mem.register_image[a]; }
};

// The write to $4203 starts the multiplication and the product is ready at once, so $4202 needs
// only one write per outer pass.
TEST_F(CpuIo, MultiplyMatchesCExhaustively) {
    for (u32 a = 0; a < 256; a++) {
        w(0x4202, static_cast<u8>(a));
        for (u32 b = 0; b < 256; b++) {
            w(0x4203, static_cast<u8>(b));
            u32 p = img(0x4216) | img(0x4217) << 8;
            ASSERT_EQ(p, a * b) << a << " " << b;
        }
    }
    // The same result through the read handlers: 3 * 0x80 = 0x180, low byte 0x80 and high byte
    // 0x01.
    w(0x4202, 0x03);
    w(0x4203, 0x80);
    EXPECT_EQ(r(0x4216), 0x80);
    EXPECT_EQ(r(0x4217), 0x01);
}

// The divisor write triggers the division. The remainder lands in $4216/$4217, the same pair that
// holds the product. Dividing by zero gives quotient 0xFFFF and returns the dividend as remainder.
TEST_F(CpuIo, DivideMatchesCExhaustively) {
    for (u32 dividend = 0; dividend < 0x10000; dividend++) {
        w(0x4204, static_cast<u8>(dividend));
        w(0x4205, static_cast<u8>(dividend >> 8));
        for (u32 divisor = 0; divisor < 256; divisor++) {
            w(0x4206, static_cast<u8>(divisor));
            u32 q = img(0x4214) | img(0x4215) << 8;
            u32 rem = img(0x4216) | img(0x4217) << 8;
            u32 eq = divisor ? dividend / divisor : 0xFFFF;
            u32 er = divisor ? dividend % divisor : dividend;
            // A plain comparison keeps the assertion machinery out of nearly 16.8 million passes;
            // it reports only on a mismatch.
            if (q != eq || rem != er) {
                FAIL() << dividend << " / " << divisor << " gave " << q << " r " << rem;
            }
        }
    }
}

// The first three values after the name are the state before the call (cycles is the position
// within the line); the last three are what must come out.
struct IrqPositionCase {
    const char* name;
    u16 dot;
    s32 cycles;
    u8 pending_kind;
    s32 next_event;
    u8 next_kind;
    s16 h_irq_cycle;
};

// A dot is four cycles, so dot 100 gives 400 and dot 300 gives 1200. Dot 256 would fall exactly on
// the blank at 1024 and is moved to 1023. Dot 342 gives 1368, the line end, so it and anything
// later become 1369, a position no line reaches.
TEST_F(CpuIo, HTimerPositionSchedulesTheNextEvent) {
    // 1368 cycles a line, horizontal blank from 1024.
    const IrqPositionCase cases[] = {
        {"early, ahead", 100, 0, BlankBegins, 400, HIrqEarly, 400},
        {"early, already passed", 100, 500, BlankBegins, 1024, BlankBegins, 400},
        {"late, ahead of blank", 300, 0, BlankBegins, 1024, BlankBegins, 1200},
        {"late, after blank", 300, 1100, LineEnds, 1200, HIrqLate, 1200},
        {"late, passed", 300, 1300, LineEnds, 1368, LineEnds, 1200},
        {"at blank start moves back", 256, 0, BlankBegins, 1023, HIrqEarly, 1023},
        {"dot 342 is the line end: never", 342, 1100, LineEnds, 1368, LineEnds, 1369},
        {"dot 400 past the line: never", 400, 1100, LineEnds, 1368, LineEnds, 1369},
        {"dot 511 past the line: never", 511, 10, BlankBegins, 1024, BlankBegins, 1369},
    };
    for (const IrqPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_ppu.h_timer_on = 1;
        g_ppu.v_timer_on = 0;
        g_ppu.h_irq_dot = c.dot;
        g_cpu.cycles = c.cycles;
        g_cpu.event_kind = c.pending_kind;
        // A stale value, so the expected event can appear only if the call writes it.
        g_cpu.next_event = -5;
        io_update_irq_position();
        EXPECT_EQ(g_ppu.h_irq_cycle, c.h_irq_cycle);
        EXPECT_EQ(g_cpu.next_event, c.next_event);
        EXPECT_EQ(g_cpu.event_kind, c.next_kind);
        EXPECT_LE(g_cpu.next_event, g_settings.cycles_per_line);
    }
}

TEST_F(CpuIo, HTimerWaitsForItsLineWithVTimerOn) {
    g_ppu.v_timer_on = 1;
    g_ppu.h_timer_on = 1;
    g_ppu.v_irq_line = 50;
    g_cpu.line = 10;
    g_ppu.h_irq_dot = 100;
    g_cpu.next_event = 1024;
    g_cpu.event_kind = BlankBegins;
    io_update_irq_position();
    EXPECT_EQ(g_ppu.h_irq_cycle, 400);
    EXPECT_EQ(g_cpu.next_event, 1024);
}

TEST_F(CpuIo, TimerControlRaisesAndLowers) {
    g_cpu.line = 77;
    w(0x4209, 77);
    w(0x4200, 0x20);  // V timer alone, on its line: raised, then cleared by the write
    EXPECT_EQ(g_cpu.irq_sources, 0);
    w(0x4200, 0x00);
    // With this setting the write to $4200 no longer drops the request it has just raised, so
    // $4211 has something to report. Reading $4211 returns 0x80 once and acknowledges the request.
    g_settings.keep_timer_irq = 1;
    w(0x4200, 0x20);
    EXPECT_TRUE(g_cpu.irq_sources & IrqVTimer);
    EXPECT_EQ(r(0x4211), 0x80);
    EXPECT_EQ(g_cpu.irq_sources & IrqVTimer, 0);
    EXPECT_EQ(r(0x4211), 0x00);
    // Moving the line onto the current one raises it again.
    w(0x4209, 78);
    g_cpu.line = 78;
    // The compare line already holds 78, so it is moved away first; the next write is then a real
    // change onto the current line.
    w(0x4209, 77);
    w(0x4209, 78);
    EXPECT_TRUE(g_cpu.irq_sources & IrqVTimer);
    // Writing $4211 acknowledges as well, and with no source left the pending bit drops too.
    w(0x4211, 0);
    EXPECT_EQ(g_cpu.irq_sources, 0);
    EXPECT_EQ(g_cpu.pending & IrqPending, 0u);
    // H timer off leaves its position out of reach.
    w(0x4200, 0x10);
    EXPECT_EQ(g_ppu.h_timer_on, 1);
    w(0x4200, 0x00);
    EXPECT_EQ(g_ppu.h_irq_cycle, g_settings.cycles_per_line + 1);
    EXPECT_EQ(r(0x4209), 78);
    EXPECT_EQ(r(0x420A), 0);
}

// Enabling NMI while the V-blank flag is up raises it late, with the countdown loaded from
// nmi_delay. A second enabling write in the same V-blank must not raise another.
TEST_F(CpuIo, LateNmiInsideVBlankOnce) {
    g_cpu.nmi_delay = 2;
    g_cpu.line = g_ppu.screen_height + 2;
    g_mem.register_image[0x4210] = 0x80;
    w(0x4200, 0x80);
    EXPECT_TRUE(g_cpu.pending & NmiPending);
    EXPECT_EQ(g_cpu.nmi_countdown, 2);
    g_cpu.pending = 0;
    w(0x4200, 0x80);
    EXPECT_EQ(g_cpu.pending & NmiPending, 0u);
    // Outside V-blank no NMI is taken.
    w(0x4200, 0);
    // Cleared by hand so that the line number, not the earlier NMI, is what prevents the next one.
    g_cpu.nmi_raised = 0;
    g_cpu.line = 100;
    w(0x4200, 0x80);
    EXPECT_EQ(g_cpu.pending & NmiPending, 0u);
}

TEST_F(CpuIo, StatusReads) {
    g_mem.register_image[0x4210] = 0x80;
    EXPECT_EQ(r(0x4210), 0x80);
    EXPECT_EQ(r(0x4210), 0x00);
    g_cpu.line = g_ppu.screen_height + 2;
    g_cpu.cycles = 1100;
    // 0xC1 combines V-blank (bit 7), H-blank (bit 6, cycle 1100 being past 1024) and auto-read
    // busy (bit 0).
    EXPECT_EQ(r(0x4212), 0xC1);
    g_cpu.line = 10;
    g_cpu.cycles = 10;
    EXPECT_EQ(r(0x4212), 0x00);
    EXPECT_EQ(r(0x420B), 1);
    EXPECT_EQ(r(0x420B), 0);
    EXPECT_EQ(r(0x420B), 1);
    w(0x4210, 0x55);
    EXPECT_EQ(img(0x4210), 0);
    w(0x4213, 0x12);
    EXPECT_EQ(img(0x4213), 0xFF);
    EXPECT_EQ(r(0x4000), 0x40);
}

// Serial order is bits 15 down to 0, then 31 down to 16, then zeros, so the 17th read returns bit
// 31.
TEST_F(CpuIo, SerialReadsWalkThePadWord) {
    g_host.pad = PadB;
    io_joypad_autoread();
    w(0x4016, 1);
    EXPECT_EQ(r(0x4016), 0);  // strobe held
    w(0x4016, 0);
    u8 bits[40];
    for (u8& b : bits) b = r(0x4016);
    EXPECT_EQ(bits[0], 1);   // bit 15, B
    EXPECT_EQ(bits[15], 0);  // bit 0
    EXPECT_EQ(bits[16], 1);  // bit 31, present
    for (int i = 32; i < 40; i++) EXPECT_EQ(bits[i], 0) << i;
    // Long runs of reads on both ports stay defined.
    for (int i = 0; i < 600; i++) {
        ASSERT_LE(r(0x4016), 1);
        ASSERT_LE(r(0x4017), 1);
    }
    // Raising and dropping the strobe restarts the walk, so the first bit is B again.
    w(0x4016, 1);
    w(0x4016, 0);
    EXPECT_EQ(r(0x4017), 1);  // port 2 reads controller 1
}

TEST_F(CpuIo, MultitapPortTwoReadsBothLines) {
    g_serial.port2_device = Port2Multitap;
    g_serial.pad_word[0] = 0x8000;
    g_serial.pad_word[2] = 0x8000;
    g_serial.pad_word[3] = 0x4000;
    w(0x4016, 1);
    EXPECT_EQ(r(0x4017), 2);
    w(0x4016, 0);
    EXPECT_EQ(r(0x4017), 3);
    // Clearing $4201 selects another pair of pads with its own read position. Word 3 is 0x4000, so
    // its first read gives bit 15 (0) and its second bit 14 (1).
    g_mem.register_image[0x4201] = 0;
    EXPECT_EQ(r(0x4017), 0);
    EXPECT_EQ(r(0x4017), 1);
    for (int i = 0; i < 600; i++) ASSERT_LE(r(0x4017), 3);
}

// Left wins over Right and Up over Down when both are held.
TEST_F(CpuIo, AutoReadFiltersOppositeDirections) {
    g_host.pad = PadLeft | PadRight | PadUp | PadDown | PadA;
    g_mem.register_image[0x4200] = 1;
    io_joypad_autoread();
    u32 word = img(0x4218) | img(0x4219) << 8;
    EXPECT_EQ(word, static_cast<u32>(PadLeft | PadUp | PadA));
    EXPECT_EQ(img(0x421C), img(0x4218));
    // Auto-read leaves the serial position where 16 manual reads would.
    EXPECT_EQ(g_serial.port1_pos, 16);
    // Without auto-read enabled the registers keep their bytes.
    g_mem.register_image[0x4200] = 0;
    g_host.pad = PadB;
    io_joypad_autoread();
    EXPECT_EQ(img(0x4219), (PadLeft | PadUp) >> 8);
    // The serial word is refreshed even though the registers are not.
    EXPECT_EQ(g_serial.pad_word[0], static_cast<u32>(PadB | PadPresent));
}

// A choice takes effect only when its device is enabled; otherwise port 2 falls back to a plain
// pad. ppu_reset applies the choice, so the settings must be in place before it runs.
TEST_F(CpuIo, Port2DeviceSelection) {
    struct Case {
        s32 chosen;
        u8 mouse, scope, multitap;
        u32 device;
    } cases[] = {
        {0, 0, 0, 0, Port2Pad},         {0, 1, 1, 1, Port2Pad},
        {2, 1, 0, 0, Port2MousePort1},  {2, 0, 0, 0, Port2Pad},
        {3, 1, 0, 0, Port2MousePort2},  {3, 0, 1, 0, Port2Scope},
        {4, 0, 1, 0, Port2MousePort2 + 1}, {5, 0, 0, 1, Port2Multitap},
        {5, 0, 0, 0, Port2Pad},         {1, 0, 0, 1, Port2Pad},
    };
    for (const Case& c : cases) {
        g_settings.port2_default = c.chosen;
        g_settings.mouse = c.mouse;
        g_settings.superscope = c.scope;
        g_settings.multitap = c.multitap;
        ppu_reset();
        EXPECT_EQ(g_serial.port2_device, c.device) << c.chosen;
    }
}

TEST_F(CpuIo, DmaChannelRegisters) {
    // 0xD9 is 1101 1001 in binary: bits 7, 6, 4 and 3 set the four flags, and the low three bits
    // give mode 1.
    w(0x4350, 0xD9);
    EXPECT_EQ(g_dma[5].reverse, 1);
    EXPECT_EQ(g_dma[5].hdma_indirect, 1);
    EXPECT_EQ(g_dma[5].decrement, 1);
    EXPECT_EQ(g_dma[5].fixed, 1);
    EXPECT_EQ(g_dma[5].mode, 1);
    w(0x4352, 0x34);
    w(0x4353, 0x12);
    w(0x4354, 0x7E);
    w(0x4355, 0x78);
    w(0x4356, 0x56);
    EXPECT_EQ(g_dma[5].a_addr, 0x1234);
    EXPECT_EQ(g_dma[5].a_bank, 0x7E);
    EXPECT_EQ(g_dma[5].size, 0x5678);
    // $4355/$4356 feed both the DMA size and the indirect HDMA address.
    EXPECT_EQ(g_dma[5].hdma_data_addr, 0x5678);
    w(0x4357, 0x99);
    EXPECT_EQ(r(0x4357), 0x99);
    w(0x435A, 0x85);
    EXPECT_EQ(g_dma[5].hdma_single, 0);
    EXPECT_EQ(g_dma[5].hdma_lines, 5);
    // The changed live count stays hidden, and $435A returns the written 0x85, until bit 5 of
    // $420C enables HDMA on channel 5.
    g_dma[5].hdma_lines = 3;
    EXPECT_EQ(r(0x435A), 0x85);
    w(0x420C, 0x20);
    EXPECT_EQ(g_frame.hdma_channels, 0x20);
    EXPECT_EQ(r(0x435A), 3);
    // $435F and $435B share one stored byte.
    w(0x435F, 0x42);
    EXPECT_EQ(img(0x435B), 0x42);
    EXPECT_EQ(r(0x435F), 0x42);
    // Writing the table address low byte must invalidate the remembered HDMA position.
    hdma_position_known[5] = 1;
    w(0x4358, 0x00);
    EXPECT_EQ(hdma_position_known[5], 0);
}

// Nothing is written here, so these are the values SetUp leaves. $433C holds 0x43, the high byte
// of its own address, unlike its neighbours at 0xFF.
TEST_F(CpuIo, DmaResetState) {
    EXPECT_EQ(g_dma[3].mode, 0xFF);
    EXPECT_EQ(g_dma[3].fixed, 1);
    EXPECT_EQ(g_dma[3].size, 0xFFFF);
    EXPECT_EQ(img(0x4330), 0xFF);
    EXPECT_EQ(img(0x433B), 0xFF);
    EXPECT_EQ(img(0x433F), 0xFF);
    EXPECT_EQ(img(0x433C), 0x43);
}

}  // namespace
