// The frame pipeline: a register write queued at line L must show exactly
// from line L on (split-frame oracle), and nothing may be drawn outside the
// page, the picture or the queue.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "support/render_scene.h"

namespace {

// Mode 1 scene with three textured backgrounds, sprites, both windows set up
// and colour maths on some layers.
void base_scene(u32 seed) {
    scene_init();
    std::mt19937 rng(seed);
    // ANDing two random bytes leaves each bit set about one time in four, so nearly a third of the
    // 4 bpp pixels (0.75^4) get index 0 and let the layers behind show through.
    for (u32 a = 0; a < 0x10000; a++) g_mem.vram[a] = static_cast<u8>(rng() & rng());
    for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>(rng() & 0x7FFF));
    // Register and value pairs, written in this order. Where kCases splits on one of these
    // registers, its `a` value repeats the one given here, so variant 0 of frame_of draws the base
    // scene unchanged.
    const u16 regs[][2] = {
        {0x2105, 0x11}, {0x2107, 0x10}, {0x2108, 0x21}, {0x2109, 0x32}, {0x210B, 0x40},
        {0x210C, 0x06}, {0x2101, 0x62}, {0x2126, 40},   {0x2127, 120},  {0x2128, 80},
        {0x2129, 200},  {0x2123, 0x3A}, {0x2124, 0x08}, {0x2125, 0xAA}, {0x212A, 0x00},
        {0x212B, 0x00}, {0x212C, 0x17}, {0x212D, 0x02}, {0x212E, 0x15}, {0x212F, 0x00},
        {0x2130, 0x22}, {0x2131, 0x45}, {0x2132, 0xE7},
    };
    for (const auto& r : regs) scene_reg(r[0], static_cast<u8>(r[1]));
    // n = 0, 1, 2 reaches the port pairs 0x210D/0x210E, 0x210F/0x2110 and 0x2111/0x2112, the
    // horizontal and vertical scroll of three backgrounds.
    for (u32 n = 0; n < 3; n++) {
        scene_reg16(static_cast<u16>(0x210D + 2 * n), static_cast<u16>(rng() & 0x3FF));
        scene_reg16(static_cast<u16>(0x210E + 2 * n), static_cast<u16>(rng() & 0x3FF));
    }
    // The sprite table address has to be 0 before the upload, because the 544 data writes below
    // rely on the port stepping through the table by itself.
    scene_reg(0x2102, 0);
    scene_reg(0x2103, 0);
    for (u32 i = 0; i < 544; i++) {
        u8 v = static_cast<u8>(rng());
        // Byte 1 of a four-byte sprite entry is Y, held to 0-239. Byte 2 is the tile name, cut to
        // 0x00, 0x08, 0x80 or 0x88. The last 32 bytes, with the size bits and X bit 8, stay fully
        // random.
        if (i < 512 && (i & 3) == 1) v = static_cast<u8>(rng() % 240);
        if (i < 512 && (i & 3) == 2) v &= 0x88;
        scene_reg(0x2104, v);
    }
}

void mode7_scene(u32 seed) {
    scene_init();
    std::mt19937 rng(seed);
    for (u32 a = 0; a < 0x10000; a++) g_mem.vram[a] = static_cast<u8>(rng());
    for (u32 i = 0; i < 256; i++) scene_cgram(i, static_cast<u16>(rng() & 0x7FFF));
    scene_reg(0x2105, 0x07);
    scene_reg(0x212C, 0x11);
    // Matrix ports take the low byte first, then the high byte, as signed 8.8 fixed point: 0x0140
    // / 256 = 1.25, and for C 0xFFF0 is -16 / 256 = -0.0625.
    scene_reg(0x211B, 0x40), scene_reg(0x211B, 0x01);  // A = 1.25
    scene_reg(0x211C, 0x20), scene_reg(0x211C, 0x00);  // B = 0.125
    scene_reg(0x211D, 0xF0), scene_reg(0x211D, 0xFF);  // C = -0.0625
    scene_reg(0x211E, 0xC0), scene_reg(0x211E, 0x00);  // D = 0.75
    scene_reg(0x211F, 0x80), scene_reg(0x211F, 0x00);  // X = 128
    scene_reg(0x2120, 0x70), scene_reg(0x2120, 0x00);  // Y = 112
    // In mode 7 these ports also set that mode's 13-bit signed scroll: 0x0123 is 291 to the right,
    // 0x1F80 is -128 vertically.
    scene_reg16(0x210D, 0x0123);
    scene_reg16(0x210E, 0x1F80);
}

