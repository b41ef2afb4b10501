// The SA-1: arithmetic unit, bit reader, register file, memory views, DMA,
// character conversion and its processor running over the shared handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/sa1.h"
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

u8& reg(u32 a) { return g_mem.register_image[a]; }
u8* iram() { return g_mem.register_image + 0x3000; }

class Sa1 : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        memset(g_mem.register_image, 0, kRegisterImageSize);
        memset(g_mem.sram, 0, kSramSize);
        memset(&g_sa1_regs, 0, sizeof g_sa1_regs);
        g_settings.has_sa1 = 1;
        g_settings.idle_skip = 0;
        g_mem.loaded_size = 0x100000;
        cart_map_sa1(&g_mem);
        g_cpu.sram_mask = 0x1FFFF;
        sa1_init();
    }
    void write(u16 a, u8 v) { sa1_register_write(v, a); }
    u8 read(u16 a) { return sa1_register_read(a); }
    u16 read16(u16 a) { return static_cast<u16>(read(a) | read(static_cast<u16>(a + 1)) << 8); }
    void operands(s16 ma, s16 mb) {
        write(0x2251, static_cast<u8>(ma));
        write(0x2252, static_cast<u8>(ma >> 8));
        write(0x2253, static_cast<u8>(mb));
        write(0x2254, static_cast<u8>(mb >> 8));
    }
    // Puts a program into I-RAM at $0100 and starts the processor there.
    void start_program(std::initializer_list<u8> code) {
        u32 i = 0x100;
        for (u8 b : code) iram()[i++] = b;
        write(0x2203, 0x00);
        write(0x2204, 0x01);
        write(0x2200, 0x00);
    }
    u16 sa1_pc() { return static_cast<u16>(g_sa1.pc_ptr - g_sa1.pc_block_base); }
};

// ---- Arithmetic -------------------------------------------------------------

struct MathCase {
    const char* name;
    u8 control;
    s16 ma, mb;
    int times;
    u16 low, high;  // $2306/$2307, $2308/$2309
    u8 top;         // $230A
};

const MathCase kMathCases[] = {
    {"multiply", 0x00, 300, -7, 1, 0xF7CC, 0xFFFF, 0xFF},  // -2100
    {"multiply -1 by 1", 0x00, -1, 1, 1, 0xFFFF, 0xFFFF, 0xFF},
    {"multiply extremes", 0x00, -32768, -32768, 1, 0x0000, 0x4000, 0x00},
    {"accumulate twice", 0x02, 2, 3, 2, 12, 0, 0},
    {"accumulate negative", 0x02, -5, 4, 3, 0xFFC4, 0xFFFF, 0xFF},  // -60
    {"divide", 0x01, 7, 2, 1, 3, 1, 0},
    {"divide negative exact", 0x01, -6, 3, 1, 0xFFFE, 0x0000, 0},
    {"divide negative", 0x01, -7, 2, 1, 0xFFFD, 0xFFFF, 0},
    {"divisor unsigned", 0x01, 1000, -1, 1, 0, 1000, 0},  // 1000 / 65535
    {"divide by zero", 0x01, 1234, 0, 1, 0, 1234, 0},
    {"divide negative by zero", 0x01, -2, 0, 1, 0, 0xFFFE, 0xFF},
};

TEST_F(Sa1, ArithmeticUnit) {
    for (const MathCase& c : kMathCases) {
        write(0x2250, c.control);
        for (int i = 0; i < c.times; i++) operands(c.ma, c.mb);
        EXPECT_EQ(read16(0x2306), c.low) << c.name;
        EXPECT_EQ(read16(0x2308), c.high) << c.name;
        EXPECT_EQ(read(0x230A), c.top) << c.name;
    }
}

TEST_F(Sa1, AccumulateOverflowSticks) {
    write(0x2250, 0x02);
    // 2^30 a step: bit 32 is reached after four steps.
    for (int i = 0; i < 4; i++) operands(-32768, -32768);
    EXPECT_EQ(g_sa1.math_overflow, 1);
    EXPECT_EQ(read(0x230A), 0x01);
    write(0x2250, 0x00);  // multiply mode does not clear it
    operands(1, 1);
    EXPECT_EQ(g_sa1.math_overflow, 1);
}

