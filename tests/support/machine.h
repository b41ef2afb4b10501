// Test fixture helpers over the global machine records.
#pragma once
#include <string>

#include "core/state.h"

// Allocates emulated memory once per process and clears the records.
void test_machine_init();
// Every block plain RAM over a 16 MB host buffer, cost 8, idle skip off.
u8* test_flat_map();
// A quiet host port over the flat map, bank 0 filled with NOPs; returns the map.
u8* test_nop_machine();
// Map one 4 KB block (read and write entries) to a region code or host base.
void test_map_block(u32 block, u8* read, u8* write, u32 cost, u8 is_ram);
// test_nop_machine with the reset vector at $8000 and both NMI and both IRQ
// vectors (native and emulation) at the given handlers, then reset with an
// NMI delay of 4; returns the map.
u8* test_interrupt_machine(u16 nmi_handler, u16 irq_handler);
// A fresh machine running the image at `path` as the test driver runs one:
// sound per line, a quiet host port, the renderer ready and transparencies
// as given. False where the sound memory, the renderer or the image cannot
// be had.
bool test_start_rom(const std::string& path, bool transparencies);
// test_machine_init with the host port, the picture unit and DMA reset, for
// the tests that drive the I/O ports themselves.
void test_io_machine();
