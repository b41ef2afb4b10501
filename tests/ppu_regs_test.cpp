// Picture-processor state, brightness and the $2100-$21FF ports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ppu_regs.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "support/machine.h"

namespace {

// Drives the picture-processor ports one byte at a time and checks what reaches the shared
// globals. Setup initialises the machine, clears VRAM and resets the picture processor, and many
// expectations count on those reset values. The w helper swaps its arguments for ppu_port_write,
// and img looks at a stored register byte without reading a port. Immediate effects are looked up
// in g_ppu, g_frame and g_mem, changes queued for the renderer in g_deferred, whose count some
// tests clear to isolate one write.
class PpuRegs : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        memset(g_mem.vram, 0, kVramSize);
        ppu_reset();
    }
    static void w(u16 a, u8 v) { ppu_port_write(v, a); }
    static u8 r(u16 a) { return ppu_port_read(a); }
    static u8 img(u16 a) { return g_mem.register_image[a]; }
};

TEST_F(PpuRegs, BrightnessTable) {
    // Entries are c * brightness / 15 rounded to nearest: 31 * 8 / 15 is 16.53 and gives 17, while
    // in row 1 the value 7 gives 0.47, so 0, and 8 gives 0.53, so 1.
    const u8* b8 = ppu_brightness_row(8);
    EXPECT_EQ(b8[31], 17);
    EXPECT_EQ(b8[1], 1);
    const u8* b1 = ppu_brightness_row(1);
    EXPECT_EQ(b1[7], 0);
    EXPECT_EQ(b1[8], 1);
    for (int c = 0; c < 32; c++) {
        EXPECT_EQ(ppu_brightness_row(15)[c], c);
        EXPECT_EQ(ppu_brightness_row(0)[c], 0);
    }
    // Palette entries follow the row; green sits in bits 6-10, bit 5 clear.
    g_frame.colour_red[3] = 31;
    g_frame.colour_green[3] = 31;
    g_frame.colour_blue[3] = 31;
    g_ppu.brightness = 15;
    ppu_apply_brightness();
    EXPECT_EQ(g_frame.palette[3], 0xFFDFu);
    g_ppu.brightness = 8;
    ppu_apply_brightness();
    EXPECT_EQ(g_frame.palette[3], (17u << 11) | (17u << 6) | 17u);
    EXPECT_EQ(g_frame.brightness_row, ppu_brightness_row(8));
}

TEST_F(PpuRegs, ResetState) {
    for (u32 a = 0x4300; a < 0x4400; a++) ASSERT_EQ(img(a), 0x43) << a;
    EXPECT_EQ(img(0x4201), 0xFF);
    EXPECT_EQ(img(0x4213), 0xFF);
    EXPECT_EQ(img(0x2100), 0);
    EXPECT_EQ(img(0x1234), 0);
    EXPECT_EQ(img(0x0812), 0x08);
    // The two indices differ only in bit 7, which adds the blue part; the low three bits (7) give
    // red 28 and the next three (1) green 4.
    EXPECT_EQ(g_ppu.cgram[0xCF], (7 << 2) | (1 << 7) | (2 << 13));
    EXPECT_EQ(g_ppu.cgram[0x4F], (7 << 2) | (1 << 7));
    EXPECT_EQ(g_ppu.screen_height, 224);
    EXPECT_EQ(g_ppu.forced_blank, 1);
    EXPECT_EQ(g_ppu.window_pos[0], 1);
    EXPECT_EQ(g_ppu.window_pos[1], 0);
    EXPECT_EQ(g_ppu.w2_outside[5], 1);
    EXPECT_EQ(g_frame.sprites_dirty, 1);
    EXPECT_EQ(g_frame.render_frame, 1);
    EXPECT_EQ(g_deferred.count, 0u);
    EXPECT_NE(g_frame.tile_state[0], nullptr);
}

struct DeferredCase {
    u16 address;
    u8 kind;
    u32 tag;
};

