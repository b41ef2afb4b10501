/*
 * Keeps a date and time as 13 separate digits and moves them through a nibble-wide port. Writes
 * select a command or enter digits, and reads walk through the digits between two 0x0F markers.
 * The clock moves on when rtc_apply_elapsed adds the seconds gathered in g_clock.delta, which
 * happens at the start of a readout, before saving and after loading. The whole state packs into a
 * 25-byte block behind the save RAM.
 */
#include "chips/rtc.h"

#include <cstring>

#include "core/memory.h"
#include "core/state.h"

ClockChipState g_clock;

namespace {

u32 two_digits(u32 ones, u32 tens) { return g_clock.digits[tens] * 10u + g_clock.digits[ones]; }

void store_two_digits(u32 value, u32 ones, u32 tens) {
    g_clock.digits[ones] = static_cast<u8>(value % 10);
    g_clock.digits[tens] = static_cast<u8>(value / 10);
}

// The century digit counts hundreds from the year 1000, so 9 with year digits 95 gives 1995, and
// 10 begins the 2000s.
u32 full_year() {
    return 1000u + g_clock.digits[ClockCentury] * 100u + two_digits(ClockYearOnes, ClockYearTens);
}

s32 delta_seconds() { return static_cast<s32>(static_cast<u32>(static_cast<u64>(g_clock.delta))); }

// Only the low word carries seconds; the high word is kept as it came.
void clear_delta_seconds() {
    u64 d = static_cast<u64>(g_clock.delta);
    g_clock.delta = static_cast<s64>(d & 0xFFFFFFFF00000000ull);
}

}  // namespace

u32 rtc_month_length(u32 month, u32 year) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return (year & 3) ? 28 : 29;
    default: return 31;
    }
}

// Sums day counts from 1900 modulo 7, with Sunday as 0. For 1 January 2000 the sum is 100 + 25 + 1
// + 1 - 1, less 1 for January or February of a leap year: 125 % 7 = 6, a Saturday.
u32 rtc_weekday() {
    static const s32 kMonthKey[13] = {0, 1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6};
    u32 m = g_clock.digits[ClockMonth];
    if (m > 12) m = 1;
    s32 y = static_cast<s32>(two_digits(ClockYearOnes, ClockYearTens)) + g_clock.digits[ClockCentury] * 100 - 900;
    s32 d = static_cast<s32>(two_digits(ClockDayOnes, ClockDayTens));
    s32 c = y + (y >> 2) + d + kMonthKey[m] - 1;
    if ((y & 3) == 0 && m <= 2) c--;
    return static_cast<u32>(c) % 7;
}

void rtc_apply_elapsed() {
    if (g_clock.valid != 1 || g_clock.unset != 0) return;
    // A negative delta means time has gone by. The seconds are cleared as soon as they are read,
    // so a second call cannot add them again; a positive delta is dropped.
    s64 s = -static_cast<s64>(delta_seconds());
    clear_delta_seconds();
    if (s <= 0) return;

    s64 days = 0, hours = 0, minutes = 0;
    // An exact multiple stays in the smaller unit and the carries below pick it up: 86400 seconds
    // become 24 hours, which the hr > 23 test turns into one day.
    if (s > 86400) {
        days = s / 86400;
        s -= days * 86400;
    }
    if (s > 3600) {
        hours = s / 3600;
        s -= hours * 3600;
    }
    if (s > 60) {
        minutes = s / 60;
        s -= minutes * 60;
    }
    s64 sec = two_digits(ClockSecOnes, ClockSecTens) + s;
    if (sec > 59) {
        minutes++;
        sec -= 60;
    }
    s64 min = minutes + two_digits(ClockMinOnes, ClockMinTens);
    if (min > 59) {
        hours++;
        min -= 60;
    }
    s64 hr = hours + two_digits(ClockHourOnes, ClockHourTens);
    if (hr > 23) {
        days++;
        hr -= 24;
    }
    if (days > 0) {
        s64 day = two_digits(ClockDayOnes, ClockDayTens) + days;
        u32 month = g_clock.digits[ClockMonth];
        u32 year = full_year();
        // Each pass takes at least 28 days off, so this ends.
        while (day > rtc_month_length(month, year)) {
            day -= rtc_month_length(month, year);
            if (++month == 13) {
                month = 1;
                year++;
            }
        }
        store_two_digits(static_cast<u32>(day), ClockDayOnes, ClockDayTens);
        g_clock.digits[ClockMonth] = static_cast<u8>(month);
        store_two_digits(year % 100, ClockYearOnes, ClockYearTens);
        g_clock.digits[ClockCentury] = static_cast<u8>((year - 1000) / 100);
        // rtc_weekday reads the digits in g_clock, so the new date has to be stored first.
        g_clock.digits[ClockWeekday] = static_cast<u8>(rtc_weekday());
    }
    store_two_digits(static_cast<u32>(sec), ClockSecOnes, ClockSecTens);
    store_two_digits(static_cast<u32>(min), ClockMinOnes, ClockMinTens);
    store_two_digits(static_cast<u32>(hr), ClockHourOnes, ClockHourTens);
}

