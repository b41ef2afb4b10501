// Super FX pixels: PLOT and RPIX at every depth, screen height and OBJ mode
// against a per-pixel model of the bit-plane screen; COLOR and CMODE rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "chips/superfx.h"
#include "core/state.h"
#include "support/superfx_fixture.h"

namespace {

using Code = std::vector<u8>;

// The screen as the tests understand it: 8x8 planar tiles, column-major for
// the short screens, four 16x16-tile blocks for 256 lines.
struct Screen {
    // depth is the two-bit depth code (0 to 3) and not a bit count, height picks the tile layout,
    // and base is a byte offset into the RAM buffer.
    u32 depth, height, base;
    // Depth code 2 has the 64-byte tile of 8 bpp but only four planes, so a plot at that depth
    // touches just the first 32 bytes of a tile.
    u32 tile_bytes() const { return depth == 0 ? 16 : depth == 1 ? 32 : 64; }
    int planes() const { return depth == 0 ? 2 : depth == 3 ? 8 : 4; }
    // x wraps at 256 but y is used as given, so callers must clip y first. With 128 lines, 2 bpp
    // and base 0, pixel (9,10) has cx 1 and cy 1: tile 1 * 16 + 1 = 17, address 17 * 16 + 2 * 2 =
    // 0x114.
    u32 row_address(u32 x, u32 y) const {
        u32 cx = (x & 0xFF) / 8, cy = y / 8;
        // At 256 lines tiles are numbered row by row inside each block of 256, so pixel (255,255)
        // is in tile 512 + 256 + 240 + 15 = 1023.
        u32 tile = height == 256 ? 512 * (cy >= 16) + 256 * (cx >= 16) + 16 * (cy & 15) + (cx & 15)
                                 : cx * (height / 8) + cy;
        return base + tile * tile_bytes() + (y & 7) * 2;
    }
};

// Offset of each plane's byte from the first byte of a pixel row. Planes sit in pairs on adjacent
// bytes, and a pair fills 16 bytes for its eight rows before the next pair begins.
const u32 kPlane[8] = {0, 1, 16, 17, 32, 33, 48, 49};

// Mirrors one PLOT in RAM but leaves the step of R1 to the caller. A drawn pixel sets or clears
// its bit in each plane, so it replaces what was there; a clipped or transparent one leaves RAM
// alone.
void model_plot(u8* ram, const Screen& s, u32 x, u32 y, u32 colour, u32 option) {
    if (y >= s.height) return;
    u32 v = colour & 0xFF;
    if (s.depth == 3) {
        // At 8 bpp only OBJ mode (0x10) tests the whole byte for transparency; otherwise the low
        // nibble decides, so 0x10 is skipped without OBJ and drawn with it. Dither has no effect
        // at this depth.
        bool clear = (option & 0x10) ? v == 0 : (v & 0x0F) == 0;
        if (!(option & 1) && clear) return;
    } else {
        // Dither must come before the transparency test, which looks at the nibble chosen here.
        // Colour 0x50 draws 5 where x + y is odd and nothing where it is even.
        if ((option & 2) && ((x ^ y) & 1)) v = (colour >> 4) & 0xFF;
        if (!(option & 1) && (v & 0x0F) == 0) return;
    }
    u32 a = s.row_address(x, y);
    u8 m = u8(0x80 >> (x & 7));
    for (int k = 0; k < s.planes(); k++) {
        if ((v >> k) & 1)
            ram[a + kPlane[k]] |= m;
        else
            ram[a + kPlane[k]] &= u8(~m);
    }
}

// Gathers one bit from each plane into a pixel value. There is no height check, so y must lie on
// the screen.
u32 model_read(const u8* ram, const Screen& s, u32 x, u32 y) {
    u32 a = s.row_address(x, y), v = 0;
    u8 m = u8(0x80 >> (x & 7));
    for (int k = 0; k < s.planes(); k++)
        if (ram[a + kPlane[k]] & m) v |= 1u << k;
    return v;
}

// Appends three bytes: the opcode with the register number, then the low and the high byte of v.
// Bits above 15 are dropped.
void emit_iwt(Code& c, int reg, u32 v) { c.insert(c.end(), {u8(0xF0 | reg), u8(v), u8(v >> 8)}); }
// IBT R0,#option; ALT1; CMODE. This overwrites R0, so a program has to load its colour after it.
void emit_cmode(Code& c, u32 option) { c.insert(c.end(), {0xA0, u8(option), 0x3D, 0x4E}); }

// Splits the height code over bits 2 and 5 and sets RON and RAN (0x18), without which a start
// would wait. Depth 1 with height code 2 (192 lines) gives 0x01 | 0x20 | 0x18 = 0x39.
u8 scmr_for(u32 depth, u32 hcode) { return u8(depth | ((hcode & 1) << 2) | ((hcode & 2) << 4) | 0x18); }

class SuperFxPlot : public ::testing::Test {
protected:
    // Tests that loop over cases call the set-up again themselves, because their checks count on
    // RAM that starts at zero.
    void SetUp() override { fx_test_setup(); }
};

TEST_F(SuperFxPlot, PlotAndRpixMatchThePlanarModelEverywhere) {
    const u32 kHeights[4] = {128, 160, 192, 256};
    std::mt19937 rng(0xF1A7);
    // As large as the whole RAM buffer, so the comparison also catches a write that lands outside
    // the screen.
    std::vector<u8> shadow(kSramSize);
    for (u32 depth = 0; depth < 4; depth++) {
        for (u32 hcode = 0; hcode < 4; hcode++) {
            for (u32 obj = 0; obj < 2; obj++) {
                for (u32 mode : {0u, 1u, 2u, 3u}) {
                    u32 option = mode | (obj ? 0x10 : 0);
                    // OBJ mode uses the 256-line layout whatever height code is in SCMR.
                    Screen s{depth, obj ? 256 : kHeights[hcode], 0x2000};
                    SCOPED_TRACE(testing::Message() << "depth " << depth << " height " << kHeights[hcode]
                                                    << " option " << option);
                    fx_test_setup();
                    fx_test_write(0x303A, scmr_for(depth, hcode));
                    fx_test_write(0x3038, 0x08);  // screen at 0x2000
                    std::fill(shadow.begin(), shadow.end(), 0);

                    struct Pixel {
                        u32 x, y;
                    };
                    std::vector<Pixel> drawn;
                    Code plot;
                    emit_cmode(plot, option);
                    u32 last_x = 0;
                    for (int i = 0; i < 48; i++) {
                        // The modulo binds before the mask. With 128 lines y runs from 0 to 151,
                        // so some rows are clipped; with 256 lines the values 256 to 279 wrap to 0
                        // to 23 and none are.
                        u32 x = rng() & 0xFF, y = rng() % (s.height + 24) & 0xFF, c = rng() & 0xFF;
                        if (i < 4) c &= 0xF0;  // some transparent colours
                        emit_iwt(plot, 1, x);
                        emit_iwt(plot, 2, y);
                        plot.insert(plot.end(), {0xA0, u8(c), 0x4E, 0x4C});  // IBT R0,#c; COLOR; PLOT
                        model_plot(shadow.data(), s, x, y, c, option);
                        // Clipped pixels are left out because RPIX does not change R0 below the
                        // screen, so there would be no value to compare.
                        if (y < s.height) drawn.push_back({x, y});
                        last_x = x;
                    }
                    plot.insert(plot.end(), {0x00, 0x01});
                    fx_test_run(plot);
                    // R1 steps on after clipped and transparent plots too, and as a 16-bit
                    // register: from x = 255 it goes to 256 and not to 0.
                    EXPECT_EQ(fx_test_reg(1), (last_x + 1) & 0xFFFF);
                    // This has to come before the probe program, whose stores overwrite the bottom
                    // of RAM.
                    EXPECT_EQ(memcmp(g_mem.sram, shadow.data(), kSramSize), 0);

                    Code probe;
                    emit_cmode(probe, option);
                    // Result k goes to the word at 2k. At most 48 results fill 96 bytes, well
                    // below the screen at 0x2000, so storing them does not disturb pixels still to
                    // be read.
                    for (size_t k = 0; k < drawn.size(); k++) {
                        emit_iwt(probe, 1, drawn[k].x);
                        emit_iwt(probe, 2, drawn[k].y);
                        probe.insert(probe.end(), {0x3D, 0x4C, 0x3E, 0xA0, u8(k)});  // RPIX; SMS (2k),R0
                    }
                    probe.insert(probe.end(), {0x00, 0x01});
                    fx_test_run(probe);
                    for (size_t k = 0; k < drawn.size(); k++) {
                        u32 got = g_mem.sram[2 * k] | g_mem.sram[2 * k + 1] << 8;
                        ASSERT_EQ(got, model_read(shadow.data(), s, drawn[k].x, drawn[k].y)) << "probe " << k;
                    }
                }
            }
        }
    }
}

// PLOT; LOOP; delay slot, with R13 at the PLOT: the interpreter runs such a
// span a pixel at a time under a breakpoint and may run it whole otherwise.
// Both runs must leave the same RAM, registers and flags at every slice end,
// and the RAM must match the per-pixel model.
TEST_F(SuperFxPlot, PlotLoopSpansMatchTheSteppedRunAndTheModel) {
    struct Case {
        const char* name;
        // x is the full 16-bit start value of R1, and count goes into R12, where 0 stands for
        // 65536 rounds.
        u32 depth, hcode, option, colour, x, y, count;
        u8 delay;  // the instruction in LOOP's delay slot
        bool sliced;
    } cases[] = {
        {"4bpp across tile columns from mid-byte", 1, 0, 0, 0x07, 3, 5, 250, 0x01, false},
        {"2bpp dither across the 16-bit wrap of R1", 0, 0, 2, 0x31, 0xFFF9, 7, 20, 0x01, false},
        {"4bpp dither, even pixels transparent", 1, 1, 2, 0x50, 1, 2, 61, 0x01, false},
        {"4bpp dither opaque on an odd line", 1, 1, 3, 0x50, 6, 9, 33, 0x01, false},
        {"8bpp OBJ mode past x 255", 3, 0, 0x10, 0x10, 250, 200, 300, 0x01, false},
        {"8bpp transparent colour draws nothing", 3, 0, 0, 0x20, 0, 0, 40, 0x01, false},
        {"line below the screen", 1, 0, 0, 0x0F, 0, 130, 50, 0x01, false},
        {"R12 = 1 plots once", 1, 0, 0, 0x0F, 9, 0, 1, 0x01, false},
        {"R12 = 2", 1, 0, 0, 0x0F, 9, 0, 2, 0x01, false},
        {"R12 = 0 runs 65536 rounds", 0, 0, 0, 0x02, 0, 3, 0, 0x01, false},
        {"INC R3 in the delay slot", 1, 0, 0, 0x0C, 4, 4, 90, 0xD3, false},
        {"sliced: the budget ends inside spans", 1, 2, 2, 0x9C, 17, 100, 1000, 0x01, true},
        {"sliced at 8bpp", 3, 3, 0, 0x41, 0, 255, 777, 0x01, true},
    };
    const u32 kHeights[4] = {128, 160, 192, 256};
    struct Result {
        std::vector<u8> ram;
        std::vector<std::vector<u16>> slices;  // R0-R15 and SFR at each slice end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Code code;
        emit_cmode(code, c.option);
        code.insert(code.end(), {0xA0, u8(c.colour), 0x4E});  // IBT R0,#c; COLOR
        emit_iwt(code, 1, c.x);
        emit_iwt(code, 2, c.y);
        emit_iwt(code, 12, c.count);
        // The size is read before this IWT is added, hence the 3 for its own bytes. 16 bytes come
        // before it, so R13 = 0x8000 + 16 + 3 = 0x8013, the address of the PLOT.
        emit_iwt(code, 13, 0x8000 + u32(code.size()) + 3);
        code.insert(code.end(), {0x4C, 0x3C, c.delay, 0x00, 0x01});  // PLOT; LOOP; delay; STOP; NOP
        // Runs the program from a fresh set-up and records the state at each slice end; the two
        // runs differ only in the armed breakpoint.
        auto run = [&](bool stepped) {
            fx_test_setup();
            g_settings.fx_sliced = c.sliced ? 1 : 0;
            fx_test_write(0x303A, scmr_for(c.depth, c.hcode));
            fx_test_write(0x3038, 0x04);
            if (stepped) fx_arm_breakpoint(0x0001);  // never reached
            Result r;
            // Entry n holds Rn and entry 16 holds SFR; the checks below index the snapshot by
            // register number.
            auto snapshot = [&] {
                std::vector<u16> v;
                for (int n = 0; n < 16; n++) v.push_back(fx_test_reg(n));
                v.push_back(fx_test_sfr());
                r.slices.push_back(v);
            };
            fx_test_run(code);
            snapshot();
            // The limit of 100 snapshots lets the test end with a failure if GO never clears.
            while ((fx_test_sfr() & kFxGo) && r.slices.size() < 100) {
                fx_start_on_go();
                snapshot();
            }
            r.ram.assign(g_mem.sram, g_mem.sram + kSramSize);
            return r;
        };
        const Result whole = run(false), stepped = run(true);
        // This reads the stepped run, which came last. The whole run is covered by the slice
        // comparison, since SFR is part of each snapshot.
        EXPECT_EQ(fx_test_sfr() & kFxGo, 0);
        if (c.sliced) {
            // Makes sure the budget really did run out inside the loop, or the sliced cases would
            // prove nothing more than the others.
            EXPECT_GT(whole.slices.size(), 3u);
        }
        // Must be fatal, because the next loop indexes both lists by the length of the first.
        ASSERT_EQ(whole.slices.size(), stepped.slices.size());
        for (size_t i = 0; i < whole.slices.size(); i++) EXPECT_EQ(whole.slices[i], stepped.slices[i]) << "slice " << i;
        EXPECT_TRUE(whole.ram == stepped.ram);

        std::vector<u8> shadow(kSramSize);
        Screen s{c.depth, (c.option & 0x10) ? 256 : kHeights[c.hcode], 0x1000};
        const u32 rounds = c.count ? c.count : 0x10000;
        // x wraps at 16 bits as R1 does. From 0xFFF9, 20 rounds plot columns 0xF9 to 0xFF and then
        // 0 to 12, and R1 ends at 13.
        for (u32 i = 0; i < rounds; i++) model_plot(shadow.data(), s, (c.x + i) & 0xFFFF, c.y, c.colour, c.option);
        EXPECT_TRUE(whole.ram == shadow);
        EXPECT_EQ(whole.slices.back()[1], (c.x + rounds) & 0xFFFF);
        EXPECT_EQ(whole.slices.back()[12], 0);
        // The delay slot also runs on the last pass, when LOOP falls through, so R3 counts all the
        // rounds.
        if (c.delay == 0xD3) {
            EXPECT_EQ(whole.slices.back()[3], rounds);
        }
    }
}

struct PixelCase {
    const char* name;
    u8 scmr, scbr;
    u32 option, colour, x, y;
    u32 byte;  // first plane byte expected to change
    u8 mask;
};

// The expected addresses are worked out without Screen, so a mistake shared by the model and the
// chip still shows. At 160 lines a column holds 20 tiles, so column 1 at 4 bpp starts at 20 * 32 =
// 640.
TEST_F(SuperFxPlot, HandComputedPixelAddresses) {
    const PixelCase cases[] = {
        // 2 bpp, 128 lines: tile column 1 at 256, tile row 1 at 16, row 2 at 4.
        {"2bpp (9,10)", scmr_for(0, 0), 0, 0, 3, 9, 10, 0x114, 0x40},
        {"4bpp 160 lines, tile column 1", scmr_for(1, 1), 0, 0, 1, 8, 0, 640, 0x80},
        {"OBJ 2bpp (128,0) is tile 256", scmr_for(0, 0), 0, 0x10, 1, 128, 0, 4096, 0x80},
        {"OBJ 2bpp (0,128) is tile 512", scmr_for(0, 0), 0, 0x10, 1, 0, 128, 8192, 0x80},
        {"8bpp 256 lines (255,255)", scmr_for(3, 3), 0, 0, 1, 255, 255, (768 + 240 + 15) * 64 + 14, 0x01},
        {"depth 2 tiles are 64 bytes", scmr_for(2, 0), 0, 0, 1, 8, 0, 16 * 64, 0x80},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx_test_setup();
        fx_test_write(0x303A, c.scmr);
        fx_test_write(0x3038, c.scbr);
        Code code;
        emit_cmode(code, c.option);
        emit_iwt(code, 1, c.x);
        emit_iwt(code, 2, c.y);
        code.insert(code.end(), {0xA0, u8(c.colour), 0x4E, 0x4C, 0x00, 0x01});
        fx_test_run(code);
        EXPECT_EQ(g_mem.sram[c.byte], c.mask);
        // Colour 3 also sets plane 1, whose byte directly follows that of plane 0.
        if (c.colour & 2) {
            EXPECT_EQ(g_mem.sram[c.byte + 1], c.mask);
        }
        EXPECT_EQ(fx_test_reg(1), c.x + 1);
    }
}

TEST_F(SuperFxPlot, TransparencyOpaqueAndDither) {
    struct Case {
        const char* name;
        u8 scmr;
        u32 option, colour, x;
        // Filling the planes with 0xFF tells a skipped plot, which reads back all ones, from one
        // that drew colour 0.
        u8 preset;
        u32 want;  // pixel value read back at (x, 0)
    } cases[] = {
        {"2bpp low nibble 0 is transparent", scmr_for(0, 0), 0, 0x10, 0, 0xFF, 3},
        {"2bpp opaque plots colour 0", scmr_for(0, 0), 1, 0x10, 0, 0xFF, 0},
        {"4bpp dither even pixel takes the low nibble", scmr_for(1, 0), 2, 0x5A, 0, 0, 0xA},
        {"4bpp dither odd pixel takes the high nibble", scmr_for(1, 0), 2, 0x5A, 1, 0, 0x5},
        {"8bpp 0x10 transparent without OBJ", scmr_for(3, 0), 0, 0x10, 0, 0, 0},
        {"8bpp 0x10 drawn in OBJ mode", scmr_for(3, 0), 0x10, 0x10, 0, 0, 0x10},
        {"8bpp OBJ mode colour 0 transparent", scmr_for(3, 0), 0x10, 0x00, 0, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx_test_setup();
        fx_test_write(0x303A, c.scmr);
        // Preset every plane byte of row 0 in tile 0.
        for (u32 k : kPlane) g_mem.sram[k] = c.preset;
        Code code;
        emit_cmode(code, c.option);
        emit_iwt(code, 1, c.x);
        emit_iwt(code, 2, 0);
        code.insert(code.end(), {0xA0, u8(c.colour), 0x4E, 0x4C});
        // PLOT has moved R1 on, so it is loaded again for RPIX to read the same pixel.
        emit_iwt(code, 1, c.x);
        code.insert(code.end(), {0x3D, 0x4C, 0x00, 0x01});  // RPIX
        fx_test_run(code);
        u32 planes = (c.scmr & 3) == 0 ? 3 : (c.scmr & 3) == 3 ? 0xFF : 0xF;
        EXPECT_EQ(fx_test_reg(0), c.want & planes);
    }
}

// R3 keeps R1 as it was between PLOT and RPIX. Both end at 6, so the clipped PLOT advanced R1 and
// RPIX did not, while 0x7777 shows that R0 was left alone.
TEST_F(SuperFxPlot, ClippedRowsAdvanceR1AndRpixLeavesR0) {
    fx_test_write(0x303A, scmr_for(0, 2));  // 192 lines
    Code code;
    emit_iwt(code, 1, 5);
    emit_iwt(code, 2, 200);
    code.insert(code.end(), {0xA0, 0x03, 0x4E, 0x4C, 0x23, 0xB1});  // COLOR 3; PLOT; MOVES R3,R1
    emit_iwt(code, 0, 0x7777);
    code.insert(code.end(), {0x3D, 0x4C, 0x00, 0x01});  // RPIX
    fx_test_run(code);
    EXPECT_EQ(fx_test_reg(3), 6);
    EXPECT_EQ(fx_test_reg(1), 6);
    EXPECT_EQ(fx_test_reg(0), 0x7777);
    for (u32 i = 0; i < kSramSize; i++) ASSERT_EQ(g_mem.sram[i], 0) << i;
}

TEST_F(SuperFxPlot, RpixAlwaysWritesR0AndSetsZAt8bpp) {
    fx_test_write(0x303A, scmr_for(3, 0));
    g_mem.sram[0] = 0x80;  // pixel (0,0) = 1 in plane 0
    // TO R5; RPIX at (0,0); then (1,0) which is 0
    Code code;
    emit_iwt(code, 1, 0);
    emit_iwt(code, 2, 0);
    // A marker: if RPIX obeyed the TO R5 prefix, this value would be replaced.
    emit_iwt(code, 5, 0x5555);
    code.insert(code.end(), {0x15, 0x3D, 0x4C, 0x00, 0x01});
    fx_test_run(code);
    EXPECT_EQ(fx_test_reg(0), 1);
    EXPECT_EQ(fx_test_reg(5), 0x5555);
    EXPECT_EQ(fx_test_sfr() & kFxZ, 0);
    // R2 is still 0 from the first run, so only x changes. Pixel (1,0) is bit 0x40 of a byte
    // holding 0x80, so it reads 0 and sets Z.
    fx_test_set_reg(1, 1);
    fx_test_run({0x3D, 0x4C, 0x00, 0x01});
    EXPECT_EQ(fx_test_reg(0), 0);
    EXPECT_TRUE(fx_test_sfr() & kFxZ);
}

// Bit 0x04 puts the source's high nibble in the low one (0xAB gives 0xAA), and bit 0x08 keeps the
// high nibble of the old colour. With both, 0x30 and 0xAB give 0x3A.
TEST_F(SuperFxPlot, ColourRulesOfThePlotOption) {
    struct Case {
        u32 option, before, source, want;
    } cases[] = {
        {0x00, 0x00, 0x1AB, 0xAB},
        {0x04, 0x00, 0xAB, 0xAA},
        {0x08, 0x30, 0xAB, 0x3B},
        {0x0C, 0x30, 0xAB, 0x3A},
    };
    for (const Case& c : cases) {
        fx_test_setup();
        Code code;
        emit_iwt(code, 0, c.before);
        code.push_back(0x4E);  // COLOR with option 0
        emit_cmode(code, c.option);
        // R0 is loaded again because setting the option overwrote it.
        emit_iwt(code, 0, c.source);
        code.insert(code.end(), {0x4E, 0x00, 0x01});
        fx_test_run(code);
        EXPECT_EQ(fx_get_colour(), c.want) << std::hex << c.option;
    }
    // GETC takes the ROM buffer byte through the same rules.
    fx_test_setup();
    g_mem.rom[0x10000 + 0x20] = 0xC5;
    fx_test_write(0x3036, 0x41);
    // A run begins by filling the ROM buffer from ROMBR:R14, so both must be set before the start.
    // Option 0x04 then turns 0xC5 into 0xCC.
    fx_test_set_reg(14, 0x20);
    fx_test_run({0xA0, 0x04, 0x3D, 0x4E, 0xDF, 0x00, 0x01});
    EXPECT_EQ(fx_get_colour(), 0xCC);
}

TEST_F(SuperFxPlot, ScreenBaseStaysInsideTheRamAndFollowsScbr) {
    // The highest SCBR in OBJ mode at 8 bpp: the base moves down, every pixel
    // lands inside the RAM buffer.
    fx_test_write(0x303A, scmr_for(3, 3));
    fx_test_write(0x3038, 0xFF);
    Code code;
    emit_cmode(code, 0x11);
    // Each value packs a corner as y in the high byte and x in the low byte: 0xFF00 is (0,255).
    for (u32 p : {0x0000u, 0x00FFu, 0xFF00u, 0xFFFFu}) {
        emit_iwt(code, 1, p & 0xFF);
        emit_iwt(code, 2, p >> 8);
        code.insert(code.end(), {0xA0, 0xFF, 0x4E, 0x4C});
    }
    code.insert(code.end(), {0x00, 0x01});
    fx_test_run(code);
    Screen s{3, 256, 0x10000 - 0x8000};
    // Offset 49 is plane 7, the last byte of the pixel's row, so this checks the far end of the
    // screen.
    EXPECT_EQ(g_mem.sram[s.row_address(255, 255) + 49], 0x01);
    EXPECT_EQ(g_mem.sram[s.row_address(0, 0)], 0x80);

    // Double buffering: a second run with another SCBR and the same mode
    // draws into the new screen.
    fx_test_setup();
    fx_test_write(0x303A, scmr_for(0, 0));
    Code one;
    emit_iwt(one, 1, 0);
    emit_iwt(one, 2, 0);
    one.insert(one.end(), {0xA0, 0x01, 0x4E, 0x4C, 0x00, 0x01});
    fx_test_write(0x3038, 0x04);
    fx_test_run(one);
    // Only SCBR changes between the runs. If the chip kept its old screen address, the second
    // pixel would land at 0x1000 again and 0x2000 would stay 0.
    fx_test_write(0x3038, 0x08);
    fx_test_run(one);
    EXPECT_EQ(g_mem.sram[0x1000], 0x80);
    EXPECT_EQ(g_mem.sram[0x2000], 0x80);
}

}  // namespace
