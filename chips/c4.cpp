#include "chips/c4.h"

#include "core/state.h"

// Plain RAM behaviour over the C4 window until the command processor is in.
u8 c4_read(u16 a16) { return g_mem.c4_ram[(a16 - 0x6000) & 0x1FFF]; }
void c4_write(u8 value, u16 a16) { g_mem.c4_ram[(a16 - 0x6000) & 0x1FFF] = value; }

void c4_reset() {}