u8 rtc_read(u16) {
    if (g_clock.command_state != ClockIdle) return 0;
    // The opening 0x0F is also the moment the clock is brought up to date, so the 13 digits that
    // follow belong to one time. After the last digit another 0x0F ends the readout and index
    // returns to -1.
    if (g_clock.index == -1) {
        rtc_apply_elapsed();
        g_clock.index = 0;
        return 0x0F;
    }
    if (g_clock.index >= 0 && g_clock.index < static_cast<s8>(ClockDigitCount)) {
        return g_clock.digits[g_clock.index++];
    }
    g_clock.index = -1;
    return 0x0F;
}

void rtc_write(u8 value, u16) {
    u8 n = value & 0x0F;
    // Nibbles 13 to 15 are taken as control codes in every state, so a digit entered through the
    // port is at most 12.
    if (n == 13) {
        g_clock.index = -1;
        g_clock.command_state = ClockIdle;
        return;
    }
    if (n == 14) {
        g_clock.command_state = ClockExpectingCommand;
        return;
    }
    if (n == 15) return;

    if (g_clock.command_state == ClockExpectingCommand) {
        if (n == 0) {
            g_clock.command_state = ClockReceivingTime;
            g_clock.index = 0;
            // While valid is 0, rtc_apply_elapsed leaves the half-entered digits alone.
            g_clock.valid = 0;
        } else if (n == 4) {
            g_clock.valid = 0;
            memset(g_clock.digits, 0, sizeof g_clock.digits);
            g_clock.command_state = ClockCommandDone;
            g_clock.index = -1;
        } else {
            g_clock.command_state = ClockCommandDone;
        }
        return;
    }
    if (g_clock.command_state == ClockReceivingTime) {
        // A loaded block may carry any index: only the 13 digits are writable,
        // and digits past a complete time are dropped.
        if (g_clock.index < 0 || g_clock.index >= static_cast<s8>(ClockDigitCount)) return;
        g_clock.digits[g_clock.index++] = n;
        // The twelfth digit completes the time. The weekday is calculated instead of entered, and
        // gathered seconds are cleared because they belong to the previous time.
        if (g_clock.index >= static_cast<s8>(ClockWeekday)) {
            clear_delta_seconds();
            g_clock.digits[ClockWeekday] = static_cast<u8>(rtc_weekday());
            g_clock.index = ClockDigitCount;
            g_clock.unset = 0;
            g_clock.valid = 1;
        }
    }
}

void rtc_reset() {
    memset(&g_clock, 0, sizeof g_clock);
    g_clock.index = -1;
    g_clock.unset = 1;
    g_clock.command_state = ClockIdle;
    g_clock.valid = 0;
}

void rtc_reset_port() {
    g_clock.command_state = ClockIdle;
    g_clock.index = -1;
}

void rtc_pack_block(u8* out) {
    out[0] = g_clock.unset;
    out[1] = g_clock.valid;
    memcpy(out + 2, g_clock.digits, ClockDigitCount);
    // An index of -1 is stored as 0xFF and comes back through the s8 cast in rtc_unpack_block.
    out[15] = static_cast<u8>(g_clock.index);
    out[16] = g_clock.command_state;
    u64 d = static_cast<u64>(g_clock.delta);
    for (int i = 0; i < 8; i++) out[17 + i] = static_cast<u8>(d >> (8 * i));
}

void rtc_unpack_block(const u8* in) {
    g_clock.unset = in[0];
    g_clock.valid = in[1];
    memcpy(g_clock.digits, in + 2, ClockDigitCount);
    g_clock.index = static_cast<s8>(in[15]);
    g_clock.command_state = in[16];
    u64 d = 0;
    for (int i = 0; i < 8; i++) d |= static_cast<u64>(in[17 + i]) << (8 * i);
    g_clock.delta = static_cast<s64>(d);
}

// The block follows the save RAM; cart_sram_length() is at most kSramSize and
// the save RAM buffer has room for the block behind it.
void rtc_store_to_sram() {
    if (!g_settings.has_rtc || !g_mem.sram) return;
    // Adding the elapsed seconds first makes the saved digits current and leaves no seconds in the
    // saved delta of a running clock.
    rtc_apply_elapsed();
    rtc_pack_block(g_mem.sram + cart_sram_length());
}

void rtc_load_from_sram() {
    if (!g_settings.has_rtc || !g_mem.sram) return;
    rtc_unpack_block(g_mem.sram + cart_sram_length());
    rtc_apply_elapsed();
}
