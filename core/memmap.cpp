// Memory-map layouts: each builder fills the read, cost, is-RAM and is-ROM
// tables for one cartridge mapping; cart_protect_rom_blocks derives the
// write table from them.
#include <cassert>
#include <cstring>
#include <initializer_list>

#include "chips/sa1.h"
#include "core/cart_load.h"
#include "core/flavour.h"

namespace {

// A block is 4 KB, so the index is the bank followed by the top hex digit of the address: $7E:2000
// gives 0x7E2. `a16` is not masked and must stay below 0x10000, or its upper bits would mix into
// the bank.
inline u32 block_index(u32 bank, u32 a16) { return ((bank & 0xFF) << 4) | (a16 >> 12); }

void set_block(EmulatedMemory* m, u32 blk, u8* entry, u32 cost, u8 ram, u8 rom) {
    // The native core reads and writes aligned words as halfwords.
    assert(is_region(entry) || (reinterpret_cast<uintptr_t>(entry) & 1) == 0);
    // The entry is either a region code or a host pointer biased so that adding the 16-bit address
    // gives the byte. The write table is left alone here; it is derived once the layout is
    // complete.
    m->read[blk] = entry;
    m->cost[blk] = cost;
    m->is_ram[blk] = ram;
    m->is_rom[blk] = rom;
}

// `first` is the host byte of address bank:lo; the range lo..hi is contiguous.
void map_host(EmulatedMemory* m, u32 bank, u32 lo, u32 hi, u8* first, u32 cost, u8 ram) {
    // Taking `lo` off once lets all blocks of the range share one entry. Save RAM mapped at $6000
    // is stored as sram - 0x6000, so address $6123 lands on sram + 0x123. `hi` is exclusive. The
    // blocks are not marked as ROM, so they stay writable.
    u8* base = first - lo;
    for (u32 a = lo; a < hi; a += 0x1000) set_block(m, block_index(bank, a), base, cost, ram, 0);
}

// For ranges handled by code instead of plain memory. The code takes the pointer's place in the
// table, and is_region tells the two apart.
void map_code(EmulatedMemory* m, u32 bank, u32 lo, u32 hi, RegionCode code, u32 cost, u8 ram) {
    for (u32 a = lo; a < hi; a += 0x1000) set_block(m, block_index(bank, a), region_entry(code), cost, ram, 0);
}

// Mirrors offsets past the image back into it: with a 1 MB image, 0x150000 becomes 0x50000. With
// nothing loaded the result is 0, which also avoids a division by zero.
inline u32 rom_mod(const EmulatedMemory* m, u32 x) {
    u32 size = m->loaded_size > 0 ? static_cast<u32>(m->loaded_size) : 0;
    return size ? x % size : 0;
}

// ROM from image offset `offset` at bank:lo, contiguous up to hi. A range
// whose end would run past the buffer (only images of odd sizes near the
// 6 MB limit) wraps by 8 KB pieces inside the image instead.
void map_rom(EmulatedMemory* m, u32 bank, u32 lo, u32 hi, u32 offset) {
    // Each pass fills two 4 KB blocks from one 8 KB piece, so `lo` and `hi` must be multiples of
    // 0x2000.
    for (u32 a = lo; a < hi; a += 0x2000) {
        u32 off = offset + (a - lo);
        if (off + 0x2000 > kRomRoom) off = rom_mod(m, off);
        // The wrapped offset can still lie less than 8 KB before the end of the buffer when the
        // image nearly fills it; such a piece shows the start of the image.
        if (off + 0x2000 > kRomRoom) off = 0;
        u8* base = m->rom + off - a;
        set_block(m, block_index(bank, a), base, 8, 0, 1);
        set_block(m, block_index(bank, a + 0x1000), base, 8, 0, 1);
    }
}

// Every block open bus, cost 8, neither RAM nor ROM: builders start from here
// so no entry of an earlier game survives.
void clear_tables(EmulatedMemory* m) {
    for (u32 b = 0; b < kBlockCount; b++) set_block(m, b, region_entry(RegionOpenBus), 8, 0, 0);
}

// Work RAM, picture and CPU registers at $0000-$5FFF of one bank.
void map_system_area(EmulatedMemory* m, u32 bank) {
    map_host(m, bank, 0x0000, 0x2000, m->work_ram, 8, 1);
    map_code(m, bank, 0x2000, 0x4000, RegionPpuIo, 6, 0);
    map_code(m, bank, 0x4000, 0x6000, RegionCpuIo, 8, 0);
}

// Both system halves of the bank space: $00-$3F and $80-$BF.
template <typename F>
void for_system_banks(F f) {
    for (u32 b = 0x00; b <= 0x3F; b++) f(b);
    for (u32 b = 0x80; b <= 0xBF; b++) f(b);
}

// Replaces ROM entries already placed in these banks and clears their ROM mark, so writes reach
// the DSP too. It therefore has to run after the ROM loops and before cart_protect_rom_blocks.
void map_dsp_extra(EmulatedMemory* m) {
    for (u32 b = 0x30; b <= 0x3F; b++) {
        map_code(m, b, 0x6000, 0x10000, RegionDsp, 8, 0);
        map_code(m, b | 0x80, 0x6000, 0x10000, RegionDsp, 8, 0);
    }
    for (u32 b = 0xE0; b <= 0xEF; b++) map_code(m, b, 0x0000, 0x10000, RegionDsp, 8, 0);
}

// HiROM-style cartridge area: ROM from (b & 0x3F) * 64 KB (+ extra) mod size.
inline u32 hirom_offset(const EmulatedMemory* m, u32 b, u32 extra) {
    return rom_mod(m, (b & 0x3F) * 0x10000 + extra);
}

// Save RAM appears at $6000-$7FFF only in banks $30-$3F and their mirrors $B0-$BF; the other
// system banks have the DSP or open bus there.
void map_hirom_system(EmulatedMemory* m, bool dsp) {
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        if ((b & 0x3F) >= 0x30)
            map_code(m, b, 0x6000, 0x8000, RegionHiRomSram, 8, 1);
        else
            map_code(m, b, 0x6000, 0x8000, dsp ? RegionDsp : RegionOpenBus, 8, 0);
    });
}

}  // namespace

