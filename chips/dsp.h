// The cartridge DSP chip's read/write pair, installed per cartridge, and the
// port record the DSP-1 and DSP-2 share.
#pragma once
#include "core/types.h"

typedef u8 (*DspReadFn)(u16 a16);
typedef void (*DspWriteFn)(u8 value, u16 a16);

extern DspReadFn dsp_get_pointer;
extern DspWriteFn dsp_set_pointer;

struct DspPortState {
    u8 waiting_for_command;  // 1: the next data write is a command byte
    u8 first_byte;           // 1 right after a command byte
    u8 command;
    u32 bytes_expected;  // parameter bytes still to come
    u32 bytes_received;
    u32 bytes_to_send;   // result bytes still readable
    u32 send_index;
    u8 input[512];
    u8 output[512];
};

constexpr u32 kDspBufferSize = 512;

extern DspPortState g_dsp_port;

// The bus's handlers for the DSP region: they only call through the pair.
u8 dsp_read(u16 a16);
void dsp_write(u8 value, u16 a16);