// The tag sits above bit 15 of the queued value and tells apart ports that share a kind: 0x5A to
// 0x2108 queues 0x1005A. The second write repeats the stored byte, so it must add nothing.
TEST_F(PpuRegs, ChangedBytesQueueOneWriteEach) {
    const DeferredCase cases[] = {
        {0x2101, DwObjSelect, 0},      {0x2105, DwBgMode, 0},
        {0x2106, DwMosaic, 0},         {0x2107, DwBgMapBase, 0},
        {0x2108, DwBgMapBase, 1},      {0x2109, DwBgMapBase, 2},
        {0x210A, DwBgMapBase, 3},      {0x210B, DwBgTileBase, 0},
        {0x210C, DwBgTileBase, 2},     {0x211A, DwMode7Select, 0},
        {0x2123, DwWindowEnable, 0},   {0x2124, DwWindowEnable, 2},
        {0x2125, DwWindowEnable, 4},   {0x2126, DwWindow1Left, 0},
        {0x2127, DwWindow1Right, 0},   {0x2128, DwWindow2Left, 0},
        {0x2129, DwWindow2Right, 0},   {0x212A, DwWindowLogicBg, 0},
        {0x212B, DwWindowLogicObj, 0}, {0x212C, DwMainLayers, 0},
        {0x212D, DwSubLayers, 0},      {0x212E, DwMainWindowMask, 0},
        {0x212F, DwSubWindowMask, 0},  {0x2130, DwColourWindowSelect, 0},
        {0x2131, DwColourMathSelect, 0}, {0x2132, DwFixedColour, 0},
    };
    for (const DeferredCase& c : cases) {
        SCOPED_TRACE(c.address);
        g_deferred.count = 0;
        g_frame.capture_end = 37;
        w(c.address, 0x5A);
        w(c.address, 0x5A);
        ASSERT_EQ(g_deferred.count, 1u);
        EXPECT_EQ(g_deferred.entries[0].kind, c.kind);
        EXPECT_EQ(g_deferred.entries[0].value, 0x5Au | c.tag << 16);
        EXPECT_EQ(g_deferred.entries[0].line, 37);
        EXPECT_EQ(img(c.address), 0x5A);
    }
}

TEST_F(PpuRegs, DisplayControlQueuesOnlyWhatChanged) {
    // Reset leaves the register byte at 0 but forced_blank at 1, so change is judged against the
    // previous byte: bit 7 is clear in both 0x00 and 0x0F, and only the brightness is queued.
    w(0x2100, 0x0F);
    ASSERT_EQ(g_deferred.count, 1u);
    EXPECT_EQ(g_deferred.entries[0].kind, DwBrightness);
    EXPECT_EQ(g_deferred.entries[0].value, 15u);
    g_deferred.count = 0;
    w(0x2100, 0x8F);
    ASSERT_EQ(g_deferred.count, 1u);
    EXPECT_EQ(g_deferred.entries[0].kind, DwForcedBlank);
    EXPECT_EQ(g_deferred.entries[0].value, 1u);
    g_deferred.count = 0;
    w(0x2100, 0x03);
    ASSERT_EQ(g_deferred.count, 2u);
    EXPECT_EQ(g_deferred.entries[0].kind, DwBrightness);
    EXPECT_EQ(g_deferred.entries[1].kind, DwForcedBlank);
    EXPECT_EQ(g_deferred.entries[1].value, 0u);
}

TEST_F(PpuRegs, IgnoreFlagsDropOrSilenceWrites) {
    // Flags 2 and 4 drop the byte before it is stored, so the image stays 0; flag 1 stores the
    // byte but queues nothing for it.
    g_settings.ignore_flags = 2;
    w(0x2126, 0x40);
    w(0x2123, 0x40);
    EXPECT_EQ(img(0x2126), 0);
    EXPECT_EQ(img(0x2123), 0);
    g_settings.ignore_flags = 4;
    w(0x2131, 0x40);
    EXPECT_EQ(img(0x2131), 0);
    EXPECT_EQ(g_deferred.count, 0u);
    g_settings.ignore_flags = 1;
    w(0x2132, 0xE5);
    EXPECT_EQ(img(0x2132), 0xE5);
    EXPECT_EQ(g_deferred.count, 0u);
    // Palette writes still reach CGRAM, only the renderer is not told.
    g_settings.ignore_flags = 8;
    w(0x2121, 9);
    w(0x2122, 0x34);
    w(0x2122, 0x12);
    EXPECT_EQ(g_ppu.cgram[9], 0x1234);
    EXPECT_EQ(g_deferred.count, 0u);
}

TEST_F(PpuRegs, FullQueueIsDrainedNeverOverrun) {
    // The values alternate so that consecutive writes differ; a repeated byte would not be queued
    // and the queue would never fill.
    for (u32 i = 0; i < kDeferredQueueSize + 100; i++) w(0x2105, static_cast<u8>(i & 1));
    EXPECT_LE(g_deferred.count, kDeferredQueueSize);
    EXPECT_GE(g_deferred.count, 1u);
    // The newest change is always kept.
    EXPECT_EQ(g_deferred.entries[g_deferred.count - 1].value, (kDeferredQueueSize + 99) & 1);
}

