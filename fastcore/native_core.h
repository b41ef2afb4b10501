// The native ARM 65c816 core of the fast build (ARM builds only): the two
// variants of its frame, the tables the handlers fill, native_run_frame and
// the start-up check of how the processor stores pc.
#pragma once
#include "core/state.h"

// 256 handler addresses indexed by opcode.
struct NativeOpcodeTable {
    const void* handler[256];
};

extern "C" {
// Run instructions until EndOfFrame, the registers in MainCpuState at the end.
void native_run_frame_batched_apu(MainCpuState* state);  // native sound core
void native_run_frame_stepped_apu(MainCpuState* state);  // portable sound core

// Each variant's four tables by index (M << 1 | X); E=1 uses index 3.
extern const NativeOpcodeTable* native_tables_a[4];
extern const NativeOpcodeTable* native_tables_b[4];
extern const NativeOpcodeTable native_table_a_m1x1, native_table_a_m1x0, native_table_a_m0x0,
    native_table_a_m0x1;
extern const NativeOpcodeTable native_table_b_m1x1, native_table_b_m1x0, native_table_b_m0x0,
    native_table_b_m0x1;

// What a store of pc adds to the store's own address (ARM926 12, qemu 8).
int native_pc_store_offset();
}

// The offset the core's memory calls were built for.
int native_pc_store_offset_expected();
// Start-up check: true when the processor stores pc as the build expects;
// otherwise prints what it found and returns false (the program stops).
bool native_core_probe();

// Per-frame entry of the fast build, in place of cpu_run_frame.
void native_run_frame();
// The native core reaches the cartridge's DSP chip through the CPU record:
// copies the pair of routines the cartridge installed there.
void native_use_cartridge_dsp();

#if defined(NATIVE_CORE_CHECKS)
extern "C" {
// Calls from the core into C, and those made with sp not 8-byte aligned;
// the idle detector's recorded address as the last register store found it
// (the store keeps only whether it is armed).
struct NativeCoreChecks {
    u32 call_outs;
    u32 misaligned;
    uintptr_t idle_addr;
};
extern NativeCoreChecks native_core_checks;

enum NativeRoutine : u32 {
    NativeLocatePc = 0,
    NativeReadByte = 1,
    NativeReadWord = 2,
    NativeWriteByte = 3,
    NativeWriteWord = 4,
};

// One memory routine run with r4 = flags, r5-r9 = kept, r10-r12 and the
// cycles from g_cpu (and back into g_cpu afterwards).
struct NativeMemoryCall {
    u32 routine;
    u32 r0, r1;      // arguments; r0 = the result
    u32 flags;       // NativeFlagWord in and out
    u32 kept[5];     // r5-r9: must come back unchanged
    u32 state;       // r14 after the call: must still be &g_cpu
    s32 sp_delta;    // sp after - sp before: must be 0
};
void native_memory_trampoline(NativeMemoryCall* call);
}
#endif
