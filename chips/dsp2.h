// DSP-2 command processor, chosen per title in place of the DSP-1: bitmap
// commands on 4-bit packed pixels (left pixel in the high nibble).
#pragma once
#include "core/types.h"

// Set while the DSP-2 handles the DSP region.
extern u8 g_dsp2_selected;

// Working state kept between the phases of a command.
struct Dsp2State {
    u8 transparent;  // colour that command 0x05 lets the background show through
    u8 overlay_second_phase;
    u32 overlay_count;
    u8 reverse_second_phase;
    u32 reverse_count;
    u8 scale_second_phase;
    u32 scale_out_length;  // bytes
    u32 scale_in_length;   // pixels
};

extern Dsp2State g_dsp2;

u8 dsp2_read(u16 a16);
void dsp2_write(u8 value, u16 a16);

void dsp2_cmd_convert_bitmap();
void dsp2_cmd_overlay();
void dsp2_cmd_reverse_bitmap();
void dsp2_cmd_scale_bitmap();
