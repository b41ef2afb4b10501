// The cartridge DSP chip's read/write pair, installed per cartridge.
#pragma once
#include "core/types.h"

typedef u8 (*DspReadFn)(u16 a16);
typedef void (*DspWriteFn)(u8 value, u16 a16);

extern DspReadFn dsp_get_pointer;
extern DspWriteFn dsp_set_pointer;

// Routines used while no DSP chip is configured.
u8 dsp_none_read(u16 a16);
void dsp_none_write(u8 value, u16 a16);
