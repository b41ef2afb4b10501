#include "sound/spc.h"

#include "core/state.h"

// The sound CPU comes with the sound work; until then the ports read back
// what the main CPU wrote, as a silent sound CPU's boot program would not.
namespace {
u8 g_ports[4];
}

int spc_alloc_memory() { return 1; }
void spc_free_memory() {}
void spc_reset() {
    g_cpu.apu_mode = g_settings.sound_mode;
    g_cpu.sound_cycles = 0;
    for (u8& p : g_ports) p = 0;
}
void spc_catch_up(s32 target) {
    if (g_cpu.sound_cycles < target) g_cpu.sound_cycles = target;
}
void spc_tick_timers(s32) {}
u8 spc_output_port(u32 n) { return g_ports[n & 3]; }
void spc_input_port_write(u32 n, u8 value) { g_ports[n & 3] = value; }
