// Emulated memory allocation and battery save RAM files.
#pragma once
#include "core/state.h"

int cart_alloc_memory(EmulatedMemory* mem);
void cart_free_memory(EmulatedMemory* mem);
// True when [p, p + n) lies inside one of the emulated-memory allocations,
// their paddings included (code run from a block base must stay there).
bool mem_owns_range(const void* p, size_t n);
void cart_free_pack_buffers(EmulatedMemory* mem);
int cart_save_sram(EmulatedMemory* mem, const char* path);
int cart_load_sram(EmulatedMemory* mem, const char* path);

// Bytes of save RAM the loaded game has (0 to 128 KB), from its size code.
u32 cart_sram_length();
