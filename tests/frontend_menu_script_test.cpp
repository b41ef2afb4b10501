// The pages driven poll by poll: a scripted button word per read.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake/fake_port.h"
#include "fake/fake_sys.h"
#include "frontend/browser.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "frontend/screenshot.h"
#include "frontend/theme.h"
#include "platform/pollux.h"
#include "host_port.h"
#include "support/files.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

std::vector<u32> g_script;
size_t g_step;
int g_frames;

// Each button read takes the next word; an empty word between presses
// releases the button. Past the end the script presses X to get out, so a
// wrong path fails instead of hanging.
// Runs once, at the given button read, to change the files under the page.
void (*g_between)();
size_t g_between_step;

void next_frame() {
    g_frames++;
    if (g_between && g_step == g_between_step) {
        g_between();
        g_between = nullptr;
    }
    u32 b = g_step < g_script.size() ? g_script[g_step] : ((g_step - g_script.size()) & 1 ? 0u : static_cast<u32>(ButtonX));
    g_step++;
    if (g_step > g_script.size() + 400) b = ButtonX | ButtonB;
    fake_hold_buttons(b);
}

class Scripted : public ::testing::Test {
protected:
    void SetUp() override {
        hw_init(16, 0, 0);
        ASSERT_NE(frame_buffer_pages.page_pointers[0], nullptr);
        theme_reset();
        menu_prepare_builtin_images();
        input_clear_menu_keys();
        dir = make_scratch_dir("frontend_menu_script");
        opts = make_scratch_dir("frontend_menu_script_opts");
        snprintf(options_dir, kWideDirLength, "%s", opts.c_str());
        snprintf(browser_dir, kWideDirLength, "%s", dir.c_str());
        menu_button_hook = next_frame;
        g_step = 0;
        g_frames = 0;
    }
    void TearDown() override {
        menu_button_hook = nullptr;
        fake_hold_buttons(0);
    }
    // Press each button for one frame with a free frame after it.
    static void play(std::initializer_list<u32> presses) {
        g_script.clear();
        for (u32 p : presses) {
            g_script.push_back(p);
            g_script.push_back(0);
        }
        fake_hold_buttons(0);
        g_step = 0;
    }
    void touch(const char* name) { ASSERT_TRUE(touch_file(dir + "/" + name)); }
    std::string dir, opts;
};

TEST_F(Scripted, BrowserChoosesTheFocusedGame) {
    touch("a.smc");
    touch("b.sfc");
    // Focus starts on entry 3; two steps down is b.sfc.
    play({ButtonDown, ButtonDown, ButtonB});
    EXPECT_EQ(menu_rom_browser(0), 1);
    EXPECT_STREQ(rom_file_name, "b.sfc");
}

TEST_F(Scripted, BrowserWalksIntoADirectoryAndBackToItsParent) {
    mkdir((dir + "/Games").c_str(), 0777);
    std::string games = dir + "/Games";
    ASSERT_TRUE(touch_file(games + "/c.zip"));
    play({ButtonDown, ButtonB, ButtonDown, ButtonB});
    EXPECT_EQ(menu_rom_browser(0), 1);
    EXPECT_STREQ(rom_file_name, "c.zip");
    EXPECT_EQ(std::string(browser_dir), games);
    // "Parent Directory" is entry 2: one step up from 3.
    play({ButtonUp, ButtonB, ButtonX});
    EXPECT_EQ(menu_rom_browser(0), 0);
    EXPECT_EQ(std::string(browser_dir), dir);
}