// Must point to at least 8 KB before cart_map_lorom runs for a cartridge with neither DSP nor C4,
// because the table entries are computed from its value at that moment.
u8* g_cart_scratch = nullptr;
int g_cart_layout = LayoutLoRom;

// The 128 KB of work RAM fill banks $7E and $7F; the first 8 KB are the same bytes the system
// banks show at $0000-$1FFF. Banks $70-$77 are overwritten whatever the builder put there before.
void cart_map_work_ram(EmulatedMemory* m) {
    map_host(m, 0x7E, 0x0000, 0x10000, m->work_ram, 8, 1);
    map_host(m, 0x7F, 0x0000, 0x10000, m->work_ram + 0x10000, 8, 1);
    for (u32 b = 0x70; b <= 0x77; b++) map_code(m, b, 0x0000, 0x10000, RegionLoRomSram, 8, 1);
}

// Banks $70-$73 show the save RAM in 32 KB steps over whole banks; the upper
// half of bank $73 would reach 128-160 KB, past the save RAM, and mirrors its
// first 32 KB instead.
void cart_map_work_ram_and_sram(EmulatedMemory* m) {
    map_host(m, 0x7E, 0x0000, 0x10000, m->work_ram, 8, 1);
    map_host(m, 0x7F, 0x0000, 0x10000, m->work_ram + 0x10000, 8, 1);
    // Neighbouring banks overlap by half: the upper half of bank $70 and the lower half of bank
    // $71 both start at save RAM offset 0x8000.
    for (u32 n = 0; n < 4; n++) {
        u8* first = m->sram + n * 0x8000;
        map_host(m, 0x70 + n, 0x0000, 0x8000, first, 8, 1);
        u8* upper = n == 3 ? m->sram : first + 0x8000;
        map_host(m, 0x70 + n, 0x8000, 0x10000, upper, 8, 1);
    }
}

