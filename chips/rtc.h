// Real-time clock chip: its 25-byte block sits behind the save RAM, at
// cart_sram_length().
#pragma once
#include "core/types.h"

void rtc_reset();
void rtc_reset_port();
void rtc_store_to_sram();
void rtc_load_from_sram();
u8 rtc_read(u16 a16);
void rtc_write(u8 value, u16 a16);