// One register change to test: `a` is the value before the split and `b` the value from the split
// line on. The `mode7` flag picks which scene the change is made in.
struct SplitCase {
    const char* what;
    bool mode7;
    u16 reg;
    u8 a, b;
    u16 reg2;  // a second byte for two-byte ports (0: none)
    u8 b2;
};

// The `a` values of the palette and scroll rows are not used: frame_of skips them and keeps what
// the scene set. For the palette row `b` is the colour index (17) and `b2` the low byte of the new
// colour.
const SplitCase kCases[] = {
    {"fixed colour", false, 0x2132, 0xE7, 0x9A, 0, 0},
    {"palette entry", false, 0x2121, 0, 17, 0x2122, 0x1F},
    {"bg mode", false, 0x2105, 0x11, 0x10, 0, 0},
    {"brightness", false, 0x2100, 0x0F, 0x07, 0, 0},
    {"forced blank", false, 0x2100, 0x0F, 0x8F, 0, 0},
    {"obj select", false, 0x2101, 0x62, 0x03, 0, 0},
    {"mosaic", false, 0x2106, 0xF1, 0x00, 0, 0},
    {"bg map base", false, 0x2107, 0x10, 0x45, 0, 0},
    {"bg tile base", false, 0x210B, 0x40, 0x13, 0, 0},
    {"mode 7 select", true, 0x211A, 0x00, 0x83, 0, 0},
    {"window enable", false, 0x2123, 0x3A, 0x03, 0, 0},
    {"window 1 left", false, 0x2126, 40, 5, 0, 0},
    {"window 1 right", false, 0x2127, 120, 250, 0, 0},
    {"window 2 left", false, 0x2128, 80, 10, 0, 0},
    {"window 2 right", false, 0x2129, 200, 90, 0, 0},
    {"window logic bg", false, 0x212A, 0x00, 0x03, 0, 0},
    {"window logic obj", false, 0x212B, 0x00, 0x0B, 0, 0},
    {"main layers", false, 0x212C, 0x17, 0x0A, 0, 0},
    {"sub layers", false, 0x212D, 0x02, 0x05, 0, 0},
    {"main window mask", false, 0x212E, 0x15, 0x02, 0, 0},
    {"sub window mask", false, 0x212F, 0x00, 0x02, 0, 0},
    {"colour window select", false, 0x2130, 0x22, 0x90, 0, 0},
    {"colour math select", false, 0x2131, 0x45, 0x93, 0, 0},
    {"bg scroll", false, 0x210D, 0x00, 0x37, 0x210D, 0x01},
};

// The line callback receives just a line number, so the case and the split line reach it through
// these two globals. Both must be set before a variant 2 frame is drawn.
const SplitCase* g_case;
u32 g_split_line;

// A palette change takes three writes: the index, then the low and high colour bytes. The colour
// is stored on the second byte, so 0x55 is needed to complete colour 17 as 0x551F.
void write_b() {
    if (g_case->reg == 0x2121) {
        scene_reg(0x2121, g_case->b);
        scene_reg(0x2122, g_case->b2);
        scene_reg(0x2122, 0x55);
        return;
    }
    scene_reg(g_case->reg, g_case->b);
    // For the scroll row both bytes go to 0x210D, low byte first, giving an offset of 0x137.
    if (g_case->reg2) scene_reg(g_case->reg2, g_case->b2);
}

void split_at(u32 line) {
    if (line == g_split_line) write_b();
}

// Draws one picture of the scene: variant 0 keeps `a` throughout, variant 1 applies `b` before the
// frame starts, and variant 2 applies it from split_at while the frame runs. The same seed
// rebuilds the same scene, so the pictures differ only through the time of that write.
std::vector<u16> frame_of(const SplitCase& c, u32 seed, int variant) {
    if (c.mode7) mode7_scene(seed);
    else base_scene(seed);
    g_case = &c;
    // A lone `a` byte would be just an index for 0x2121 and half a value for 0x210D, leaving the
    // two-byte port in mid-pair for write_b.
    if (c.reg != 0x2121 && c.reg != 0x210D) scene_reg(c.reg, c.a);
    if (variant == 1) write_b();
    scene_frame(224, variant == 2 ? split_at : nullptr);
    return scene_picture();
}