// Remapping rotates the low 8, 9 or 10 bits of the word address left by 3.
u16 reference_remap(u16 a, u32 mode) {
    if (mode == 0) return a;
    // Mode 1 rotates 8 bits: 0x1234 has the low part 0x34, which becomes 0xA0 | 0x01, giving
    // 0x12A1. Bits above the mask stay as they are.
    u32 n = 7 + mode;
    u32 mask = (1u << n) - 1;
    u32 low = a & mask;
    return static_cast<u16>((a & ~mask) | (((low << 3) | (low >> (n - 3))) & mask));
}

TEST_F(PpuRegs, VramPortsRemapAndStepInEveryMode) {
    static const u32 kSteps[4] = {1, 32, 128, 128};
    for (u32 vmain = 0; vmain < 0x100; vmain++) {
        if (vmain & 0x70) continue;
        SCOPED_TRACE(vmain);
        memset(g_mem.vram, 0, kVramSize);
        w(0x2115, static_cast<u8>(vmain));
        u32 mode = (vmain >> 2) & 3;
        u32 step = mode ? 1 : kSteps[vmain & 3];
        bool on_high = vmain & 0x80;
        u16 start = 0x7FF0;  // crosses the top of VRAM and wraps
        w(0x2116, static_cast<u8>(start));
        w(0x2117, static_cast<u8>(start >> 8));
        std::vector<u8> expect(kVramSize, 0);
        // The model keeps all 16 address bits, as vram_addr does, and cuts to 15 after remapping.
        // With bit 7 of vmain clear the address steps between the two bytes, so a pair is split
        // over two words.
        u16 a = start;
        for (u32 i = 0; i < 40; i++) {
            u8 lo = static_cast<u8>(i * 2 + 1), hi = static_cast<u8>(i * 2 + 2);
            w(0x2118, lo);
            expect[(reference_remap(a, mode) & 0x7FFFu) * 2] = lo;
            if (!on_high) a = static_cast<u16>(a + step);
            w(0x2119, hi);
            expect[(reference_remap(a, mode) & 0x7FFFu) * 2 + 1] = hi;
            if (on_high) a = static_cast<u16>(a + step);
            ASSERT_EQ(g_ppu.vram_addr, a);
        }
        ASSERT_EQ(memcmp(expect.data(), g_mem.vram, kVramSize), 0);
    }
}

TEST_F(PpuRegs, VramTopWordWrapsToZero) {
    w(0x2115, 0x80);
    w(0x2116, 0xFF);
    w(0x2117, 0x7F);
    w(0x2118, 0xAA);
    w(0x2119, 0xBB);
    EXPECT_EQ(g_mem.vram[0xFFFE], 0xAA);
    EXPECT_EQ(g_mem.vram[0xFFFF], 0xBB);
    // The counter itself runs on to 0x8000; bit 15 is dropped when VRAM is accessed, so the next
    // word goes to offset 0.
    EXPECT_EQ(g_ppu.vram_addr, 0x8000);
    w(0x2118, 0xCC);
    w(0x2119, 0xDD);
    EXPECT_EQ(g_mem.vram[0], 0xCC);
    EXPECT_EQ(g_mem.vram[1], 0xDD);
}

TEST_F(PpuRegs, VmainForcesStepOneWhenRemapping) {
    w(0x2115, 0x84);
    EXPECT_EQ(g_ppu.vram_step, 1);
    EXPECT_EQ(g_ppu.vram_remap_size, 32);
    EXPECT_EQ(g_ppu.vram_remap_mask, 255);
    EXPECT_EQ(g_ppu.vram_inc_on_high, 1);
}

