// Display layer over the recording fake of the devices: the set-up as
// system calls and register values, page flips, text, blits, clock,
// buttons, each device failure, and the hand-back to the launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake/fake_sys.h"
#include "frontend/menu.h"
#include "platform/pollux.h"

namespace {

// Answers every wait for a button: released for a while, then B held.
int g_polls;
// The counter goes up before it is used, so polls 1 to 99 report nothing, 100 to 199 report B, and
// from 200 the button is up again. A wait for a press and then a release therefore ends at poll
// 200.
void answer_waits() {
    g_polls++;
    fake_hold_buttons(g_polls % 200 >= 100 ? static_cast<u32>(ButtonB) : 0u);
}

typedef std::vector<std::string> Log;

// Returns what hw_init printed, so a test can compare the text. The result code goes out through
// the pointer, which may be null when the caller does not need it.
std::string init(int page = 0, int use_warm = 1, int* result = nullptr) {
    testing::internal::CaptureStdout();
    int r = hw_init(16, page, use_warm);
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
}

// Unmaps everything, so the next hw_init starts from the beginning.
void hand_back() {
    // The launcher's failure line on stderr is captured and dropped, since the callers only need
    // the mappings gone.
    testing::internal::CaptureStderr();
    hw_return_to_launcher();
    testing::internal::GetCapturedStderr();
}

class Display : public ::testing::Test {
protected:
    // TearDown does not unmap anything, so this init often finds the devices mapped by an earlier
    // test and only sets the display again. A test that needs the first-time set-up has to call
    // hand_back itself.
    void SetUp() override {
        fake_reset();
        menu_button_hook = answer_waits;
        g_polls = 0;
        init();
        ASSERT_NE(hw_registers(), nullptr);
        ASSERT_NE(frame_buffer_pages.page_pointers[0], nullptr);
        // Empties the log of the set-up calls, so each test compares only the calls it causes.
        fake_log_take();
    }
    void TearDown() override { menu_button_hook = nullptr; }
};

TEST_F(Display, FirstInitMapsTheDevicesInOrder) {
    // The hand-back comes before the reset: it adds its own unmap and close entries, which must be
    // gone before the log of the first init is compared.
    hand_back();
    fake_reset();
    ASSERT_EQ(init(1), "applied: lcd_timings, dpc_clkdiv0\napplied: ram_timings\n");
    // The frame buffer device is opened twice: once to learn where its memory lies, and once to
    // set the display. The mapping holds four pages of 320 x 240 pixels at 2 bytes, 4 x 153600 =
    // 614400 = 0x96000.
    EXPECT_EQ(fake_log_take(),
              (Log{"open /dev/mem rw", "map /dev/mem 0x20000 @0xc0000000", "open /dev/fb0 rw",
                   "ioctl /dev/fb0 FBIOGET_FSCREENINFO", "close /dev/fb0",
                   "map /dev/mem 0x96000 @0x3101000", "open /proc/warm rw",
                   "ioctl /proc/warm 0x40104101 0,0,3,1", "open /dev/fb0 rw",
                   "ioctl /dev/fb0 0x4008445a 5,0", "close /dev/fb0"}));
    // The pages lie back to back. With 0x25800 bytes each they start at 0x3101000, 0x3126800,
    // 0x314C000 and 0x3171800, and the pointers must advance by the same steps as the physical
    // addresses.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ((u8*)frame_buffer_pages.page_pointers[i], fake.pages + kPageBytes * i);
        EXPECT_EQ(frame_buffer_pages.page_physical[i], 0x03101000u + kPageBytes * i);
        for (u32 k = 0; k < kPageBytes / 2; k++) ASSERT_EQ(frame_buffer_pages.page_pointers[i][k], 0);
    }
    // Holds the last column in the low half and the last row in the high half, each one less than
    // the size.
    EXPECT_EQ(hw_read32(RegScreenSize), 319u | 239u << 16);
    EXPECT_EQ(hw_read32(RegTopControl) & 0x8, 0x8u);
    EXPECT_EQ(hw_read32(RegLayer1Control), 0x4432u << 16 | 0xD000 | 0x20 | 0x10);
    EXPECT_EQ(hw_read32(RegLayer0Control), 0x4432u << 16 | 0xD000 | 0x10);
    // The horizontal stride is the bytes of one pixel and the vertical stride the bytes of one
    // row, 320 x 2 = 640.
    EXPECT_EQ(hw_read32(RegLayer1HStride), 2u);
    EXPECT_EQ(hw_read32(RegLayer1VStride), 640u);
    EXPECT_EQ(hw_read32(RegLayer1LeftRight), 319u);
    EXPECT_EQ(hw_read32(RegLayer1TopBottom), 239u);
    // Layer 1 shows the page whose number was passed to hw_init, here page 1.
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[1]);
    EXPECT_EQ(hw_read16(0x307C), 397);  // LCD timings applied
    EXPECT_EQ(hw_read16(0x308A), 337);
    // The six-bit field at bit 4 stores the divider less one, so a divider of 9 reads back as 8.
    EXPECT_EQ(hw_read16(0x31C4) >> 4 & 0x3F, 8);

    // Later calls only set the display again: nothing is mapped twice.
    init(2);
    // use_warm is 1 again, yet /proc/warm is not opened a second time.
    EXPECT_EQ(fake_log_take(),
              (Log{"open /dev/fb0 rw", "ioctl /dev/fb0 0x4008445a 5,0", "close /dev/fb0"}));
}

