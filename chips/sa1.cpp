#include "chips/sa1.h"

Sa1State g_sa1;
Sa1RegisterBank g_sa1_regs;

// The SA-1 comes with the coprocessor work.
void sa1_init() {}
void sa1_run() {}
