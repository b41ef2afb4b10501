/*
 * Main-CPU reads and writes look up the address's block in g_mem.read or g_mem.write. An entry is
 * either a host pointer, indexed by the low 16 bits of the address, or a region code, which a
 * switch turns into a device call, a save RAM access or open bus. Direct accesses take their
 * cycles from g_mem.cost, while region cases add their own amount, if any. A direct read from RAM
 * stores the current opcode in g_cpu.idle_loop_addr, and a write clears it. bus_locate_pc uses the
 * same read table to set up the pointer for instruction fetches.
 */
#include "core/bus.h"

#include "chips/c4.h"
#include "chips/dsp.h"
#include "chips/sa1.h"
#include "core/cpu_io.h"
#include "core/flavour.h"
#include "core/ppu_regs.h"
#include "core/state.h"

namespace {

// sram_mask is a power of two minus one, so larger addresses wrap inside the save RAM. A mask of 0
// sends every address to byte 0, which is why the write paths test the mask first.
inline u32 lorom_sram_offset(u32 address) { return address & g_cpu.sram_mask; }

// Each bank shows an 8 KB window at $6000, and the low four bits of the bank number pick the 8 KB
// piece: $21:6010 gives 0x6010 + 0x2000 - 0x6000 = 0x2010 before the mask.
inline u32 hirom_sram_offset(u32 address) {
    return ((address & 0x7FFF) + ((address & 0xF0000) >> 3) - 0x6000) & g_cpu.sram_mask;
}

// Signed: the high byte of a word at $7FFF lands below the window, inside the
// buffer's front padding.
inline u8& bwram_byte(u32 address) {
    return g_mem.bwram[static_cast<s32>(address & 0x7FFF) - 0x6000];
}

inline u8 open_bus(u32 address) { return static_cast<u8>(address >> 8); }

// A write into shared RAM restarts an SA-1 that is not held by the main CPU
// (the fast build has no SA-1 to wake).
inline void sa1_shared_ram_written() {
    if (kFastBuild) return;
    // The flag is set both ways: a halted SA-1 gets executing = 0, not just no wake-up.
    g_sa1.executing = g_sa1.halted ? 0 : 1;
}

// Host pointers are compared, not CPU addresses, so a write through any mirror of the watched byte
// matches. Without a table the SA-1 is left stopped.
inline void sa1_check_wait_address(const u8* host) {
    if (host == g_sa1.wait_addr[0] || host == g_sa1.wait_addr[1])
        g_sa1.executing = g_sa1.table ? 1 : 0;
}

inline bool in_sa1_wait_set() { return !kFastBuild && (g_sa1.wait_addr[0] || g_sa1.wait_addr[1]); }

u8 region_read_byte(uintptr_t code, u32 address) {
    u16 a16 = static_cast<u16>(address);
    switch (code) {
    case RegionPpuIo:
        // Inside a DMA the PPU port adds no cycles here; the CPU port region charges its 6 either
        // way.
        if (!g_cpu.in_dma) g_cpu.cycles += 6;
        return ppu_port_read(a16);
    case RegionCpuIo:
        g_cpu.cycles += 6;
        return io_port_read(a16);
    case RegionDsp:
        g_cpu.cycles += 8;
        return dsp_get_pointer(a16);
    case RegionLoRomSram:
    case RegionSa1Sram:
        g_cpu.cycles += 8;
        return g_mem.sram[lorom_sram_offset(address)];
    case RegionHiRomSram:
        g_cpu.cycles += 8;
        return g_mem.sram[hirom_sram_offset(address)];
    case RegionSharedRam:
    case RegionBwram:
        g_cpu.cycles += 8;
        return bwram_byte(address);
    case RegionC4:
        return c4_read(a16);
    default:  // open bus and the SA-1's bitmap views
        g_cpu.cycles += 8;
        return open_bus(address);
    }
}

void region_write_byte(uintptr_t code, u8 value, u32 address) {
    u16 a16 = static_cast<u16>(address);
    switch (code) {
    case RegionPpuIo:
        if (!g_cpu.in_dma) g_cpu.cycles += 6;
        ppu_port_write(value, a16);
        return;
    case RegionCpuIo:
        g_cpu.cycles += 6;
        io_port_write(value, a16);
        return;
    case RegionDsp:
        g_cpu.cycles += 8;
        dsp_set_pointer(value, a16);
        return;
    case RegionLoRomSram:
        g_cpu.cycles += 8;
        // Without save RAM the mask is 0 and so is the offset, and the write would change sram[0].
        // It is dropped, but its cycles still count.
        if (g_cpu.sram_mask) {
            g_mem.sram[lorom_sram_offset(address)] = value;
            g_cpu.save_ram_written = 1;
        }
        return;
    case RegionHiRomSram:
        g_cpu.cycles += 8;
        if (g_cpu.sram_mask) {
            g_mem.sram[hirom_sram_offset(address)] = value;
            g_cpu.save_ram_written = 1;
        }
        return;
    case RegionBwram:
        g_cpu.cycles += 8;
        bwram_byte(address) = value;
        g_cpu.save_ram_written = 1;
        return;
    case RegionSharedRam:
    case RegionSa1Sram:
        g_cpu.cycles += 8;
        g_mem.sram[a16] = value;
        sa1_shared_ram_written();
        return;
    case RegionC4:
        c4_write(value, a16);
        return;
    default:
        g_cpu.cycles += 8;
        return;
    }
}

// Host base that a region code stands for, for program-counter fetches and
// DMA sources. Open bus has none.
u8* region_base(uintptr_t code) {
    // Each window base has the window's first address taken off, so that base + a16 lands on the
    // right byte: for HiROM save RAM, $6000 gives sram - 0x6000 + 0x6000, which is sram[0]. Such a
    // base may only be used with an address inside its window.
    switch (code) {
    case RegionPpuIo: return g_mem.register_image - 0x2000;
    case RegionCpuIo: return g_mem.register_image - 0x4000;
    case RegionDsp: return g_mem.register_image - 0x6000;
    case RegionLoRomSram:
    case RegionSa1Sram: return g_mem.sram;
    case RegionHiRomSram: return g_mem.sram - 0x6000;
    case RegionC4: return g_mem.c4_ram - 0x6000;
    case RegionBwram: return g_mem.bwram - 0x6000;
    default: return nullptr;
    }
}

}  // namespace

