#include "core/cpu_io.h"

#include "core/state.h"

// The CPU's own registers come with the I/O register work; until then they
// behave as the register image.
u8 io_port_read(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }
void io_port_write(u8 value, u16 a16) { g_mem.register_image[a16 & 0x7FFF] = value; }

void io_joypad_autoread() {}
