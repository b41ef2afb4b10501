/*
 * Routes bus reads and writes through two replaceable handlers, initially the DSP-1's.
 */
#include "chips/dsp.h"

#include "chips/dsp1.h"

DspPortState g_dsp_port;

DspReadFn dsp_get_pointer = dsp1_read;
DspWriteFn dsp_set_pointer = dsp1_write;

u8 dsp_read(u16 a16) { return dsp_get_pointer(a16); }
void dsp_write(u8 value, u16 a16) { dsp_set_pointer(value, a16); }