TEST_F(PpuRegs, VramWriteForgetsDecodedTiles) {
    // A VRAM byte belongs to one tile in each of three caches, with 16, 32 and 64 bytes a tile, so
    // offset 0x2468 must clear entries 0x246, 0x123 and 0x91. The neighbour keeps its 1, which
    // shows that the clearing does not spill over.
    for (int d = 0; d < 3; d++) memset(g_frame.tile_state[d], 1, kTileCacheTiles[d]);
    w(0x2115, 0x00);
    w(0x2116, 0x34);
    w(0x2117, 0x12);
    w(0x2118, 0x77);  // byte offset 0x2468
    EXPECT_EQ(g_frame.tile_state[0][0x2468 >> 4], 0);
    EXPECT_EQ(g_frame.tile_state[1][0x2468 >> 5], 0);
    EXPECT_EQ(g_frame.tile_state[2][0x2468 >> 6], 0);
    EXPECT_EQ(g_frame.tile_state[0][(0x2468 >> 4) + 1], 1);
    EXPECT_EQ(g_deferred.count, 0u);
    // The value a byte already holds changes no tile.
    for (int d = 0; d < 3; d++) memset(g_frame.tile_state[d], 1, kTileCacheTiles[d]);
    // The earlier write to 0x2118 stepped the address to 0x1235, so it is set again to hit the
    // same byte.
    w(0x2116, 0x34);
    w(0x2117, 0x12);
    w(0x2118, 0x77);
    EXPECT_EQ(g_frame.tile_state[0][0x2468 >> 4], 1);
    EXPECT_EQ(g_frame.tile_state[1][0x2468 >> 5], 1);
    EXPECT_EQ(g_frame.tile_state[2][0x2468 >> 6], 1);
    EXPECT_EQ(g_mem.vram[0x2468], 0x77);
}

TEST_F(PpuRegs, VramReadPortShowsPreviousWord) {
    for (u32 i = 0; i < kVramSize; i++) g_mem.vram[i] = static_cast<u8>(i ^ (i >> 8));
    w(0x2115, 0x00);
    w(0x2116, 0x34);
    w(0x2117, 0x12);
    // Setting the address fetches word 0x1234. A read returns the fetched word, then refetches
    // from the current address before stepping, so the second read shows 0x1234 again and the
    // third shows the high byte of 0x1235, at 0x246B.
    EXPECT_EQ(r(0x2139), g_mem.vram[0x2468]);
    EXPECT_EQ(g_ppu.vram_addr, 0x1235);
    EXPECT_EQ(r(0x2139), g_mem.vram[0x2468]);
    EXPECT_EQ(r(0x213A), g_mem.vram[0x246B]);
    EXPECT_EQ(g_ppu.vram_addr, 0x1236);
    w(0x2115, 0x80);
    for (int i = 0; i < 3; i++) r(0x2139);
    EXPECT_EQ(g_ppu.vram_addr, 0x1236);
}

TEST_F(PpuRegs, CgramWritesAndReadsBack) {
    w(0x2121, 0x10);
    w(0x2122, 0xFF);
    w(0x2122, 0xFF);
    EXPECT_EQ(g_ppu.cgram[0x10], 0x7FFF);
    EXPECT_EQ(g_ppu.cgram_addr, 0x11);
    // Both bytes at one line: one queued change holding the whole colour.
    ASSERT_EQ(g_deferred.count, 1u);
    EXPECT_EQ(g_deferred.entries[0].kind, DwPaletteEntry);
    EXPECT_EQ(g_deferred.entries[0].value, 0x10u | 0x7FFFu << 16);
    // A single byte changes the low half of the colour but leaves the address at 0x11. Writing
    // 0x2121 then starts a new pair, so 0x01 is taken as a low byte again.
    w(0x2122, 0x21);
    EXPECT_EQ(g_ppu.cgram[0x11] & 0xFF, 0x21);
    w(0x2121, 0xFF);
    w(0x2122, 0x01);
    w(0x2122, 0x02);
    EXPECT_EQ(g_ppu.cgram_addr, 0);  // wraps at 256
    w(0x2121, 0x10);
    EXPECT_EQ(r(0x213B), 0xFF);
    EXPECT_EQ(r(0x213B), 0x7F);
    EXPECT_EQ(r(0x213B), 0x21);
    EXPECT_EQ(g_ppu.cgram_addr, 0x11);
}

// Independent decode of a raw 544-byte OAM image.
SpriteRegs decode_sprite(const u8* oam, u32 n) {
    SpriteRegs s{};
    const u8* b = oam + n * 4;
    // Four sprites share a byte of the high table, two bits each: sprite 5 uses bits 2 and 3 of
    // byte 513. Bits of later sprites stay in high, so it is masked below.
    u8 high = oam[512 + n / 4] >> ((n % 4) * 2);
    s.x = static_cast<s16>((high & 1) ? b[0] - 256 : b[0]);
    s.y = b[1];
    s.name = static_cast<u16>(b[2] | (b[3] & 1) << 8);
    s.v_flip = b[3] >> 7;
    s.h_flip = (b[3] >> 6) & 1;
    s.priority = (b[3] >> 4) & 3;
    s.palette = (b[3] >> 1) & 7;
    s.large = (high & 2) != 0;
    return s;
}

