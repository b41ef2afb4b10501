/*
 * Connects the C++ side to the assembly CPU cores: it checks what they assume, gives them the DSP
 * handlers and runs them a frame at a time. Layout assumptions stop the build when broken, while
 * the processor's own behaviour has to be probed at run time, before the first frame. The handlers
 * travel through g_cpu, the record the cores work on.
 */
#include "fastcore/native_core.h"

#include <cstddef>
#include <cstdio>

#include "chips/dsp.h"
#include "core/cpu_sched.h"

// Offsets the assembly uses (fastcore/native_core.inc) beyond those checked
// beside the record in core/state.cpp.
static_assert(offsetof(MainCpuState, irq_sources) == 6, "irq_sources");
static_assert(offsetof(MainCpuState, wai_flag) == 7, "wai_flag");
static_assert(offsetof(MainCpuState, idle_counter) == 44, "idle_counter");
static_assert(offsetof(MainCpuState, pc_cost_double) == 60, "pc_cost_double");
static_assert(offsetof(MainCpuState, nmi_countdown) == 72, "nmi_countdown");
static_assert(offsetof(MainCpuState, irq_countdown) == 76, "irq_countdown");
static_assert(offsetof(MainCpuState, save_ram_written) == 82, "save_ram_written");
static_assert(offsetof(MainCpuState, brk_seen) == 83, "brk_seen");
static_assert(offsetof(MainCpuState, write_table) == 96, "write_table");
static_assert(offsetof(MainCpuState, cost_table) == 100, "cost_table");
static_assert(offsetof(MainCpuState, ram_flags) == 104, "ram_flags");
static_assert(offsetof(MainCpuState, bw_ram) == 112, "bw_ram");
static_assert(offsetof(MainCpuState, dsp_write) == 132, "dsp_write");
// Three pointers come before sram, so 12 holds only with four-byte pointers.
static_assert(offsetof(EmulatedMemory, sram) == 12, "sram");
static_assert(offsetof(EmulatedMemory, bwram) == 16, "bwram");
static_assert(offsetof(EmulatedMemory, register_image) == 20, "register_image");
static_assert(offsetof(EmulatedMemory, c4_ram) == 24, "c4_ram");
static_assert(sizeof(NativeOpcodeTable) == 1024, "table layout");
#if defined(NATIVE_CORE_CHECKS)
static_assert(offsetof(NativeMemoryCall, flags) == 12, "call flags");
static_assert(offsetof(NativeMemoryCall, kept) == 16, "call kept");
static_assert(offsetof(NativeMemoryCall, state) == 36, "call state");
static_assert(offsetof(NativeMemoryCall, sp_delta) == 40, "call sp");
#endif

int native_pc_store_offset_expected() { return NATIVE_PC_STORE_OFFSET; }

// ARM processors differ in how far ahead the stored pc value points, and the assembly is built for
// one distance. A false result means the cores must not be run.
bool native_core_probe() {
    int found = native_pc_store_offset();
    printf("native core: the processor stores pc + %d\n", found);
    // Pushes the line out ahead of the message on stderr, which is not held back by stdout's
    // buffer.
    fflush(stdout);
    if (found == NATIVE_PC_STORE_OFFSET) return true;
    fprintf(stderr,
            "native core: this build needs a processor that stores pc + %d (found pc + %d); "
            "it cannot run here\n",
            NATIVE_PC_STORE_OFFSET, found);
    return false;
}

// Takes a copy of the current handlers, so it must be called again whenever they change, as when
// cart_apply_title_fixes selects the DSP-2 pair.
void native_use_cartridge_dsp() {
    g_cpu.dsp_read = reinterpret_cast<const void*>(dsp_get_pointer);
    g_cpu.dsp_write = reinterpret_cast<const void*>(dsp_set_pointer);
}

// A nonzero core_select, the default, picks the batched variant. Either way cpu_finish_frame runs
// once, after the core returns.
void native_run_frame() {
    MainCpuState& c = g_cpu;
    if (g_settings.core_select)
        native_run_frame_batched_apu(&c);
    else
        native_run_frame_stepped_apu(&c);
    cpu_finish_frame();
}
