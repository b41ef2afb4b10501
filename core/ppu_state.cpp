#include "core/ppu_state.h"

#include <cstring>

#include "core/state.h"

PpuState g_ppu;

// Power-on state; the full reset (register image, renderer flags, palette)
// comes with the picture-processor register work.
void ppu_reset() {
    memset(&g_ppu, 0, sizeof g_ppu);
    g_ppu.vram_step = 1;
    g_ppu.screen_height = 224;
    g_ppu.forced_blank = 1;
    g_ppu.h_irq_cycle = static_cast<s16>(g_settings.cycles_per_line + 1);
}

void ppu_apply_brightness() {}
