// General DMA in every mode and direction, and HDMA tables over a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/sa1.h"
#include "chips/sdd1.h"
#include "core/bus.h"
#include "core/cpu_io.h"
#include "core/dma.h"
#include "core/ppu_regs.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "support/machine.h"

namespace {

// Drives general DMA and HDMA by writing the channel registers over the bus, then compares memory,
// register image, channel state and cycle counts with results worked out in the test. The Dma
// fixture rebuilds a small memory map before each test, with this 64 KB buffer as bank $10, the
// usual source of patterned bytes. General transfers finish within the write to $420B, so results
// are read straight afterwards. HDMA tests first write a table into the buffer and set up a
// channel, then call hdma_start once and hdma_line once per line. Registers $2190-$2193 serve as
// the plain target where written bytes can be seen.
u8 g_bank10[0x10000];

// The map lives in the shared globals (g_mem, g_cpu, g_ppu, g_dma), so a test that remaps a block
// or changes a setting relies on the next SetUp to build its own start. Blocks are 4 KB, numbered
// by address >> 12: block 0x7E0 is $7E:0000 and block 0x101 is $10:1000.
class Dma : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        memset(g_mem.vram, 0, kVramSize);
        memset(g_mem.work_ram, 0, kWorkRamSize);
        memset(g_mem.sram, 0, kSramSize);
        // The memset runs only when the image pointer is set; the comma expression just gives && a
        // value to work on.
        g_mem.register_image && (memset(g_mem.register_image, 0, kRegisterImageSize), true);
        ppu_reset();
        dma_reset();
        // Puts the next line event out of reach, so a transfer's cycle count is not folded back
        // into lines. The test that wants line events sets its own value.
        g_cpu.next_event = 0x7FFFFFFF;
        g_cpu.apu_mode = SoundOff;
        // Bank $00: work RAM, picture and CPU registers, ROM; banks $7E/$7F
        // work RAM; bank $10 a plain buffer; $70 LoROM save RAM; $71 open bus.
        for (u32 b = 0; b < 2; b++) test_map_block(b, g_mem.work_ram, g_mem.work_ram, 8, 1);
        // Register blocks cost 6 cycles an access and memory blocks 8, which is where the 7 * 6 +
        // 6 in the cycle checks comes from.
        for (u32 b = 2; b < 4; b++)
            test_map_block(b, region_entry(RegionPpuIo), region_entry(RegionPpuIo), 6, 0);
        for (u32 b = 4; b < 6; b++)
            test_map_block(b, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
        // A block's base is added to the whole 16-bit address, so ROM seen at $8000 needs a base
        // 0x8000 below the buffer: $00:8004 is rom[4]. Writes to these blocks go to the open bus
        // region.
        for (u32 b = 8; b < 16; b++)
            test_map_block(b, g_mem.rom - 0x8000, region_entry(RegionOpenBus), 8, 0);
        for (u32 b = 0; b < 32; b++) {
            // b >> 4 is 0 for the blocks of bank $7E and 1 for those of $7F, so the blocks of one
            // bank share one base.
            u8* base = g_mem.work_ram + (b >> 4) * 0x10000;
            test_map_block(0x7E0 + b, base, base, 8, 1);
        }
        for (u32 b = 0; b < 16; b++) test_map_block(0x100 + b, g_bank10, g_bank10, 8, 1);
        for (u32 b = 0; b < 8; b++)
            test_map_block(0x700 + b, region_entry(RegionLoRomSram),
                           region_entry(RegionLoRomSram), 8, 0);
        // i * 13 alone repeats every 256 bytes; adding the page number makes a byte taken from the
        // wrong page differ too.
        for (u32 i = 0; i < 0x10000; i++) g_bank10[i] = static_cast<u8>(i * 13 + (i >> 8));
        for (u32 i = 0; i < 0x8000; i++) g_mem.rom[i] = static_cast<u8>(i * 5 + 3);
        for (u32 i = 0; i < kSramSize; i++) g_mem.sram[i] = static_cast<u8>(i * 7 + 1);
    }
    // Address first, value second: the reverse of bus_write_byte. The address has 16 bits, so the
    // write goes to bank $00.
    static void w(u16 a, u8 v) { bus_write_byte(v, a); }
    // Looks into the register image directly, without a bus read and whatever that might set off.
    static u8 img(u32 a) { return g_mem.register_image[a]; }

    // Programs channel ch and starts it.
    static void dma(u32 ch, u8 control, u8 b_addr, u8 bank, u16 addr, u16 size) {
        // Each channel has 16 bytes of registers: channel 2 starts at $4320.
        u16 r = static_cast<u16>(0x4300 + ch * 16);
        w(r + 0, control);
        w(r + 1, b_addr);
        w(r + 2, static_cast<u8>(addr));
        w(r + 3, static_cast<u8>(addr >> 8));
        w(r + 4, bank);
        // A size of 0 stands for 65536 bytes, which the full bank tests use.
        w(r + 5, static_cast<u8>(size));
        w(r + 6, static_cast<u8>(size >> 8));
        // Must come last, since this write runs the transfer with whatever the registers hold. It
        // replaces the start mask, so just this channel runs.
        w(0x420B, static_cast<u8>(1u << ch));
    }
    // Sets the address behind $2180, low byte first. Bit 16 picks the second 64 KB: 0x10000 is
    // $7F:0000.
    static void wram_port_at(u32 a) {
        w(0x2181, static_cast<u8>(a));
        w(0x2182, static_cast<u8>(a >> 8));
        w(0x2183, static_cast<u8>(a >> 16));
    }
};