u8 bus_read_byte(u32 address) {
    u32 block = block_of(address);
    u8* base = g_mem.read[block];
    if (!is_region(base)) {
        g_cpu.cycles += static_cast<s32>(g_mem.cost[block]);
        // The opcode's host address marks this instruction as a RAM reader. bus_write_byte and
        // bus_write_word set the field back to 0, so the mark does not outlast the next bus write.
        if (g_mem.is_ram[block])
            g_cpu.idle_loop_addr = reinterpret_cast<uintptr_t>(g_cpu.opcode_start);
        return base[a16_of(address)];
    }
    return region_read_byte(reinterpret_cast<uintptr_t>(base), address);
}

void bus_write_byte(u8 value, u32 address) {
    g_cpu.idle_loop_addr = 0;
    u32 block = block_of(address);
    u8* base = g_mem.write[block];
    if (!is_region(base)) {
        g_cpu.cycles += static_cast<s32>(g_mem.cost[block]);
        u8* host = base + a16_of(address);
        if (in_sa1_wait_set()) sa1_check_wait_address(host);
        *host = value;
        return;
    }
    region_write_byte(reinterpret_cast<uintptr_t>(base), value, address);
}

u16 bus_read_word(u32 address) {
    // The two bytes straddle an 8 KB edge, as $00:1FFF and $00:2000 do, and may belong to
    // different blocks. Each then gets its own lookup, cost and handler.
    if ((address & 0x1FFF) == 0x1FFF)
        return static_cast<u16>(bus_read_byte(address) | bus_read_byte(address + 1) << 8);
    u32 block = block_of(address);
    u8* base = g_mem.read[block];
    u32 a16 = a16_of(address);
    if (!is_region(base)) {
        g_cpu.cycles += 2 * static_cast<s32>(g_mem.cost[block]);
        if (g_mem.is_ram[block])
            g_cpu.idle_loop_addr = reinterpret_cast<uintptr_t>(g_cpu.opcode_start);
        return static_cast<u16>(base[a16] | base[a16 + 1] << 8);
    }
    uintptr_t code = reinterpret_cast<uintptr_t>(base);
    switch (code) {
    case RegionPpuIo: {
        if (!g_cpu.in_dma) g_cpu.cycles += 12;
        // The low byte is read in its own statement because a port read can change device state
        // and C++ does not fix the order in which the operands of | are evaluated. The other
        // device cases below do the same.
        u8 lo = ppu_port_read(static_cast<u16>(a16));
        return static_cast<u16>(lo | ppu_port_read(static_cast<u16>(a16 + 1)) << 8);
    }
    case RegionCpuIo: {
        g_cpu.cycles += 12;
        u8 lo = io_port_read(static_cast<u16>(a16));
        return static_cast<u16>(lo | io_port_read(static_cast<u16>(a16 + 1)) << 8);
    }
    case RegionDsp: {
        g_cpu.cycles += 16;
        u8 lo = dsp_get_pointer(static_cast<u16>(a16));
        return static_cast<u16>(lo | dsp_get_pointer(static_cast<u16>(a16 + 1)) << 8);
    }
    case RegionLoRomSram:
    case RegionSa1Sram:
        g_cpu.cycles += 16;
        // Each byte's offset is masked by itself, so a word wraps at the end of a small save RAM:
        // with a mask of 0x7FF, the word at $70:07FF takes offsets 0x7FF and 0.
        return static_cast<u16>(g_mem.sram[lorom_sram_offset(address)] |
                                g_mem.sram[lorom_sram_offset(address + 1)] << 8);
    case RegionHiRomSram:
        g_cpu.cycles += 16;
        return static_cast<u16>(g_mem.sram[hirom_sram_offset(address)] |
                                g_mem.sram[hirom_sram_offset(address + 1)] << 8);
    case RegionSharedRam:
    case RegionBwram:
        g_cpu.cycles += 16;
        return static_cast<u16>(bwram_byte(address) | bwram_byte(address + 1) << 8);
    case RegionC4: {
        u8 lo = c4_read(static_cast<u16>(a16));
        return static_cast<u16>(lo | c4_read(static_cast<u16>(a16 + 1)) << 8);
    }
    default:
        g_cpu.cycles += 16;
        return static_cast<u16>(((address & 0xFF00) | (address >> 8)) & 0xFFFF);
    }
}