// Has to be the last step on the main tables: a read entry changed afterwards would not reach the
// write table. Blocks marked as ROM get open bus for writes, so the image stays unchanged; all
// others are written where they are read.
void cart_protect_rom_blocks(EmulatedMemory* m) {
    memcpy(m->write, m->read, sizeof m->write);
    for (u32 b = 0; b < kBlockCount; b++)
        if (m->is_rom[b]) m->write[b] = region_entry(RegionOpenBus);
}

// The image size and the DSP and C4 settings must be known before this runs, since offsets are
// reduced and regions chosen while building. If both chips are set, the DSP takes $6000-$7FFF.
void cart_map_lorom(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        if (g_settings.has_dsp)
            map_code(m, b, 0x6000, 0x8000, RegionDsp, 8, 0);
        else if (g_settings.has_c4)
            map_code(m, b, 0x6000, 0x8000, RegionC4, 8, 0);
        else
            map_host(m, b, 0x6000, 0x8000, g_cart_scratch, 8, 1);
        map_rom(m, b, 0x8000, 0x10000, rom_mod(m, (b & 0x7F) * 0x8000));
    });
    // The lower half drops one more bank bit than the upper half. In bank $C0 it starts at offset
    // 0, while the upper half starts at 0x200000 modulo the image size. With a 1 MB image both
    // therefore show the same bytes.
    auto cart_bank = [&](u32 b) {
        map_rom(m, b, 0x0000, 0x8000, rom_mod(m, (b & 0x3F) * 0x8000));
        map_rom(m, b, 0x8000, 0x10000, rom_mod(m, (b & 0x7F) * 0x8000));
    };
    for (u32 b = 0x40; b <= 0x6F; b++) cart_bank(b);
    for (u32 b = 0x78; b <= 0x7D; b++) cart_bank(b);
    for (u32 b = 0xC0; b <= 0xFF; b++) cart_bank(b);
    if (g_settings.has_dsp) map_dsp_extra(m);
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

void cart_map_hirom(EmulatedMemory* m) {
    clear_tables(m);
    map_hirom_system(m, g_settings.has_dsp);
    // System banks show only the upper 32 KB of each 64 KB bank, so $00:8000 and $C0:8000 are both
    // image offset 0x8000.
    for_system_banks([&](u32 b) { map_rom(m, b, 0x8000, 0x10000, hirom_offset(m, b, 0) + 0x8000); });
    auto cart_bank = [&](u32 b) { map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, 0)); };
    for (u32 b = 0x40; b <= 0x6F; b++) cart_bank(b);
    for (u32 b = 0x78; b <= 0x7D; b++) cart_bank(b);
    for (u32 b = 0xC0; b <= 0xFF; b++) cart_bank(b);
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

void cart_map_mode25(EmulatedMemory* m, bool swapped) {
    clear_tables(m);
    map_hirom_system(m, false);
    // The extras choose which part of the image each side sees. Unswapped, with a 6 MB image,
    // $40:0000 is offset 0x400000 and $C0:0000 is offset 0. Swapped, $40:0000 is offset 0 and
    // $C0:0000 is offset 0x200000. The system banks follow the low side.
    u32 low_extra = swapped ? 0 : 0x400000;
    u32 high_extra = swapped ? 0x200000 : 0;
    for_system_banks([&](u32 b) { map_rom(m, b, 0x8000, 0x10000, hirom_offset(m, b, low_extra) + 0x8000); });
    for (u32 b = 0x40; b <= 0x6F; b++) map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, low_extra));
    for (u32 b = 0x78; b <= 0x7D; b++) map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, low_extra));
    for (u32 b = 0xC0; b <= 0xFF; b++) map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, high_extra));
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

