#include "chips/sa1.h"

Sa1State g_sa1;
Sa1RegisterBank g_sa1_regs;

// The SA-1 comes with the coprocessor work.
void sa1_init() {}
void sa1_run() {}
void sa1_register_write(u8, u16) {}
u8 sa1_register_read(u16) { return 0; }
