#include "chips/dsp2.h"

u8 g_dsp2_selected;

// The DSP-2 comes with the coprocessor work.
u8 dsp2_read(u16 a16) { return static_cast<u8>(a16 >> 8); }
void dsp2_write(u8, u16) {}