// Banks $80-$BF use map_host instead of map_rom, so they carry no ROM mark. That keeps their write
// entries pointing into the image, and it also means cart_update_rom_speed leaves their cost at 8.
void cart_map_mode22(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        map_code(m, b, 0x6000, 0x8000, RegionDsp, 8, 0);
    });
    for (u32 b = 0x00; b <= 0x3F; b++) map_rom(m, b, 0x8000, 0x10000, b * 0x8000);
    // Writable: writes to these banks change the image.
    for (u32 b = 0x80; b <= 0xBF; b++)
        map_host(m, b, 0x8000, 0x10000, m->rom + (b - 0x80) * 0x8000, 8, 0);
    auto cart_bank = [&](u32 b) { map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, 0)); };
    for (u32 b = 0x40; b <= 0x6F; b++) cart_bank(b);
    for (u32 b = 0x78; b <= 0x7D; b++) cart_bank(b);
    for (u32 b = 0xC0; b <= 0xFF; b++) cart_bank(b);
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

void cart_map_superfx(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        // The first 8 KB of save RAM repeat in every system bank; they are the same bytes as
        // $70:0000-$1FFF.
        map_host(m, b, 0x6000, 0x8000, m->sram, 8, 1);
        map_rom(m, b, 0x8000, 0x10000, (b & 0x3F) * 0x8000);
    });
    auto cart_bank = [&](u32 b) { map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, 0)); };
    for (u32 b = 0x40; b <= 0x6F; b++) cart_bank(b);
    // This loop starts at $72 because $70 and $71 hold save RAM. cart_map_work_ram is not used in
    // this layout, as it would turn banks $70-$77 into the LoROM save RAM region.
    for (u32 b = 0x72; b <= 0x7D; b++) cart_bank(b);
    for (u32 b = 0xC0; b <= 0xFF; b++) cart_bank(b);
    map_host(m, 0x70, 0x0000, 0x10000, m->sram, 8, 1);
    map_host(m, 0x71, 0x0000, 0x10000, m->sram + 0x10000, 8, 1);
    map_host(m, 0x7E, 0x0000, 0x10000, m->work_ram, 8, 1);
    map_host(m, 0x7F, 0x0000, 0x10000, m->work_ram + 0x10000, 8, 1);
    cart_protect_rom_blocks(m);
}

// The system area is built by hand because $3000-$3FFF is I-RAM, kept in the register image at the
// same address, where map_system_area would put picture registers.
void cart_map_sa1(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_host(m, b, 0x0000, 0x2000, m->work_ram, 8, 1);
        map_code(m, b, 0x2000, 0x3000, RegionPpuIo, 6, 0);
        map_host(m, b, 0x3000, 0x4000, m->register_image + 0x3000, 6, 0);
        map_code(m, b, 0x4000, 0x6000, RegionCpuIo, 8, 0);
        map_code(m, b, 0x6000, 0x8000, RegionBwram, 8, 1);
        map_rom(m, b, 0x8000, 0x10000, (b & 0x3F) * 0x8000);
    });
    // Even banks show the first 64 KB of save RAM and odd banks the second, repeating up to $7D.
    for (u32 b = 0x40; b <= 0x7D; b++) map_host(m, b, 0x0000, 0x10000, m->sram + (b & 1) * 0x10000, 8, 0);
    map_host(m, 0x7E, 0x0000, 0x10000, m->work_ram, 8, 1);
    map_host(m, 0x7F, 0x0000, 0x10000, m->work_ram + 0x10000, 8, 1);
    for (u32 b = 0xC0; b <= 0xFF; b++) map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, 0));
    cart_protect_rom_blocks(m);
    if (kFastBuild) return;  // no SA-1 to give its own view

    // The SA-1's own view: the main CPU's, but I-RAM at $0000-$0FFF, open bus
    // at $1000-$1FFF and the bitmap view of BW-RAM in banks $60-$6F.
    memcpy(g_sa1.read_table, m->read, sizeof g_sa1.read_table);
    // Both tables are copies, so this must follow cart_protect_rom_blocks, and later changes to
    // the main CPU's tables do not carry over.
    memcpy(g_sa1.write_table, m->write, sizeof g_sa1.write_table);
    // No bias is needed for a block at address 0: the SA-1's $0123 reads register_image + 0x3123,
    // the byte the main CPU sees at $3123.
    for_system_banks([&](u32 b) {
        g_sa1.read_table[block_index(b, 0x0000)] = g_sa1.write_table[block_index(b, 0x0000)] =
            m->register_image + 0x3000;
        g_sa1.read_table[block_index(b, 0x1000)] = g_sa1.write_table[block_index(b, 0x1000)] =
            region_entry(RegionOpenBus);
    });
    for (u32 blk = 0x600; blk < 0x700; blk++)
        g_sa1.read_table[blk] = g_sa1.write_table[blk] = region_entry(RegionBitmap);
}

