// S-DD1 bank mapping and decompressor.
#pragma once
#include "core/types.h"

// One record of the graphics pack index: the DMA key, the data offset and
// a third word.
struct Sdd1PackEntry {
    u32 key;
    u32 offset;
    u32 extra;
};

// Where decompressed DMA data is produced (64 KB).
extern u8 sdd1_dma_buffer[0x10000];

void sdd1_reset();
void sdd1_map_bank_set(u32 set, u8 value);
void sdd1_unpack(u8* out, const u8* in, u32 length);
