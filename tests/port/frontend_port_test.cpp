// The handheld's own port callbacks (linked without the host's) over the
// recording fake of the devices.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cart_load.h"
#include "core/memory.h"
#include "core/port.h"
#include "frontend/loading.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "frontend/pacing.h"
#include "frontend/port_layer.h"
#include "frontend/startup.h"
#include "frontend/theme.h"
#include "platform/pollux.h"
#include "fake/fake_sys.h"
#include "render/frame_state.h"

namespace {

class Port : public ::testing::Test {
protected:
    // The buttons are released last, since press writes to registers that exist only after
    // hw_init. The options are global and are cleared, so no test inherits another's settings.
    void SetUp() override {
        testing::internal::CaptureStdout();
        hw_init(16, 0, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(hw_registers(), nullptr);
        memset(&menu_options, 0, sizeof menu_options);
        menu_options.volume = 50;
        leave_game_flag = 0;
        press(0);
    }
    // The inputs are active low, so the complement is written, split into the high and low 16 bits
    // of the button word.
    void press(u32 buttons) {
        hw_write16(RegButtonsHigh, (u16)~(buttons >> 16));
        hw_write16(RegButtonsLow, (u16)~buttons);
    }
};

TEST_F(Port, SplitPath) {
    // Only a dot after the last separator starts an extension, so the one in "old.roms/game"
    // belongs to the directory, and "d.e.f" is cut at its last dot. Both kinds of slash separate.
    struct Case { const char* path; const char* dir; const char* base; const char* ext; } cases[] = {
        {"old.roms/game", "old.roms", "game", ""},
        {"game.smc", "", "game", "smc"},
        {"dir\\x.sfc", "dir", "x", "sfc"},
        {"/roms/Some Game.smc", "/roms", "Some Game", "smc"},
        {"a/b.c/d.e.f", "a/b.c", "d.e", "f"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // The drive starts as "x" to show that the split overwrites it with an empty string.
        char drive[8] = "x", dir[64], base[64], ext[64];
        port_split_path(c.path, drive, dir, base, ext);
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        // Joining the parts gives the path back (with '/' as the separator).
        char joined[256];
        port_make_path(joined, drive, dir, base, ext);
        std::string expect = c.path;
        // The join writes only forward slashes, so a path with backslashes comes back with those
        // changed.
        for (char& ch : expect) if (ch == '\\') ch = '/';
        EXPECT_EQ(std::string(joined), expect);
    }
}

TEST_F(Port, CompanionFileNames) {
    snprintf(g_mem.rom_path, sizeof g_mem.rom_path, "/roms/Some Game.smc");
    testing::internal::CaptureStdout();
    // The directory and extension of the image are dropped, and the new extension is put after its
    // base name.
    EXPECT_STREQ(port_rom_file_name(".srm"), "./Some Game.srm");
    // A forward slash is looked for first, and a backslash counts only when there is none; that is
    // why "b\c" stays whole here and is cut in the next call.
    EXPECT_STREQ(port_base_name("a/b\\c"), "b\\c");
    EXPECT_STREQ(port_base_name("b\\c"), "c");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "get snapshot dir\nzvx base name\nzvx base name\n");
}

// The swap moves only the four face buttons, one place round; directions, Start, Select, L and R
// must read the same in both settings.
TEST_F(Port, PadMappingAndSwap) {
    struct Case { u32 button, normal, swapped; } cases[] = {
        {ButtonA, PadA, PadY}, {ButtonB, PadB, PadA}, {ButtonX, PadX, PadB}, {ButtonY, PadY, PadX},
        {ButtonUp, PadUp, PadUp}, {ButtonDown, PadDown, PadDown}, {ButtonLeft, PadLeft, PadLeft},
        {ButtonRight, PadRight, PadRight}, {ButtonStart, PadStart, PadStart},
        {ButtonSelect, PadSelect, PadSelect}, {ButtonL, PadL, PadL}, {ButtonR, PadR, PadR},
    };
    for (const Case& c : cases) {
        press(c.button);
        menu_options.swap_buttons = 0;
        EXPECT_EQ(port_read_pad(0), PadPresent | c.normal) << c.button;
        menu_options.swap_buttons = 1;
        EXPECT_EQ(port_read_pad(0), PadPresent | c.swapped) << c.button;
        // The second pad is reported as present, but the handheld's buttons never reach it.
        EXPECT_EQ(port_read_pad(1), (u32)PadPresent);
    }
    press(0);
    EXPECT_EQ(port_read_pad(0), (u32)PadPresent);
}

TEST_F(Port, VolumeButtonsStepAndStopAtTheEnds) {
    press(ButtonVolumeUp | ButtonA);
    // Each read moves the volume by one step. From 50 it reaches 100 after 50 reads, and the last
    // ten must not go past it. The volume button itself does not appear in the pad word.
    for (int i = 0; i < 60; i++) EXPECT_EQ(port_read_pad(0), PadPresent | PadA);
    EXPECT_EQ(menu_options.volume, 100);
    // The mixer takes one level for each channel, in the two low bytes.
    EXPECT_EQ(fake.mixer_pcm, 100 << 8 | 100);
    press(ButtonVolumeDown);
    for (int i = 0; i < 30; i++) port_read_pad(0);
    EXPECT_EQ(menu_options.volume, 70);
    // 70 reads reach 0 and the other 20 must stay there.
    for (int i = 0; i < 90; i++) port_read_pad(0);
    EXPECT_EQ(menu_options.volume, 0);
    EXPECT_EQ(fake.mixer_pcm, 0);
    EXPECT_EQ(leave_game_flag, 0);
    // Both buttons together ask to leave the game and do not step the volume: from 0, a step up
    // would show as 1.
    press(ButtonVolumeDown | ButtonVolumeUp);
    port_read_pad(0);
    EXPECT_EQ(leave_game_flag, 1);
    EXPECT_EQ(menu_options.volume, 0);
}

TEST_F(Port, BeginFrameCentresThePicture) {
    u16 scaled[320 * 240];
    // Scaled modes draw into this buffer first, not into the page. It lives on the stack, so the
    // global pointer is cleared before the test returns.
    scale_buffer = scaled;
    // The picture is 256 wide, so its left border is (320 - 256) / 2 = 32. 224 lines leave 8 rows
    // above them, and for 239 the half of the one spare row rounds to 0.
    struct Case { u8 mode; u16 height; int offset; bool scaled; } cases[] = {
        {RenderUnscaled, 224, 8 * 320 + 32, false}, {RenderUnscaled, 239, 32, false},
        {RenderScaled, 224, 8 * 320 + 32, true}, {RenderHorizontalScaled, 239, 32, true}};
    for (const Case& c : cases) {
        menu_options.render_mode = c.mode;
        g_ppu.screen_height = c.height;
        int before = draw_page_index;
        EXPECT_EQ(port_begin_frame(), 1);
        // The four pages are used in turn, and the mask takes 3 back to 0.
        EXPECT_EQ(draw_page_index, (before + 1) & 3);
        u16* base = c.scaled ? scaled : frame_buffer_pages.page_pointers[draw_page_index];
        EXPECT_EQ(g_render.main_screen, base + c.offset);
    }
    scale_buffer = nullptr;
}

TEST_F(Port, EndFrameDrawsFpsAndIndicatorThenShows) {
    menu_options.render_mode = RenderUnscaled;
    menu_options.show_fps = 1;
    menu_options.sram_mode = SramManualIndicator;
    g_cpu.save_ram_written = 1;
    snprintf(fps_text, sizeof fps_text, "Fps: 60");
    draw_page_index = 1;
    u16* page = frame_buffer_pages.page_pointers[1];
    hw_fill_page(page, 0x1234);
    port_end_frame(256, 224);
    EXPECT_EQ(hw_shown_page(), 1);
    int white = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 64; x++) {
            u16 p = page[y * 320 + x];
            // Nothing of the 0x1234 fill may remain: the text area, 64 x 8 pixels at the top left,
            // is blacked out before the white text is drawn, so old digits do not show through.
            ASSERT_TRUE(p == 0 || p == 0xFFFF);
            white += p == 0xFFFF;
        }
    EXPECT_GT(white, 10);
    EXPECT_EQ(page[8 * 320], 0x1234);
    const u16* icon = port_sram_indicator();
    // The indicator is 16 x 16 pixels in the bottom right corner, from column 304 and row 224, so
    // its entry 255 lands on the last pixel of the page.
    EXPECT_EQ(page[224 * 320 + 304], icon[0]);
    EXPECT_EQ(page[239 * 320 + 319], icon[255]);
    // The flag is global; left set, it would mark a save as pending in later tests.
    g_cpu.save_ram_written = 0;
}

// A cut patch says why on the loading page, a line per line of the text;
// other messages only go to the console (a refused image's reason is shown
// by the failure page, from the loader's record of it).
TEST_F(Port, LoaderRefusalsGoOnTheLoadingPage) {
    loading_page = frame_buffer_pages.page_pointers[2];
    struct Case {
        int kind, code;
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {3, kCartImageTooLarge, "ROM image too large: not loaded.\nThe file holds more\nbytes.", 0},
        {3, kCartPatchCut, "IPS patch a.ips was cut\nat byte 11", 2},
        {3, 1, "No ROM file header found.", 0},
        {3, kCartPatchCut, "", 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the same row, so the distance moved gives the number of lines
        // drawn, at 8 rows a line. The two-line patch text ends at 61.
        loading_line_y = 45;
        testing::internal::CaptureStdout();
        port_message(c.kind, c.code, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.text) + "\n");
        EXPECT_EQ(loading_line_y, 45 + 8 * c.lines) << c.text;
    }
    loading_begin();
    loading_page = nullptr;
}

// After a failed load nothing of the failed game stays selected.
TEST_F(Port, FailedLoadForgetsTheGame) {
    snprintf(rom_file_name, 256, "%s", "Broken Game.smc");
    snprintf(g_mem.rom_path, sizeof g_mem.rom_path, "/roms/Broken Game.smc");
    g_mem.loaded_size = 0x100000;
    // A pending save is set up on purpose: forgetting the game must not lead to a file written for
    // it.
    g_cpu.save_ram_written = 1;
    port_forget_game();
    EXPECT_STREQ(rom_file_name, "");
    EXPECT_STREQ(g_mem.rom_path, "");
    EXPECT_EQ(g_mem.loaded_size, 0u);
    EXPECT_EQ(port_save_sram(), 1);  // nothing to write for no game
}

TEST_F(Port, LoadingLinesGoDownTheLoadingPage) {
    loading_page = frame_buffer_pages.page_pointers[2];
    hw_fill_page(loading_page, 0);
    loading_line_y = 45;
    g_theme.text_loading = 0xFFFF;
    port_loading_line("Loading Rom...");
    port_loading_line("OK");
    // Each line takes 8 rows: the first starts at 45 and the second at 53, which leaves 61 for the
    // next one.
    EXPECT_EQ(loading_line_y, 61);
    int rows_lit[240] = {};
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (loading_page[y * 320 + x]) {
                EXPECT_GE(x, 20);
                rows_lit[y]++;
            }
    // Rows 46 and 54 lie inside the two lines, and row 44 lies just above the first.
    EXPECT_GT(rows_lit[46], 0);
    EXPECT_GT(rows_lit[54], 0);
    EXPECT_EQ(rows_lit[44], 0);
    loading_page = nullptr;
}

TEST_F(Port, SaveRamIsWrittenOnlyAfterTheGameWroteIt) {
    ASSERT_EQ(cart_alloc_memory(&g_mem), 1);
    char dir[] = "/tmp/port_sram_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    snprintf(sram_dir, 512, "%s", dir);
    snprintf(g_mem.rom_path, sizeof g_mem.rom_path, "/roms/Some Game.smc");
    g_mem.sram_size_code = 1;  // 2 KB
    // Since 7 is odd, the low byte takes all 256 values before it repeats, so bytes that are lost
    // or shifted show up when the file is read back.
    for (int i = 0; i < 2048; i++) g_mem.sram[i] = (u8)(i * 7);
    std::string path = std::string(dir) + "/./Some Game.srm";
    testing::internal::CaptureStdout();
    // A write that fails (no such directory) keeps the flag and the
    // indicator, so the save is tried again.
    snprintf(sram_dir, 512, "%s/missing", dir);
    g_cpu.save_ram_written = 1;
    menu_options.sram_mode = SramManualIndicator;
    hw_fill_page(frame_buffer_pages.page_pointers[3], 0x7777);
    sram_failure_unshown = 0;
    EXPECT_EQ(port_save_sram(), 0);
    // A failed save must leave the flag set, or the game's progress would count as stored and no
    // later save would write it.
    EXPECT_EQ(g_cpu.save_ram_written, 1);
    EXPECT_EQ(sram_failure_unshown, 1);  // the menu says so when it opens
    sram_failure_unshown = 0;
    EXPECT_EQ(frame_buffer_pages.page_pointers[3][224 * 320 + 304], 0x7777);
    snprintf(sram_dir, 512, "%s", dir);
    // With the flag clear the save must not create a file, although the directory is good again.
    g_cpu.save_ram_written = 0;
    port_save_sram();
    struct stat sb;
    EXPECT_NE(stat(path.c_str(), &sb), 0);
    g_cpu.save_ram_written = 1;
    menu_options.sram_mode = SramManualIndicator;
    u16* page = frame_buffer_pages.page_pointers[3];
    hw_fill_page(page, 0x7777);
    EXPECT_EQ(port_save_sram(), 1);
    EXPECT_EQ(g_cpu.save_ram_written, 0);
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_size, 2048);
    // The whole indicator square goes black once the save is stored, from its first pixel to its
    // last, while the row above it keeps the fill.
    EXPECT_EQ(page[224 * 320 + 304], 0);  // indicator cleared
    EXPECT_EQ(page[239 * 320 + 319], 0);
    EXPECT_EQ(page[223 * 320 + 304], 0x7777);
    // Loading it back gives the same bytes.
    for (int i = 0; i < 2048; i++) g_mem.sram[i] = 0;
    // The memory was zeroed just before, so matching bytes can only come from the file.
    port_load_sram();
    testing::internal::GetCapturedStdout();
    int same = 0;
    for (int i = 0; i < 2048; i++) same += g_mem.sram[i] == (u8)(i * 7);
    EXPECT_EQ(same, 2048);
    // The file goes first, because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
    g_mem.sram_size_code = 0;
}