TEST_F(PpuRegs, OamPatternRoundTripsAndDecodes) {
    u8 pattern[544];
    u32 seed = 12345;
    for (u8& b : pattern) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<u8>(seed >> 16);
    }
    // One address setting covers all 544 bytes. X bit 8 and the size arrive long after a sprite's
    // first four bytes, so a write to either table must update the decoded sprites.
    w(0x2102, 0);
    w(0x2103, 0);
    for (u8 b : pattern) w(0x2104, b);
    EXPECT_EQ(memcmp(g_ppu.oam, pattern, 544), 0);
    for (u32 n = 0; n < 128; n++) {
        SCOPED_TRACE(n);
        SpriteRegs e = decode_sprite(pattern, n);
        const SpriteRegs& s = g_ppu.sprites[n];
        EXPECT_EQ(s.x, e.x);
        EXPECT_EQ(s.y, e.y);
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.v_flip, e.v_flip);
        EXPECT_EQ(s.h_flip, e.h_flip);
        EXPECT_EQ(s.priority, e.priority);
        EXPECT_EQ(s.palette, e.palette);
        EXPECT_EQ(s.large != 0, e.large != 0);
    }
    w(0x2102, 0);
    w(0x2103, 0);
    for (u32 i = 0; i < 544; i++) ASSERT_EQ(r(0x2138), pattern[i]) << i;
}

TEST_F(PpuRegs, OamHighTableMirrorsAndSignExtends) {
    w(0x2103, 1);
    w(0x2102, 0x00);
    w(0x2104, 0x01);  // sprite 0: X bit 8
    w(0x2102, 0x10);
    w(0x2103, 1);
    w(0x2104, 0x03);  // 0x110 mirrors 0x100: same byte
    EXPECT_EQ(g_ppu.oam[512], 0x03);
    w(0x2103, 0);
    w(0x2102, 0);
    w(0x2104, 0x10);
    w(0x2104, 0x20);
    EXPECT_EQ(g_ppu.sprites[0].x, -240);
    EXPECT_NE(g_ppu.sprites[0].large, 0);
}

TEST_F(PpuRegs, UnchangedOamPairLeavesSpritesClean) {
    w(0x2102, 0);
    w(0x2103, 0);
    w(0x2104, 0x12);
    w(0x2104, 0x34);
    g_frame.sprites_dirty = 0;
    w(0x2102, 0);
    w(0x2103, 0);
    w(0x2104, 0x12);
    w(0x2104, 0x34);
    EXPECT_EQ(g_frame.sprites_dirty, 0);
    EXPECT_EQ(g_ppu.oam_addr, 1);
}

TEST_F(PpuRegs, OamAddressFromSaveStateIsMasked) {
    g_ppu.oam_addr = 0xFFFF;  // out of range, as a damaged save state may hold
    g_ppu.oam_phase = 1;
    w(0x2104, 0x55);
    r(0x2138);
    EXPECT_LE(g_ppu.oam_addr, 0x1FF);
}

TEST_F(PpuRegs, OamAddressAndRotationReadBack) {
    w(0x2102, 0x80);
    w(0x2103, 0x81);
    EXPECT_EQ(r(0x2103), 0x81);
    EXPECT_EQ(r(0x2102), 0x80);
    EXPECT_EQ(g_ppu.oam_addr, 0x180);
    EXPECT_EQ(g_ppu.oam_priority_rotation, 1);
}

TEST_F(PpuRegs, MultiplierMatchesSignedProduct) {
    const s16 as[] = {0, 1, -1, 0x100, 0x7FFF, -0x8000, 1234, -4321};
    const s8 bs[] = {0, 1, -1, 0x7F, -0x80, 5, -77};
    for (s16 a : as)
        for (s8 b : bs) {
            w(0x211B, static_cast<u8>(a));
            w(0x211B, static_cast<u8>(a >> 8));
            // 0x99 is the low byte of the second factor and must not matter: the product uses the
            // high byte alone, as a signed 8-bit value.
            w(0x211C, 0x99);
            w(0x211C, static_cast<u8>(b));
            s32 p = a * b;
            u32 got = r(0x2134) | r(0x2135) << 8 | r(0x2136) << 16;
            ASSERT_EQ(got, static_cast<u32>(p) & 0xFFFFFF) << a << " " << int(b);
        }
    // Storing the factors directly bypasses the ports, so the dirty flag has to be set for the
    // product to be worked out anew: 256 * -1 is -256, or 0xFFFF00 in 24 bits.
    g_ppu.m7[0] = 0x0100;
    g_ppu.m7[1] = static_cast<s16>(0xFF00);
    g_ppu.m7_product_dirty = 1;
    EXPECT_EQ(r(0x2134), 0x00);
    EXPECT_EQ(r(0x2135), 0xFF);
    EXPECT_EQ(r(0x2136), 0xFF);
}

