// Per-title adjustments applied after every cartridge configuration.
#include "core/cart_load.h"

// Only the timing every game needs is set here so far; the per-title rows
// come with the compatibility work.
void cart_apply_title_fixes(EmulatedMemory* mem) {
    g_settings.has_rtc = (mem->cart_type >> 4) == 5 ? 1 : 0;
    g_cpu.nmi_delay = 4;
    g_settings.fx_slice_exempt = 0;
    g_settings.fx_sliced = 0;
    g_settings.keep_timer_irq = 0;
    g_settings.cycles_per_line = g_settings.cycle_percent * 1368 / 100;
    g_settings.hblank_start = (g_settings.cycles_per_line * 256) / 342;
}