// The B-bus registers each mode visits, in order, as offsets from the base.
const std::vector<u32> kModeOffsets[8] = {
    {0}, {0, 1}, {0, 0}, {0, 0, 1, 1}, {0, 1, 2, 3}, {0, 1}, {0, 0}, {0, 0, 1, 1},
};

// The bytes of a transfer go round the mode's offsets and may stop anywhere in the group. Mode 3
// with 5 bytes visits 0, 0, 1, 1, 0, so $2190 ends with byte 4 and $2191 with byte 3, while the
// other two keep 0xEE.
TEST_F(Dma, EveryModeVisitsItsRegistersAndStopsMidGroup) {
    // $2190-$2193 only store what they are given: each keeps its last byte.
    for (u32 mode = 0; mode < 8; mode++) {
        for (u32 n : {1u, 2u, 3u, 5u, 6u, 7u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " count " << n);
            memset(g_mem.register_image + 0x2190, 0xEE, 4);
            u8 expect[4] = {0xEE, 0xEE, 0xEE, 0xEE};
            // Modes 6 and 7 must leave the four registers at 0xEE, yet the source address and the
            // cycle count still have to advance as for the other modes.
            if (mode < 6) {
                const std::vector<u32>& offs = kModeOffsets[mode];
                for (u32 i = 0; i < n; i++) expect[offs[i % offs.size()]] = g_bank10[0x400 + i];
            }
            s32 before = g_cpu.cycles;
            dma(0, static_cast<u8>(mode), 0x90, 0x10, 0x400, static_cast<u16>(n));
            EXPECT_EQ(memcmp(g_mem.register_image + 0x2190, expect, 4), 0);
            EXPECT_EQ(g_dma[0].a_addr, 0x400 + n);
            // A lower bound, because the register writes made by dma() are counted in the
            // difference as well.
            EXPECT_GE(g_cpu.cycles - before, static_cast<s32>(8 + 8 * n));
        }
    }
}

