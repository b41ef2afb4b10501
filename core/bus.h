// Main-CPU bus over the block tables of g_mem.
#pragma once
#include "core/types.h"

u8 bus_read_byte(u32 address);
void bus_write_byte(u8 value, u32 address);
u16 bus_read_word(u32 address);
void bus_write_word(u16 value, u32 address);
void bus_locate_pc(u32 address);
u8* bus_block_base(u32 address);
u8* bus_host_pointer(u32 address);
