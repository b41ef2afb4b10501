// Memory-map layouts: every mapped host range stays inside its buffer for
// every layout and image size, ROM is write-protected, and the mirroring
// rules hold where they differ between layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chips/sa1.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "support/cart_fixture.h"
#include "support/machine.h"

namespace {

// Checks the block tables from two sides. The first test maps layouts at many image sizes and
// looks up the buffer that holds each mapped 4 KB block; the fixture tests map one layout at a
// time and read or write through the bus. For those, fill_image gives the image bytes derived from
// their offsets, so a read shows where an address leads. It sets the loaded size too, so it has to
// run before the mapping call.
struct Buffer {
    const char* name;
    const u8* start;
    u32 size;
};

// The buffer a host range [lo, lo + len) lies in, or null.
const Buffer* owner(const Buffer* buffers, int n, const u8* lo, u32 len) {
    for (int i = 0; i < n; i++) {
        // The addresses are compared as integers because pointers into different arrays have no
        // defined order. A range that ends exactly at the buffer's end still counts as inside.
        uintptr_t s = reinterpret_cast<uintptr_t>(buffers[i].start);
        uintptr_t p = reinterpret_cast<uintptr_t>(lo);
        if (p >= s && p + len <= s + buffers[i].size) return &buffers[i];
    }
    return nullptr;
}

// The rest of the ROM buffer is cleared so that nothing of a larger image from an earlier test
// remains behind this one.
void fill_image(u32 size) {
    for (u32 i = 0; i < size; i++) g_mem.rom[i] = fixture_tag(i);
    memset(g_mem.rom + size, 0, kRomRoom - size);
    g_mem.loaded_size = static_cast<s32>(size);
}

TEST(MemoryMapLayouts, EveryHostRangeInsideItsBufferAndRomProtected) {
    test_machine_init();
    const Buffer buffers[] = {
        {"work RAM", g_mem.work_ram, kWorkRamSize},
        {"save RAM", g_mem.sram, kSramSize},
        {"image", g_mem.rom, kRomRoom},
        {"register image", g_mem.register_image, kRegisterImageSize},
        {"scratch", g_cart_scratch, kScratchSize},
    };
    // Besides even sizes the list has one below a 32 KB bank and several that are no power of two,
    // where mirroring has to wrap unevenly.
    const u32 sizes[] = {0x2000, 0x8000, 0xA000, 0x80000, 0x180000, 0x300000,
                         0x400000, 0x500000, 0x5FE000, 0x600000};
    // 0 is no chip, 1 the DSP and 2 the C4. The settings are changed before mapping because the
    // layout depends on them.
    for (int chips = 0; chips < 3; chips++) {
        g_settings.has_dsp = chips == 1;
        g_settings.has_c4 = chips == 2;
        for (u32 size : sizes) {
            g_mem.loaded_size = static_cast<s32>(size);
            for (int layout = 0; layout < LayoutCount; layout++) {
                cart_map_layout(&g_mem, layout);
                std::string where = std::string(kCartLayoutNames[layout]) + " size " + std::to_string(size) +
                                    " chips " + std::to_string(chips);
                for (u32 b = 0; b < kBlockCount; b++) {
                    // A table entry is biased: the host byte is the entry plus the 16-bit address.
                    // The low four bits of the block number give the page in the bank, so block
                    // 0x00C has a16 0xC000 and its first host byte is entry + 0xC000.
                    u32 a16 = (b & 0xF) << 12;
                    for (int t = 0; t < 2; t++) {
                        u8* entry = t ? g_mem.write[b] : g_mem.read[b];
                        // An entry may be a small region code instead of a pointer. Such a code
                        // must be a known one and has no host range to check.
                        if (is_region(entry)) {
                            uintptr_t code = reinterpret_cast<uintptr_t>(entry);
                            ASSERT_TRUE(code <= RegionOpenBus || code == RegionC4 || code == RegionBwram)
                                << where << " block " << std::hex << b;
                            continue;
                        }
                        ASSERT_NE(owner(buffers, 5, entry + a16, 0x1000), nullptr)
                            << where << (t ? " write" : " read") << " block " << std::hex << b;
                    }
                    if (g_mem.is_rom[b]) {
                        ASSERT_EQ(g_mem.write[b], region_entry(RegionOpenBus)) << where << " block " << std::hex << b;
                    }
                    // The SA-1 has tables of its own, looked at here just for the layout that
                    // fills them.
                    if (layout != LayoutSa1) continue;
                    for (u8* entry : {g_sa1.read_table[b], g_sa1.write_table[b]}) {
                        if (is_region(entry)) continue;
                        ASSERT_NE(owner(buffers, 5, entry + a16, 0x1000), nullptr)
                            << where << " SA-1 table block " << std::hex << b;
                    }
                }
            }
        }
    }
}

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        // Save-RAM offsets keep 13 bits, an 8 KB save RAM, so address 0x6000 comes out as offset
        // 0.
        g_cpu.sram_mask = 0x1FFF;
    }
    // Image offset the address reads, found by its tag.
    static u8 at(u32 address) { return bus_read_byte(address); }
};

