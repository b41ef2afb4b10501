// Super FX test machine: a configured chip with its program in ROM bank $40
// and the main CPU's side of the register space.
#pragma once
#include <initializer_list>
#include <vector>

#include "chips/superfx.h"
#include "core/types.h"

// SFR flag bits as the main CPU reads them.
constexpr u16 kFxZ = 0x02, kFxCy = 0x04, kFxS = 0x08, kFxOv = 0x10, kFxGo = 0x20;

// Machine reset with a Super FX of rom_banks 32 KB banks and ram_banks RAM
// banks; SCMR gets RAN and RON, PBR is $40 (ROM offset 0).
void fx_test_setup(u32 rom_banks = 32, u32 ram_banks = 1);
// Main-CPU write and read of the register space ($3000-$32FF).
void fx_test_write(u16 address, u8 value);
u8 fx_test_image(u16 address);
void fx_test_set_reg(int n, u16 value);
u16 fx_test_reg(int n);
u16 fx_test_sfr();
// Program bytes into bank $40 at address (ROM offset address).
void fx_test_program(u16 address, const std::vector<u8>& code);
// Writes R15 = address (high byte last), which starts the chip.
void fx_test_start(u16 address);
// Loads code at $8000, sets the input flags and starts it.
void fx_test_run(const std::vector<u8>& code, u16 flags = 0);
