#include "chips/sdd1.h"

u8 sdd1_dma_buffer[0x10000];

// The S-DD1 comes with the coprocessor work.
void sdd1_reset() {}
void sdd1_map_bank_set(u32, u8) {}
void sdd1_unpack(u8*, const u8*, u32) {}