// A frame buffer that the driver reports inside a page is mapped from the
// page that holds its start (the kernel maps whole pages only); the pages
// begin at the start itself, in memory and for the display controller, and
// the hand-back unmaps what was mapped.
TEST_F(Display, FrameBufferStartInsideAPageIsMappedFromItsPage) {
    // The length grows by the part of the page before the start. For 0x03101800 that part is
    // 0x800, so 0x96000 + 0x800 = 0x96800 bytes are mapped from 0x3101000, and the same length
    // must be unmapped.
    struct Case {
        u32 start;
        const char* map;
        const char* unmap;
    } cases[] = {
        {0x03101800, "map /dev/mem 0x96800 @0x3101000", "unmap 0x96800"},
        {0x03100004, "map /dev/mem 0x96004 @0x3100000", "unmap 0x96004"},
        {0x03101000, "map /dev/mem 0x96000 @0x3101000", "unmap 0x96000"},
    };
    for (const Case& c : cases) {
        hand_back();
        fake_reset();
        // Set between the reset, which would put the default start back, and the init, which reads
        // it.
        fake.fb_smem_start = c.start;
        int result = 0;
        EXPECT_EQ(init(1, 0, &result), "applied: lcd_timings, dpc_clkdiv0\napplied: ram_timings\n") << c.map;
        ASSERT_EQ(result, 1) << c.map;
        Log log = fake_log_take();
        EXPECT_NE(std::find(log.begin(), log.end(), c.map), log.end()) << c.map;
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(frame_buffer_pages.page_physical[i], c.start + kPageBytes * i) << c.map;
            // The fake's memory stands for the mapping from its page boundary, so the first
            // pointer is offset by the low 12 bits of the start: 0x800, 4 or 0 in the three cases.
            EXPECT_EQ((u8*)frame_buffer_pages.page_pointers[i], fake.pages + (c.start & 0xFFF) + kPageBytes * i)
                << c.map;
        }
        EXPECT_EQ(hw_read32(RegLayer1Address), c.start + kPageBytes) << c.map;
        hand_back();
        log = fake_log_take();
        EXPECT_NE(std::find(log.begin(), log.end(), c.unmap), log.end()) << c.map;
        // Maps the default frame buffer again, so the next case, or the next test, starts from the
        // usual state.
        fake_reset();
        init();
    }
}