namespace {

// Both halves of a bank show the same 32 KB of the image.
void map_rom_both_halves(EmulatedMemory* m, u32 bank, u32 offset) {
    map_rom(m, bank, 0x0000, 0x8000, offset);
    map_rom(m, bank, 0x8000, 0x10000, offset);
}

void map_lorom_special(EmulatedMemory* m, bool mbit24) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        map_code(m, b, 0x6000, 0x8000, RegionOpenBus, 8, 0);
    });
    for (u32 b = 0x00; b <= 0x3F; b++) map_rom(m, b, 0x8000, 0x10000, b * 0x8000);
    for (u32 b = 0x80; b <= 0xBF; b++) {
        u32 off = (b - 0x80) * 0x8000;
        // The 24 Mbit variant puts the third megabyte at $80-$9F and the second at $A0-$BF: bank
        // $81 starts at 0x208000, bank $A1 at 0x108000. Otherwise $80-$BF mirror $00-$3F.
        if (mbit24) off = b < 0xA0 ? 0x200000 + (b - 0x80) * 0x8000 : 0x100000 + (b - 0xA0) * 0x8000;
        map_rom(m, b, 0x8000, 0x10000, off);
    }
    for (u32 b = 0x40; b <= 0x6F; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0x40) * 0x8000);
    // Skips the save RAM banks $70-$73 but keeps counting from $40, so bank $74 starts at 0x200000
    // + 0x34 * 0x8000 = 0x3A0000.
    for (u32 b = 0x74; b <= 0x7D; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0x40) * 0x8000);
    for (u32 b = 0xC0; b <= 0xFF; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0xC0) * 0x8000);
    cart_map_work_ram_and_sram(m);
    cart_protect_rom_blocks(m);
}

}  // namespace

void cart_map_lorom_24mbit(EmulatedMemory* m) { map_lorom_special(m, true); }
void cart_map_lorom_sram512k(EmulatedMemory* m) { map_lorom_special(m, false); }

void cart_map_lorom_sram1m(EmulatedMemory* m) {
    clear_tables(m);
    // Unlike the other layouts, the system area repeats in every bank except the six RAM banks,
    // and the ROM repeats every 64 banks.
    for (u32 b = 0; b <= 0xFF; b++) {
        if ((b >= 0x70 && b <= 0x73) || (b >= 0x7E && b <= 0x7F)) continue;
        map_system_area(m, b);
        map_code(m, b, 0x6000, 0x8000, RegionOpenBus, 8, 0);
        map_rom(m, b, 0x8000, 0x10000, (b & 0x3F) * 0x8000);
    }
    cart_map_work_ram_and_sram(m);
    // Mapping the RAM banks set their cost to 8 throughout, so $2000-$3FFF is lowered to 6 only
    // afterwards.
    for (u32 b : {0x70u, 0x71u, 0x72u, 0x73u, 0x7Eu, 0x7Fu}) {
        m->cost[block_index(b, 0x2000)] = 6;
        m->cost[block_index(b, 0x3000)] = 6;
    }
    cart_protect_rom_blocks(m);
}

void cart_map_addon_base(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_system_area(m, b);
        map_code(m, b, 0x6000, 0x8000, g_settings.has_dsp ? RegionDsp : RegionOpenBus, 8, 0);
        map_rom(m, b, 0x8000, 0x10000, (b & 0x3F) * 0x8000);
    });
    for (u32 b = 0x40; b <= 0x5F; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0x40) * 0x8000);
    // Banks $70-$77 of this range do not last: cart_map_work_ram turns them into save RAM below.
    // Only $68-$6F and $78-$7D keep the ROM.
    for (u32 b = 0x68; b <= 0x7D; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0x40) * 0x8000);
    for (u32 b = 0x60; b <= 0x67; b++) map_code(m, b, 0x0000, 0x10000, RegionLoRomSram, 8, 1);
    for (u32 b = 0xC0; b <= 0xFF; b++) map_rom_both_halves(m, b, 0x200000 + (b - 0xC0) * 0x8000);
    if (g_settings.has_dsp) map_dsp_extra(m);
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

