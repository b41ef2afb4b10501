// The native ARM sound-CPU core: one handler set per master-cycle
// multiplier, chosen through SoundCpuRegisters.native_table. Built into the
// ARM targets only (EMU_NATIVE_SPC); elsewhere native_spc_run is the
// portable stand-in of sound/spc.cpp and no tables exist.
#pragma once
#include "core/types.h"
#include "sound/spc.h"

// Entry op: the handler of opcode op (addresses inside the core).
struct NativeSpcOpcodeTable {
    const void* handler[256];
};

extern "C" {
extern const NativeSpcOpcodeTable native_spc_table_13;
extern const NativeSpcOpcodeTable native_spc_table_14;
extern const NativeSpcOpcodeTable native_spc_table_15;
extern const NativeSpcOpcodeTable native_spc_table_21;
// The core's $F3 read: what sdsp_read_register returns.
u8 native_spc_read_dsp();
}

// True where the hand-written core is built in.
bool native_spc_available();
// The handler set for a multiplier: 13, 14 and 15 have their own, any
// other value gets the 21-cycle set. Null without the native core.
const NativeSpcOpcodeTable* native_spc_table_for(s32 multiplier);
// g_spc.native_table = the set for g_spc.clock_multiplier (the resume step;
// the core also picks one by itself when native_table is still null).
void native_spc_select_table();