// Every device the display needs that fails stops the set-up with its own
// line and a 0 result; once the device is back the set-up completes.
TEST_F(Display, EachDeviceFailureIsSaidAndReported) {
    // The last case is one byte short: 0x95FFF is 614399, while four pages of 153600 bytes need
    // 614400.
    struct Case {
        const char* missing;
        bool map_fails, info_fails;
        u32 smem_len;
        const char* out;
    } cases[] = {
        {"/dev/mem", false, false, 0x96000, "Could not mmap hardware registers\n"},
        {nullptr, true, false, 0x96000, "Could not mmap hardware registers\n"},
        {"/dev/fb0", false, false, 0x96000, "Could not open /dev/fb0\n"},
        {nullptr, false, true, 0x96000, "Could not read the frame buffer information of /dev/fb0\n"},
        {nullptr, false, false, 0x95FFF, "Frame buffer too small: 614399 bytes, the four pages need 614400\n"},
    };
    for (const Case& c : cases) {
        // Without the hand-back the devices would still be mapped, and hw_init would not meet the
        // failure set up below.
        hand_back();
        fake_reset();
        if (c.missing) fake.missing = {c.missing};
        fake.registers_map_fails = c.map_fails;
        fake.fb_info_fails = c.info_fails;
        fake.fb_smem_len = c.smem_len;
        // Starts at -1, a value hw_init is not expected to return, so the 0 checked below must
        // come from the call.
        int result = -1;
        EXPECT_EQ(init(0, 1, &result), c.out) << c.out;
        EXPECT_EQ(result, 0) << c.out;
        EXPECT_EQ(frame_buffer_pages.page_pointers[0], nullptr) << c.out;
        // The devices work again and there is no hand_back in between: a failed set-up must leave
        // nothing behind that stops the next try.
        fake_reset();
        init(0, 1, &result);
        EXPECT_EQ(result, 1) << c.out;
        EXPECT_NE(frame_buffer_pages.page_pointers[0], nullptr) << c.out;
    }
}

TEST_F(Display, PageFlipWaitsForSyncOrNot) {
    // Zeroed first, so that a flip which touches the status while asked not to wait would show.
    hw_write16(RegDisplayStatus, 0);
    hw_show_page(3, 0);
    EXPECT_EQ(hw_shown_page(), 3);
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[3]);
    EXPECT_EQ(hw_read32(RegLayer1Control) & 0x10, 0x10u);
    EXPECT_EQ(hw_read16(RegDisplayStatus), 0);  // no wait: the status is left alone

    // Clears the bit that the first flip left set, so the check below proves that the waiting flip
    // sets it too.
    hw_write32(RegLayer1Control, hw_read32(RegLayer1Control) & ~0x10u);
    hw_show_page(2, 1);
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[2]);
    EXPECT_EQ(hw_read32(RegLayer1Control) & 0x10, 0x10u);
    // A flip works through the mapped registers alone, so no system call may be logged.
    EXPECT_TRUE(fake_log_take().empty());
}

