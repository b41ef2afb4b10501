// Option pages' value changes and labels, save-slot names.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

// Checks how the option pages change settings and word their labels, and how save slots are named
// after the game. A change alters menu_options but not the text, so the labels must be refilled
// before they are read. Item numbers serve both as the argument of a change and as the index into
// menu_labels. These are globals, so the fixture restores defaults and blanks the labels before
// each test.
class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        opt_set_defaults();
        menu_options.emulation = 0;
        memset(menu_labels, 0, sizeof menu_labels);
    }
    // Returns a copy, so the text survives the next refill of the label array.
    static std::string label_after(int item, int dir) {
        menu_change_option(item, dir);
        menu_fill_option_labels();
        return menu_labels[item];
    }
};

TEST_F(Pages, SoundRateSteppedRightCyclesThroughEveryRateAndChannelCount) {
    menu_options.sound_rate = 0;
    menu_options.stereo = 0;
    const char* right[] = {"Sound Rate: 22050 stereo", "Sound Rate: 32000 mono", "Sound Rate: 32000 stereo",
                           "Sound Rate: 44100 mono", "Sound Rate: 44100 stereo", "Sound Rate: 22050 mono"};
    // Each step flips mono to stereo first, and the rate moves on when stereo turns back to mono.
    // Three rates with two channel modes make six steps, ending at 22050 mono where the test
    // began.
    for (const char* want : right) EXPECT_EQ(label_after(1, 1), want);
    // Left walks the same ring backwards.
    EXPECT_EQ(label_after(1, -1), "Sound Rate: 44100 stereo");
    EXPECT_EQ(label_after(1, -1), "Sound Rate: 44100 mono");
}

TEST_F(Pages, ValuesWrapAtBothEnds) {
    // The rows share one set of options and run in order, each starting from the value the row
    // before left. Volume, for instance, goes from 100 to 0, then back through 100 to 99.
    // Reordering rows changes the expected texts.
    struct Case { int item; int dir; int steps; const char* want; } cases[] = {
        {2, 1, 1, "Volume: 0"},               // 100 + 1
        {2, -1, 2, "Volume: 99"},             // 0 - 1 = 100, then 99
        {3, -1, 1, "Frameskip: 5"},           // AUTO - 1 = 6
        {3, 1, 1, "Frameskip: AUTO"},
        {4, -1, 1, "Region: PAL"},
        {7, 1, 38, "Cpu Speed: 200"},         // 8 + 38 = 46 wraps to 0
        {7, -1, 1, "Cpu Speed: 900"},
        {8, 1, 2, "Render Mode: Horizontal Scaled"},
        {13, 1, 1, "Saving SRAM: Automatic"},
        {13, -1, 1, "Saving SRAM: Manual + indicator"},  // forward with either key
        {13, -1, 1, "Saving SRAM: Manual"},
        {0, 1, 1, "Sound: OFF"},
        {10, -1, 1, "Emulation (Reset Required): Fast"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (int i = 0; i < c.steps; i++) got = label_after(c.item, c.dir);
        EXPECT_EQ(got, c.want) << c.item;
    }
}

TEST_F(Pages, LabelsOfOutOfRangeBytesKeepTheirOldText) {
    // Without this first fill the labels would be blank, and there would be no old text to keep.
    menu_fill_option_labels();
    std::string region = menu_labels[4];
    menu_options.region = 7;
    menu_options.render_mode = 9;
    menu_fill_option_labels();
    EXPECT_EQ(region, menu_labels[4]);
    EXPECT_STREQ(menu_labels[8], "Render Mode: Unscaled");
}

TEST_F(Pages, AdvancedTogglesFlipTheirOwnBits) {
    menu_options.ignore_flags = 0;
    // Indexed by item minus 2, and not in ascending order: item 2 flips 0x8, item 3 flips 0x1.
    const u16 bits[] = {0x8, 0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100};
    for (int i = 2; i <= 10; i++) {
        menu_change_advanced(i);
        EXPECT_EQ(menu_options.ignore_flags, bits[i - 2]) << i;
        menu_fill_advanced_labels();
        std::string l = menu_labels[i];
        EXPECT_EQ(l.substr(l.size() - 4), ": ON") << l;
        // Clears the bit again, so the next comparison sees one bit alone.
        menu_change_advanced(i);
    }
    menu_options.audio_hack = 0;
    menu_change_advanced(0);
    menu_fill_advanced_labels();
    EXPECT_STREQ(menu_labels[0], "Audio Performance hack: ON");
    EXPECT_STREQ(menu_labels[11], "Back");
}

TEST(SaveSlots, NamesFollowTheGameAndExistenceIsChecked) {
    std::string dir = make_scratch_dir("frontend_save_slots");
    snprintf(savestate_dir, kWideDirLength, "%s", dir.c_str());
    snprintf(rom_file_name, kDirLength, "%s", "Some Game.smc");
    // Must exist before the slots are built, because the existence flags checked below are filled
    // in then. The digit of the extension is the slot number.
    ASSERT_TRUE(touch_file(dir + "/Some Game.sv3"));
    menu_build_save_slots();
    EXPECT_STREQ(save_slots[3].file_name, "Some Game.sv3");
    EXPECT_EQ(std::string(save_slots[3].path), dir + "/Some Game.sv3");
    EXPECT_EQ(save_slots[3].exists, 1);
    EXPECT_EQ(save_slots[0].exists, 0);
    EXPECT_STREQ(save_slots[9].file_name, "Some Game.sv9");
    EXPECT_STREQ(save_slot_owner, "Some Game.smc");
    rom_file_name[0] = 0;
    // Without a game the page does nothing.
    EXPECT_EQ(menu_save_states(1), 0);
}

}  // namespace
