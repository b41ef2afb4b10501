// Cartridge clock chip: the nibble port protocol, the calendar arithmetic
// against hand-worked dates, the elapsed-time delta of a loaded block, and
// the block's round trip through a game's save RAM file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/rtc.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Digits in chip order: sec, min, hour (ones then tens), day ones/tens,
// month, year ones/tens, century.
struct Time {
    u32 sec, min, hour, day, month, year;
};

std::vector<u8> digits_of(const Time& t) {
    return {static_cast<u8>(t.sec % 10),  static_cast<u8>(t.sec / 10),  static_cast<u8>(t.min % 10),
            static_cast<u8>(t.min / 10),  static_cast<u8>(t.hour % 10), static_cast<u8>(t.hour / 10),
            static_cast<u8>(t.day % 10),  static_cast<u8>(t.day / 10),  static_cast<u8>(t.month),
            static_cast<u8>(t.year % 10), static_cast<u8>(t.year / 10 % 10),
            static_cast<u8>((t.year - 1000) / 100)};
}

// Day of week by counting days from a known Sunday (1 January 1899 was one;
// 0 = Sunday), independent of the chip's key-table formula.
u32 weekday_by_counting(const Time& t) {
    auto leap = [](u32 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    static const u32 len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    u64 days = 0;
    for (u32 y = 1899; y < t.year; y++) days += leap(y) ? 366 : 365;
    for (u32 m = 1; m < t.month; m++) days += len[m - 1] + (m == 2 && leap(t.year) ? 1 : 0);
    days += t.day - 1;
    return static_cast<u32>(days % 7);
}

void send(std::initializer_list<u8> nibbles) {
    for (u8 n : nibbles) rtc_write(n, 0x2801);
}

void set_time(const Time& t) {
    send({14, 0});
    for (u8 d : digits_of(t)) rtc_write(d, 0x2801);
}

std::vector<u8> readout() {
    std::vector<u8> out;
    for (int i = 0; i < 15; i++) out.push_back(rtc_read(0x2800));
    return out;
}

std::vector<u8> expected_readout(const Time& t, u32 weekday) {
    std::vector<u8> out{0x0F};
    for (u8 d : digits_of(t)) out.push_back(d);
    out.push_back(static_cast<u8>(weekday));
    out.push_back(0x0F);
    return out;
}

class Rtc : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        g_settings.has_rtc = 1;
        rtc_reset();
    }
};

TEST_F(Rtc, ResetStateAndEmptyReadout) {
    EXPECT_EQ(g_clock.unset, 1);
    EXPECT_EQ(g_clock.valid, 0);
    EXPECT_EQ(g_clock.index, -1);
    std::vector<u8> zeros(15, 0);
    zeros.front() = zeros.back() = 0x0F;
    EXPECT_EQ(readout(), zeros);
    EXPECT_EQ(g_clock.index, -1) << "idle again after the closing 0x0F";
}

TEST_F(Rtc, WritingATimeStoresItsWeekday) {
    const Time cases[] = {
        {58, 59, 23, 31, 12, 1999}, {0, 0, 0, 1, 1, 2000}, {30, 15, 12, 29, 2, 2000},
        {1, 2, 3, 28, 2, 1999},     {7, 8, 9, 1, 3, 1996}, {0, 0, 0, 15, 7, 2023},
        {0, 0, 0, 31, 10, 1950},    {0, 0, 0, 1, 1, 1901},
    };
    for (const Time& t : cases) {
        rtc_reset();
        set_time(t);
        EXPECT_EQ(g_clock.valid, 1);
        EXPECT_EQ(g_clock.unset, 0);
        EXPECT_EQ(g_clock.index, 13);
        EXPECT_EQ(g_clock.digits[ClockWeekday], weekday_by_counting(t)) << t.day << "." << t.month << "." << t.year;
        send({13});
        EXPECT_EQ(readout(), expected_readout(t, weekday_by_counting(t)));
    }
    // The worked date: Friday.
    rtc_reset();
    set_time({58, 59, 23, 31, 12, 1999});
    EXPECT_EQ(g_clock.digits[ClockWeekday], 5);
}