TEST_F(Scripted, BrowserDeletesAGameAfterConfirming) {
    touch("a.smc");
    touch("z.smc");
    // Down to a.smc, Select, B on YES, then leave.
    play({ButtonDown, ButtonSelect, ButtonB, ButtonX});
    EXPECT_EQ(menu_rom_browser(0), 0);
    EXPECT_NE(access((dir + "/a.smc").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/z.smc").c_str(), F_OK), 0);
    EXPECT_EQ(rom_list_count, 5);
    EXPECT_STREQ(rom_list[4].name, "z.smc");
}

TEST_F(Scripted, BrowserKeepsTheEntryWhenTheDeleteFails) {
    touch("a.smc");
    touch("z.smc");
    // Once listed, a.smc becomes a directory with a file in it, which
    // cannot be unlinked.
    static std::string target;
    target = dir + "/a.smc";
    g_between = [] {
        unlink(target.c_str());
        mkdir(target.c_str(), 0777);
        touch_file(target + "/inside");
    };
    g_between_step = 2;
    menu_last_failure[0] = 0;
    play({ButtonDown, ButtonSelect, ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_rom_browser(0), 0);
    EXPECT_STREQ(menu_last_failure, "Could not delete the file: a.smc");
    EXPECT_EQ(rom_list_count, 6);
    EXPECT_STREQ(rom_list[4].name, "a.smc");
}

// The browser opened from the Main Menu draws its title on a header of its
// own, not over the Main Menu's title that every page still holds.
TEST_F(Scripted, BrowserTitleStandsOnAFreshHeader) {
    menu_clear_header_flags();
    for (int i = 0; i < 4; i++) {
        menu_draw_list_page("Main Menu", 0, 0, 0);
        menu_present_page();
    }
    play({0});  // two frames, then X leaves
    EXPECT_EQ(menu_rom_browser(0), 0);
    std::vector<u16> want(320 * 240, 0);
    memcpy(want.data(), menu_builtin_header, sizeof menu_builtin_header);
    std::string title = ("Select Rom:" + dir).substr(0, 39);
    hw_set_text_clip(0, 0, 319, 239);
    hw_draw_text(6, 35, static_cast<int>(title.size()), title.c_str(), g_theme.text_title, want.data());
    const u16* shown = frame_buffer_pages.page_pointers[menu_shown_page];
    int differ = 0;
    for (int i = 30 * 320; i < 48 * 320; i++) differ += shown[i] != want[i];
    EXPECT_EQ(differ, 0) << "pixels of the title rows that are not the browser's title on the header";
}

TEST_F(Scripted, BrowserKeepsAGameWhenTheAnswerIsNo) {
    touch("a.smc");
    play({ButtonDown, ButtonSelect, ButtonDown, ButtonB, ButtonX});
    EXPECT_EQ(menu_rom_browser(0), 0);
    EXPECT_EQ(access((dir + "/a.smc").c_str(), F_OK), 0);
}

TEST_F(Scripted, MainMenuWithoutAGameIgnoresXAndTheGameItems) {
    rom_file_name[0] = 0;
    // X, then B on "Return To Game", "Manage Save States" and "Reset Game"
    // do nothing; "Exit Application" (up from the first item) leaves.
    play({ButtonX, ButtonB, ButtonDown, ButtonDown, ButtonB, ButtonUp, ButtonUp, ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuStay), MenuExit);
    EXPECT_GE(g_step, g_script.size());
    // "Save Screenshot" writes nothing and says why (B on it, B to go on,
    // then up to "Exit Application").
    menu_last_failure[0] = 0;
    play({ButtonDown, ButtonDown, ButtonDown, ButtonDown, ButtonB, ButtonB, ButtonUp, ButtonUp, ButtonUp, ButtonUp,
          ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuStay), MenuExit);
    EXPECT_STREQ(menu_last_failure, "No game loaded: no screenshot was saved.");
}

// A battery save that failed when the game was left is reported once, when
// the menu opens.
TEST_F(Scripted, MenuReportsABatterySaveThatFailed) {
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    sram_failure_unshown = 1;
    menu_last_failure[0] = 0;
    play({ButtonB, ButtonX});
    EXPECT_EQ(menu_run(MenuResume), MenuResume);
    EXPECT_STREQ(menu_last_failure, "Save SRAM failed: the game's save stays in memory; try again.");
    EXPECT_EQ(sram_failure_unshown, 0);
    menu_last_failure[0] = 0;
    play({ButtonX});
    EXPECT_EQ(menu_run(MenuResume), MenuResume);
    EXPECT_STREQ(menu_last_failure, "");
    rom_file_name[0] = 0;
}

// Leaving the program never drops the game's battery save: "Exit
// Application" writes it whatever the save mode; when the write fails the
// menu says so and stays.
TEST_F(Scripted, ExitApplicationWritesTheBatterySave) {
    fake_port_reset();
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    play({ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuResume), MenuExit);
    EXPECT_EQ(g_fake_port.save_sram_calls, 1);

    g_fake_port.save_sram_result = 0;
    menu_last_failure[0] = 0;
    play({ButtonUp, ButtonB, ButtonB, ButtonX});  // B leaves the message, X returns to the game
    EXPECT_EQ(menu_run(MenuResume), MenuResume);
    EXPECT_EQ(g_fake_port.save_sram_calls, 2);
    EXPECT_STREQ(menu_last_failure, "Save SRAM failed: the game's save stays in memory; not leaving.");

    // Without a game there is nothing to write.
    rom_file_name[0] = 0;
    fake_port_reset();
    play({ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuStay), MenuExit);
    EXPECT_EQ(g_fake_port.save_sram_calls, 0);
}

// The option page's saves and the browser's "Save As Default Directory"
// into a folder that cannot take the file: the message says so, nothing
// changes on disk or in the default directory.
TEST_F(Scripted, SettingSavesThatFailSaySo) {
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    snprintf(options_dir, kWideDirLength, "%s/missing", opts.c_str());
    snprintf(default_rom_dir, kDirLength, "%s", "/old/default");
    const struct { int item; const char* failure; } cases[] = {
        {15, "Save Global Settings failed: options/menu.opt stays as it was."},
        {18, "Save Settings For Current Game failed: its option file stays as it was."},
        {20, "Save Current Rom Directory failed: options/romdir.opt stays as it was."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        g_script.clear();
        for (int i = 0; i < c.item; i++) g_script.insert(g_script.end(), {ButtonDown, 0});
        g_script.insert(g_script.end(), {ButtonB, 0, ButtonB, 0, ButtonX, 0});
        fake_hold_buttons(0);
        g_step = 0;
        menu_last_failure[0] = 0;
        menu_options_page();
        EXPECT_STREQ(menu_last_failure, c.failure);
    }
    EXPECT_STREQ(default_rom_dir, "/old/default");
    // The browser's own item is entry 0: three steps up from entry 3.
    menu_last_failure[0] = 0;
    play({ButtonUp, ButtonUp, ButtonUp, ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_rom_browser(0), 0);
    EXPECT_STREQ(menu_last_failure, "Save As Default Directory failed: options/romdir.opt stays as it was.");
    EXPECT_STREQ(default_rom_dir, "/old/default");
    snprintf(options_dir, kWideDirLength, "%s", opts.c_str());
    rom_file_name[0] = 0;
}

// "Save Screenshot" where the picture cannot be written says so, and the
// item can be tried again.
TEST_F(Scripted, ScreenshotThatFailsSaysSo) {
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    const std::string blocked = dir + "/blocked";
    ASSERT_TRUE(touch_file(blocked));  // a file where the screenshots folder would be
    snprintf(start_dir, kDirLength, "%s", blocked.c_str());
    std::vector<u16> page(kPageWidth * kPageHeight, 0x1234);
    image_capture_page(page.data());
    menu_last_failure[0] = 0;
    play({ButtonDown, ButtonDown, ButtonDown, ButtonDown, ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_run(MenuResume), MenuResume);
    EXPECT_STREQ(menu_last_failure, "Save Screenshot failed: the picture was not written.");
    EXPECT_STREQ(menu_labels[4], "Save Screenshot");
    image_release_capture();
    rom_file_name[0] = 0;
}

// Option values brought into range are named in the menu: those of the
// start-up's file when the menu first opens, those of "Load Global
// Settings" at once.
TEST_F(Scripted, OptionValuesOutOfRangeAreNamed) {
    rom_file_name[0] = 0;
    snprintf(opt_fixed_fields, sizeof opt_fixed_fields, "%s", "volume, frameskip");
    menu_last_failure[0] = 0;
    play({ButtonB, ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuStay), MenuExit);
    EXPECT_STREQ(menu_last_failure, "Out of range, so the default: volume, frameskip");
    EXPECT_STREQ(opt_fixed_fields, "");

    opt_set_defaults();
    menu_options.volume = 250;
    ASSERT_EQ(opt_write_file(options_dir, "menu", "opt", &menu_options, sizeof menu_options, 0), 0);
    menu_last_failure[0] = 0;
    g_script.clear();
    for (int i = 0; i < 14; i++) g_script.insert(g_script.end(), {ButtonDown, 0});
    g_script.insert(g_script.end(), {ButtonB, 0, ButtonB, 0, ButtonX, 0});
    fake_hold_buttons(0);
    g_step = 0;
    menu_options_page();
    EXPECT_STREQ(menu_last_failure, "Out of range, so the default: volume");
    EXPECT_EQ(menu_options.volume, 100);
}

TEST_F(Scripted, MainMenuWithAGameReturnsItsCodeOrAReset) {
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    play({ButtonX});
    EXPECT_EQ(menu_run(MenuResume), MenuResume);
    play({ButtonUp, ButtonUp, ButtonB});
    EXPECT_EQ(menu_run(MenuResume), MenuReset);
    rom_file_name[0] = 0;
}

TEST_F(Scripted, SaveStatePagesSaveLoadAndDeleteASlot) {
    test_machine_init();
    host_freeze_install();
    snprintf(savestate_dir, kWideDirLength, "%s", dir.c_str());
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    std::string slot0 = dir + "/Some Game.sv0";
    // Save on a free slot, then again on the used slot: no question asked.
    play({ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_save_states(0), 0);
    EXPECT_EQ(access(slot0.c_str(), F_OK), 0);
    // Load of a free slot (slot 1) does nothing; slot 0 loads.
    play({ButtonDown, ButtonB, ButtonUp, ButtonB});
    EXPECT_EQ(menu_save_states(1), 100);
    // Delete asks first: NO keeps the file, YES removes it. The load page
    // ended on a held B, so the script starts released.
    play({0, ButtonB, ButtonDown, ButtonB, ButtonX});
    EXPECT_EQ(menu_save_states(2), 0);
    EXPECT_EQ(access(slot0.c_str(), F_OK), 0);
    play({0, ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_save_states(2), 0);
    EXPECT_NE(access(slot0.c_str(), F_OK), 0);
    EXPECT_EQ(save_slots[0].exists, 0);
    rom_file_name[0] = 0;
}

// A save that fails keeps the slot as it was and says so; a state that does
// not load keeps the page and the game; names that do not fit are refused.
TEST_F(Scripted, SaveStateFailuresLeaveSlotAndGameAsTheyWere) {
    test_machine_init();
    host_freeze_install();
    snprintf(rom_file_name, 256, "%s", "Other Game.smc");
    struct Case {
        const char* what;
        const char* slot_dir;  // under the scratch dir
        bool slot_is_directory;
        s32 exists_after;
    };
    mkdir((dir + "/states").c_str(), 0777);
    const Case cases[] = {
        {"missing directory", "missing", false, 0},
        {"old slot cannot be replaced", "states", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(savestate_dir, kWideDirLength, "%s/%s", dir.c_str(), c.slot_dir);
        const std::string slot0 = std::string(savestate_dir) + "/Other Game.sv0";
        if (c.slot_is_directory) mkdir(slot0.c_str(), 0777);
        save_slot_owner[0] = 0;
        menu_last_failure[0] = 0;
        play({ButtonB, ButtonB, ButtonX});  // B saves, B leaves the message
        EXPECT_EQ(menu_save_states(0), 0);
        EXPECT_EQ(save_slots[0].exists, c.exists_after);
        EXPECT_STREQ(menu_last_failure, "Save State failed: the slot keeps what it held before.");
        struct stat st;
        EXPECT_EQ(stat(slot0.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.slot_is_directory);
    }

    // A damaged state: the page stays, the game is untouched.
    snprintf(savestate_dir, kWideDirLength, "%s/states", dir.c_str());
    ASSERT_TRUE(write_text(dir + "/states/Other Game.sv1", "#!zarvex:0001\nNAM:000002:x"));
    save_slot_owner[0] = 0;
    menu_last_failure[0] = 0;
    g_mem.work_ram[0x20] = 0x77;
    play({ButtonDown, ButtonB, ButtonB, ButtonX});
    EXPECT_EQ(menu_save_states(1), 0);
    EXPECT_STREQ(menu_last_failure, "Load State failed: the game goes on as it was.");
    EXPECT_EQ(g_mem.work_ram[0x20], 0x77);

    // Ten slots of a name too long to fit would share one cut path.
    snprintf(rom_file_name, 256, "%s.smc", std::string(248, 'n').c_str());
    save_slot_owner[0] = 0;
    menu_last_failure[0] = 0;
    play({ButtonB, ButtonX});
    EXPECT_EQ(menu_save_states(0), 0);
    EXPECT_EQ(save_slots_usable, 0);
    EXPECT_STREQ(menu_last_failure, "The game's file name is too long for save state files.");
    for (const SaveSlot& s : save_slots) EXPECT_STREQ(s.path, "");
    rom_file_name[0] = 0;
}

}  // namespace
