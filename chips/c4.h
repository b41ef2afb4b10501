// C4 coprocessor register window ($6000-$7FFF).
#pragma once
#include "core/types.h"

constexpr u32 kC4RamSize = 0x2000;

u8 c4_read(u16 a16);
void c4_write(u8 value, u16 a16);

void c4_reset();

// Fixed-point helpers the commands share (exposed for tests).
s16 c4_sin(s16 angle);
s16 c4_cos(s16 angle);
s32 c4_atan2(s16 y, s16 x);
u32 c4_isqrt(u32 v);
s32 c4_sar(s32 v, u32 n);
