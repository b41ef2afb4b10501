/*
 * Sets up a Super FX over the machine's own ROM, save RAM and register image, and works it through
 * port writes as the main CPU does. fx_test_setup comes first; a program is then copied to ROM,
 * registers are set, and the write to the high byte of R15 sets it going. Results are read
 * straight from the register image, not through the port.
 */
#include "support/superfx_fixture.h"

#include <cstring>

#include "core/ppu_regs.h"
#include "core/state.h"
#include "support/machine.h"

void fx_test_setup(u32 rom_banks, u32 ram_banks) {
    test_machine_init();
    g_settings.has_superfx = 1;
    memset(g_mem.rom, 0, 0x40000);
    memset(g_mem.sram, 0, kSramSize);
    g_superfx_config.register_space = g_mem.register_image + 0x3000;
    g_superfx_config.ram = g_mem.sram;
    g_superfx_config.rom = g_mem.rom;
    g_superfx_config.rom_banks = rom_banks;
    g_superfx_config.ram_banks = ram_banks;
    g_superfx_config.speed_mode = 0;
    fx_configure(&g_superfx_config);
    fx_test_write(0x303A, 0x18);
    fx_test_write(0x3034, 0x40);
}

void fx_test_write(u16 address, u8 value) { ppu_port_write(value, address); }
u8 fx_test_image(u16 address) { return g_mem.register_image[address]; }

void fx_test_set_reg(int n, u16 value) {
    // Register n takes two bytes from 0x3000 + 2 * n, low byte first, so R15 is at 0x301E and
    // 0x301F.
    fx_test_write(static_cast<u16>(0x3000 + 2 * n), static_cast<u8>(value));
    // The high byte of R15 starts the chip: write it only through fx_test_start.
    if (n != 15) fx_test_write(static_cast<u16>(0x3001 + 2 * n), static_cast<u8>(value >> 8));
}

u16 fx_test_reg(int n) {
    return static_cast<u16>(fx_test_image(static_cast<u16>(0x3000 + 2 * n)) |
                            fx_test_image(static_cast<u16>(0x3001 + 2 * n)) << 8);
}

u16 fx_test_sfr() { return static_cast<u16>(fx_test_image(0x3030) | fx_test_image(0x3031) << 8); }

void fx_test_program(u16 address, const std::vector<u8>& code) {
    memcpy(g_mem.rom + address, code.data(), code.size());
}

void fx_test_start(u16 address) {
    fx_test_write(0x301E, static_cast<u8>(address));
    fx_test_write(0x301F, static_cast<u8>(address >> 8));
}

void fx_test_run(const std::vector<u8>& code, u16 flags) {
    fx_test_program(0x8000, code);
    // The mask keeps the four condition flags and drops kFxGo, so that the chip starts only from
    // fx_test_start.
    fx_test_write(0x3030, static_cast<u8>(flags & 0x1E));
    fx_test_write(0x3031, static_cast<u8>(flags >> 8));
    fx_test_start(0x8000);
}
