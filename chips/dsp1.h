// DSP-1 command processor.
#pragma once
#include "core/types.h"

void dsp1_reset();
u8 dsp1_read(u16 a16);
void dsp1_write(u8 value, u16 a16);