// With 1.5 MB the bank's lower half starts at offset 0. The upper half follows the wrapped offset:
// 0x40 * 0x8000 is 0x200000, less the size 0x180000 gives 0x80000.
TEST_F(MemoryMap, LoRomOddSizeHalvesDiffer) {
    fill_image(0x180000);
    cart_map_lorom(&g_mem);
    EXPECT_EQ(at(0x400000), fixture_tag(0));
    EXPECT_EQ(at(0x408000), fixture_tag(0x80000));
    EXPECT_EQ(at(0x408123), fixture_tag(0x80123));
}

TEST_F(MemoryMap, LoRomMirrorsOneMegabyte) {
    fill_image(0x100000);
    cart_map_lorom(&g_mem);
    EXPECT_EQ(at(0x808000), fixture_tag(0));
    EXPECT_EQ(at(0x008000), fixture_tag(0));
    EXPECT_EQ(at(0x208000), fixture_tag(0));
    EXPECT_EQ(at(0x018000), fixture_tag(0x8000));
    // 0x7D * 0x8000 is 0x3E8000, which wraps to 0xE8000 in a 1 MB image.
    EXPECT_EQ(at(0x7D8000), fixture_tag((0x7D * 0x8000) % 0x100000));
}

TEST_F(MemoryMap, HiRomSaveRamAndOpenBus) {
    fill_image(0x200000);
    memset(g_mem.sram, 0, kSramSize);
    cart_map_hirom(&g_mem);
    EXPECT_EQ(at(0xC00000), fixture_tag(0));
    EXPECT_EQ(at(0x008000), fixture_tag(0x8000));
    // Bank 0x41 is the second 64 KB bank of the image, so 0x8000 in it is offset 0x18000.
    EXPECT_EQ(at(0x418000), fixture_tag(0x18000));
    bus_write_byte(0xA5, 0x306000);
    EXPECT_EQ(g_mem.sram[0], 0xA5);
    EXPECT_EQ(at(0x306000), 0xA5);
    EXPECT_EQ(at(0x206000), 0x60);  // open bus: the address's middle byte
    g_settings.has_dsp = 1;
    // The chip setting takes effect when the map is built, so the layout is mapped again before
    // the block that was open bus is checked.
    cart_map_hirom(&g_mem);
    EXPECT_EQ(g_mem.read[block_of(0x206000)], region_entry(RegionDsp));
}

TEST_F(MemoryMap, RomWritesLeaveTheImage) {
    fill_image(0x200000);
    for (int layout = 0; layout < LayoutCount; layout++) {
        cart_map_layout(&g_mem, layout);
        u8 before = g_mem.rom[0];
        // The inverted byte always differs from the one stored, so a write that got through to
        // offset 0 would show.
        bus_write_byte(static_cast<u8>(before ^ 0xFF), 0x008000);
        bus_write_byte(static_cast<u8>(before ^ 0xFF), 0xC00000);
        EXPECT_EQ(g_mem.rom[0], before) << kCartLayoutNames[layout];
    }
    // Mode 0x22 leaves its upper banks writable.
    cart_map_mode22(&g_mem);
    bus_write_byte(0x5A, 0x808000);
    EXPECT_EQ(g_mem.rom[0], 0x5A);
}

