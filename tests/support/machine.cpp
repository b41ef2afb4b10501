/*
 * Puts the global machine records into a known state for a test, then lays a flat memory,
 * interrupt vectors or a loaded cartridge over them. The fixtures stack on one clearing step, so
 * calling one replaces the settings and map left by the one before. Emulated memory is allocated
 * once and its contents are not cleared here, apart from the bank that is filled with NOPs.
 */
#include "support/machine.h"

#include <cstdlib>
#include <cstring>

#include "chips/sa1.h"
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/memory.h"
#include "core/ppu_state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "sound/spc.h"

void test_machine_init() {
    static bool allocated = false;
    if (!allocated) {
        allocated = cart_alloc_memory(&g_mem) == 1 && spc_alloc_memory() == 1;
        if (!allocated) abort();
    }
    memset(&g_cpu, 0, sizeof g_cpu);
    core_settings_defaults(&g_settings);
    memset(&g_sa1, 0, sizeof g_sa1);
    memset(compat_options, 0, sizeof compat_options);
    compat_options[CompatSramFill] = 0x60;
    for (u32 b = 0; b < kBlockCount; b++) {
        g_mem.read[b] = g_mem.write[b] = region_entry(RegionOpenBus);
        g_mem.cost[b] = 8;
        g_mem.is_ram[b] = g_mem.is_rom[b] = 0;
    }
    g_mem.sram_size_code = 0;
    g_mem.rom_path[0] = 0;
}

u8* test_flat_map() {
    static u8* flat = static_cast<u8*>(calloc(1, 0x1000000 + 0x10));
    for (u32 b = 0; b < kBlockCount; b++) {
        // Sixteen 4 KB blocks make a bank, so b >> 4 is the bank: block 0x123 gets flat +
        // 0x120000. The base is the bank's, not the block's, so a 16-bit offset indexes it
        // directly.
        u8* base = flat + ((b >> 4) << 16);
        test_map_block(b, base, base, 8, 0);
    }
    return flat;
}

void test_map_block(u32 block, u8* read, u8* write, u32 cost, u8 is_ram) {
    g_mem.read[block] = read;
    g_mem.write[block] = write;
    g_mem.cost[block] = cost;
    g_mem.is_ram[block] = is_ram;
}

u8* test_nop_machine() {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    u8* flat = test_flat_map();
    memset(flat, 0xEA, 0x10000);
    return flat;
}

u8* test_interrupt_machine(u16 nmi_handler, u16 irq_handler) {
    u8* flat = test_nop_machine();
    auto vector = [flat](u32 at, u16 to) {
        flat[at] = static_cast<u8>(to);
        flat[at + 1] = static_cast<u8>(to >> 8);
    };
    // Vectors go in before the reset, because the reset takes its start address from 0xFFFC.
    vector(0xFFFC, 0x8000);
    vector(0xFFFA, nmi_handler);
    vector(0xFFEA, nmi_handler);
    vector(0xFFFE, irq_handler);
    vector(0xFFEE, irq_handler);
    g_cpu.nmi_delay = 4;
    cpu_reset_machine();
    return flat;
}

bool test_start_rom(const std::string& path, bool transparencies) {
    test_machine_init();
    if (!spc_alloc_memory()) return false;
    // Settings change only after test_machine_init, which would put the defaults back over them.
    g_settings.sound_mode = SoundPerLine;
    g_settings.transparencies = transparencies;
    host_port_reset();
    g_host.quiet = true;
    return gfx_init() && cart_load(&g_mem, path.c_str());
}

void test_io_machine() {
    test_machine_init();
    host_port_reset();
    ppu_reset();
    dma_reset();
}
