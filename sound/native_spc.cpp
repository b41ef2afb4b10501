/*
 * Matches g_spc.native_table to the current clock multiplier, with compile-time layout checks
 * where EMU_NATIVE_SPC is defined and a null table where it is not.
 */
#include "sound/native_spc.h"

#include <cstddef>

#include "core/state.h"

#if defined(EMU_NATIVE_SPC)
// The core writes these MainCpuState words at fixed offsets.
static_assert(offsetof(MainCpuState, apu_mode) == 120, "apu_mode offset used by the native core");
static_assert(offsetof(MainCpuState, sound_cycles) == 124, "sound_cycles offset used by the native core");
// 256 handlers in 1024 bytes means pointers must be 4 bytes wide.
static_assert(sizeof(NativeSpcOpcodeTable) == 1024, "table layout");

bool native_spc_available() { return true; }

const NativeSpcOpcodeTable* native_spc_table_for(s32 multiplier) {
    switch (multiplier) {
    case 13: return &native_spc_table_13;
    case 14: return &native_spc_table_14;
    case 15: return &native_spc_table_15;
    default: return &native_spc_table_21;
    }
}
#else
bool native_spc_available() { return false; }

const NativeSpcOpcodeTable* native_spc_table_for(s32) { return nullptr; }
#endif

// Call after changing clock_multiplier, or the table keeps the old costs.
void native_spc_select_table() { g_spc.native_table = native_spc_table_for(g_spc.clock_multiplier); }