void bus_write_word(u16 value, u32 address) {
    g_cpu.idle_loop_addr = 0;
    // Split where the word read splits, so that the high byte lands where the
    // read took it from ($xx:FFFF + 1 is $xx+1:0000), not at the bank start.
    if ((address & 0x1FFF) == 0x1FFF) {
        bus_write_byte(static_cast<u8>(value), address);
        bus_write_byte(static_cast<u8>(value >> 8), address + 1);
        return;
    }
    u32 block = block_of(address);
    u8* base = g_mem.write[block];
    u32 a16 = a16_of(address);
    u8 lo = static_cast<u8>(value), hi = static_cast<u8>(value >> 8);
    if (!is_region(base)) {
        g_cpu.cycles += 2 * static_cast<s32>(g_mem.cost[block]);
        if (in_sa1_wait_set()) sa1_check_wait_address(base + a16);
        base[a16] = lo;
        base[(a16 + 1) & 0xFFFF] = hi;
        return;
    }
    uintptr_t code = reinterpret_cast<uintptr_t>(base);
    u16 a16_next = static_cast<u16>(a16 + 1);
    switch (code) {
    case RegionPpuIo:
        if (!g_cpu.in_dma) g_cpu.cycles += 12;
        ppu_port_write(lo, static_cast<u16>(a16));
        ppu_port_write(hi, a16_next);
        return;
    case RegionCpuIo:
        g_cpu.cycles += 12;
        io_port_write(lo, static_cast<u16>(a16));
        io_port_write(hi, a16_next);
        return;
    case RegionDsp:
        g_cpu.cycles += 16;
        dsp_set_pointer(lo, static_cast<u16>(a16));
        dsp_set_pointer(hi, a16_next);
        return;
    case RegionLoRomSram:
        g_cpu.cycles += 16;
        if (g_cpu.sram_mask) {
            g_mem.sram[lorom_sram_offset(address)] = lo;
            g_mem.sram[lorom_sram_offset(address + 1)] = hi;
            g_cpu.save_ram_written = 1;
        }
        return;
    case RegionHiRomSram:
        g_cpu.cycles += 16;
        if (g_cpu.sram_mask) {
            g_mem.sram[hirom_sram_offset(address)] = lo;
            g_mem.sram[hirom_sram_offset(address + 1)] = hi;
            g_cpu.save_ram_written = 1;
        }
        return;
    case RegionBwram:
        g_cpu.cycles += 16;
        bwram_byte(address) = lo;
        bwram_byte(address + 1) = hi;
        g_cpu.save_ram_written = 1;
        return;
    case RegionSharedRam:
    case RegionSa1Sram:
        g_cpu.cycles += 8;
        g_mem.sram[a16] = lo;
        g_mem.sram[a16_next] = hi;
        sa1_shared_ram_written();
        return;
    case RegionC4:
        c4_write(lo, static_cast<u16>(a16));
        c4_write(hi, a16_next);
        return;
    default:
        g_cpu.cycles += 16;
        return;
    }
}

void bus_locate_pc(u32 address) {
    u32 block = block_of(address);
    u8* base = g_mem.read[block];
    s32 cost;
    if (!is_region(base)) {
        cost = static_cast<s32>(g_mem.cost[block]);
    } else {
        uintptr_t code = reinterpret_cast<uintptr_t>(base);
        base = region_base(code);
        // The program counter can land in a region without a host base. Save RAM then stands in,
        // so that pc_ptr is not built from null.
        if (!base) base = g_mem.sram;
        cost = (code == RegionPpuIo || code == RegionCpuIo) ? 6 : 8;
    }
    g_cpu.pc_block_base = base;
    // pc_ptr minus pc_block_base gives back the 16-bit program counter, so both have to come from
    // the same base and change together.
    g_cpu.pc_ptr = base + a16_of(address);
    g_cpu.pc_cost = cost;
    g_cpu.pc_cost_double = 2 * cost;
}

// Follows the read table only, adds no cycles and calls no port handler: for a port region the
// caller gets a base into register_image. Null means that the region has no host base.
u8* bus_block_base(u32 address) {
    u8* base = g_mem.read[block_of(address)];
    if (!is_region(base)) return base;
    return region_base(reinterpret_cast<uintptr_t>(base));
}

u8* bus_host_pointer(u32 address) {
    u8* base = bus_block_base(address);
    // Null is passed on as it is, since adding the offset would turn it into a pointer that looks
    // valid.
    return base ? base + a16_of(address) : nullptr;
}
