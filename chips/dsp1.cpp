#include "chips/dsp1.h"

// The DSP-1 comes with the coprocessor work.
void dsp1_reset() {}
u8 dsp1_read(u16 a16) { return static_cast<u8>(a16 >> 8); }
void dsp1_write(u8, u16) {}
