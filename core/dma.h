// General DMA and HDMA channels.
#pragma once
#include "core/types.h"

struct DmaChannel {
    u8 reverse;
    u8 fixed;
    u8 decrement;
    u8 mode;
    u8 a_bank;
    u16 a_addr;
    u16 hdma_table_addr;
    u8 b_addr;
    u16 size;
    u8 hdma_indirect;
    u16 hdma_data_addr;
    u8 hdma_indirect_bank;
    u8 hdma_single;
    u8 hdma_lines;
    u8 hdma_first;
};

extern DmaChannel g_dma[8];
// Where each channel's next HDMA data byte is read and where its current
// entry's data began (addresses in the entry's data bank). They are kept as
// bus addresses rather than host pointers so that data in a block without
// host memory reads open bus and data crossing a 4 KB block follows the map.
extern u16 hdma_current_addr[8];
extern u16 hdma_entry_addr[8];
// 0 once the channel's registers were written: the position is recomputed.
extern u8 hdma_position_known[8];

void dma_reset();
void dma_transfer(u32 channel);
// A $420B write: a general DMA on each selected channel in turn, but for
// the channels that HDMA set up or ran while the earlier ones moved.
void dma_start_channels(u8 channels);
void hdma_start();
// Runs the active channels for one line; returns the channels still active.
u8 hdma_line(u8 mask);

// The VRAM data-port writes without the register-image store.
void dma_vram_write_low(u8 value);
void dma_vram_write_low_remapped(u8 value);
void dma_vram_write_high(u8 value);
void dma_vram_write_high_remapped(u8 value);
s32 dma_compare_pack_key(u32 a, u32 b);