// A controller that never signals vertical sync is waited for 100 ms once,
// said once, and from then on pages are a frame's time apart: no spin.
TEST_F(Display, VerticalSyncThatNeverComesIsWaitedForOnce) {
    fake.vsync_dead = true;
    hw_write16(RegDisplayStatus, 0);
    u64 start = fake.clock;
    testing::internal::CaptureStderr();
    hw_show_page(1, 1);
    hw_show_page(2, 1);
    hw_show_page(3, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No vertical sync from the display controller: pages are shown without it\n");
    // The fake clock counts microseconds. The first flip uses up the 100000 limit and the next two
    // take 16667 each, the 1/60 s of a frame, which makes 133334 in all; the upper bound leaves
    // 2000 for the polling itself.
    u64 waited = fake.clock - start;
    EXPECT_GE(waited, 100000u + 2 * 16667u);
    EXPECT_LE(waited, 102000u + 2 * 16667u);
    // Giving up on the sync must not drop the flip: the last page asked for is still the one
    // shown.
    EXPECT_EQ(hw_read32(RegLayer1Address), (u32)frame_buffer_pages.page_physical[3]);
    hand_back();
}

TEST_F(Display, LayerFormatBytesPerPixel) {
    // The last format is an unknown one and must give 0, not a guess.
    struct Case { u32 format; int bytes; } cases[] = {
        {0x443A, 1}, {0x4432, 2}, {0xC211, 2}, {0x4653, 3}, {0x8653, 4}, {0x1234, 0}};
    for (const Case& c : cases) EXPECT_EQ(hw_format_bytes_per_pixel(c.format), c.bytes) << c.format;
    // Columns 10 to 109 are 100 pixels wide, and format 0x0653 takes 4 bytes each, which gives the
    // row stride of 400 checked below.
    hw_set_layer_position(0, 10, 0, 109, 99);
    hw_set_layer_format(0, 1, 1, 1, 1, 0x0653);
    EXPECT_EQ(hw_read32(RegLayer0Control), 0x0653u << 16 | 0xD000 | 0x37);
    EXPECT_EQ(hw_read32(RegLayer0VStride), 400u);
    // The right edge is in the low half and the left edge in the high half.
    EXPECT_EQ(hw_read32(RegLayer0LeftRight), 109u | 10u << 16);
}

TEST_F(Display, TextClipClampsAndOrders) {
    int x0, y0, x1, y1;
    // Each value is clamped to the screen and each pair is put in order: 400 becomes 319 and swaps
    // with 10, -5 becomes 0 and 300 becomes 239.
    hw_set_text_clip(400, -5, 10, 300);
    hw_get_text_clip(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 319);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 239);
    // The clip stays in force after the call, so the whole screen is put back for later drawing.
    hw_set_text_clip(0, 0, 319, 239);
}

TEST_F(Display, TextPastTheRightEdgeIsCutNotWrapped) {
    u16* page = frame_buffer_pages.page_pointers[1];
    hw_fill_page(page, 0);
    hw_set_text_clip(0, 0, 319, 239);
    // The first H fills columns 312 to 319 exactly. The second would start at 320, which in memory
    // is column 0 of the next row, so a missing cut shows up as pixels left of 312.
    hw_draw_text(312, 8, 2, "HH", 0xFFFF, page);
    int inside = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (page[y * 320 + x]) {
                EXPECT_TRUE(x >= 312 && y >= 8 && y < 16) << x << "," << y;
                inside++;
            }
    // The loop above would also pass if nothing were drawn at all.
    EXPECT_GT(inside, 0);
    // Glyph bits: bit c of row r is column c.
    hw_fill_page(page, 0);
    hw_draw_text(0, 0, 1, "H", 0x1234, page);
    // The font has eight bytes a glyph, one per row. H is character 72, so its rows start at byte
    // 576, and bit 0 is the leftmost column.
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(page[r * 320 + c] != 0, (hw_font['H' * 8 + r] >> c & 1) != 0);
}

TEST_F(Display, CpuClockPllWords) {
    // In these words the byte above the lowest is the clock divided by 3, rounded down: 540 gives
    // 180 = 0xB4, 120 gives 40 = 0x28, and 533 gives 177 = 0xB1.
    struct Case { u32 mhz, word; } cases[] = {{540, 0x24B400}, {120, 0x242800}, {533, 0x24B100}};
    for (const Case& c : cases) {
        // Cleared before each case, so the 0x8000 bit checked below must have been set by this
        // call.
        hw_write32(RegPowerMode, 0);
        hw_set_cpu_clock(c.mhz);
        EXPECT_EQ(hw_read32(RegCpuPll), c.word) << c.mhz;
        EXPECT_EQ(hw_read32(RegPowerMode) & 0x8000, 0x8000u);
    }
}

TEST_F(Display, ButtonsAreTheComplementOfTheInputs) {
    // A pressed button reads as 0. The high register gives bits 16 to 31 of the word and the low
    // one bits 0 to 15: 0xFFF0 and 0xF03F complement to 0x000F and 0x0FC0, so the word is
    // 0x000F0FC0.
    struct Case { u16 high, low; u32 word; } cases[] = {
        {0xFFFF, 0xFFFF, 0},
        {(u16)~((ButtonA | ButtonUp) >> 16), (u16)~(ButtonVolumeUp | ButtonR),
         ButtonA | ButtonUp | ButtonVolumeUp | ButtonR},
        {0x0000, 0x0000, 0xFFFFFFFFu},
        {0xFFF0, 0xF03F, ButtonLeft | ButtonRight | ButtonUp | ButtonDown | ButtonR | ButtonL |
                             ButtonSelect | ButtonStart | ButtonVolumeUp | ButtonVolumeDown},
    };
    for (const Case& c : cases) {
        hw_write16(RegButtonsHigh, c.high);
        hw_write16(RegButtonsLow, c.low);
        EXPECT_EQ(input_read_buttons(), c.word) << std::hex << c.high << " " << c.low;
    }
    // The last case left buttons down in the registers; release them for what follows.
    fake_hold_buttons(0);
}

// Each pixel names its origin: the row in the high byte, the column modulo 256 in the low byte.
// Columns 256 to 319 therefore look like 0 to 63, and the comparisons mask the column the same
// way.
std::vector<u16> numbered_source() {
    std::vector<u16> src(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) src[y * 320 + x] = (u16)(y << 8 | (x & 0xFF));
    return src;
}

TEST_F(Display, WidenRepeatStretchesBothWays) {
    std::vector<u16> src = numbered_source(), dst(320 * 240, 0xAAAA);
    // The 256 x 224 picture lies centred in the source, from column 32 and row 8. Its 64 groups of
    // four columns become five each, with the fourth repeated, which fills 64 x 5 = 320.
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
            // The repeated rows are 2, 16, 30 and so on up to 226, each a copy of the row above
            // it.
            EXPECT_EQ((y - 2) % 14, 0) << y;  // after destination rows 1, 15, 29, ...
            repeats++;
        } else {
            EXPECT_EQ(rows[y], rows[y - 1] + 1);
        }
    }
    // With 17 repeats in 240 rows, 223 different source rows are shown, 8 to 230, so the last
    // picture row, 231, is left out.
    EXPECT_EQ(repeats, 17);

    // At 239 lines nothing is stretched vertically: each destination row comes from the source row
    // of the same number.
    hw_blit_widen_repeat(src.data(), dst.data(), 256, 239);
    for (int y = 0; y < 240; y++) EXPECT_EQ(dst[y * 320] >> 8, y);
}

TEST_F(Display, WidenBlendKeepsTheBordersOf224Lines) {
    std::vector<u16> src(320 * 240), dst(320 * 240, 0x5555);
    // 0x0821 has the value 1 in each of its three colour fields, so halving the pixels separately
    // before adding would lose the low bits and give 15 where 16 is right.
    for (int i = 0; i < 320 * 240; i++) src[i] = (i & 1) ? 0xFFFF : 0x0821;  // odd fields
    hw_blit_widen_blend(src.data(), dst.data(), 256, 224);
    for (int y = 0; y < 240; y++) {
        // This blit widens only. The 224 lines stay at rows 8 to 231, and the rows above and below
        // keep the 0x5555 they were filled with.
        bool copied = y >= 8 && y < 232;
        EXPECT_EQ(dst[y * 320] != 0x5555, copied) << y;
    }
    // Column 32 is even: p2 0x0821, p3 0xFFFF; their average rounds down per field.
    const u16* d = &dst[8 * 320];
    EXPECT_EQ(d[2], 0x0821);
    // Each field is averaged by itself: (1 + 31) / 2 = 16 for the outer two and (1 + 63) / 2 = 32
    // for the middle one. A carry between fields would change a neighbour.
    EXPECT_EQ(d[3], (u16)(16 << 11 | 32 << 5 | 16));
    EXPECT_EQ(d[4], 0xFFFF);
}

