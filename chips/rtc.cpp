#include "chips/rtc.h"

// The clock chip itself comes with the coprocessor work; until then its block
// is whatever save RAM holds there, which round-trips through the .srm file.
void rtc_reset() {}
void rtc_reset_port() {}
void rtc_store_to_sram() {}
void rtc_load_from_sram() {}
u8 rtc_read(u16) { return 0; }
void rtc_write(u8, u16) {}
