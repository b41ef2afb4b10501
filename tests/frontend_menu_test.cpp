// Menu framework: key auto-repeat, list scrolling, the yes/no dialog, the
// header and background with and without a theme; the ROM browser's scan.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake/fake_sys.h"
#include "frontend/browser.h"
#include "frontend/image.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/theme.h"
#include "platform/pollux.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        hw_init(16, 0, 0);
        ASSERT_NE(frame_buffer_pages.page_pointers[0], nullptr);
        theme_reset();
        menu_prepare_builtin_images();
        menu_clear_header_flags();
        input_clear_menu_keys();
        fake_hold_buttons(0);
    }
    void TearDown() override {
        fake_hold_buttons(0);
        theme_reset();
    }
    // Polls at which the button fired, over n polls of holding it.
    static std::vector<int> fires(u32 button, int n) {
        std::vector<int> out;
        fake_hold_buttons(button);
        for (int i = 1; i <= n; i++) {
            input_poll_menu_keys();
            if (input_fired(button)) out.push_back(i);
        }
        fake_hold_buttons(0);
        input_poll_menu_keys();
        return out;
    }
};

TEST_F(Menu, HeldButtonFiresOnceThenRepeatsEverySixteenPolls) {
    EXPECT_EQ(fires(ButtonDown, 80), (std::vector<int>{1, 47, 63, 79}));
    // The shared repeat counter is not cleared between presses, so the
    // first repeat of the next press comes earlier (32..47).
    std::vector<int> again = fires(ButtonDown, 48);
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(again[0], 1);
    EXPECT_GE(again[1], 32);
    EXPECT_LE(again[1], 47);
}

TEST_F(Menu, TwoHeldButtonsShareTheRepeatSteps) {
    fake_hold_buttons(ButtonUp | ButtonLeft);
    int up = 0, left = 0;
    for (int i = 1; i <= 31 + 64; i++) {
        input_poll_menu_keys();
        if (i > 31) {
            up += input_fired(ButtonUp);
            left += input_fired(ButtonLeft);
        }
    }
    // 64 polls of two counted buttons: 128 steps, 8 repeats in all.
    EXPECT_EQ(up + left, 8);
}

TEST_F(Menu, ButtonsOutsideTheMaskAreNotCounted) {
    fake_hold_buttons(0x3Fu | 0xF000u | 0xFF000000u);
    input_poll_menu_keys();
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(menu_keys.held[i], 0u) << i;
        EXPECT_EQ(menu_keys.fired[i], 0) << i;
    }
}

TEST_F(Menu, ListFocusWrapsBothWaysAndTheScrollFollows) {
    int focus = 7, scroll = 7 * 256;
    fake_hold_buttons(ButtonDown);
    input_poll_menu_keys();
    menu_list_step(8, &focus, &scroll);
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(scroll, -1);
    fake_hold_buttons(0);
    input_poll_menu_keys();
    fake_hold_buttons(ButtonUp);
    input_poll_menu_keys();
    menu_list_step(8, &focus, &scroll);
    EXPECT_EQ(focus, 7);
    EXPECT_EQ(scroll, (8 * 256 - 1) * 7 / 8 + 7 * 256 / 8);
    // Idle polls glide towards the focused row and settle on it.
    fake_hold_buttons(0);
    for (int i = 0; i < 200; i++) {
        input_poll_menu_keys();
        menu_list_step(8, &focus, &scroll);
    }
    EXPECT_NEAR(scroll, 7 * 256, 8);
}

TEST_F(Menu, ConfirmAnswersYesOnBAndNoAfterAToggle) {
    fake_hold_buttons(ButtonB);
    EXPECT_EQ(menu_confirm("Are you sure you want to delete", "x", "", 0), 0);
    input_clear_menu_keys();
    fake_hold_buttons(ButtonDown | ButtonB);
    EXPECT_EQ(menu_confirm("a line far longer than the thirty-nine characters a line holds", "", "", 0),
              1);
}

