// pollux_set over a plain register window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_sys.h"
#include "platform/pollux_set.h"

namespace {

// The memory controller and the PLL clear their busy bits while pollux_set
// polls (the fake does that unless told they stick).
struct Window {
    // Words of 32 bits keep both access widths aligned, and the vector starts at zero, so a
    // register that still reads 0 was not written.
    std::vector<u32> words = std::vector<u32>(0x20000 / 4);
    // The reset comes first, so that the window registered after it stays known to the fake, which
    // clears the busy bits in it.
    Window() {
        fake_reset();
        fake.extra_window = regs();
    }
    volatile u8* regs() { return reinterpret_cast<volatile u8*>(words.data()); }
    u16 r16(u32 off) { return *reinterpret_cast<volatile u16*>(regs() + off); }
    void w16(u32 off, u16 v) { *reinterpret_cast<volatile u16*>(regs() + off) = v; }
    u32 r32(u32 off) { return *reinterpret_cast<volatile u32*>(regs() + off); }
};

struct Result {
    int code;
    std::string out, err;
};

// Both streams are caught because pollux_set reports what it applied on stdout and what failed on
// stderr.
Result run(Window& w, const char* text) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Result r;
    r.code = pollux_set(w.regs(), text);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(PolluxSet, LcdTimingsAndDivider) {
    Window w;
    // All ones beforehand show that only the six-bit divider field changes: 0xFFFF becomes 0xFC8F,
    // with 9 - 1 = 8 in bits 4 to 9.
    w.w16(0x31C4, 0xFFFF);
    Result r = run(w, "lcd_timings=397,1,37,277,341,0,17,337;dpc_clkdiv0=9");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "applied: lcd_timings, dpc_clkdiv0\n");
    const u16 expect[8] = {397, 1, 37, 277, 341, 0, 17, 337};
    // The eight timings go into consecutive 16-bit registers in the order of the text, from 0x307C
    // to 0x308A.
    for (int i = 0; i < 8; i++) EXPECT_EQ(w.r16(0x307C + 2 * i), expect[i]);
    EXPECT_EQ(w.r16(0x31C4), (u16)((0xFFFF & ~0x03F0) | 8 << 4));
}

TEST(PolluxSet, RamTimings) {
    Window w;
    // Preset bits outside the timing fields must survive: bits 8 to 11 of this register and bit 14
    // of the next one.
    w.w16(0x14802, 0xFFFF);
    w.w16(0x14804, 0x7FFF);
    Result r = run(w, "ram_timings=2,9,4,1,1,1,1");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "applied: ram_timings\n");
    EXPECT_EQ(w.r16(0x14802), 0x0F00 | 1 << 12 | 1 << 4 | 1);
    // The word holds 7 at bit 8 and 2 at bit 4, each two less than the 9 and the 4 in the text;
    // the whole word is 0x5721.
    EXPECT_EQ(w.r16(0x14804), 0x4000 | 1 << 12 | 7 << 8 | 2 << 4 | 1);

    Window w2;
    EXPECT_EQ(run(w2, "ram_timings=3,9,4,1,1,1,1").code, 0);
    // The first value is stored as a code, not as a plain number: 2 gives 1 above, and 3 gives 3
    // here.
    EXPECT_EQ(w2.r16(0x14804) >> 12 & 3, 3);
}

// A setting whose busy bit never clears did not take: it is a failure, and
// the others in the text still apply.
TEST(PolluxSet, PollThatTimesOutIsAFailure) {
    struct Case {
        const char* text;
        const char* out;
        const char* err;
    } cases[] = {
        {"ram_timings=2,9,4,1,1,1,1;dpc_clkdiv0=9", "applied: dpc_clkdiv0\n",
         "pollux_set: ram_timings did not take effect\n"
         "pollux_set: failed to apply ram_timings (bad value?)\n"},
        {"cpuclk=533", "",
         "pollux_set: cpuclk did not take effect\n"
         "pollux_set: failed to apply cpuclk (bad value?)\n"},
    };
    for (const Case& c : cases) {
        Window w;
        // Must follow the Window, whose constructor resets the fake and with it this flag.
        fake.busy_stuck = true;
        Result r = run(w, c.text);
        // The return code speaks only of parsing, so it stays 0 even when a setting fails; the
        // failure is seen on stderr.
        EXPECT_EQ(r.code, 0) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
    }
}

