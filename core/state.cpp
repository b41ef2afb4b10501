/*
 * Defines the shared records and pointers declared in core/state.h and supplies the starting
 * values for the settings. As globals they begin as zero or null, so the settings are usable only
 * once core_settings_defaults has run. On 32-bit ARM it also pins the layout of the main CPU
 * record at compile time, because the assembly reaches the fields by fixed offset.
 */
#include "core/state.h"

#include <cstring>

MainCpuState g_cpu;
CoreSettings g_settings;
EmulatedMemory g_mem;
u8* g_sram_ptr;
u8* g_rom_ptr;
u8* g_rom_buffer;
u8 compat_options[12];

// Clears the whole record first, so any option not assigned below, such as the force_ flags, ends
// up off. Calling it again discards choices made since.
void core_settings_defaults(CoreSettings* s) {
    memset(s, 0, sizeof *s);
    s->idle_skip = 1;
    s->cycles_per_line = 1368;
    // Follows from the line length: 1368 * 256 / 342 = 1024, the same ratio cart_apply_title_fixes
    // applies.
    s->hblank_start = 1024;
    s->cycle_percent = 100;
    s->frame_time_pal = 20000;
    s->frame_time_ntsc = 16667;
    // Starts equal to the NTSC time, matching pal, which the memset left at 0.
    s->frame_time = 16667;
    s->idle_skip_default = 1;
    s->output_rate = 22050;
    s->palette_recompute = 1;
    s->core_select = 1;
    s->speed_hacks = 1;
}

#if defined(__arm__)
// The native cores move these fields as whole words; keep them where they are.
#include <cstddef>
static_assert(offsetof(MainCpuState, pending) == 0, "pending");
static_assert(offsetof(MainCpuState, skip_next_branch) == 4, "flags bytes");
// Offsets 8 to 35 are the seven words moved as a block, so a field inserted among them would shift
// every register after it.
static_assert(offsetof(MainCpuState, pb) == 8, "register block");
static_assert(offsetof(MainCpuState, db) == 9, "db");
static_assert(offsetof(MainCpuState, p) == 10, "p");
static_assert(offsetof(MainCpuState, a) == 12, "a");
static_assert(offsetof(MainCpuState, d) == 14, "d");
static_assert(offsetof(MainCpuState, x) == 16, "x");
static_assert(offsetof(MainCpuState, s) == 18, "s");
static_assert(offsetof(MainCpuState, y) == 20, "y");
static_assert(offsetof(MainCpuState, pc) == 22, "pc");
static_assert(offsetof(MainCpuState, pc_ptr) == 24, "pc_ptr");
static_assert(offsetof(MainCpuState, cycles) == 28, "cycles");
static_assert(offsetof(MainCpuState, pc_block_base) == 32, "pc_block_base");
static_assert(offsetof(MainCpuState, opcode_start) == 36, "opcode_start");
static_assert(offsetof(MainCpuState, idle_loop_addr) == 40, "idle_loop_addr");
static_assert(offsetof(MainCpuState, next_event) == 48, "next_event");
static_assert(offsetof(MainCpuState, line) == 52, "line");
static_assert(offsetof(MainCpuState, pc_cost) == 56, "pc_cost");
static_assert(offsetof(MainCpuState, in_dma) == 80, "in_dma");
static_assert(offsetof(MainCpuState, native_table) == 84, "native_table");
static_assert(offsetof(MainCpuState, read_table) == 92, "read_table");
static_assert(offsetof(MainCpuState, save_ram) == 108, "save_ram");
static_assert(offsetof(MainCpuState, sram_mask) == 116, "sram_mask");
static_assert(offsetof(MainCpuState, apu_mode) == 120, "apu_mode");
static_assert(offsetof(MainCpuState, sound_cycles) == 124, "sound_cycles");
static_assert(offsetof(MainCpuState, dsp_read) == 128, "dsp_read");
static_assert(offsetof(MainCpuState, native_flags_shadow) == 136, "native_flags_shadow");
static_assert(offsetof(MainCpuState, native_limit) == 140, "native_limit");
static_assert(sizeof(void*) == 4, "32-bit target");
#endif
