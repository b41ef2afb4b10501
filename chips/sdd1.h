// S-DD1 bank mapping and decompressor.
#pragma once
#include <cstddef>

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

// $4800-$4803 cleared, $4804-$4807 = 0..3 and each bank set mapped.
void sdd1_reset();
// Bank set `set` (banks $C0+16*set..$CF+16*set) reads 1 MB chunk `value`.
void sdd1_map_bank_set(u32 set, u8 value);
// Rebuilds the mapping from the stored $4804-$4807 (after a freeze load).
void sdd1_remap();

// Decompresses `length` bytes (0 means 65536) of the stream at `in`. The
// input is bounded by the emulated memory area that holds `in`; bytes past
// its end, or of a pointer outside every known area, read as 0.
void sdd1_unpack(u8* out, const u8* in, u32 length);
// The same over an input of `in_size` bytes.
void sdd1_unpack_bounded(u8* out, const u8* in, size_t in_size, u32 length);

// Byte-at-a-time form over a bounded input, and the single-bit decoder the
// two share (plane 0-7).
void sdd1_begin_stream(const u8* in, size_t in_size);
u8 sdd1_decode_byte();
u32 sdd1_decode_bit(u32 plane);
