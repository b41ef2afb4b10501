// Real-time clock chip: reads of $2800 give a date/time readout one nibble
// at a time, writes of $2801 send nibble commands and digits. Its 25-byte
// block sits behind the save RAM, at cart_sram_length().
#pragma once
#include "core/types.h"

// Digit positions in ClockChipState.digits.
enum ClockDigit : u32 {
    ClockSecOnes = 0,
    ClockSecTens = 1,
    ClockMinOnes = 2,
    ClockMinTens = 3,
    ClockHourOnes = 4,
    ClockHourTens = 5,
    ClockDayOnes = 6,
    ClockDayTens = 7,
    ClockMonth = 8,
    ClockYearOnes = 9,
    ClockYearTens = 10,
    ClockCentury = 11,
    ClockWeekday = 12,
    ClockDigitCount = 13,
};

enum ClockCommandState : u8 {
    ClockIdle = 0,
    ClockReceivingTime = 1,
    ClockExpectingCommand = 2,
    ClockCommandDone = 3,
};

struct ClockChipState {
    u8 unset;           // 1 until the game has written a full time
    u8 valid;           // 1 once a full time has been written
    u8 digits[ClockDigitCount];
    s8 index;           // readout / digit position; -1 idle
    u8 command_state;   // ClockCommandState
    s64 delta;          // elapsed seconds in its low 32 bits (negative moves forward)
};

extern ClockChipState g_clock;

void rtc_reset();
void rtc_reset_port();
void rtc_store_to_sram();
void rtc_load_from_sram();
u8 rtc_read(u16 a16);
void rtc_write(u8 value, u16 a16);
u32 rtc_weekday();
u32 rtc_month_length(u32 month, u32 year);
void rtc_apply_elapsed();

// The block image on its own, for the save RAM and freeze files.
void rtc_pack_block(u8* out);
void rtc_unpack_block(const u8* in);