TEST(PolluxSet, RejectedValuesAreNotWritten) {
    // These texts parse, but their values are out of range. The divider takes 1 to 64, so 0 and 65
    // lie just outside, and 65536 is one more than a 16-bit register holds. LCD timings are
    // counted from 0, so 7 is the eighth.
    struct Case {
        const char* text;
        const char* out;
        const char* err;
    } cases[] = {
        {"ram_timings=2.5,1,1,1,1,1,1", "pollux_set: invalid RAM timing 1\n",
         "pollux_set: failed to apply ram_timings (bad value?)\n"},
        {"dpc_clkdiv0=0", "pollux_set: invalid lcd clkdiv0: 0\n",
         "pollux_set: failed to apply dpc_clkdiv0 (bad value?)\n"},
        {"clkdiv0=65", "pollux_set: invalid lcd clkdiv0: 65\n",
         "pollux_set: failed to apply clkdiv0 (bad value?)\n"},
        {"lcd_timings=1,2,3,4,5,6,7,65536", "pollux_set: invalid lcd timing 7: 65536\n",
         "pollux_set: failed to apply lcd_timings (bad value?)\n"},
    };
    for (const Case& c : cases) {
        Window w;
        Result r = run(w, c.text);
        EXPECT_EQ(r.code, 0) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        // All eight LCD timings are checked before the first is written: the seven good ones in
        // the last case leave 0x307C at 0.
        for (u32 off : {0x14804u, 0x31C4u, 0x307Cu}) EXPECT_EQ(w.r16(off), 0) << c.text;
    }
}

TEST(PolluxSet, ParseErrorsApplyNothing) {
    // The bad setting comes first in one text and last in the others. The good ones must stay
    // unapplied either way, so the whole text is parsed before any register is written.
    const char* texts[] = {"lcd_timings=397,1,37,277,341,0,17,337;dpc_clkdiv0=abc",
                           "ram_timings=3.5,9,4,1,1,1,1;dpc_clkdiv0=9",
                           "dpc_clkdiv0=9;lcd_timings=1,2,3"};
    for (const char* text : texts) {
        Window w;
        Result r = run(w, text);
        EXPECT_EQ(r.code, -1) << text;
        EXPECT_EQ(r.out, "") << text;
        EXPECT_NE(r.err.find("pollux_set parser: error at "), std::string::npos) << text;
        EXPECT_NE(r.err.find("  valid format is: <"), std::string::npos) << text;
        EXPECT_EQ(w.r16(0x307C), 0);
        EXPECT_EQ(w.r16(0x31C4), 0);
    }
    Window w;
    EXPECT_EQ(pollux_set(w.regs(), nullptr), -1);
}

TEST(PolluxSet, UnknownTextIsReportedAndSkipped) {
    Window w;
    // The number ends at the first letter: 533 is applied, and the rest is reported as a parameter
    // of its own.
    Result r = run(w, "cpuclk=533MHz");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "unhandled param: MHz\n");
    EXPECT_EQ(r.out, "applied: cpuclk\n");
    EXPECT_EQ(w.r32(0xF004), 0x24B100u);

    Window w2;
    // Blanks and an empty setting between separators pass without a message. The largest divider,
    // 64, is stored as 63 and fills the six bits.
    r = run(w2, " ; bogus=1;dpc_clkdiv0=64");
    EXPECT_EQ(r.err, "unhandled param: bogus=1\n");
    EXPECT_EQ(r.out, "applied: dpc_clkdiv0\n");
    EXPECT_EQ(w2.r16(0x31C4), 63 << 4);

    Window w3;
    r = run(w3, "cpuclk=4000");  // beyond the PLL's range, no message of its own
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pollux_set: failed to apply cpuclk (bad value?)\n");
    EXPECT_EQ(w3.r32(0xF004), 0u);
    // An empty text applies nothing, and then there is no "applied:" line either.
    EXPECT_EQ(run(w3, "").out, "");
}

}  // namespace
