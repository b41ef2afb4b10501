// snesadvance.dat: per-game patches that mark idle loops in the loaded image.
#pragma once
#include "core/types.h"

// 1 when the line for this CRC-32 was applied (to its carriage return).
int port_load_speed_hacks(u32 crc);
// The pause after "Loading speed hacks..." so the line can be read.
extern u32 speedhack_pause_ms;
