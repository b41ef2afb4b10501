// Emulated memory allocation and battery save RAM files.
#pragma once
#include "core/state.h"

int cart_alloc_memory(EmulatedMemory* mem);
void cart_free_memory(EmulatedMemory* mem);
void cart_free_pack_buffers(EmulatedMemory* mem);
int cart_save_sram(EmulatedMemory* mem, const char* path);
int cart_load_sram(EmulatedMemory* mem, const char* path);

// Bytes of save RAM the loaded game has (0 to 128 KB), from its size code.
u32 cart_sram_length();
