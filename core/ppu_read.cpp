#include "core/ppu_regs.h"

#include "core/state.h"

// Register reads come with the picture-processor register work; until then
// the last written value is what the port shows.
u8 ppu_port_read(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }
