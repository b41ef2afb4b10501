// Display layer over the stand-in devices: registers, pages, text, blits,
// clock and buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pollux.h"
#include "platform/sys.h"

static int g_waits;
void input_wait_button() { g_waits++; }

namespace {

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        hw_init(16, 0, 1);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(hw_registers(), nullptr);
        ASSERT_NE(frame_buffer_pages.page_pointers[0], nullptr);
    }
};

TEST_F(Display, InitSetsLayersPagesAndTimings) {
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ((u8*)frame_buffer_pages.page_pointers[i] - (u8*)frame_buffer_pages.page_pointers[0],
                  (ptrdiff_t)kPageBytes * i);
        EXPECT_EQ(frame_buffer_pages.page_physical[i] - frame_buffer_pages.page_physical[0],
                  kPageBytes * i);
    }
    EXPECT_EQ(hw_read32(RegScreenSize), 319u | 239u << 16);
    EXPECT_EQ(hw_read32(RegLayer1Control), 0x4432u << 16 | 0xD000 | 0x20 | 0x10);
    EXPECT_EQ(hw_read32(RegLayer0Control), 0x4432u << 16 | 0xD000 | 0x10);
    EXPECT_EQ(hw_read32(RegLayer1HStride), 2u);
    EXPECT_EQ(hw_read32(RegLayer1VStride), 640u);
    EXPECT_EQ(hw_read32(RegLayer1LeftRight), 319u);
    EXPECT_EQ(hw_read32(RegLayer1TopBottom), 239u);
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[0]);
    EXPECT_EQ(g_standin.display_mode, 5);
    EXPECT_EQ(hw_read16(0x307C), 397);  // LCD timings applied
    EXPECT_EQ(hw_read16(0x308A), 337);
    EXPECT_EQ(hw_read16(0x31C4) >> 4 & 0x3F, 8);

    hw_show_page(3, 0);
    EXPECT_EQ(hw_shown_page(), 3);
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[3]);
}

TEST_F(Display, LayerFormatBytesPerPixel) {
    struct Case { u32 format; int bytes; } cases[] = {
        {0x443A, 1}, {0x4432, 2}, {0xC211, 2}, {0x4653, 3}, {0x8653, 4}, {0x1234, 0}};
    for (const Case& c : cases) EXPECT_EQ(hw_format_bytes_per_pixel(c.format), c.bytes) << c.format;
    hw_set_layer_position(0, 10, 0, 109, 99);
    hw_set_layer_format(0, 1, 1, 1, 1, 0x0653);
    EXPECT_EQ(hw_read32(RegLayer0Control), 0x0653u << 16 | 0xD000 | 0x37);
    EXPECT_EQ(hw_read32(RegLayer0VStride), 400u);
    EXPECT_EQ(hw_read32(RegLayer0LeftRight), 109u | 10u << 16);
}

TEST_F(Display, TextClipClampsAndOrders) {
    int x0, y0, x1, y1;
    hw_set_text_clip(400, -5, 10, 300);
    hw_get_text_clip(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 319);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 239);
    hw_set_text_clip(0, 0, 319, 239);
}

TEST_F(Display, TextPastTheRightEdgeIsCutNotWrapped) {
    u16* page = frame_buffer_pages.page_pointers[1];
    hw_fill_page(page, 0);
    hw_set_text_clip(0, 0, 319, 239);
    hw_draw_text(312, 8, 2, "HH", 0xFFFF, page);
    int inside = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (page[y * 320 + x]) {
                EXPECT_TRUE(x >= 312 && y >= 8 && y < 16) << x << "," << y;
                inside++;
            }
    EXPECT_GT(inside, 0);
    // Glyph bits: bit c of row r is column c.
    hw_fill_page(page, 0);
    hw_draw_text(0, 0, 1, "H", 0x1234, page);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(page[r * 320 + c] != 0, (hw_font['H' * 8 + r] >> c & 1) != 0);
}

TEST_F(Display, CpuClockPllWords) {
    struct Case { u32 mhz, word; } cases[] = {{540, 0x24B400}, {120, 0x242800}, {533, 0x24B100}};
    for (const Case& c : cases) {
        hw_write32(RegPowerMode, 0);
        hw_set_cpu_clock(c.mhz);
        EXPECT_EQ(hw_read32(RegCpuPll), c.word) << c.mhz;
        EXPECT_EQ(hw_read32(RegPowerMode) & 0x8000, 0x8000u);
    }
}

