// Main-CPU scheduler: resets, the IRQ line, the per-line event processor and
// the frame loops.
#pragma once
#include "core/types.h"

void cpu_reset();
void cpu_reset_superfx();
void cpu_reset_machine();
void cpu_raise_irq(u8 bits);
void cpu_lower_irq(u8 bits);
// Handles the due LineEvent and schedules the next one.
void cpu_process_line_event();
void cpu_frame_loop();
void cpu_frame_loop_sound_sync();
void cpu_frame_loop_sa1();
void cpu_frame_loop_sound_sync_sa1();
// Runs one emulated frame (the compatible build's per-frame entry).
void cpu_run_frame();
// What every per-frame entry does once its core has met the frame's end:
// the 16-bit PC, the sound CPU's status, the pending word, the Super FX
// de-interleave retry.
void cpu_finish_frame();

// Running totals for the headless driver and the tests (not saved, never
// read by the emulation).
struct SchedulerCounters {
    u64 nmis_taken;
    u64 irqs_taken;
    u64 lines;
};
extern SchedulerCounters g_sched_counters;
