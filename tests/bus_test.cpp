// Main-CPU bus: values, cycles charged and bookkeeping per block kind.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/sa1.h"
#include "core/bus.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

// A marker for the idle-loop detector. The tests only store and compare it and never read through
// it, so it need not point at real memory.
u8* const kArmed = reinterpret_cast<u8*>(0x1234);

// A small layout with one of each kind of block.
void build_map() {
    test_machine_init();
    g_cpu.opcode_start = kArmed;
    // Blocks are 4 KB, numbered by the address shifted right by 12. The base belongs to offset 0
    // of the bank, not of the block, so the sixteen blocks of a bank share it: block 0x7F3 gives
    // work_ram + 0x10000.
    for (u32 b = 0x7E0; b < 0x800; b++) {
        u8* base = g_mem.work_ram + ((b >> 4) - 0x7E) * 0x10000;
        test_map_block(b, base, base, 8, 1);
    }
    test_map_block(0x002, region_entry(RegionPpuIo), region_entry(RegionPpuIo), 6, 0);
    test_map_block(0x004, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
    for (u32 b = 0x700; b < 0x708; b++)
        test_map_block(b, region_entry(RegionLoRomSram), region_entry(RegionLoRomSram), 8, 0);
    // Banks $30 and $31 at $6000-$7FFF, 8 KB each; SaveRamOffsetsRoundTrip relies on both being
    // mapped.
    for (u32 bank = 0x30; bank <= 0x31; bank++)
        for (u32 b = 6; b < 8; b++)
            test_map_block(bank << 4 | b, region_entry(RegionHiRomSram),
                           region_entry(RegionHiRomSram), 8, 0);
    test_map_block(0x406, region_entry(RegionBwram), region_entry(RegionBwram), 8, 0);
    test_map_block(0x407, region_entry(RegionBwram), region_entry(RegionBwram), 8, 0);
    // ROM at $80:8000-$80:FFFF: reads from the image, writes go nowhere.
    for (u32 b = 0x808; b < 0x810; b++)
        test_map_block(b, g_mem.rom - 0x8000, region_entry(RegionOpenBus), 6, 0);
    // A pattern that gives neighbouring bytes different values: offsets 0x10 and 0x11 hold 0x71
    // and 0x78, hence the 0x7871 expected in the "rom word" case.
    for (u32 i = 0; i < 0x8000; i++) g_mem.rom[i] = static_cast<u8>(i * 7 + 1);
    memset(g_mem.work_ram, 0, kWorkRamSize);
    // Mixing in the page number makes bytes on either side of an 8 KB edge differ: offset 0x1FFF
    // holds 0xE0 and 0x2000 holds 0x20.
    for (u32 i = 0; i < 0x20000; i++) g_mem.work_ram[i] = static_cast<u8>(i ^ (i >> 8));
    memset(g_mem.sram, 0, kSramSize);
    // An 8 KB save RAM; tests that need another size set the mask after calling build_map.
    g_cpu.sram_mask = 0x1FFF;
}

// The order matters: the table test takes everything from WriteB on as a write.
enum Access { ReadB, ReadW, WriteB, WriteW };

struct BusCase {
    const char* name;
    u32 address;
    Access access;
    u16 value;       // written, or expected read (when check_value)
    bool check_value;
    u8 in_dma;
    u32 sram_mask;
    // The total for the whole access, so a word costs twice its byte: 16 in work RAM, 12 in ROM.
    s32 cycles;
    bool armed;      // idle_loop_addr == opcode_start afterwards
    u8 sram_written;
};

// Picture registers cost nothing while in_dma is set, but the CPU's own registers still cost 6 per
// byte. A write to ROM is expected to cost 8 although a read there costs 6, since the write side
// of those blocks is mapped to open bus.
const BusCase kCases[] = {
    {"wram byte arms idle detector", 0x7E0010, ReadB, 0x10, true, 0, 0x1FFF, 8, true, 0},
    {"wram word in one block", 0x7E0FFF, ReadW, 0x1FF, false, 0, 0x1FFF, 16, true, 0},
    {"wram word at 8 KB edge splits", 0x7E1FFF, ReadW, 0, false, 0, 0x1FFF, 16, true, 0},
    {"wram word at bank end crosses bank", 0x7EFFFF, ReadW, 0, false, 0, 0x1FFF, 16, true, 0},
    {"rom byte costs its block", 0x808000, ReadB, 1, true, 0, 0x1FFF, 6, false, 0},
    {"rom word", 0x808010, ReadW, 0x7871, true, 0, 0x1FFF, 12, false, 0},
    {"ppu read outside dma", 0x002140, ReadB, 0, false, 0, 0x1FFF, 6, false, 0},
    {"ppu read inside dma is free", 0x002140, ReadB, 0, false, 1, 0x1FFF, 0, false, 0},
    {"ppu word read", 0x002140, ReadW, 0, false, 0, 0x1FFF, 12, false, 0},
    {"cpu io read", 0x004214, ReadB, 0, false, 0, 0x1FFF, 6, false, 0},
    {"cpu io read in dma still costs", 0x004214, ReadB, 0, false, 1, 0x1FFF, 6, false, 0},
    {"cpu io word", 0x004218, ReadW, 0, false, 0, 0x1FFF, 12, false, 0},
    {"open bus byte", 0x123456, ReadB, 0x34, true, 0, 0x1FFF, 8, false, 0},
    {"open bus word", 0x123456, ReadW, 0x3634, true, 0, 0x1FFF, 16, false, 0},
    {"lorom sram write", 0x700123, WriteB, 0x5A, false, 0, 0x1FFF, 8, false, 1},
    {"lorom sram write, no save ram", 0x700123, WriteB, 0x5A, false, 0, 0, 8, false, 0},
    {"lorom sram word write", 0x700FFF, WriteW, 0xBEEF, false, 0, 0x1FFF, 16, false, 1},
    {"hirom sram word write", 0x306000, WriteW, 0xCAFE, false, 0, 0x7FFF, 16, false, 1},
    {"bwram write", 0x406100, WriteB, 0x11, false, 0, 0x1FFF, 8, false, 1},
    {"wram write disarms", 0x7E0100, WriteB, 0x22, false, 0, 0x1FFF, 8, false, 0},
    {"wram word write at bank end crosses bank", 0x7EFFFF, WriteW, 0x3344, false, 0, 0x1FFF, 16,
     false, 0},
    {"wram word write at 8 KB edge splits", 0x7E1FFF, WriteW, 0x5566, false, 0, 0x1FFF, 16, false, 0},
    {"rom write ignored", 0x808000, WriteB, 0xFF, false, 0, 0x1FFF, 8, false, 0},
    {"rom word write ignored", 0x808000, WriteW, 0xFFFF, false, 0, 0x1FFF, 16, false, 0},
    {"ppu write", 0x002100, WriteB, 0x0F, false, 0, 0x1FFF, 6, false, 0},
    {"ppu word write in dma", 0x002118, WriteW, 0x1234, false, 1, 0x1FFF, 0, false, 0},
    {"cpu io word write", 0x004202, WriteW, 0x0102, false, 0, 0x1FFF, 12, false, 0},
};

class BusTable : public ::testing::TestWithParam<BusCase> {};

TEST_P(BusTable, ValueCyclesAndFlags) {
    const BusCase& c = GetParam();
    // Must come before the assignments below, because it sets the save RAM mask itself.
    build_map();
    g_cpu.in_dma = c.in_dma;
    g_cpu.sram_mask = c.sram_mask;
    // Writes start armed and reads start disarmed, so a write that fails to disarm, or a work RAM
    // read that fails to arm, shows up afterwards.
    g_cpu.idle_loop_addr = c.access >= WriteB ? reinterpret_cast<uintptr_t>(kArmed) : 0;
    u8 rom_before = g_mem.rom[0];
    u16 got = 0;
    switch (c.access) {
    case ReadB: got = bus_read_byte(c.address); break;
    case ReadW: got = bus_read_word(c.address); break;
    case WriteB: bus_write_byte(static_cast<u8>(c.value), c.address); break;
    case WriteW: bus_write_word(c.value, c.address); break;
    }
    if (c.check_value) {
        EXPECT_EQ(got, c.value);
    }
    // Compared with the bare total, so the counter has to be zero when build_map returns.
    EXPECT_EQ(g_cpu.cycles, c.cycles);
    EXPECT_EQ(g_cpu.idle_loop_addr, c.armed ? reinterpret_cast<uintptr_t>(kArmed) : 0u);
    EXPECT_EQ(g_cpu.save_ram_written, c.sram_written);
    EXPECT_EQ(g_mem.rom[0], rom_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BusCase>& i) {
                             std::string s = i.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // case names must stay distinct after this replacement. The cast
                             // matters because isalnum is undefined for negative values.
                             for (char& ch : s) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(Bus, WordReadsAcrossEdgesComeFromTheRightBytes) {
    build_map();
    u8* w = g_mem.work_ram;
    // The expected word is put together from the raw array, low byte first, so it does not depend
    // on the bus code under test.
    EXPECT_EQ(bus_read_word(0x7E1FFF), w[0x1FFF] | w[0x2000] << 8);
    EXPECT_EQ(bus_read_word(0x7E0FFF), w[0x0FFF] | w[0x1000] << 8);
    // $7E:FFFF + 1 is $7F:0000, the next bank.
    EXPECT_EQ(bus_read_word(0x7EFFFF), w[0xFFFF] | w[0x10000] << 8);
}

// A word write goes where the word read at the same address comes from:
// at $xx:FFFF the high byte is $xx+1:0000, and $xx:0000 stays untouched.
TEST(Bus, WordWritesAcrossEdgesGoWhereTheReadsComeFrom) {
    // A bank end, an 8 KB edge, a 4 KB block edge, and the last word of the 128 KB of work RAM.
    const u32 kAddresses[] = {0x7EFFFF, 0x7E1FFF, 0x7E0FFF, 0x7FFFFE};
    for (u32 address : kAddresses) {
        build_map();
        u8* w = g_mem.work_ram;
        // A uniform fill replaces the pattern from build_map, so a byte stored in the wrong place
        // stands out.
        memset(w, 0x5A, kWorkRamSize);
        bus_write_word(0xA1B2, address);
        EXPECT_EQ(bus_read_word(address), 0xA1B2) << std::hex << address;
        EXPECT_EQ(w[0x0000], 0x5A) << std::hex << address;
        // Only the write at $7E:FFFF carries its high byte, 0xA1, into the next bank; the others
        // must leave that byte alone.
        EXPECT_EQ(w[0x10000], address == 0x7EFFFF ? 0xA1 : 0x5A) << std::hex << address;
    }
}

TEST(Bus, SaveRamOffsetsRoundTrip) {
    build_map();
    // 32 KB, so that the two banks stay apart: bank $31 starts at offset 0x2000, which the 0x1FFF
    // mask would fold back to 0.
    g_cpu.sram_mask = 0x7FFF;
    bus_write_word(0x1357, 0x306000);
    bus_write_word(0x2468, 0x316000);
    EXPECT_EQ(bus_read_word(0x306000), 0x1357);
    EXPECT_EQ(bus_read_word(0x316000), 0x2468);
    EXPECT_EQ(g_mem.sram[0x0000], 0x57);
    EXPECT_EQ(g_mem.sram[0x2000], 0x68);  // bank $31 is the second 8 KB

    g_cpu.sram_mask = 0x1FFF;
    bus_write_byte(0x99, 0x702345);  // LoROM masks the whole address
    // 0x2345 & 0x1FFF is 0x0345, so the byte can also be read back at $70:0345.
    EXPECT_EQ(g_mem.sram[0x0345], 0x99);
    EXPECT_EQ(bus_read_byte(0x700345), 0x99);
}

TEST(Bus, SaveRamWithoutMaskReadsByteZeroAndIgnoresWrites) {
    build_map();
    g_cpu.sram_mask = 0;
    // Two different bytes, so the read below tells whether it came from offset 0 or from the
    // address asked for.
    g_mem.sram[0] = 0x42;
    g_mem.sram[0x123] = 0x17;
    bus_write_byte(0x55, 0x700123);
    EXPECT_EQ(g_mem.sram[0x123], 0x17);
    EXPECT_EQ(bus_read_byte(0x700123), 0x42);
    EXPECT_EQ(g_cpu.save_ram_written, 0);
}

TEST(Bus, BwramWordAtWindowTopStaysInsideTheBuffer) {
    build_map();
    // The high byte of a word at $7FFF falls below the window base; it must
    // land in owned memory (the sanitizer checks), not at a wild address.
    bus_write_word(0x7788, 0x407FFF);
    // The window starts at $6000, so $7FFF is offset 0x1FFF, and it receives the low byte.
    EXPECT_EQ(g_mem.bwram[0x1FFF], 0x88);
    (void)bus_read_byte(0x407FFF);
}

TEST(Bus, LocatePcOverEveryRegionStaysInsideItsBuffer) {
    build_map();
    // Every region kind at the lowest and highest offsets of its bank.
    const RegionCode codes[] = {RegionPpuIo, RegionCpuIo, RegionDsp, RegionLoRomSram,
                                RegionHiRomSram, RegionOpenBus, RegionSharedRam, RegionC4,
                                RegionBwram, RegionBitmap, RegionBitmapWindow, RegionSa1Sram};
    for (RegionCode code : codes) {
        for (u32 block : {0x600u, 0x60Fu}) {
            test_map_block(block, region_entry(code), region_entry(code), 8, 0);
            // Gives the two ends of bank $60: block 0x600 becomes $60:0000 and block 0x60F becomes
            // $60:FFFF.
            u32 address = block << 12 | (block & 0xF ? 0xFFF : 0);
            bus_locate_pc(address);
            ASSERT_NE(g_cpu.pc_ptr, nullptr);
            volatile u8 first = g_cpu.pc_ptr[0];  // ASan reports a fetch outside a buffer
            // The longest 65816 instruction is four bytes, so a fetch at the very end of a bank
            // may reach three bytes further. Volatile keeps the compiler from dropping these
            // unused reads.
            volatile u8 next = g_cpu.pc_ptr[3];
            (void)first;
            (void)next;
            // The program counter can be recovered as the pointer minus the base, so this must
            // hold for every region.
            EXPECT_EQ(g_cpu.pc_ptr - g_cpu.pc_block_base, static_cast<ptrdiff_t>(address & 0xFFFF));
            // The blocks were mapped with a cost of 8, yet the two register regions must report 6:
            // for these the cost follows the region, not the map.
            s32 expect = (code == RegionPpuIo || code == RegionCpuIo) ? 6 : 8;
            EXPECT_EQ(g_cpu.pc_cost, expect) << code;
            EXPECT_EQ(g_cpu.pc_cost_double, 2 * expect);
        }
    }
}

TEST(Bus, LocatePcOnHostBlock) {
    build_map();
    bus_locate_pc(0x808123);
    EXPECT_EQ(g_cpu.pc_ptr, g_mem.rom + 0x123);
    // The base lies 0x8000 before the image so that adding the bank offset works: -0x8000 + 0x8123
    // is 0x123.
    EXPECT_EQ(g_cpu.pc_block_base, g_mem.rom - 0x8000);
    EXPECT_EQ(g_cpu.pc_cost, 6);
    EXPECT_EQ(g_cpu.pc_cost_double, 12);
}

TEST(Bus, BlockBaseAndHostPointer) {
    build_map();
    // A block base is the host address for offset 0 of the bank, so the low 16 bits of the address
    // are added to it; the host pointer already includes them. Unmapped addresses give null for
    // both.
    EXPECT_EQ(bus_block_base(0x7E1234), g_mem.work_ram);
    EXPECT_EQ(bus_host_pointer(0x7F0001), g_mem.work_ram + 0x10001);
    EXPECT_EQ(bus_block_base(0x002118), g_mem.register_image - 0x2000);
    EXPECT_EQ(bus_host_pointer(0x004300), g_mem.register_image + 0x300);
    EXPECT_EQ(bus_block_base(0x700000), g_mem.sram);
    EXPECT_EQ(bus_block_base(0x306000), g_mem.sram - 0x6000);
    EXPECT_EQ(bus_block_base(0x123456), nullptr);
    EXPECT_EQ(bus_host_pointer(0x123456), nullptr);
}

TEST(Bus, Sa1WakesOnWaitAddressAndSharedRam) {
    build_map();
    u8* wait = g_mem.work_ram + 0x44;
    // The wait address is a host pointer, here the byte behind $7E:0044.
    g_sa1.wait_addr[0] = wait;
    g_sa1.table = &g_sa1;  // any non-null table
    g_sa1.executing = 0;
    bus_write_byte(1, 0x7E0044);
    EXPECT_EQ(g_sa1.executing, 1);
    g_sa1.table = nullptr;
    bus_write_word(2, 0x7E0044);
    // The same address is hit again, but without a table the write must leave the chip stopped,
    // even though it was running before.
    EXPECT_EQ(g_sa1.executing, 0);

    test_map_block(0x006, region_entry(RegionSharedRam), region_entry(RegionSharedRam), 8, 0);
    g_sa1.halted = 0;
    bus_write_byte(0x77, 0x006010);
    EXPECT_EQ(g_mem.sram[0x6010], 0x77);
    // The table is still null here, so waking through shared RAM depends on the halted flag and
    // not on the table.
    EXPECT_EQ(g_sa1.executing, 1);
    g_sa1.halted = 1;
    bus_write_byte(0x78, 0x006010);
    EXPECT_EQ(g_sa1.executing, 0);
    // Shared RAM lands in the sram buffer, but writing it must not mark the save RAM as changed.
    EXPECT_EQ(g_cpu.save_ram_written, 0);
}

}  // namespace