TEST_F(Display, ButtonsAreTheComplementOfTheInputs) {
    EXPECT_EQ(input_read_buttons(), 0u);
    hw_write16(RegButtonsHigh, (u16)~((ButtonA | ButtonUp) >> 16));
    hw_write16(RegButtonsLow, (u16)~(ButtonVolumeUp | ButtonR));
    EXPECT_EQ(input_read_buttons(), (u32)(ButtonA | ButtonUp | ButtonVolumeUp | ButtonR));
    hw_write16(RegButtonsHigh, 0xFFFF);
    hw_write16(RegButtonsLow, 0xFFFF);
}

std::vector<u16> numbered_source() {
    std::vector<u16> src(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) src[y * 320 + x] = (u16)(y << 8 | (x & 0xFF));
    return src;
}

TEST_F(Display, WidenRepeatStretchesBothWays) {
    std::vector<u16> src = numbered_source(), dst(320 * 240, 0xAAAA);
    hw_blit_widen_repeat(src.data(), dst.data(), 256, 224);
    std::vector<int> rows;
    for (int y = 0; y < 240; y++) {
        int row = dst[y * 320] >> 8;
        rows.push_back(row);
        for (int g = 0; g < 64; g++) {
            const u16* d = &dst[y * 320 + g * 5];
            int col = 32 + g * 4;
            EXPECT_EQ(d[0] & 0xFF, col & 0xFF);
            EXPECT_EQ(d[3] & 0xFF, (col + 3) & 0xFF);
            ASSERT_EQ(d[4], d[3]);
        }
    }
    EXPECT_EQ(rows.front(), 8);
    EXPECT_EQ(rows.back(), 230);
    int repeats = 0;
    for (int y = 1; y < 240; y++) {
        if (rows[y] == rows[y - 1]) {
            EXPECT_EQ((y - 2) % 14, 0) << y;  // after destination rows 1, 15, 29, ...
            repeats++;
        } else {
            EXPECT_EQ(rows[y], rows[y - 1] + 1);
        }
    }
    EXPECT_EQ(repeats, 17);

    hw_blit_widen_repeat(src.data(), dst.data(), 256, 239);
    for (int y = 0; y < 240; y++) EXPECT_EQ(dst[y * 320] >> 8, y);
}

TEST_F(Display, WidenBlendKeepsTheBordersOf224Lines) {
    std::vector<u16> src(320 * 240), dst(320 * 240, 0x5555);
    for (int i = 0; i < 320 * 240; i++) src[i] = (i & 1) ? 0xFFFF : 0x0821;  // odd fields
    hw_blit_widen_blend(src.data(), dst.data(), 256, 224);
    for (int y = 0; y < 240; y++) {
        bool copied = y >= 8 && y < 232;
        EXPECT_EQ(dst[y * 320] != 0x5555, copied) << y;
    }
    // Column 32 is even: p2 0x0821, p3 0xFFFF; their average rounds down per field.
    const u16* d = &dst[8 * 320];
    EXPECT_EQ(d[2], 0x0821);
    EXPECT_EQ(d[3], (u16)(16 << 11 | 32 << 5 | 16));
    EXPECT_EQ(d[4], 0xFFFF);
}

TEST_F(Display, MessageFillsTheDrawPagePresentsAndWaits) {
    draw_page_index = 2;
    u16* page = frame_buffer_pages.page_pointers[2];
    hw_fill_page(page, 0x1111);
    int waits = g_waits;
    hw_show_message("Hi", 1);
    EXPECT_EQ(g_waits, waits + 1);
    EXPECT_EQ(menu_shown_page, 2);
    EXPECT_EQ(draw_page_index, 3);
    int lit = 0;
    for (int i = 0; i < 320 * 240; i++) {
        ASSERT_TRUE(page[i] == 0 || page[i] == 0xFFDF);
        lit += page[i] == 0xFFDF;
    }
    EXPECT_GT(lit, 0);
    hw_show_message("x", 0);
    EXPECT_EQ(g_waits, waits + 1);
}

TEST_F(Display, LauncherHandBackRestoresAndReturnsWhenItCannotRun) {
    u32 saved_layer = hw_read32(RegLayer1Address);
    (void)saved_layer;
    int runs = g_standin.launcher_runs;
    hw_return_to_launcher();
    EXPECT_EQ(g_standin.launcher_runs, runs + 1);
    EXPECT_EQ(hw_registers(), nullptr);
    EXPECT_EQ(frame_buffer_pages.page_pointers[0], nullptr);
    // A later display initialisation maps everything again.
    testing::internal::CaptureStdout();
    hw_init(16, 0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(frame_buffer_pages.page_pointers[0], nullptr);
}

}  // namespace