TEST_F(Rtc, PendingCommandsHoldThePort) {
    set_time({58, 59, 23, 31, 12, 1999});
    send({13});
    EXPECT_EQ(rtc_read(0x2800), 0x0F);
    EXPECT_EQ(rtc_read(0x2800), 8);
    send({14});
    EXPECT_EQ(rtc_read(0x2800), 0) << "a pending command answers 0";
    EXPECT_EQ(g_clock.index, 1) << "and does not move the index";

    // Command 4 clears the time; the port stays silent until 13.
    send({4});
    EXPECT_EQ(g_clock.valid, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(rtc_read(0x2800), 0);
    send({13});
    std::vector<u8> zeros(15, 0);
    zeros.front() = zeros.back() = 0x0F;
    EXPECT_EQ(readout(), zeros);

    // Other commands only complete; 15 is a no-op; digits while idle are ignored.
    send({14, 7, 15});
    EXPECT_EQ(g_clock.command_state, ClockCommandDone);
    send({13, 5, 6});
    EXPECT_EQ(g_clock.command_state, ClockIdle);
    EXPECT_EQ(g_clock.digits[0], 0);
    // Only the low nibble of a write counts.
    send({0xFE, 0x10});
    EXPECT_EQ(g_clock.command_state, ClockReceivingTime);
}

TEST_F(Rtc, DigitsAfterACompleteTimeStayInside) {
    set_time({1, 2, 3, 4, 5, 1990});
    u8 before[ClockDigitCount];
    memcpy(before, g_clock.digits, sizeof before);
    for (int i = 0; i < 300; i++) rtc_write(static_cast<u8>(i % 13), 0x2801);
    EXPECT_EQ(g_clock.index, 13);
    EXPECT_EQ(memcmp(before, g_clock.digits, sizeof before), 0);
    // Hostile block: receiving with an index far outside the digits.
    g_clock.command_state = ClockReceivingTime;
    for (s8 idx : {s8{100}, s8{-7}, s8{13}}) {
        g_clock.index = idx;
        rtc_write(3, 0x2801);
        EXPECT_EQ(g_clock.index, idx);
    }
    g_clock.command_state = ClockIdle;
    g_clock.index = 77;
    EXPECT_EQ(rtc_read(0x2800), 0x0F);
    EXPECT_EQ(g_clock.index, -1);
}

TEST(RtcCalendar, MonthLengths) {
    const struct {
        u32 month, year, days;
    } cases[] = {{2, 2000, 29}, {2, 1999, 28}, {2, 1996, 29}, {12, 1999, 31}, {12, 2000, 31}, {4, 2000, 30},
                 {6, 1, 30},    {9, 1, 30},    {11, 1, 30},   {1, 1, 31},     {0, 1, 31},     {13, 1, 31}};
    for (const auto& c : cases) EXPECT_EQ(rtc_month_length(c.month, c.year), c.days) << c.month << "/" << c.year;
}

// A loaded block moves the clock on by minus its delta, carrying across
// minutes, hours, days, months and years.
TEST_F(Rtc, ElapsedDeltaOnLoad) {
    const struct {
        Time from;
        s32 delta;
        Time to;
    } cases[] = {
        {{59, 59, 23, 31, 12, 1999}, -2, {1, 0, 0, 1, 1, 2000}},
        {{0, 0, 0, 28, 2, 2000}, -86400 - 1, {1, 0, 0, 29, 2, 2000}},
        {{0, 0, 0, 28, 2, 1999}, -86400 - 1, {1, 0, 0, 1, 3, 1999}},
        {{10, 20, 5, 15, 6, 1995}, -(3 * 3600 + 4 * 60 + 5), {15, 24, 8, 15, 6, 1995}},
        {{0, 0, 0, 1, 1, 1990}, -(366 * 86400 + 30), {30, 0, 0, 2, 1, 1991}},
        // Exactly one minute stays in the seconds and carries once.
        {{30, 0, 0, 1, 1, 1990}, -60, {30, 1, 0, 1, 1, 1990}},
        {{5, 6, 7, 8, 9, 1990}, 0, {5, 6, 7, 8, 9, 1990}},
        {{5, 6, 7, 8, 9, 1990}, 1000, {5, 6, 7, 8, 9, 1990}},
    };
    for (const auto& c : cases) {
        rtc_reset();
        set_time(c.from);
        send({13});
        u32 from_weekday = g_clock.digits[ClockWeekday];
        g_clock.delta = static_cast<s64>(0x1234567800000000ull | static_cast<u32>(c.delta));
        u8 block[kClockBlockSize];
        rtc_pack_block(block);
        rtc_reset();
        rtc_unpack_block(block);
        rtc_apply_elapsed();
        bool moved = c.delta < 0;
        u32 weekday = moved ? weekday_by_counting(c.to) : from_weekday;
        EXPECT_EQ(readout(), expected_readout(c.to, weekday)) << c.delta;
        EXPECT_EQ(static_cast<u64>(g_clock.delta), 0x1234567800000000ull)
            << "the seconds are used up, the high word stays";
    }
    // The worked case: Saturday, 1 January 2000.
    rtc_reset();
    set_time({59, 59, 23, 31, 12, 1999});
    g_clock.delta = -2;
    rtc_apply_elapsed();
    EXPECT_EQ(g_clock.digits[ClockWeekday], 6);
}

TEST_F(Rtc, UnsetOrInvalidClocksDoNotMove) {
    set_time({0, 0, 0, 1, 1, 1990});
    g_clock.valid = 0;
    g_clock.delta = -100;
    rtc_apply_elapsed();
    EXPECT_EQ(g_clock.delta, -100);
    g_clock.valid = 1;
    g_clock.unset = 1;
    rtc_apply_elapsed();
    EXPECT_EQ(g_clock.digits[0], 0);
}

TEST_F(Rtc, OutOfRangeDigitsStayBounded) {
    // Every digit at 15 and the largest forward delta: the month loop ends
    // and the readout still works.
    set_time({0, 0, 0, 1, 1, 1990});
    memset(g_clock.digits, 15, ClockDigitCount);
    g_clock.delta = static_cast<s64>(0x80000000u);  // -2^31 seconds
    rtc_apply_elapsed();
    EXPECT_EQ(g_clock.delta, 0);
    send({13});
    EXPECT_EQ(readout().size(), 15u);
}

TEST_F(Rtc, BlockLayout) {
    set_time({58, 59, 23, 31, 12, 1999});
    g_clock.delta = static_cast<s64>(0x8877665544332211ull);
    u8 block[kClockBlockSize];
    rtc_pack_block(block);
    const u8 want[kClockBlockSize] = {0, 1, 8, 5, 9, 5, 3, 2, 1, 3, 12, 9, 9, 9, 5, 13, 1,
                                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::vector<u8>(block, block + kClockBlockSize), std::vector<u8>(want, want + kClockBlockSize));
}

// A HiROM game with the clock chip (cartridge type $55) and save RAM of the
// given size code, loaded from `path`; whether it loaded with the clock.
bool load_clock_game(const std::string& path, u8 sram_size_code) {
    FixtureHeader h;
    h.title = "CLOCK FIXTURE";
    h.cart_type = 0x55;
    h.sram_size_code = sram_size_code;
    h.hirom = true;
    h.map_mode = 0x21;
    write_file(path, fixture_image(0x100000, h));
    return cart_load(&g_mem, path.c_str()) == 1 && g_settings.has_rtc;
}

// A clock game end to end: the time is set through $2801 on the bus, saved
// with the save RAM, and comes back after a load.
TEST(RtcGame, TimeSurvivesSaveAndLoad) {
    test_machine_init();
    std::string dir = make_scratch_dir("rtc_game");
    ASSERT_TRUE(load_clock_game(dir + "/clock.sfc", 0x01));
    ASSERT_EQ(cart_sram_length(), 2048u);
    rtc_reset();

    const Time t{12, 34, 15, 24, 12, 1994};
    bus_write_byte(14, 0x2801);
    bus_write_byte(0, 0x2801);
    for (u8 d : digits_of(t)) bus_write_byte(static_cast<u8>(d | 0xA0), 0x2801);
    bus_write_byte(13, 0x2801);
    g_mem.sram[0] = 0x42;
    std::string srm = dir + "/clock.srm";
    ASSERT_EQ(cart_save_sram(&g_mem, srm.c_str()), 1);
    EXPECT_EQ(read_file(srm).size(), 2048u + kClockBlockSize);

    // A read leaves the port mid-readout; the load must start it afresh.
    rtc_reset();
    EXPECT_EQ(bus_read_byte(0x2800), 0x0F);
    ASSERT_EQ(cart_load_sram(&g_mem, srm.c_str()), 1);
    EXPECT_EQ(g_mem.sram[0], 0x42);
    EXPECT_EQ(g_clock.valid, 1);
    std::vector<u8> got;
    for (int i = 0; i < 15; i++) got.push_back(bus_read_byte(0x2800));
    EXPECT_EQ(got, expected_readout(t, weekday_by_counting(t)));

    // A file without the block resets the clock.
    Bytes plain(2048, 0x11);
    write_file(srm, plain);
    ASSERT_EQ(cart_load_sram(&g_mem, srm.c_str()), 1);
    EXPECT_EQ(g_clock.unset, 1);
    EXPECT_EQ(g_clock.valid, 0);
}

// A freeze holds the clock: a time set before the save comes back on load,
// over whatever the clock held in between.
TEST(RtcGame, TimeSurvivesAFreeze) {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    ASSERT_TRUE(gfx_init());
    std::string dir = make_scratch_dir("rtc_freeze");
    ASSERT_TRUE(load_clock_game(dir + "/clock.sfc", 0x03));
    rtc_reset();
    const Time t{7, 8, 9, 10, 11, 2003};
    set_time(t);
    send({13});
    std::string frz = dir + "/clock.frz";
    ASSERT_EQ(freeze_save(frz.c_str()), 1);

    rtc_reset();
    set_time({0, 0, 0, 1, 1, 1990});
    ASSERT_EQ(freeze_load(frz.c_str()), 1);
    EXPECT_EQ(readout(), expected_readout(t, weekday_by_counting(t)));
}

}  // namespace