void cart_map_hirom_alt(EmulatedMemory* m) {
    clear_tables(m);
    for_system_banks([&](u32 b) {
        map_host(m, b, 0x0000, 0x2000, m->work_ram, 8, 1);
        map_code(m, b, 0x2000, 0x4000, RegionPpuIo, 6, 0);
        map_code(m, b, 0x4000, 0x5000, RegionCpuIo, 8, 0);
        // The offset equals the address, so $5123 is save RAM byte 0x5123, not byte 0x123.
        map_host(m, b, 0x5000, 0x6000, m->sram + 0x5000, 8, 1);
        map_code(m, b, 0x6000, 0x8000, RegionOpenBus, 8, 0);
        map_rom(m, b, 0x8000, 0x10000, hirom_offset(m, b, 0) + 0x8000);
    });
    // The RAM mark is added after map_rom, which clears it. These blocks then count as both RAM
    // and ROM, and the ROM mark still sends their writes to open bus.
    auto cart_bank = [&](u32 b, u8 ram) {
        map_rom(m, b, 0x0000, 0x10000, hirom_offset(m, b, 0));
        if (ram)
            for (u32 a = 0; a < 0x10000; a += 0x1000) m->is_ram[block_index(b, a)] = 1;
    };
    for (u32 b = 0x40; b <= 0x6F; b++) cart_bank(b, b >= 0x60);
    for (u32 b = 0x78; b <= 0x7D; b++) cart_bank(b, 1);
    for (u32 b = 0xC0; b <= 0xFF; b++) cart_bank(b, 0);
    cart_map_work_ram(m);
    cart_protect_rom_blocks(m);
}

void cart_update_rom_speed(EmulatedMemory* m) {
    // Block 0x800 is the start of bank $80; lower banks keep their cost. Builders reset ROM blocks
    // to 8, so this has to run again after a layout is built.
    u32 cost = static_cast<u32>(g_cpu.fast_rom_cost) & 0xFF;
    for (u32 b = 0x800; b < kBlockCount; b++)
        if (m->is_rom[b]) m->cost[b] = cost;
}

// The array length is LayoutCount, so a layout added without a name leaves a null pointer at the
// end instead of failing to compile.
const char* const kCartLayoutNames[LayoutCount] = {
    "LoROM", "HiROM", "mode 22", "mode 25", "mode 25 (swapped)", "Super FX", "SA-1",
    "LoROM 24 Mbit", "LoROM 512 KB save RAM", "LoROM 1 MB save RAM", "add-on base", "HiROM (variant)",
};

// Each builder clears the tables first, so a layout can be built over another one. LayoutLoRom has
// no case of its own and is reached through the default, as is any unknown number.
void cart_map_layout(EmulatedMemory* m, int layout) {
    switch (layout) {
    case LayoutHiRom: cart_map_hirom(m); break;
    case LayoutMode22: cart_map_mode22(m); break;
    case LayoutMode25: cart_map_mode25(m, false); break;
    case LayoutMode25Swapped: cart_map_mode25(m, true); break;
    case LayoutSuperFx: cart_map_superfx(m); break;
    case LayoutSa1: cart_map_sa1(m); break;
    case LayoutLoRom24Mbit: cart_map_lorom_24mbit(m); break;
    case LayoutLoRomSram512k: cart_map_lorom_sram512k(m); break;
    case LayoutLoRomSram1m: cart_map_lorom_sram1m(m); break;
    case LayoutAddonBase: cart_map_addon_base(m); break;
    case LayoutHiRomAlt: cart_map_hirom_alt(m); break;
    default: cart_map_lorom(m); break;
    }
    // Only this function records the layout; calling a builder directly leaves the old number in
    // place.
    g_cart_layout = layout;
}
