// Picture-processor register ports ($2000-$3FFF) as seen from the bus.
#pragma once
#include "core/ppu_state.h"
#include "core/types.h"

u8 ppu_port_read(u16 a16);
void ppu_port_write(u8 value, u16 a16);
// A write to B-bus address $21xx (xx = b), as ppu_port_write does it.
void ppu_b_bus_write(u8 value, u8 b);

// Handlers DMA reuses for its fast paths.
void ppu_oam_data_write(u8 value);
// The n bytes written to the OAM data port one after another.
void ppu_oam_data_write_run(const u8* data, u32 n);
void ppu_write_cgdata(u8 value);

// The VRAM word address the data ports reach after address remapping.
inline u16 ppu_vram_remap(u16 a) {
    if (!g_ppu.vram_remap_size) return a;
    u32 mask = g_ppu.vram_remap_mask;
    u32 size = g_ppu.vram_remap_size;
    u32 shift = g_ppu.vram_remap_shift & 15;
    u32 low = a & mask;
    return static_cast<u16>((a & ~mask) + (low >> shift) + ((low & (size - 1)) << 3));
}

// Stores one VRAM byte and forgets the decoded tiles that cover it.
void ppu_vram_store(u32 offset, u8 value);