TEST(SplitFrame, WriteAtLineShowsFromThatLine) {
    // The three split lines cover the start, middle and end of the picture: with 1 only row 0
    // keeps the old value, with 223 only the last row gets the new one.
    for (const SplitCase& c : kCases)
        for (u32 line : {1u, 100u, 223u}) {
            std::vector<u16> a = frame_of(c, 5, 0);
            std::vector<u16> b = frame_of(c, 5, 1);
            g_split_line = line;
            std::vector<u16> split = frame_of(c, 5, 2);
            ASSERT_NE(a, b) << c.what << ": the two scenes must differ";
            bool rows_differ = false;
            for (u32 y = line; y < 224; y++)
                if (memcmp(&a[y * 256], &b[y * 256], 512)) rows_differ = true;
            EXPECT_TRUE(rows_differ || line == 223) << c.what << " from line " << line;
            for (u32 y = 0; y < 224; y++) {
                // Each row is compared with exactly one whole-frame picture: for a split at 100,
                // rows 0-99 with `a` and rows 100-223 with `b`. The 512 bytes are 256 pixels of
                // two bytes.
                const std::vector<u16>& want = y < line ? a : b;
                ASSERT_EQ(0, memcmp(&split[y * 256], &want[y * 256], 512))
                    << c.what << ": split at " << line << ", row " << y << " differs";
            }
        }
}

// Many brightness changes queued at one line, with colour writes between
// them: the rows from that line show only the last brightness and every
// colour, and the colour table is whole again when the frame ends.
TEST(SplitFrame, BrightnessChangesAtOneLineShowTheLast) {
    auto frame = [](int variant) {
        base_scene(11);
        scene_reg(0x2100, 0x0F);
        // The lambda captures nothing, so it converts to a plain function pointer. Variant 1 can
        // then run the very same writes before the frame by passing 90 itself.
        void (*burst)(u32) = [](u32 line) {
            if (line != 90) return;
            // The loop ends on brightness 7 (39 & 15). Colour 3 is then written under 7 and colour
            // 0 under 2, yet both must come out at the final 9.
            for (u32 k = 0; k < 40; k++) scene_reg(0x2100, static_cast<u8>(k & 0x0F));
            scene_reg(0x2121, 3);
            scene_reg(0x2122, 0x1F), scene_reg(0x2122, 0x7C);
            scene_reg(0x2100, 0x02);
            scene_reg(0x2121, 0);
            scene_reg(0x2122, 0xE0), scene_reg(0x2122, 0x03);
            scene_reg(0x2100, 0x09);
        };
        if (variant == 1) burst(90);
        scene_frame(224, variant == 2 ? burst : nullptr);
        return scene_picture();
    };
    std::vector<u16> before = frame(0), after = frame(1), split = frame(2);
    ASSERT_NE(before, after);
    for (u32 y = 0; y < 224; y++) {
        const std::vector<u16>& want = y < 90 ? before : after;
        ASSERT_EQ(0, memcmp(&split[y * 256], &want[y * 256], 512)) << "row " << y;
    }
    // Rebuilding the table from the colours and brightness must change nothing. A difference would
    // mean that some entry was left at an earlier brightness when the frame ended.
    u32 table[256];
    memcpy(table, g_frame.palette, sizeof table);
    EXPECT_EQ(g_ppu.brightness, 9u);
    ppu_apply_brightness();
    EXPECT_EQ(0, memcmp(table, g_frame.palette, sizeof table));
    // Changes queued past the last line drawn, and with drawing off.
    for (u8 render : {1, 0}) {
        // The second value differs between the passes (5, then 12), so each pass ends on a
        // brightness the table does not yet hold.
        g_frame.render_frame = render;
        scene_reg(0x2100, 0x03);
        scene_reg(0x2100, render ? 0x05 : 0x0C);
        gfx_render_pending_lines();
        memcpy(table, g_frame.palette, sizeof table);
        ppu_apply_brightness();
        EXPECT_EQ(0, memcmp(table, g_frame.palette, sizeof table)) << "drawing " << int(render);
    }
}

TEST(SplitFrame, OamChangeMidFrame) {
    // Sprite 0 moves at line 120: rows above show it at the old place.
    auto frame = [](int variant) {
        base_scene(9);
        scene_reg(0x2102, 0);
        scene_reg(0x2103, 0);
        scene_reg(0x2104, 50);
        scene_reg(0x2104, 60);
        scene_reg(0x2104, 0x08);
        scene_reg(0x2104, 0x30);  // top priority
        // Address 0x100 counts words, so the next write lands on byte 512, where the size and X
        // bit 8 of sprites 0-3 are kept, two bits each.
        scene_reg(0x2102, 0);
        scene_reg(0x2103, 1);
        scene_reg(0x2104, 0x02);  // large, X bit 8 clear
        // Clears the sprite bit of the main window mask (0x15 to 0x05), so that the windows cannot
        // cut sprite 0 away at either position.
        scene_reg(0x212E, 0x05);
        if (variant == 1) {
            // Y stays at 60 but is written again, because this part of the sprite table takes its
            // bytes in pairs.
            scene_reg(0x2102, 0), scene_reg(0x2103, 0);
            scene_reg(0x2104, 150), scene_reg(0x2104, 60);
        }
        void (*move)(u32) = [](u32 line) {
            if (line == 120) {
                scene_reg(0x2102, 0), scene_reg(0x2103, 0);
                scene_reg(0x2104, 150), scene_reg(0x2104, 60);
            }
        };
        scene_frame(224, variant == 2 ? move : nullptr);
        return scene_picture();
    };
    std::vector<u16> a = frame(0), b = frame(1), split = frame(2);
    ASSERT_NE(a, b);
    for (u32 y = 0; y < 224; y++)
        ASSERT_EQ(0, memcmp(&split[y * 256], y < 120 ? &a[y * 256] : &b[y * 256], 512)) << y;
}

