// Sound CPU entry points used by the main CPU's scheduler and registers.
#pragma once
#include "core/types.h"

int spc_alloc_memory();
void spc_free_memory();
void spc_reset();
// Runs the sound CPU while its position (MainCpuState.sound_cycles) is
// behind `target`, possibly not at all; the same rule for both cores.
void spc_catch_up(s32 target);
// End-of-line timer ticks: timer 2 every line, timers 0 and 1 on odd lines.
void spc_tick_timers(s32 line);
// The main CPU's view of the four ports ($2140-$2143).
u8 spc_output_port(u32 n);
void spc_input_port_write(u32 n, u8 value);