// ---- Bit reader ---------------------------------------------------------------

TEST_F(Sa1, VariableLengthBitReader) {
    const u8 bytes[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    memcpy(iram() + 0x200, bytes, sizeof bytes);
    write(0x2259, 0x00);
    write(0x225A, 0x02);
    write(0x225B, 0x00);
    EXPECT_EQ(read(0x230C), 0x34);
    EXPECT_EQ(read(0x230D), 0x12);
    write(0x2258, 0x04);
    EXPECT_EQ(read(0x230C), 0x23);
    EXPECT_EQ(read(0x230D), 0x81);
    write(0x2258, 0x0C);
    EXPECT_EQ(read(0x230C), 0x78);
    EXPECT_EQ(read(0x230D), 0x56);
    EXPECT_EQ(reg(0x2259), 0x02);
    EXPECT_EQ(reg(0x225A), 0x02);
    EXPECT_EQ(g_sa1.bit_offset, 0);
    // Auto-advance: taking the high byte moves on by the 16 of a zero width.
    write(0x2258, 0x80);  // n = 16 at once
    EXPECT_EQ(read(0x230C), 0xBC);
    EXPECT_EQ(read(0x230D), 0x9A);  // and advances again
    EXPECT_EQ(reg(0x2259), 0x06);
}

TEST_F(Sa1, BitReaderPointedAtItsOwnRegisterDoesNotRecurse) {
    write(0x2258, 0x80);
    write(0x2259, 0x0D);
    write(0x225A, 0x23);
    write(0x225B, 0x00);  // $00:230D, the SA-1's own register area
    for (int i = 0; i < 8; i++) sa1_read_byte(0x00230D);
    SUCCEED();
}

// ---- Register file --------------------------------------------------------------

TEST_F(Sa1, StatusAndUnmappedReads) {
    EXPECT_EQ(read(0x2302), 0x02);
    EXPECT_EQ(read(0x2305), 0x05);
    EXPECT_EQ(sa1_read_byte(0x002200), 0x00);  // through the code-0 region
    write(0x2209, 0x1F);
    g_cpu.irq_sources = 0xA5;
    EXPECT_EQ(read(0x2300), (0x1F & 0x5F) | 0xA0);
    write(0x2200, 0x27);
    reg(0x2301) = 0xF3;
    EXPECT_EQ(read(0x2301), 0xF7);
    // Writes outside $2200-$22FF store nothing.
    write(0x2310, 0x55);
    EXPECT_EQ(reg(0x2310), 0x00);
}

TEST_F(Sa1, ResetStartsFromTheResetVectorAndHaltKeepsRunning) {
    reg(0x3100) = 0xEA;
    write(0x2203, 0x00);
    write(0x2204, 0x01);
    g_sa1_regs.x = 0x1234;
    g_sa1_regs.a = 0xBEEF;
    EXPECT_EQ(g_sa1.executing, 0);
    write(0x2200, 0x00);
    EXPECT_EQ(g_sa1.executing, 1);
    EXPECT_NE(g_sa1.table, nullptr);
    EXPECT_EQ(g_sa1.pc_ptr, iram() + 0x100);
    EXPECT_EQ(g_sa1_regs.s, 0x01FF);
    EXPECT_EQ(g_sa1_regs.p, 0x134);
    EXPECT_EQ(g_sa1_regs.x, 0x34);
    EXPECT_EQ(g_sa1_regs.a, 0xBEEF);
    write(0x2200, 0x20);
    EXPECT_EQ(g_sa1.halted, 1);
    EXPECT_EQ(g_sa1.executing, 1);
}

TEST_F(Sa1, InterruptsBothWays) {
    // Main CPU to SA-1: enable, then the $2200 IRQ bit.
    reg(0x2301) = 0;
    write(0x220A, 0x80);
    EXPECT_EQ(g_sa1.irq_lines, 0);  // no request yet
    write(0x2200, 0xA0);
    EXPECT_EQ(g_sa1.irq_lines, 0x80);
    EXPECT_TRUE(g_sa1.pending & IrqPending);
    EXPECT_EQ(g_sa1.executing, 0);  // still held in reset: not woken
    write(0x220B, 0x80);
    EXPECT_EQ(g_sa1.irq_lines, 0);
    EXPECT_FALSE(g_sa1.pending & IrqPending);
    EXPECT_EQ(reg(0x2301) & 0x80, 0);

    // SA-1 to main CPU, enabled first.
    write(0x2201, 0x80);
    write(0x2209, 0x80);
    EXPECT_EQ(g_cpu.irq_sources & IrqSa1, IrqSa1);
    write(0x2202, 0x80);
    EXPECT_EQ(g_cpu.irq_sources & IrqSa1, 0);
    EXPECT_EQ(reg(0x2300) & 0x80, 0);
    // Enabling after the request raises it at the enable.
    write(0x2201, 0x00);
    write(0x2209, 0x80);
    EXPECT_EQ(g_cpu.irq_sources & IrqSa1, 0);
    write(0x2201, 0x80);
    EXPECT_EQ(g_cpu.irq_sources & IrqSa1, IrqSa1);
}

// ---- Memory views ------------------------------------------------------------------

TEST_F(Sa1, BitmapViewsTouchOnePixel) {
    struct Case {
        u8 format;
        u32 offset;
        u8 value;
        u32 byte;
        u8 expect;
    };
    const Case cases[] = {
        {0x80, 0, 0xFF, 0, 0x03},          // 2 bpp, pixel 0
        {0x80, 7, 0x02, 1, 0x80},          // 2 bpp, pixel 3 of byte 1
        {0x00, 1, 0x1A, 0, 0xA0},          // 4 bpp, high nibble
        {0x00, 0x1FFFF, 0x05, 0xFFFF, 0x50},
        {0x80, 0xFFFFF, 0x01, 0xFFFF, 0x40},  // offsets wrap to 64 KB
    };
    for (const Case& c : cases) {
        memset(g_mem.sram, 0, kSramSize);
        write(0x223F, c.format);
        sa1_write_byte(c.value, 0x600000 + c.offset);
        EXPECT_EQ(g_mem.sram[c.byte], c.expect) << c.offset;
        EXPECT_EQ(sa1_read_byte(0x600000 + c.offset), c.value & (c.format ? 3 : 0xF)) << c.offset;
    }
}

TEST_F(Sa1, BwramWindowAndBitmapWindow) {
    write(0x2225, 0x03);
    EXPECT_EQ(g_sa1.read_table[block_of(0x006000)], region_entry(RegionBwram));
    sa1_write_byte(0x5A, 0x806001);
    EXPECT_EQ(g_mem.sram[3 * 8192 + 1], 0x5A);
    // Bitmap window, block 0x7F: starts 254 KB into a 128 KB BW-RAM.
    write(0x223F, 0x00);
    write(0x2225, 0xFF);
    EXPECT_EQ(g_sa1.write_table[block_of(0x007000)], region_entry(RegionBitmapWindow));
    for (u32 a = 0x6000; a < 0x8000; a++) sa1_write_byte(0x0F, a);
    EXPECT_EQ(sa1_read_byte(0x7FFF), 0x0F);
    // A write of the stored value does not remap.
    g_sa1.read_table[block_of(0x006000)] = region_entry(RegionOpenBus);
    write(0x2225, 0xFF);
    EXPECT_EQ(g_sa1.read_table[block_of(0x006000)], region_entry(RegionOpenBus));
}

TEST_F(Sa1, RomBankRegistersStayInsideTheBuffer) {
    write(0x2221, 0x02);
    EXPECT_EQ(g_mem.read[block_of(0xD00000)], g_mem.rom + 0x200000);
    EXPECT_EQ(g_sa1.read_table[block_of(0xDF8000)], g_mem.rom + 0x200000 + 15 * 0x10000);
    EXPECT_EQ(g_mem.read[block_of(0x208000)] + 0x8000, g_mem.rom + 0x200000);
    for (u8 v : {u8(6), u8(7), u8(0x87)}) {
        write(0x2223, v);
        u8* hi = g_mem.read[block_of(0xFFF000)] + 0xFFFF;
        EXPECT_LT(hi, g_mem.rom + kRomRoom) << int(v);
        u8* lo = g_sa1.read_table[block_of(0xBFF000)] + 0xFFFF;
        EXPECT_LT(lo, g_mem.rom + kRomRoom) << int(v);
    }
}

// ---- DMA and character conversion -------------------------------------------------------

TEST_F(Sa1, DmaIramToBwramAndBack) {
    for (int i = 0; i < 16; i++) iram()[0x10 + i] = static_cast<u8>(0xA0 + i);
    write(0x220A, 0x20);
    reg(0x2232) = 0x10;  // I-RAM source $0010
    reg(0x2238) = 16;
    reg(0x2239) = 0;
    write(0x2230, 0x86);  // enabled, source I-RAM, destination BW-RAM
    write(0x2235, 0x00);
    write(0x2236, 0x40);
    write(0x2237, 0x00);
    EXPECT_EQ(g_mem.sram[0x4000], 0xA0);
    EXPECT_EQ(g_mem.sram[0x400F], 0xAF);
    EXPECT_EQ(g_mem.sram[0x4010], 0x00);
    EXPECT_EQ(reg(0x2301) & 0x20, 0x20);
    EXPECT_EQ(g_sa1.irq_lines, 0x20);
    EXPECT_EQ(g_cpu.irq_sources & IrqSa1Dma, 0);  // the main CPU is not told

    // BW-RAM to I-RAM: the destination triggers at its middle byte.
    g_mem.sram[0x123] = 0x77;
    reg(0x2232) = 0x23;
    reg(0x2233) = 0x01;
    reg(0x2238) = 1;
    write(0x2230, 0x81);
    write(0x2235, 0x40);
    write(0x2236, 0x00);
    EXPECT_EQ(iram()[0x40], 0x77);
}

TEST_F(Sa1, DmaWithHostileAddressesStaysInBuffers) {
    // Largest lengths at the ends of every source and destination.
    for (u8 dcnt : {u8(0x80), u8(0x81), u8(0x82), u8(0x84), u8(0x85), u8(0x86)}) {
        for (u8 fill : {u8(0x00), u8(0xFF)}) {
            for (u32 a = 0x2232; a <= 0x2239; a++) reg(a) = fill;
            reg(0x2230) = dcnt;
            sa1_run_dma();
        }
    }
    SUCCEED();
}

TEST_F(Sa1, Type2ConversionBuildsPlanarTiles) {
    write(0x2230, 0xA0);
    write(0x2231, 0x00);  // 8 bpp
    reg(0x2235) = 0x00;
    reg(0x2236) = 0x02;  // tile to I-RAM $0200
    u8 pixels[4][16];
    for (int w = 0; w < 4; w++)
        for (int i = 0; i < 16; i++) pixels[w][i] = static_cast<u8>((w * 16 + i) * 37 + 11);
    for (int w = 0; w < 4; w++) {
        for (int i = 0; i < 16; i++) write(static_cast<u16>(0x2240 + i), pixels[w][i]);
    }
    EXPECT_EQ(g_sa1.conv_state, 4);
    // Oracle: row k holds pixels 8k..8k+7 of the 64 staged; plane b of row k
    // lives at 2k (+1 for odd planes, +16 per plane pair), leftmost pixel in bit 7.
    for (int k = 0; k < 8; k++) {
        for (int b = 0; b < 8; b++) {
            u8 expect = 0;
            for (int j = 0; j < 8; j++) {
                int n = 8 * k + j;
                expect |= static_cast<u8>(((pixels[n / 16][n % 16] >> b) & 1) << (7 - j));
            }
            int at = (b / 2) * 16 + 2 * k + (b & 1);
            EXPECT_EQ(iram()[0x200 + at], expect) << "row " << k << " plane " << b;
        }
    }
}

TEST_F(Sa1, Type2ConversionOtherDepthsAndWrappedDestination) {
    write(0x2230, 0xA0);
    write(0x2231, 0x01);  // 4 bpp: staged, never converted
    for (int w = 0; w < 8; w++)
        for (int i = 0; i < 16; i++) write(static_cast<u16>(0x2240 + i), 0xFF);
    for (u32 i = 0; i < 0x800; i++) EXPECT_EQ(iram()[i], 0) << i;
    write(0x2231, 0x80);
    EXPECT_EQ(g_sa1.conv_state, 0);
    write(0x2231, 0x00);
    reg(0x2235) = 0xF0;
    reg(0x2236) = 0xFF;  // far past I-RAM: wraps inside it
    for (int w = 0; w < 8; w++)
        for (int i = 0; i < 16; i++) write(static_cast<u16>(0x2240 + i), 0xFF);
    EXPECT_EQ(iram()[0x7F0], 0xFF);
    EXPECT_EQ(reg(0x3800), 0x00);
}

// ---- The processor -------------------------------------------------------------------------

TEST_F(Sa1, RunsThreeInstructionsOverItsOwnBus) {
    // LDA #$42; STA $0300; INC $0300; LDA $0300; STA $6000 (BW-RAM window)
    start_program({0xA9, 0x42, 0x8D, 0x00, 0x03, 0xEE, 0x00, 0x03, 0xAD, 0x00, 0x03, 0x8D, 0x00,
                   0x60, 0xCB});
    s32 cycles = g_cpu.cycles;
    sa1_run();
    EXPECT_EQ(iram()[0x300], 0x43);
    EXPECT_EQ(sa1_pc(), 0x108);
    sa1_run();
    EXPECT_EQ(g_mem.sram[0], 0x43);
    EXPECT_EQ(g_cpu.cycles, cycles);  // no accounting on either CPU
}

TEST_F(Sa1, SixteenBitStoresAndPushesAreByteAccesses) {
    // CLC; XCE; REP #$30; LDA #$BEEF; STA $0400; PHA; NOP...
    start_program({0x18, 0xFB, 0xC2, 0x30, 0xA9, 0xEF, 0xBE, 0x8D, 0x00, 0x04, 0x48, 0xEA});
    sa1_run();
    sa1_run();
    EXPECT_EQ(iram()[0x400], 0xEF);
    EXPECT_EQ(iram()[0x401], 0xBE);
    EXPECT_EQ(iram()[0x1FE], 0xEF);
    EXPECT_EQ(iram()[0x1FF], 0xBE);
    EXPECT_EQ(g_sa1_regs.s, 0x01FD);
}

// A word inside one 4 KB block and one across its end, over two blocks of
// plain memory that lie in different buffers.
TEST_F(Sa1, WordAccessesInsideAndAcrossABlockEnd) {
    static u8 low_block[0x10000], high_block[0x10000];
    memset(low_block, 0, sizeof low_block);
    memset(high_block, 0, sizeof high_block);
    low_block[0x1FFE] = 0x11;
    low_block[0x1FFF] = 0x22;
    high_block[0x2000] = 0x33;
    // CLC; XCE; REP #$30; LDA $01:1FFE; STA $0400; LDA $01:1FFF; STA $0402;
    // LDA #$BEEF; STA $01:1FFF; STA $01:1010; WAI
    start_program({0x18, 0xFB, 0xC2, 0x30, 0xAF, 0xFE, 0x1F, 0x01, 0x8F, 0x00, 0x04, 0x00, 0xAF, 0xFF,
                   0x1F, 0x01, 0x8F, 0x02, 0x04, 0x00, 0xA9, 0xEF, 0xBE, 0x8F, 0xFF, 0x1F, 0x01, 0x8F,
                   0x10, 0x10, 0x01, 0xCB});
    g_sa1.read_table[0x011] = g_sa1.write_table[0x011] = low_block;
    g_sa1.read_table[0x012] = g_sa1.write_table[0x012] = high_block;
    for (int i = 0; i < 4; i++) sa1_run();
    EXPECT_EQ(iram()[0x400], 0x11);
    EXPECT_EQ(iram()[0x401], 0x22);
    EXPECT_EQ(iram()[0x402], 0x22);
    EXPECT_EQ(iram()[0x403], 0x33);
    EXPECT_EQ(low_block[0x1FFF], 0xEF);
    EXPECT_EQ(high_block[0x2000], 0xBE);
    EXPECT_EQ(low_block[0x2000], 0);
    EXPECT_EQ(low_block[0x1010], 0xEF);
    EXPECT_EQ(low_block[0x1011], 0xBE);
}

// Words that the processor stores into and loads from the register area
// act as their two bytes, low byte first, whatever the address.
TEST_F(Sa1, RegisterWordsActAsTheirTwoBytes) {
    struct Case {
        u16 store_at, value, load_at;
    };
    const Case kCases[] = {
        {0x2251, 0x8123, 0x2306}, {0x2253, 0xFF85, 0x2307}, {0x2252, 0x7F01, 0x2308},
        {0x2254, 0x00C0, 0x2309}, {0x2250, 0x0102, 0x230A}, {0x2250, 0x1E01, 0x2305},
    };
    struct Outcome {
        s16 ma, mb;
        s64 result;
        u8 image[6];
        u16 loaded;
    };
    auto run = [&](const Case& c, bool words) {
        SetUp();
        write(0x2250, 0x00);
        operands(-300, 77);
        const u8 lo = static_cast<u8>(c.value), hi = static_cast<u8>(c.value >> 8);
        const u8 st = static_cast<u8>(c.store_at), sth = static_cast<u8>(c.store_at >> 8);
        const u8 ld = static_cast<u8>(c.load_at), ldh = static_cast<u8>(c.load_at >> 8);
        if (words) {
            // CLC; XCE; REP #$30; LDA #value; STA store; LDA load; STA $0400; WAI
            start_program({0x18, 0xFB, 0xC2, 0x30, 0xA9, lo, hi, 0x8D, st, sth, 0xAD, ld, ldh, 0x8D,
                           0x00, 0x04, 0xCB});
        } else {
            // The same a byte at a time with M set.
            start_program({0x18, 0xFB, 0xE2, 0x20, 0xA9, lo, 0x8D, st, sth, 0xA9, hi, 0x8D,
                           static_cast<u8>(st + 1), sth, 0xAD, ld, ldh, 0x8D, 0x00, 0x04, 0xAD,
                           static_cast<u8>(ld + 1), ldh, 0x8D, 0x01, 0x04, 0xCB});
        }
        for (int i = 0; i < 8; i++) sa1_run();
        Outcome o{g_sa1.ma, g_sa1.mb, g_sa1.math_result, {}, static_cast<u16>(iram()[0x400] | iram()[0x401] << 8)};
        for (u32 i = 0; i < 6; i++) o.image[i] = reg(0x2250 + i);
        return o;
    };
    for (const Case& c : kCases) {
        const Outcome w = run(c, true), b = run(c, false);
        SCOPED_TRACE(testing::Message() << std::hex << "store $" << c.store_at << ", load $" << c.load_at);
        EXPECT_EQ(w.ma, b.ma);
        EXPECT_EQ(w.mb, b.mb);
        EXPECT_EQ(w.result, b.result);
        EXPECT_EQ(0, memcmp(w.image, b.image, sizeof w.image));
        EXPECT_EQ(w.loaded, b.loaded);
    }
    // The product of the last operands is what a word load of $2306 sees.
    const Outcome w = run(kCases[1], true);
    EXPECT_EQ(w.result, static_cast<s64>(-300 * static_cast<s16>(0xFF85)));
    EXPECT_EQ(w.loaded, static_cast<u16>(static_cast<u32>(-300 * static_cast<s16>(0xFF85)) >> 8));
}

TEST_F(Sa1, WaiWithAndWithoutIdleSkip) {
    struct Case {
        const char* name;
        u8 idle_skip;
        u8 irq_lines;
        bool stops;
        u16 pc_after;
    };
    const Case cases[] = {
        {"source set falls through", 0, 0x40, false, 0x103},
        {"repeats without idle skip", 0, 0, false, 0x100},
        {"stops with idle skip", 1, 0, true, 0x100},
    };
    for (const Case& c : cases) {
        SetUp();
        g_settings.idle_skip = c.idle_skip;
        start_program({0xCB, 0xEA, 0xEA, 0xEA, 0xEA});
        g_sa1_regs.p |= FlagI;
        g_sa1.irq_lines = c.irq_lines;
        sa1_run();
        EXPECT_EQ(g_sa1.executing, c.stops ? 0 : 1) << c.name;
        EXPECT_EQ(sa1_pc(), c.pc_after) << c.name;
    }
}

TEST_F(Sa1, WdmThenNopAndStopRepeats) {
    start_program({0x42, 0xEA, 0xDB});
    sa1_run();
    EXPECT_EQ(sa1_pc(), 0x102);  // WDM, NOP, STP (rewound)
    EXPECT_TRUE(g_sa1.pending & CpuStopped);
    sa1_run();
    EXPECT_EQ(sa1_pc(), 0x102);
}

TEST_F(Sa1, IrqInEmulationModeUsesItsOwnVectorAndNoBank) {
    start_program({0x58, 0xCB, 0xEA});  // CLI; WAI
    reg(0x2207) = 0x00;
    reg(0x2208) = 0x05;  // handler at $0500
    for (u32 i = 0; i < 3; i++) iram()[0x500 + i] = 0xEA;
    sa1_run();  // CLI, WAI, WAI again
    EXPECT_EQ(g_sa1.wai, 1);
    write(0x220A, 0x80);
    write(0x2200, 0x80);  // the main CPU's IRQ to the SA-1
    ASSERT_EQ(g_sa1.irq_lines, 0x80);
    sa1_run();
    EXPECT_EQ(g_sa1.wai, 0);
    EXPECT_EQ(g_sa1_regs.s, 0x01FC);  // PC and P only
    EXPECT_EQ(iram()[0x1FF], 0x01);   // return to $0102, after WAI
    EXPECT_EQ(iram()[0x1FE], 0x02);
    EXPECT_TRUE(g_sa1_regs.p & FlagI);
    EXPECT_EQ(g_sa1_regs.pb, 0);
    EXPECT_EQ(sa1_pc(), 0x503);
}

TEST_F(Sa1, ReturnsStoreTheProgramCounter) {
    // JSR $0110; ... at $0110: RTS
    start_program({0x20, 0x10, 0x01});
    iram()[0x110] = 0x60;
    iram()[0x103] = 0xCB;
    sa1_run();
    EXPECT_EQ(g_sa1_regs.pc, 0x103);
}

TEST_F(Sa1, BranchesRunTheMainIdleCheckOnly) {
    // BRA to itself: no cycles unless the main CPU's own idle loop is armed.
    start_program({0x80, 0xFE});
    g_settings.idle_skip = 1;
    static u8 main_code[4];
    g_cpu.pc_ptr = main_code;
    g_cpu.next_event = 1000;
    g_cpu.cycles = 10;
    g_cpu.idle_loop_addr = 0;
    sa1_run();
    EXPECT_EQ(g_cpu.cycles, 10);
    EXPECT_EQ(sa1_pc(), 0x100);
    g_cpu.idle_loop_addr = reinterpret_cast<uintptr_t>(g_cpu.pc_ptr);
    g_cpu.idle_counter = 0;
    g_cpu.pending = 0;
    sa1_run();
    EXPECT_EQ(g_cpu.cycles, 1000);
}

TEST_F(Sa1, AfterLoadRederivesTheRunRecord) {
    for (u32 i = 0; i < 3; i++) iram()[0x180 + i] = 0xEA;
    g_sa1_regs.pb = 0x00;
    g_sa1_regs.db = 0x7E;
    g_sa1_regs.pc = 0x0180;
    g_sa1_regs.p = 0x20 | FlagC;  // native, 8-bit A, 16-bit index
    reg(0x2200) = 0x00;
    reg(0x2224) = 0x02;
    reg(0x2225) = 0x81;
    reg(0x223F) = 0x80;
    sa1_after_load();
    EXPECT_EQ(g_sa1.pc_ptr, iram() + 0x180);
    EXPECT_EQ(g_sa1.db_base, 0x7E0000u);
    EXPECT_EQ(g_sa1.flag_c, 1);
    EXPECT_EQ(g_sa1.executing, 1);
    EXPECT_EQ(g_sa1.bitmap_depth, 2);
    EXPECT_EQ(g_mem.bwram, g_mem.sram + 2 * 8192);
    EXPECT_EQ(g_sa1.bwram_window, g_mem.sram + 2048);
    EXPECT_EQ(g_sa1.read_table[block_of(0x807000)], region_entry(RegionBitmapWindow));
    sa1_run();
    EXPECT_EQ(sa1_pc(), 0x183);
}

TEST_F(Sa1, WokenBeforeAnyResetDoesNothing) {
    g_sa1.table = nullptr;
    g_sa1.executing = 1;  // as a main-CPU write into shared RAM does
    sa1_run();
    EXPECT_EQ(g_sa1.executing, 0);
}

}  // namespace