// Copies 16 bytes to $7F:0000 through $2180 and checks where each one came from. The source
// address is 16 bits wide and wraps inside its bank: from 0xFFF8 the ninth byte comes from 0x0000
// and the address ends at 0x0008.
TEST_F(Dma, SequenceThroughTheWorkRamPort) {
    struct Case {
        const char* name;
        u8 control;
        u8 bank;
        u16 addr;
        s32 step;
        // Gives the host location of the byte expected for source address a, so a case can span
        // two memory areas.
        const u8* (*source)(u16 a);
    } cases[] = {
        {"buffer, increment", 0x00, 0x10, 0x0FF0, 1, [](u16 a) -> const u8* { return g_bank10 + a; }},
        {"buffer, decrement", 0x10, 0x10, 0x1008, -1, [](u16 a) -> const u8* { return g_bank10 + a; }},
        {"buffer, fixed", 0x08, 0x10, 0x1234, 0, [](u16 a) -> const u8* { return g_bank10 + a; }},
        {"bank wrap", 0x00, 0x10, 0xFFF8, 1, [](u16 a) -> const u8* { return g_bank10 + a; }},
        {"save RAM region", 0x00, 0x70, 0x0FF8, 1, [](u16 a) -> const u8* { return g_mem.sram + a; }},
        // Work RAM at $00:1FF8 runs into the register area at $00:2000.
        {"work RAM into registers", 0x00, 0x00, 0x1FF8, 1, [](u16 a) -> const u8* {
             // Eight bytes come from work RAM, then address $2000 is expected to give the first
             // byte of the register image, not the byte at index 0x2000.
             return a < 0x2000 ? g_mem.work_ram + a : g_mem.register_image - 0x2000 + a;
         }},
        {"ROM, decrement into open bus", 0x10, 0x00, 0x8004, -1, [](u16 a) -> const u8* {
             // The first five bytes are rom[4] down to rom[0]; from $7FFF downwards the expected
             // bytes are rom[0x7FFF] and below.
             return a >= 0x8000 ? g_mem.rom - 0x8000 + a : g_mem.rom + a;
         }},
        {"open bus reads the ROM buffer", 0x00, 0x71, 0x0100, 1,
         [](u16 a) -> const u8* { return g_mem.rom + a; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the start of the register image known values for the case that runs from work RAM
        // into $2000.
        for (u32 i = 0; i < 32; i++) g_mem.register_image[0x0000 + i] = static_cast<u8>(0xA0 + i);
        memset(g_mem.work_ram + 0x10000, 0, 64);
        wram_port_at(0x10000);
        dma(2, c.control, 0x80, c.bank, c.addr, 16);
        for (u32 i = 0; i < 16; i++) {
            u16 a = static_cast<u16>(c.addr + c.step * static_cast<s32>(i));
            ASSERT_EQ(g_mem.work_ram[0x10000 + i], *c.source(a)) << i;
        }
        EXPECT_EQ(g_ppu.wram_addr, 0x10010u);
        EXPECT_EQ(g_dma[2].a_addr, static_cast<u16>(c.addr + c.step * 16));
        // The registers seen by the program must follow the channel state: the address has moved
        // on and the size has counted down to 0.
        EXPECT_EQ(img(0x4322) | img(0x4323) << 8, g_dma[2].a_addr);
        EXPECT_EQ(img(0x4325), 0);
        EXPECT_EQ(img(0x4326), 0);
        EXPECT_EQ(g_dma[2].size, 0);
    }
}

// Size 0 moves 65536 bytes, so the source address wraps once and comes back to 0x1234. The cost is
// 8 cycles for the transfer, 8 for each byte, and eight register writes at 6 cycles.
TEST_F(Dma, FullBankTransferAndCycles) {
    wram_port_at(0);
    g_cpu.cycles = 0;
    dma(1, 0x00, 0x80, 0x10, 0x1234, 0);
    EXPECT_EQ(g_cpu.cycles, 8 + 8 * 65536 + 7 * 6 + 6);  // and the register writes
    EXPECT_EQ(g_dma[1].a_addr, 0x1234);
    // Checks a sample of the bank, one byte in 0x777, with the source index wrapped as the
    // transfer wraps it.
    for (u32 i = 0; i < 0x10000; i += 0x777)
        ASSERT_EQ(g_mem.work_ram[i], g_bank10[(0x1234 + i) & 0xFFFF]) << i;
}

// The line events that fall due during a long transfer run before it returns.
TEST_F(Dma, LongTransferRunsTheLineEventsItCovers) {
    g_cpu.cycles = 0;
    g_cpu.line = 0;
    g_cpu.next_event = g_settings.hblank_start;
    g_cpu.event_kind = BlankBegins;
    wram_port_at(0);
    s32 start = g_cpu.cycles;
    dma(1, 0x00, 0x80, 0x10, 0x0000, 0);
    s32 total = start + 7 * 6 + 6 + 8 + 8 * 65536;
    EXPECT_EQ(g_cpu.line, (total / 1368) % 262);
    EXPECT_EQ(g_cpu.cycles, total % 1368);
    EXPECT_LE(g_cpu.cycles, g_cpu.next_event);
    EXPECT_TRUE(g_cpu.pending & EndOfFrame);
}

// With work RAM on both sides nothing is stored and the port address stays put, but the source
// address still advances by the 16 bytes. The target was cleared in SetUp, so a 0 there means that
// no byte arrived.
TEST_F(Dma, WorkRamCannotLoopBack) {
    g_mem.work_ram[0x100] = 0x99;
    wram_port_at(0x200);
    dma(0, 0x00, 0x80, 0x7E, 0x0100, 0x10);
    EXPECT_EQ(g_mem.work_ram[0x200], 0);
    EXPECT_EQ(g_dma[0].a_addr, 0x110);
    EXPECT_EQ(g_ppu.wram_addr, 0x200u);
}

TEST_F(Dma, Mode1IntoVramAlternatesLowAndHigh) {
    // With 0x80 here the word address steps after the high byte. The three bytes go low, high, low
    // from word 0x1000, which is byte 0x2000, so the last one fills a low byte and the address
    // stops at 0x1001.
    w(0x2115, 0x80);
    w(0x2116, 0x00);
    w(0x2117, 0x10);
    dma(0, 0x01, 0x18, 0x10, 0x2000, 3);
    EXPECT_EQ(g_mem.vram[0x2000], g_bank10[0x2000]);
    EXPECT_EQ(g_mem.vram[0x2001], g_bank10[0x2001]);
    EXPECT_EQ(g_mem.vram[0x2002], g_bank10[0x2002]);
    EXPECT_EQ(g_mem.vram[0x2003], 0);
    EXPECT_EQ(g_ppu.vram_addr, 0x1001);
    EXPECT_EQ(g_frame.vram_read_latch, 1);
}

// DMA into a data port leaves the same picture state (and decoded-tile
// states) as the CPU writing it.
TEST_F(Dma, PortFastPathsMatchCpuWrites) {
    struct Case {
        u8 b_addr, control, vmain;
        u32 count;
        u16 vram_word = 0x1240, source = 0x3000;
    } cases[] = {
        {0x18, 0x01, 0x80, 256}, {0x18, 0x01, 0x8C, 256}, {0x18, 0x00, 0x00, 100},
        {0x19, 0x00, 0x80, 100}, {0x18, 0x01, 0x85, 64},  {0x04, 0x00, 0x00, 544},
        {0x04, 0x00, 0x00, 300}, {0x22, 0x00, 0x00, 512}, {0x22, 0x02, 0x00, 33},
        {0x18, 0x04, 0x88, 50},
        // Word uploads: an odd length ends on a low byte; a step of 32; the
        // address wrapping past the top of VRAM; a source over several 4 KB blocks.
        {0x18, 0x01, 0x80, 255}, {0x18, 0x01, 0x81, 300}, {0x18, 0x01, 0x80, 600, 0x7F00},
        {0x18, 0x01, 0x80, 0x2100, 0x0123, 0x3F00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "b " << int(c.b_addr) << " vmain " << int(c.vmain) << " count "
                                        << c.count);
        std::vector<u8> seed(kVramSize, 0);
        // Both runs must start from the same state, so this is called before each. Tile states
        // start at 1 so that a tile touched by a write shows up, and the queue is emptied before
        // the registers are set so that the counts can be compared. The registers come after
        // ppu_reset, which would otherwise undo them.
        auto prepare = [&] {
            memcpy(g_mem.vram, seed.data(), kVramSize);
            ppu_reset();
            for (int d = 0; d < 3; d++) memset(g_frame.tile_state[d], 1, kTileCacheTiles[d]);
            g_deferred.count = 0;
            w(0x2115, c.vmain);
            w(0x2116, static_cast<u8>(c.vram_word));
            w(0x2117, static_cast<u8>(c.vram_word >> 8));
            w(0x2102, 0);
            w(0x2103, 0);
            w(0x2121, 0x10);
        };
        const std::vector<u32>& offs = kModeOffsets[c.control & 7];
        // The reference: the same bytes written through the bus one at a time, going round the
        // mode's offsets.
        auto cpu_writes = [&] {
            prepare();
            for (u32 i = 0; i < c.count; i++)
                w(static_cast<u16>(0x2100 + c.b_addr + offs[i % offs.size()]), g_bank10[(c.source + i) & 0xFFFF]);
        };
        // VRAM that already holds part of what arrives: those bytes leave
        // their tiles decoded.
        cpu_writes();
        // The first run was needed just to learn the final contents. Bytes 0, 3, 6 and so on get
        // the inverse of their final value and the rest already hold it, so the next run changes
        // some bytes and rewrites others unchanged.
        for (u32 i = 0; i < kVramSize; i++) seed[i] = (i % 3) ? g_mem.vram[i] : static_cast<u8>(~g_mem.vram[i]);
        cpu_writes();
        std::vector<u8> vram(g_mem.vram, g_mem.vram + kVramSize);
        std::vector<u8> states[3];
        for (int d = 0; d < 3; d++) states[d].assign(g_frame.tile_state[d], g_frame.tile_state[d] + kTileCacheTiles[d]);
        // The result has to be copied out here, because the next prepare() resets g_ppu and the
        // tile states.
        PpuState cpu_ppu = g_ppu;
        u32 cpu_queue = g_deferred.count;
        prepare();
        dma(3, c.control, c.b_addr, 0x10, c.source, static_cast<u16>(c.count));
        EXPECT_EQ(memcmp(vram.data(), g_mem.vram, kVramSize), 0);
        for (int d = 0; d < 3; d++)
            EXPECT_EQ(memcmp(states[d].data(), g_frame.tile_state[d], kTileCacheTiles[d]), 0) << "tile states " << d;
        EXPECT_EQ(memcmp(cpu_ppu.oam, g_ppu.oam, sizeof g_ppu.oam), 0);
        EXPECT_EQ(memcmp(cpu_ppu.sprites, g_ppu.sprites, sizeof g_ppu.sprites), 0);
        EXPECT_EQ(memcmp(cpu_ppu.cgram, g_ppu.cgram, sizeof g_ppu.cgram), 0);
        EXPECT_EQ(cpu_ppu.vram_addr, g_ppu.vram_addr);
        EXPECT_EQ(cpu_ppu.oam_addr, g_ppu.oam_addr);
        EXPECT_EQ(cpu_ppu.cgram_addr, g_ppu.cgram_addr);
        EXPECT_EQ(cpu_queue, g_deferred.count);
    }
}

// A DMA into the OAM data port leaves OAM, the sprites, the address, the
// phase and word latch, the dirty flag and the renderer exactly as the same
// bytes written to the port one at a time.
TEST_F(Dma, OamUploadMatchesBytewiseWrites) {
    struct Case {
        u16 oam_addr;
        u8 phase, control;
        u16 source;
        u32 count;
    } cases[] = {
        {0x000, 0, 0x00, 0x3000, 544},  {0x000, 2, 0x00, 0x3001, 544},   {0x001, 0, 0x00, 0x3000, 17},
        {0x0FF, 1, 0x00, 0x3000, 40},   {0x0FE, 0, 0x00, 0x3000, 5},     {0x0F0, 0, 0x00, 0x0FF8, 64},
        {0x100, 0, 0x00, 0x3000, 32},   {0x10F, 1, 0x00, 0x3000, 5},     {0x1F8, 0, 0x00, 0x3000, 600},
        {0x1FF, 1, 0x00, 0x3000, 3},    {0x3FE, 1, 0x00, 0x3000, 9},     {0x2F0, 0, 0x00, 0x3000, 3},
        {0x080, 0, 0x10, 0x2000, 300},  {0x040, 1, 0x08, 0x2000, 100},   {0x000, 0, 0x00, 0xFFF0, 544},
        {0x0C0, 0, 0x02, 0x4000, 131},  {0x005, 3, 0x00, 0x3000, 20},  {0x1F0, 1, 0x00, 0x0123, 0x1000}, {0x000, 0, 0x00, 0x5000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.oam_addr << " phase " << int(c.phase) << " control "
                                        << int(c.control) << " source " << c.source << " count " << c.count);
        // The fixed bit wins over the decrement bit when both are set.
        s32 step = (c.control & 0x08) ? 0 : (c.control & 0x10) ? -1 : 1;
        std::vector<u8> data(c.count);
        for (u32 i = 0; i < c.count; i++) data[i] = g_bank10[(c.source + step * static_cast<s32>(i)) & 0xFFFF];
        // Start from scattered OAM, then from what the writes leave with
        // some bytes changed, then from exactly what they leave.
        std::vector<u8> seed(sizeof g_ppu.oam);
        for (u32 i = 0; i < seed.size(); i++) seed[i] = static_cast<u8>(i * 29 + 7);
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            // Puts the same OAM, sprites, address and latch in place for both runs. The sprite
            // values do not match the OAM bytes on purpose: an entry decoded in one run and left
            // alone in the other then differs.
            auto prepare = [&] {
                ppu_reset();
                memcpy(g_ppu.oam, seed.data(), seed.size());
                for (u32 s = 0; s < 128; s++) {
                    g_ppu.sprites[s].x = static_cast<s16>(s * 5 - 100);
                    g_ppu.sprites[s].name = static_cast<u16>(s * 3);
                    g_ppu.sprites[s].large = static_cast<u8>(s & 2);
                }
                g_ppu.oam_addr = c.oam_addr;
                g_ppu.oam_phase = c.phase;
                // Not zero, so that a latch left untouched can be told from one that was cleared.
                g_ppu.oam_latch = 0xC35A;
                g_frame.sprites_dirty = 0;
                g_mem.register_image[0x2104] = 0xEE;
                // Lines waiting to be drawn, which a change must catch up first.
                g_frame.render_frame = 0;
                g_frame.first_undrawn_line = g_frame.capture_end + 1;
                // One queued entry, so that the count afterwards shows whether both ways treated
                // the queue alike.
                g_deferred.entries[0] = DeferredWrite{0, DwNone, 0};
                g_deferred.count = 1;
            };
            prepare();
            // Calls the port's write function itself, so the reference does not depend on the bus
            // or on the DMA code.
            for (u8 v : data) ppu_oam_data_write(v);
            PpuState bytewise;
            memcpy(&bytewise, &g_ppu, sizeof g_ppu);
            u8 dirty = g_frame.sprites_dirty, port = img(0x2104);
            u32 queue = g_deferred.count;
            prepare();
            dma(2, c.control, 0x04, 0x10, c.source, static_cast<u16>(c.count));
            EXPECT_EQ(memcmp(bytewise.oam, g_ppu.oam, sizeof g_ppu.oam), 0);
            EXPECT_EQ(memcmp(bytewise.sprites, g_ppu.sprites, sizeof g_ppu.sprites), 0);
            EXPECT_EQ(bytewise.oam_addr, g_ppu.oam_addr);
            EXPECT_EQ(bytewise.oam_phase, g_ppu.oam_phase);
            EXPECT_EQ(bytewise.oam_latch, g_ppu.oam_latch);
            EXPECT_EQ(dirty, g_frame.sprites_dirty);
            EXPECT_EQ(port, img(0x2104));
            EXPECT_EQ(queue, g_deferred.count);
            // Round 1 starts from the result with every third byte inverted, round 2 from the
            // result itself.
            if (round == 0)
                for (u32 i = 0; i < seed.size(); i++) seed[i] = (i % 3) ? bytewise.oam[i] : static_cast<u8>(~bytewise.oam[i]);
            else
                memcpy(seed.data(), bytewise.oam, seed.size());
        }
    }
}

TEST_F(Dma, ReadsFromTheBBus) {
    // Colours have 15 bits, hence the mask: the eighth, 0x8910, becomes 0x0910. The port gives the
    // low byte and then the high byte, so 9 bytes cover four colours and the low byte of the
    // fifth, 0xAA from 0x55AA.
    for (u32 i = 0; i < 8; i++) g_ppu.cgram[i] = static_cast<u16>(0x1122 * (i + 1) & 0x7FFF);
    w(0x2121, 0);
    dma(4, 0x80, 0x3B, 0x7F, 0x0000, 9);
    for (u32 i = 0; i < 9; i++) {
        u16 e = g_ppu.cgram[i / 2];
        EXPECT_EQ(g_mem.work_ram[0x10000 + i], (i & 1) ? e >> 8 : e & 0xFF) << i;
    }
    EXPECT_EQ(g_dma[4].a_addr, 9);
    // Decrementing, work RAM port into bank $10.
    for (u32 i = 0; i < 8; i++) g_mem.work_ram[0x300 + i] = static_cast<u8>(0x70 + i);
    wram_port_at(0x300);
    // 0x90 is the read direction with a decrementing address: the first byte lands at $10:0507 and
    // the eighth at $10:0500.
    dma(4, 0x90, 0x80, 0x10, 0x0507, 8);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(g_bank10[0x507 - i], 0x70 + i) << i;
    // Modes 6 and 7 move nothing and charge nothing.
    s32 before = g_cpu.cycles;
    dma(4, 0x86, 0x80, 0x10, 0x0600, 8);
    EXPECT_EQ(g_dma[4].a_addr, 0x600);
    EXPECT_EQ(g_cpu.cycles - before, 7 * 6 + 6);
}

// Mode 1 from $21FF has its second register at offset 1. The low address byte wraps from 0xFF to
// 0x00, so that byte goes to $2100 and $2200 keeps its value.
TEST_F(Dma, BBusAddressWrapsWithinItsPage) {
    u8 beyond = img(0x2200);
    dma(0, 0x01, 0xFF, 0x10, 0x0010, 2);
    EXPECT_EQ(img(0x21FF), g_bank10[0x10]);
    EXPECT_EQ(img(0x2100), g_bank10[0x11]);
    EXPECT_EQ(img(0x2200), beyond);
}

TEST_F(Dma, ChannelsRunInOrderAndUnsetModeMovesNothing) {
    wram_port_at(0);
    w(0x4300, 0x00);
    w(0x4301, 0x80);
    w(0x4302, 0x00);
    w(0x4303, 0x00);
    w(0x4304, 0x10);
    w(0x4305, 2);
    w(0x4306, 0);
    w(0x4371, 0x80);
    w(0x4372, 0x00);
    w(0x4373, 0x80);
    w(0x4374, 0x10);
    w(0x4375, 2);
    w(0x4376, 0);
    // Needed although the value is 0: a channel whose mode was never written moves nothing, as
    // channel 5 shows below.
    w(0x4370, 0x00);
    // Starts channels 0 and 7 together. They share the work RAM port, so the order shows in
    // memory: channel 0 fills addresses 0 and 1, channel 7 addresses 2 and 3.
    w(0x420B, 0x81);
    EXPECT_EQ(g_mem.work_ram[0], g_bank10[0]);
    EXPECT_EQ(g_mem.work_ram[2], g_bank10[0x8000]);
    // Channel 5 has never been given a mode.
    u32 before = g_ppu.wram_addr;
    w(0x4351, 0x80);
    w(0x420B, 0x20);
    EXPECT_EQ(g_ppu.wram_addr, before);
}

// When a source address is found in the index, the bytes come from the pack, at the entry's offset
// of 16, and not from the mapped bank. They come in sequence even though the control byte asks for
// a fixed address.
TEST_F(Dma, PackSubstituteAndBankSetIndex) {
    static Sdd1PackEntry index[2] = {{0, 16, 0}, {0, 0, 0}};
    static u8 pack[64];
    for (u32 i = 0; i < 64; i++) pack[i] = static_cast<u8>(0xC0 + i);
    g_settings.has_sdd1 = 1;
    g_mem.sdd1_pack_index = index;
    g_mem.sdd1_pack_data = pack;
    g_mem.sdd1_pack_count = 2;
    g_mem.register_image[0x4805] = 3;
    // A key is the low 20 bits of the address followed by four bits of bank set: $D0:1234 with set
    // 3 gives 0x12343. The second key, 0x812340, is larger, which keeps the order.
    index[0].key = ((0xD01234u & 0xFFFFF) << 4) | 3;  // sorted by key
    index[1].key = ((0xC81234u & 0xFFFFF) << 4) | 0;
    for (u32 b = 0; b < 16; b++) test_map_block(0xD00 + b, g_bank10, g_bank10, 8, 0);
    wram_port_at(0);
    g_mem.register_image[0x4801] = 1;
    dma(0, 0x08, 0x80, 0xD0, 0x1234, 4);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(g_mem.work_ram[i], pack[16 + i]) << i;
    EXPECT_EQ(img(0x4801), 0);
    // A source below bank $C0 still picks one of the four bank sets.
    for (u32 b = 0; b < 16; b++) test_map_block(0x200 + b, g_bank10, g_bank10, 8, 0);
    // The first transfer cleared this register, so it has to be set again.
    g_mem.register_image[0x4801] = 1;
    wram_port_at(0x100);
    dma(0, 0x08, 0x80, 0x20, 0x1234, 4);
    EXPECT_EQ(g_mem.work_ram[0x100], g_bank10[0x1234]);
    // The pack and index belong to this test, so the global pointers are taken back before it
    // ends.
    g_mem.sdd1_pack_index = nullptr;
    g_mem.sdd1_pack_data = nullptr;
    g_mem.sdd1_pack_count = 0;
}

// Tiles from an SA-1 bitmap: pixel x of line y of character t in the bitmap
// becomes bit 7 - x of each plane byte of row y.
TEST_F(Dma, Sa1BitmapBecomesTiles) {
    struct Case {
        u8 control;
        u32 depth;
        u16 start;
        u32 chars;
    } cases[] = {{0x06, 2, 0, 4}, {0x05, 4, 0, 2}, {0x08, 8, 0, 3}, {0x06, 2, 16, 3}};
    // The low two bits of the control value give the depth (0, 1, 2 for 8, 4, 2 bits) and the next
    // three the width as a power of two: 0x06 is 2 bits and two characters a row. The last case
    // starts 16 bytes in, which is one whole character.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.control));
        for (u32 b = 0; b < 16; b++) test_map_block(0x400 + b, g_bank10, g_bank10, 8, 1);
        g_mem.register_image[0x2231] = c.control;
        // Turns the conversion on for the transfer below; it is set back to 0 right after so that
        // later transfers copy plainly.
        g_sa1.conv_state = 1;
        memset(g_mem.vram, 0, kVramSize);
        w(0x2115, 0x80);
        w(0x2116, 0);
        w(0x2117, 0);
        u32 per_row = 1u << ((c.control >> 2) & 7);
        u32 d = c.depth;
        u32 tile_bytes = 8 * d;
        dma(0, 0x01, 0x18, 0x40, c.start, static_cast<u16>(c.chars * tile_bytes));
        g_sa1.conv_state = 0;
        u32 first = c.start / tile_bytes;
        for (u32 t = 0; t < c.chars; t++) {
            u32 ch = first + t;
            u32 row = ch / per_row, col = ch % per_row;
            for (u32 y = 0; y < 8; y++)
                for (u32 x = 0; x < 8; x++) {
                    u32 line = row * tile_bytes * per_row + y * d * per_row + col * d;
                    // Pixels are packed from the low bits up. At 2 bits, pixel 5 is in the second
                    // byte, shifted down by 2.
                    u32 px;
                    if (d == 8)
                        px = g_bank10[line + x];
                    else if (d == 4)
                        px = (g_bank10[line + x / 2] >> (4 * (x & 1))) & 15;
                    else
                        px = (g_bank10[line + x / 4] >> (2 * (x & 3))) & 3;
                    for (u32 k = 0; k < d; k++) {
                        // Planes come in pairs, 16 bytes a pair, with the two bytes of a row side
                        // by side: plane 5 of row y is at 32 + 2 * y + 1.
                        u8 plane = g_mem.vram[t * tile_bytes + (k / 2) * 16 + 2 * y + (k & 1)];
                        ASSERT_EQ((plane >> (7 - x)) & 1, (px >> k) & 1)
                            << "tile " << t << " y " << y << " x " << x << " plane " << k;
                    }
                }
        }
    }
}