// A failed allocation says "Erk!" and ends the start-up there: the steps
// after it are not tried and the program does not go on.
std::vector<char> g_steps_run;
int g_failing_step;
// Records the call before it answers, so a failing step still appears in the list. It returns 0
// for the failing step and 1 for the others; a failing step of 0 matches none of them.
int step(char id) {
    g_steps_run.push_back(id);
    return g_failing_step != id;
}
int cart_step() { return step('c'); }
int spc_step() { return step('s'); }
// This step has no result, so it cannot stop the start-up, and the table below has no failing case
// for it.
void dsp_step() { step('d'); }
int gfx_step() { return step('g'); }

TEST(Startup, FailedAllocationStopsWithErk) {
    // The table fixes the order, which the recorded letters check: c, s, d, g. When s fails,
    // neither d nor g may run; when g fails, all four have run and the message still appears.
    const StartupAllocSteps steps = {cart_step, spc_step, dsp_step, gfx_step};
    struct Case {
        char failing;
        bool ok;
        const char* run;
        const char* out;
    } cases[] = {
        {0, true, "csdg", ""},
        {'c', false, "c", "Erk!\n"},
        {'s', false, "cs", "Erk!\n"},
        {'g', false, "csdg", "Erk!\n"},
    };
    for (const Case& c : cases) {
        g_steps_run.clear();
        g_failing_step = c.failing;
        testing::internal::CaptureStdout();
        EXPECT_EQ(startup_allocate(&steps), c.ok) << c.failing;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.failing;
        EXPECT_EQ(std::string(g_steps_run.begin(), g_steps_run.end()), c.run) << c.failing;
    }
}

}  // namespace