TEST_F(Menu, ThemeBackgroundReplacesTheBuiltInPictures) {
    RgbaImage* bg = image_create(320, 240, 32);
    ASSERT_NE(bg, nullptr);
    for (u32 i = 0; i < 320 * 240; i++) {
        u8* p = bg->pixels + i * 4;
        p[0] = 0xF8; p[1] = 0; p[2] = 0; p[3] = 0xFF;
    }
    g_theme.background_bitmap = bg;
    u16* page = frame_buffer_pages.page_pointers[1];
    hw_fill_page(page, 0x1234);
    menu_draw_header(1);
    menu_draw_background(1);
    EXPECT_EQ(page[0], 0xF800);
    EXPECT_EQ(page[49 * 320 + 319], 0xF800);
    EXPECT_EQ(page[239 * 320 + 10], 0xF800);
    // The header is drawn once per page until the flags are cleared.
    hw_fill_page(page, 0x1234);
    menu_draw_header(1);
    EXPECT_EQ(page[0], 0x1234);
}

TEST_F(Menu, BuiltInPicturesAndAListWithTheFocusAtTheBottom) {
    EXPECT_EQ(menu_builtin_to_rgb565(0xF800), 0xF800);
    EXPECT_EQ(menu_builtin_to_rgb565(0x07C0), 0x07C0);
    EXPECT_EQ(menu_builtin_to_rgb565(0x003E), 0x001F);
    EXPECT_EQ(menu_builtin_to_rgb565(0x0001), 0x0000);
    for (int i = 0; i < kMenuLabelCount; i++) snprintf(menu_labels[i], kMenuLabelLength, "Item %d", i);
    draw_page_index = 2;
    // Item 22 low on the page (y 119) puts the bar on rows 227-242:
    // rows past the page are dropped.
    menu_draw_list_page("Title", 23, (16 * 22 - 119) * 16, 22);
    u16* page = frame_buffer_pages.page_pointers[2];
    EXPECT_EQ(page[227 * 320], menu_builtin_bar[0]);
    EXPECT_EQ(page[239 * 320], menu_builtin_bar[12 * 320]);
    EXPECT_EQ(page[0], menu_builtin_header[0]);
    menu_present_page();
    EXPECT_EQ(menu_shown_page, 2);
    EXPECT_EQ(draw_page_index, 3);
}

// Pixels of the font in a text (set bits of its glyphs).
int text_pixels(const char* text) {
    int n = 0;
    for (const char* c = text; *c; c++)
        for (int r = 0; r < 8; r++) n += __builtin_popcount(hw_font[static_cast<u8>(*c) * 8 + r]);
    return n;
}

// Pixels of the colour in rows [top, top + 8) of the page.
int colour_pixels(const u16* page, int top, u16 colour) {
    int n = 0;
    for (int y = top < 0 ? 0 : top; y < top + 8 && y < 240; y++)
        for (int x = 0; x < 320; x++) n += page[y * 320 + x] == colour;
    return n;
}

// An item of a list page is shown whole or not at all, and never over the
// header: the Main Menu's first screen shows its eight items in full, the
// last one too, and a long list scrolled to its middle shows no half rows.
TEST_F(Menu, ListPagesShowEveryItemInFull) {
    g_theme.text_item = 0x07E0;   // colours none of the built-in pictures has
    g_theme.text_focus = 0xF81F;
    // The first screen shows the whole Main Menu; a settled focus has three
    // rows above it and seven below.
    struct Case { int count, focus, shown; } cases[] = {{8, 0, 8}, {8, 7, 4}, {23, 10, 11}, {23, 22, 4}};
    for (const Case& c : cases) {
        memset(menu_labels, 0, sizeof menu_labels);
        for (int i = 0; i < c.count; i++) snprintf(menu_labels[i], kMenuLabelLength, "Item number %d", i);
        menu_clear_header_flags();
        draw_page_index = 1;
        menu_draw_list_page("Title", c.count, c.focus * 256, c.focus);
        const u16* page = frame_buffer_pages.page_pointers[1];
        int shown = 0;
        for (int i = 0; i < c.count; i++) {
            const int top = 16 * (i - c.focus) + 112;
            const u16 colour = i == c.focus ? g_theme.text_focus : g_theme.text_item;
            // Every row that fits between the header and the page's end.
            const int want = top >= 50 && top + 8 <= 240 ? text_pixels(menu_labels[i]) : 0;
            EXPECT_EQ(colour_pixels(page, top, colour), want)
                << c.count << " items, focus " << c.focus << ": item " << i;
            shown += want != 0;
        }
        EXPECT_EQ(shown, c.shown) << c.count << " items, focus " << c.focus;
    }
}