// ---- HDMA ----------------------------------------------------------------

struct HdmaFrame {
    // Bytes written to $2190-$2193 on each line; 0xEE where nothing came.
    std::vector<std::vector<u8>> lines;
    // The channels still running after the last line; 0 once their tables have ended.
    u8 final_mask;
};

// hdma_start has to come first, as it sets up the channels from their registers. Each hdma_line
// returns the channels that go on, and that mask is fed to the next line. When it reaches 0 the
// calls stop, but the remaining lines are still recorded, as 0xEE.
HdmaFrame run_hdma_frame(u32 lines) {
    HdmaFrame f;
    hdma_start();
    u8 mask = g_frame.hdma_channels;
    for (u32 l = 0; l < lines; l++) {
        memset(g_mem.register_image + 0x2190, 0xEE, 4);
        if (mask) mask = hdma_line(mask);
        f.lines.emplace_back(g_mem.register_image + 0x2190, g_mem.register_image + 0x2194);
    }
    f.final_mask = mask;
    return f;
}

std::vector<u8> bytes(std::initializer_list<int> l) {
    std::vector<u8> v;
    for (int x : l) v.push_back(static_cast<u8>(x));
    return v;
}

// Adds helpers for tables in bank $10 to the map that Dma::SetUp builds.
class Hdma : public Dma {
protected:
    void channel(u32 ch, u8 control, u8 bank, u16 table, u8 indirect_bank = 0) {
        u16 r = static_cast<u16>(0x4300 + ch * 16);
        w(r + 0, control);
        w(r + 1, 0x90);
        w(r + 2, static_cast<u8>(table));
        w(r + 3, static_cast<u8>(table >> 8));
        w(r + 4, bank);
        w(r + 7, indirect_bank);
        // Adds the channel to those already enabled in the image. A test that sets up a second run
        // clears $420C in the image first.
        w(0x420C, static_cast<u8>(g_mem.register_image[0x420C] | 1u << ch));
    }
    void table(u16 at, std::initializer_list<int> l) {
        u16 a = at;
        for (int x : l) g_bank10[a++] = static_cast<u8>(x);
    }
};

