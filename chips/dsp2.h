// DSP-2 command processor, chosen per title in place of the DSP-1.
#pragma once
#include "core/types.h"

// Set while the DSP-2 handles the DSP region.
extern u8 g_dsp2_selected;

u8 dsp2_read(u16 a16);
void dsp2_write(u8 value, u16 a16);