TEST(MenuPaths, FixSlashesAndParentDirectory) {
    char p[64] = "C:\\roms\\snes";
    menu_fix_slashes(p);
    EXPECT_STREQ(p, "C:/roms/snes");
    struct Case { const char* in; const char* out; } cases[] = {
        {"/mnt/sd/roms", "/mnt/sd"}, {"/roms", "/roms"}, {"roms", "roms"}, {"a\\b", "a"}, {"", ""},
    };
    for (const Case& c : cases) {
        char d[64];
        snprintf(d, sizeof d, "%s", c.in);
        menu_parent_directory(d);
        EXPECT_STREQ(d, c.out) << c.in;
    }
}

TEST(MenuBrowser, CompareNamesAndGameExtensions) {
    struct Case { const char* a; const char* b; int want; } cases[] = {
        {"abc", "ABC", 0}, {"MARIO", "Mario World", 1}, {"Mario World", "MARIO", -1},
        {"b", "a", 1}, {"a", "b", -1}, {"", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_compare_names(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_TRUE(menu_is_game_file("a.zip"));
    EXPECT_TRUE(menu_is_game_file("b.SMC"));
    EXPECT_TRUE(menu_is_game_file("c.d.SfC"));
    EXPECT_FALSE(menu_is_game_file("readme.txt"));
    EXPECT_FALSE(menu_is_game_file("smc"));
    EXPECT_FALSE(menu_is_game_file("x.smcx"));
}

class Browser : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        dir = make_scratch_dir("frontend_browser");
        touch("b.SMC");
        touch("a.zip");
        touch("readme.txt");
        touch(".hidden.sfc");
        mkdir((dir + "/Games").c_str(), 0777);
        opts = make_scratch_dir("frontend_browser_options");
        snprintf(browser_dir, kWideDirLength, "%s", dir.c_str());
        snprintf(options_dir, kWideDirLength, "%s", opts.c_str());
    }
    void touch(const char* name) { ASSERT_TRUE(touch_file(dir + "/" + name)); }
    std::string dir, opts;
};

TEST_F(Browser, DirectoriesFirstThenGamesEachSortedHiddenAndOthersSkipped) {
    ASSERT_EQ(menu_scan_directory(), 7);
    EXPECT_STREQ(rom_list[0].name, "Save As Default Directory");
    EXPECT_STREQ(rom_list[1].name, "Back To Main Menu");
    EXPECT_STREQ(rom_list[2].name, "Parent Directory");
    EXPECT_STREQ(rom_list[3].name, "");
    EXPECT_STREQ(rom_list[4].name, "Games");
    EXPECT_EQ(rom_list[4].is_directory, 1);
    EXPECT_STREQ(rom_list[5].name, "a.zip");
    EXPECT_STREQ(rom_list[6].name, "b.SMC");
    EXPECT_EQ(rom_list[6].is_directory, 0);
    EXPECT_EQ(rom_initial_focus, -1);
}

TEST_F(Browser, LastLoadedGameInThisDirectoryGetsTheFocus) {
    opt_config_put(ConfigLastLoaded, (dir + "/b.SMC").c_str());
    menu_scan_directory();
    EXPECT_EQ(rom_initial_focus, 6);
    opt_config_put(ConfigLastLoaded, "/elsewhere/b.SMC");
    menu_scan_directory();
    EXPECT_EQ(rom_initial_focus, -1);
}

TEST_F(Browser, RemovingEntriesMovesTheLaterOnesDown) {
    ASSERT_EQ(menu_scan_directory(), 7);
    menu_remove_entry(6);
    EXPECT_EQ(rom_list_count, 6);
    EXPECT_STREQ(rom_list[6].name, "");
    menu_remove_entry(4);
    EXPECT_STREQ(rom_list[4].name, "a.zip");
    menu_remove_entry(99);
    EXPECT_EQ(rom_list_count, 5);
}

}  // namespace