TEST_F(MemoryMap, FastRomCostOnlyInUpperBanks) {
    fill_image(0x100000);
    cart_map_lorom(&g_mem);
    // The new cost reaches the table through cart_update_rom_speed, which comes after the mapping
    // because it has to know which blocks are ROM.
    g_cpu.fast_rom_cost = 6;
    cart_update_rom_speed(&g_mem);
    EXPECT_EQ(g_mem.cost[block_of(0x808000)], 6u);
    EXPECT_EQ(g_mem.cost[block_of(0xC00000)], 6u);
    EXPECT_EQ(g_mem.cost[block_of(0x008000)], 8u);
    EXPECT_EQ(g_mem.cost[block_of(0x408000)], 8u);
    EXPECT_EQ(g_mem.cost[block_of(0x800000)], 8u);  // work RAM mirror stays
}

TEST_F(MemoryMap, LoRomScratchAndWorkRam) {
    fill_image(0x80000);
    cart_map_lorom(&g_mem);
    bus_write_byte(0x77, 0x006010);
    EXPECT_EQ(g_cart_scratch[0x10], 0x77);
    EXPECT_EQ(at(0x806010), 0x77);
    bus_write_word(0xBEEF, 0x007FFF);  // high byte lands past the block, inside its slack
    bus_write_byte(0x12, 0x7E1234);
    EXPECT_EQ(g_mem.work_ram[0x1234], 0x12);
    EXPECT_EQ(at(0x001234), 0x12);
    // Bank 0x7F is the second 64 KB of work RAM, so address 1 in it is offset 0x10001.
    bus_write_byte(0x34, 0x7F0001);
    EXPECT_EQ(g_mem.work_ram[0x10001], 0x34);
}

TEST_F(MemoryMap, SaveRamLayoutsMirrorInsideTheBuffer) {
    fill_image(0x400000);
    for (int layout : {LayoutLoRom24Mbit, LayoutLoRomSram512k, LayoutLoRomSram1m}) {
        cart_map_layout(&g_mem, layout);
        // Cleared for each layout, or the bytes written under the previous one could satisfy the
        // checks.
        memset(g_mem.sram, 0, kSramSize);
        bus_write_byte(0x11, 0x718000);
        EXPECT_EQ(g_mem.sram[0x10000], 0x11) << kCartLayoutNames[layout];
        bus_write_byte(0x22, 0x738000);  // 128 KB: mirrors the first 32 KB
        EXPECT_EQ(g_mem.sram[0], 0x22) << kCartLayoutNames[layout];
    }
}

TEST_F(MemoryMap, Sa1SeesIramAndBitmapBanks) {
    fill_image(0x100000);
    cart_map_sa1(&g_mem);
    // For page 0 of a bank the bias is zero, so the entry is the host pointer itself. The SA-1
    // sees its internal RAM here, while the main CPU has work RAM at the same address.
    EXPECT_EQ(g_sa1.read_table[block_of(0x000000)], g_mem.register_image + 0x3000);
    EXPECT_EQ(g_sa1.write_table[block_of(0x800000)], g_mem.register_image + 0x3000);
    EXPECT_EQ(g_sa1.read_table[block_of(0x001000)], region_entry(RegionOpenBus));
    // The two addresses are the last page of bank 0x60 and the first of bank 0x6F, one in each
    // table.
    EXPECT_EQ(g_sa1.read_table[block_of(0x60F000)], region_entry(RegionBitmap));
    EXPECT_EQ(g_sa1.write_table[block_of(0x6F0000)], region_entry(RegionBitmap));
    // Elsewhere the same as the main CPU's view.
    EXPECT_EQ(g_sa1.read_table[block_of(0x008000)], g_mem.read[block_of(0x008000)]);
    EXPECT_EQ(g_sa1.write_table[block_of(0x7E0000)], g_mem.write[block_of(0x7E0000)]);
    EXPECT_EQ(g_mem.read[block_of(0x000000)], g_mem.work_ram);
}

TEST_F(MemoryMap, Mode25SwapsHalves) {
    fill_image(0x600000);
    // Unswapped, the first 4 MB of the 6 MB image belong to bank 0xC0 up and 0x008000 reads
    // 0x400000 + 0x8000. Swapped, bank 0 starts at the image's beginning and 0xC00000 at 0x200000,
    // after the first 2 MB.
    cart_map_mode25(&g_mem, false);
    EXPECT_EQ(at(0x008000), fixture_tag(0x408000));
    EXPECT_EQ(at(0xC00000), fixture_tag(0));
    cart_map_mode25(&g_mem, true);
    EXPECT_EQ(at(0x008000), fixture_tag(0x8000));
    EXPECT_EQ(at(0xC00000), fixture_tag(0x200000));
}

}  // namespace