TEST_F(Display, MessageFillsTheDrawPagePresentsAndWaits) {
    draw_page_index = 2;
    u16* page = frame_buffer_pages.page_pointers[2];
    hw_fill_page(page, 0x1111);
    hw_show_message("Hi", 1);
    // B goes down at poll 100 and up again at poll 200, so a count of 200 means the wait lasted
    // through both.
    EXPECT_GE(g_polls, 200);  // waited for a release and a press
    EXPECT_EQ(menu_shown_page, 2);
    EXPECT_EQ(hw_shown_page(), 2);
    // Drawing moves on to the next page, so that the page now on the screen is not drawn over.
    EXPECT_EQ(draw_page_index, 3);
    int lit = 0;
    for (int i = 0; i < 320 * 240; i++) {
        // The 0x1111 fill must be gone everywhere: the message clears the whole page before it
        // writes its text.
        ASSERT_TRUE(page[i] == 0 || page[i] == 0xFFDF);
        lit += page[i] == 0xFFDF;
    }
    EXPECT_GT(lit, 0);
    g_polls = 0;
    hw_show_message("x", 0);
    EXPECT_EQ(g_polls, 0);
}

// The hand-back puts the display registers back as they were found, lets go
// of every device and runs the launcher as a fixed argument vector; when it
// cannot run, that is said and reported.
TEST_F(Display, LauncherHandBackRestoresTheDisplayAndRunsTheLauncher) {
    // The registers to restore are read by the first init after a mapping, so the old mapping has
    // to go before the presets are put in place.
    hand_back();
    fake_reset();
    const u32 offsets[14] = {0x4038, 0x406C, 0x4024, 0x4058, 0x400C, 0x4010, 0x4040, 0x4044,
                             0x4008, 0x4028, 0x402C, 0x405C, 0x4060, 0x4004};
    // The registers as the launcher left them, read by the first init.
    for (int i = 0; i < 14; i++) fake.register_preset.push_back({offsets[i], 0x1000u + (u32)i});
    fake.register_preset.push_back({RegDisplaySetting, 0xBEEF});
    init(0, 0);
    // 0x1001 is the preset of the second offset. If init had left it there, the checks below would
    // pass without anything being restored.
    ASSERT_NE(hw_read32(RegLayer1Address), 0x1001u);
    fake_log_take();

    struct Case { int exec_result; int result; const char* err; } cases[] = {
        {-1, -1, "Could not start the launcher /usr/gp2x/gp2xmenu\n"},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        fake.exec_result = c.exec_result;
        testing::internal::CaptureStderr();
        EXPECT_EQ(hw_return_to_launcher(), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // The registers are written back while still mapped, then both mappings go, and the
        // launcher runs last, after all files are closed.
        EXPECT_EQ(fake_log_take(), (Log{"unmap 0x20000", "unmap 0x96000", "close /dev/mem",
                                        "close_all_files", "exec /usr/gp2x gp2xmenu"}));
        // The window cannot be read once it is unmapped, so the fake's copy from the moment of the
        // unmap is checked instead.
        ASSERT_EQ(fake.registers_at_unmap.size(), kRegisterWindowBytes);
        const u8* r = fake.registers_at_unmap.data();
        for (int i = 0; i < 14; i++) {
            u32 v;
            memcpy(&v, r + offsets[i], 4);
            // Bit 0x10, which a page flip sets in the layer control, is left out of the
            // comparison. The presets 0x1000 to 0x100D do not use it, so the mask hides no part of
            // them.
            EXPECT_EQ(v & ~0x10u, 0x1000u + (u32)i) << std::hex << offsets[i];
        }
        u16 setting;
        memcpy(&setting, r + RegDisplaySetting, 2);
        EXPECT_EQ(setting, 0xBEEF);
        u32 pll;
        memcpy(&pll, r + RegCpuPll, 4);
        EXPECT_EQ(pll, 0x24B100u);  // 533 MHz for the launcher
        EXPECT_EQ(hw_registers(), nullptr);
        EXPECT_EQ(frame_buffer_pages.page_pointers[0], nullptr);
        // A later display initialisation maps everything again.
        int result = 0;
        // In the fake the program lives on after the exec, and the second case needs the devices
        // mapped again before it can hand them back.
        init(0, 0, &result);
        EXPECT_EQ(result, 1);
        fake_log_take();
    }
    // Keeps these values out of later mappings, whose tests expect registers without presets.
    fake.register_preset.clear();
}

}  // namespace