// 0x03 holds for three lines and writes 0x11 on the first; 0x82 writes a new byte on each of two
// lines; 0x00 ends the channel. The table address stops on that end byte, at 0x105.
TEST_F(Hdma, DirectTableSingleAndRepeatEntries) {
    table(0x100, {0x03, 0x11, 0x82, 0x21, 0x22, 0x00});
    channel(0, 0x00, 0x10, 0x100);
    HdmaFrame f = run_hdma_frame(8);
    const u8 E = 0xEE;
    EXPECT_EQ(f.lines[0], bytes({0x11, E, E, E}));
    EXPECT_EQ(f.lines[1], bytes({E, E, E, E}));
    EXPECT_EQ(f.lines[2], bytes({E, E, E, E}));
    EXPECT_EQ(f.lines[3], bytes({0x21, E, E, E}));
    EXPECT_EQ(f.lines[4], bytes({0x22, E, E, E}));
    EXPECT_EQ(f.lines[5], bytes({E, E, E, E}));
    EXPECT_EQ(f.final_mask, 0);
    EXPECT_EQ(g_dma[0].hdma_table_addr, 0x105);
}

TEST_F(Hdma, ModesWriteTheirUnits) {
    table(0x200, {0x82, 1, 2, 3, 4, 5, 6, 7, 8, 0x00});
    const u8 E = 0xEE;
    struct Case {
        u8 mode;
        std::vector<u8> line0, line1;
    } cases[] = {
        {0, bytes({1, E, E, E}), bytes({2, E, E, E})},
        {1, bytes({1, 2, E, E}), bytes({3, 4, E, E})},
        {2, bytes({2, E, E, E}), bytes({4, E, E, E})},
        {3, bytes({2, 4, E, E}), bytes({6, 8, E, E})},
        {4, bytes({1, 2, 3, 4}), bytes({5, 6, 7, 8})},
        {5, bytes({1, 2, E, E}), bytes({3, 4, E, E})},
        {6, bytes({2, E, E, E}), bytes({4, E, E, E})},
        {7, bytes({2, 4, E, E}), bytes({6, 8, E, E})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        g_mem.register_image[0x420C] = 0;
        channel(1, c.mode, 0x10, 0x200);
        HdmaFrame f = run_hdma_frame(3);
        EXPECT_EQ(f.lines[0], c.line0);
        EXPECT_EQ(f.lines[1], c.line1);
    }
}

TEST_F(Hdma, IndirectTableTakesTheBankFromItsRegister) {
    // Each count is followed by a pointer, low byte first: two lines from 0x4000, then one line
    // from 0x4010. The pointer's bank is $7F, which puts the data at 0x14000 in work RAM.
    table(0x300, {0x02, 0x00, 0x40, 0x81, 0x10, 0x40, 0x00});
    g_mem.work_ram[0x14000] = 0x5A;
    g_mem.work_ram[0x14010] = 0x6B;
    g_mem.work_ram[0x14011] = 0x7C;
    channel(2, 0x40, 0x10, 0x300, 0x7F);
    HdmaFrame f = run_hdma_frame(5);
    const u8 E = 0xEE;
    EXPECT_EQ(f.lines[0], bytes({0x5A, E, E, E}));
    EXPECT_EQ(f.lines[1], bytes({E, E, E, E}));
    EXPECT_EQ(f.lines[2], bytes({0x6B, E, E, E}));
    EXPECT_EQ(f.lines[3], bytes({E, E, E, E}));
    EXPECT_EQ(f.final_mask, 0);
    // The pointer registers end one past the last byte read. The 0x7C there is never written,
    // since the count of 0x81 covers a single line.
    EXPECT_EQ(img(0x4325) | img(0x4326) << 8, 0x4011);
}

TEST_F(Hdma, LineCounts) {
    table(0x400, {0x00});
    channel(3, 0x00, 0x10, 0x400);
    HdmaFrame zero = run_hdma_frame(2);
    EXPECT_EQ(zero.lines[0], bytes({0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(zero.final_mask, 0);

    // A count with the repeat bit writes on each of its lines, one without
    // it on the first only; $80 is 128 lines written once. Each entry is
    // followed by a one-line entry of $AB.
    struct Case {
        u8 count;
        u32 lines;
        bool every_line;
    } cases[] = {{0x80, 128, false}, {0xFF, 127, true}, {0x7F, 127, false}, {0x81, 1, true}, {0x01, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        g_mem.register_image[0x420C] = 0;
        u16 a = 0x500;
        g_bank10[a++] = c.count;
        // A repeating entry needs one data byte for each line, the others a single byte.
        for (u32 i = 0; i < (c.every_line ? c.lines : 1); i++) g_bank10[a++] = static_cast<u8>(i + 1);
        for (int x : {0x01, 0xAB, 0x00}) g_bank10[a++] = static_cast<u8>(x);
        channel(3, 0x00, 0x10, 0x500);
        // Two more lines: one for the 0xAB entry and one that must stay silent.
        HdmaFrame f = run_hdma_frame(c.lines + 2);
        for (u32 l = 0; l < c.lines; l++) {
            u32 expected = c.every_line ? l + 1 : l == 0 ? 1 : 0xEE;
            ASSERT_EQ(f.lines[l][0], expected) << "line " << l;
        }
        EXPECT_EQ(f.lines[c.lines][0], 0xAB);
        EXPECT_EQ(f.lines[c.lines + 1][0], 0xEE);
        EXPECT_EQ(f.final_mask, 0);
    }
}

TEST_F(Hdma, UnitAcrossABlockEndReadsEachByteFromItsBlock) {
    // The 4 KB block after $10:0FFF is mapped elsewhere: a unit straddling
    // the end must take its last bytes from there.
    static u8 other[0x1000];
    // The pattern differs from what bank $10 holds at 0x1000, so a read through the old block's
    // base would show.
    for (u32 i = 0; i < 0x1000; i++) other[i] = static_cast<u8>(0xA0 ^ i);
    other[2] = 0x00;  // the table's end
    // The block's base: its bytes lie 0x1000 in from it (address & 0xFFFF).
    u8* base = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(other) - 0x1000);
    test_map_block(0x101, base, base, 8, 1);
    // The count sits at 0xFF9 and the first unit at 0xFFA-0xFFD. The second takes 0xFFE and 0xFFF
    // from the buffer and its last two bytes from the other block.
    table(0xFF9, {0x82});
    channel(0, 0x04, 0x10, 0xFF9);
    HdmaFrame f = run_hdma_frame(3);
    EXPECT_EQ(f.lines[0], bytes({g_bank10[0xFFA], g_bank10[0xFFB], g_bank10[0xFFC], g_bank10[0xFFD]}));
    EXPECT_EQ(f.lines[1], bytes({g_bank10[0xFFE], g_bank10[0xFFF], other[0], other[1]}));
    EXPECT_EQ(f.final_mask, 0);
}

TEST_F(Hdma, TableInOpenBusReadsOpenBus) {
    channel(4, 0x00, 0x71, 0x1234);
    // Table reads give 0x12 here, so the count is 18 lines without repeat and the data byte is
    // 0x12 as well.
    HdmaFrame direct = run_hdma_frame(20);
    EXPECT_EQ(direct.lines[0][0], 0x12);  // the high address byte floats
    g_mem.register_image[0x420C] = 0;
    table(0x600, {0x01, 0x00, 0x30, 0x00});
    channel(4, 0x40, 0x10, 0x600, 0x71);
    HdmaFrame indirect = run_hdma_frame(3);
    EXPECT_EQ(indirect.lines[0][0], 0x30);
    EXPECT_EQ(indirect.final_mask, 0);
}

TEST_F(Hdma, VramTargetEndsWithoutWriting) {
    table(0x700, {0x81, 0x55, 0x00});
    channel(5, 0x00, 0x10, 0x700);
    // Replaces the $2190 target that channel() sets, so it has to follow that call.
    w(0x4351, 0x18);
    run_hdma_frame(3);
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(g_mem.vram[i], 0);
    // The enabled set in g_frame still names the channel: run_hdma_frame keeps the shrinking mask
    // in a variable of its own.
    EXPECT_EQ(g_frame.hdma_channels & 0x20, 0x20);
}

TEST_F(Hdma, RewrittenRegistersRecomputeThePosition) {
    table(0x800, {0x85, 1, 2, 3, 4, 5, 0x00});
    table(0x900, {0x85, 9, 8, 7, 6, 5, 0x00});
    channel(6, 0x00, 0x10, 0x800);
    // Steps the lines by hand, since the registers have to change between two of them.
    hdma_start();
    u8 mask = g_frame.hdma_channels;
    mask = hdma_line(mask);
    EXPECT_EQ(img(0x2190), 1);
    // The game moves the table address mid-entry.
    w(0x4368, 0x02);
    // The position is now 0x902, the third byte of the other table, so the next lines write 8 and
    // 7. The line count of the entry already begun carries on.
    w(0x4369, 0x09);
    mask = hdma_line(mask);
    EXPECT_EQ(img(0x2190), 8);
    mask = hdma_line(mask);
    EXPECT_EQ(img(0x2190), 7);
}

}  // namespace