// Far more writes than the queue holds arrive at one line. The count must stay within the limit
// after each of them, and the last value must still reach the register.
TEST(FramePipeline, FullQueueIsDrainedNotOverrun) {
    base_scene(3);
    g_frame.render_frame = 1;
    gfx_begin_frame();
    for (u32 line = 0; line < 50; line++) gfx_capture_line_state(line);
    for (u32 n = 0; n < kDeferredQueueSize + 1000; n++) {
        // Bit 7 selects the blue component and the low five bits its strength, so successive
        // writes always carry a different value.
        scene_reg(0x2132, static_cast<u8>(0x80 | (n & 31)));
        ASSERT_LE(g_deferred.count, kDeferredQueueSize);
    }
    scene_reg(0x2132, 0x80 | 7);
    for (u32 line = 50; line < 224; line++) gfx_capture_line_state(line);
    gfx_finish_frame();
    EXPECT_EQ(g_deferred.count, 0u);
    EXPECT_EQ(g_ppu.fixed_colour[2], 7);
}

TEST(FramePipeline, PictureStaysInsideItsPage) {
    // 224-line frame whose picture grows to 239 lines mid-frame: the lines
    // below the 224-line picture (8 lines down the page) stay untouched.
    base_scene(4);
    memset(g_host.page, 0xA5, sizeof g_host.page);
    scene_frame(239, [](u32 line) {
        if (line == 100) scene_reg(0x2133, 0x04);
    });
    EXPECT_EQ(g_frame.output_height, 224u);
    for (u32 y = 232; y < 240; y++)
        for (u32 x = 0; x < 320; x++) ASSERT_EQ(g_host.page[y * 320 + x], 0xA5A5) << x << "," << y;
    for (u32 x = 0; x < 32; x++) ASSERT_EQ(g_host.page[100 * 320 + x], 0xA5A5);
    // Now a 239-line frame fills lines 0-238 and leaves the last one alone.
    memset(g_host.page, 0xA5, sizeof g_host.page);
    // No scene is rebuilt here: the overscan bit from the frame above is still set, which is what
    // makes this frame start at 239 lines. The picture then begins on page row 0.
    scene_frame(239);
    EXPECT_EQ(g_frame.output_height, 239u);
    EXPECT_EQ(g_render.main_screen, g_host.page + 32);
    bool drawn = false;
    for (u32 x = 32; x < 288; x++) drawn |= g_host.page[238 * 320 + x] != 0xA5A5;
    EXPECT_TRUE(drawn);
    for (u32 x = 0; x < 320; x++) ASSERT_EQ(g_host.page[239 * 320 + x], 0xA5A5);
    // Shrinking back mid-frame: lines past the new height are not drawn.
    memset(g_host.page, 0xA5, sizeof g_host.page);
    scene_frame(239, [](u32 line) {
        if (line == 150) scene_reg(0x2133, 0x00);
    });
    for (u32 x = 32; x < 288; x++) ASSERT_EQ(g_host.page[230 * 320 + x], 0xA5A5);
}

TEST(FramePipeline, RefusedPageDrawsNothingButKeepsRegisters) {
    base_scene(6);
    memset(g_host.page, 0xA5, sizeof g_host.page);
    g_host.refuse_pages = true;
    scene_reg(0x2105, 0x03);
    scene_frame();
    // A refused page turns drawing off for the frame, while the mode written beforehand must still
    // be in the register state afterwards.
    EXPECT_EQ(g_frame.render_frame, 0);
    EXPECT_EQ(g_ppu.bg_mode, 3);
    for (u32 i = 0; i < 320 * 240; i++) ASSERT_EQ(g_host.page[i], 0xA5A5);
    g_host.refuse_pages = false;
}