TEST_F(PpuRegs, ScrollAndMatrixLatches) {
    w(0x210D, 0x34);
    w(0x210D, 0x01);
    EXPECT_EQ(g_ppu.bg[0].h_offset, 0x0134);
    EXPECT_EQ(g_ppu.bg[0].scroll_changed, 1);
    // The scroll ports share one latch: the low byte 0x01 is left over from the last write to
    // 0x210D, so a single write gives 0xFF01.
    w(0x2114, 0xFF);
    EXPECT_EQ(g_ppu.bg[3].v_offset, static_cast<s16>(0xFF01));
    w(0x211F, 0x22);
    w(0x211F, 0x11);
    EXPECT_EQ(g_ppu.m7[4], 0x1122);
    EXPECT_EQ(g_deferred.count, 0u);
}

TEST_F(PpuRegs, CounterLatchAndPhases) {
    g_cpu.line = 0x105;
    g_cpu.cycles = 1368 / 2;
    EXPECT_EQ(r(0x2137), 0);
    EXPECT_EQ(g_ppu.latched_h, 171);
    EXPECT_EQ(r(0x213C), 171);
    EXPECT_EQ(r(0x213C), 0);
    EXPECT_EQ(r(0x213D), 0x05);
    // Reading 0x213F puts the vertical counter back to its low byte, so 0x05 shows twice before
    // the high byte 0x01.
    r(0x213F);
    EXPECT_EQ(r(0x213D), 0x05);
    EXPECT_EQ(r(0x213D), 0x01);
    g_settings.pal = 1;
    EXPECT_EQ(r(0x213F) & 0x10, 0x10);
}

TEST_F(PpuRegs, WorkRamPort) {
    w(0x2181, 0xFF);
    w(0x2182, 0xFF);
    w(0x2183, 0x00);
    w(0x2180, 0xA1);
    EXPECT_EQ(g_mem.work_ram[0xFFFF], 0xA1);
    EXPECT_EQ(g_ppu.wram_addr, 0x10000u);
    g_ppu.wram_addr = 0;
    // Bit 0 of 0x2183 alone counts, as the address has 17 bits; for the same reason 0x1FFFF wraps
    // to 0 after the read below.
    w(0x2183, 0xFF);
    EXPECT_EQ(g_ppu.wram_addr, 0x10000u);
    g_ppu.wram_addr = 0x1FFFF;
    g_mem.work_ram[0x1FFFF] = 0x42;
    EXPECT_EQ(r(0x2180), 0x42);
    EXPECT_EQ(g_ppu.wram_addr, 0u);
}

TEST_F(PpuRegs, ReadOnlyAndFixedReads) {
    w(0x2134, 0x12);
    w(0x213F, 0x12);
    EXPECT_EQ(img(0x2134), 0);
    EXPECT_EQ(img(0x213F), 0);
    EXPECT_EQ(r(0x2190), 1);
    EXPECT_EQ(r(0x2185), 0);
    EXPECT_EQ(r(0x20FF), 0);
    EXPECT_EQ(r(0x3030), 0x30);
    EXPECT_EQ(r(0x21C2), 0x20);
    w(0x2133, 0x04);
    EXPECT_EQ(g_ppu.screen_height, 239);
}

TEST_F(PpuRegs, SoundOffPortsBreakWaitLoops) {
    // With sound off nothing answers a program polling these ports, so a read asks for the next
    // branch to be skipped and the wait loop ends. Clearing the flag on every pass shows that the
    // request is not made just once.
    g_settings.sound_mode = 0;
    for (int i = 0; i < 50; i++) {
        g_cpu.skip_next_branch = 0;
        r(static_cast<u16>(0x2140 + (i & 3)));
        ASSERT_EQ(g_cpu.skip_next_branch, 1);
    }
    g_settings.sound_mode = 1;
    g_cpu.skip_next_branch = 0;
    w(0x2141, 0x66);
    EXPECT_EQ(img(0x2141), 0x66);
    r(0x2141);
    EXPECT_EQ(g_cpu.skip_next_branch, 0);
}

}  // namespace
