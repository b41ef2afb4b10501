#include "core/ppu_regs.h"

#include "core/state.h"

// Every register write is mirrored into the register image; the handlers
// that act on the value come with the picture-processor register work.
void ppu_port_write(u8 value, u16 a16) { g_mem.register_image[a16 & 0x7FFF] = value; }
