#include "chips/dsp.h"

u8 dsp_none_read(u16 a16) { return static_cast<u8>(a16 >> 8); }
void dsp_none_write(u8, u16) {}

DspReadFn dsp_get_pointer = dsp_none_read;
DspWriteFn dsp_set_pointer = dsp_none_write;