TEST(FramePipeline, SegmentsSplitOnlyOnEffectiveWrites) {
    base_scene(8);
    g_frame.render_frame = 1;
    gfx_begin_frame();
    for (u32 line = 0; line < 224; line++) gfx_capture_line_state(line);
    // The fixed colour already holds blue 7: not effective, nothing to cut.
    DeferredWrite same = {10, DwFixedColour, 0x80 | 7};
    // The expected value follows the current state: 0 when blue is already 7, as 0xE7 in
    // base_scene sets it, and 1 otherwise.
    EXPECT_EQ(gfx_deferred_write_is_effective(&same), 1 - (g_ppu.fixed_colour[2] == 7));
    g_ppu.fixed_colour[2] = 7;
    EXPECT_EQ(gfx_deferred_write_is_effective(&same), 0);
    DeferredWrite none = {10, DwNone, 0};
    EXPECT_EQ(gfx_deferred_write_is_effective(&none), 0);
    EXPECT_EQ(gfx_deferred_write_is_effective(nullptr), 0);
    gfx_apply_deferred_write(nullptr);
    gfx_finish_frame();
}

}  // namespace

namespace {

// Scenes drawn as one segment and as one segment per line (a write that
// changes nothing drawn, at every line) must give the same picture.
struct LineSegmentCase {
    const char* what;
    u8 mode, cgwsel, cgadsub, main, sub;
};

const LineSegmentCase kLineSegmentCases[] = {
    {"mode 1, half add of the sub screen", 0x11, 0x22, 0x45, 0x17, 0x02},
    {"mode 1, add of the sub screen", 0x01, 0x02, 0x1F, 0x13, 0x04},
    {"mode 1, subtract", 0x01, 0x02, 0x9F, 0x13, 0x04},
    {"mode 1, half subtract", 0x01, 0x02, 0xDF, 0x13, 0x04},
    {"mode 1, add of the fixed colour", 0x01, 0x00, 0x1F, 0x13, 0x04},
    {"mode 1, half add of the fixed colour", 0x01, 0x00, 0x5F, 0x13, 0x04},
    {"mode 1, colour window on", 0x01, 0x12, 0x1F, 0x13, 0x04},
    {"mode 0, no colour maths", 0x00, 0x30, 0x00, 0x1F, 0x00},
    {"mode 3, 8 bpp added to 4 bpp", 0x03, 0x02, 0x01, 0x01, 0x02},
};

// Bits 4-7 are the mosaic size and bits 0-3 its enables. The value flips between 0x00 and 0x10, so
// it changes from line to line while no background has mosaic switched on.
void mosaic_every_line(u32 line) { scene_reg(0x2106, static_cast<u8>((line & 1) << 4)); }

}  // namespace

TEST(FramePipeline, OneLineSegmentsDrawWhatWholeSegmentsDraw) {
    for (const LineSegmentCase& c : kLineSegmentCases)
        for (u32 seed : {11u, 12u}) {
            std::vector<u16> pictures[2];
            for (int split = 0; split < 2; split++) {
                base_scene(seed);
                scene_reg(0x2105, c.mode);
                scene_reg(0x2130, c.cgwsel);
                scene_reg(0x2131, c.cgadsub);
                scene_reg(0x212C, c.main);
                scene_reg(0x212D, c.sub);
                scene_reg(0x2106, 0);
                scene_frame(224, split ? mosaic_every_line : nullptr);
                pictures[split] = scene_picture();
            }
            for (u32 y = 0; y < 224; y++)
                ASSERT_EQ(0, memcmp(&pictures[0][y * 256], &pictures[1][y * 256], 512))
                    << c.what << ", seed " << seed << ": row " << y << " differs";
        }
}

TEST(FramePipeline, AColoursTwoBytesAtOneLineQueueOneChange) {
    base_scene(3);
    // Both colours start at 0 before the frame, so the values written later are real changes.
    scene_cgram(5, 0x0000);
    scene_cgram(6, 0x0000);
    g_frame.render_frame = 1;
    gfx_begin_frame();
    for (u32 line = 0; line < 10; line++) gfx_capture_line_state(line);
    u32 before = g_deferred.count;
    scene_cgram(5, 0x1234);
    scene_cgram(6, 0x0421);
    EXPECT_EQ(g_deferred.count, before + 2);
    gfx_capture_line_state(10);
    scene_cgram(6, 0x7FFF);
    EXPECT_EQ(g_deferred.count, before + 3);
    for (u32 line = 11; line < 224; line++) gfx_capture_line_state(line);
    gfx_finish_frame();
    EXPECT_EQ(g_frame.palette[5], scene_rgb565(0x1234));
    EXPECT_EQ(g_frame.palette[6], scene_rgb565(0x7FFF));
}
