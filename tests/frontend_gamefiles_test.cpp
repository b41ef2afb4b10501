// Files beside the game: screenshots, snesadvance.dat and the S-DD1 pack.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chips/sdd1.h"
#include "core/cheat.h"
#include "core/memory.h"
#include "core/state.h"
#include "fake/fake_port.h"
#include "fake/fake_sys.h"
#include "frontend/image.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "frontend/savestate.h"
#include "frontend/screenshot.h"
#include "frontend/sdd1pack.h"
#include "frontend/speedhack.h"
#include "frontend/theme.h"
#include "platform/pollux.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Answers every wait for a button: released for 100 reads, then A held for
// 100, so each wait takes exactly 200 reads.
int g_button_reads;
void answer_waits() { fake_hold_buttons(g_button_reads++ % 200 >= 100 ? ButtonA : 0u); }

// The devices mapped once, so the menu's button wait reads the fake's buttons.
void map_devices() {
    static bool mapped = false;
    if (mapped) return;
    fake_reset();
    testing::internal::CaptureStdout();
    hw_init(16, 0, 0);
    testing::internal::GetCapturedStdout();
    mapped = true;
}

class GameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_dir("frontend_gamefiles");
        snprintf(start_dir, 256, "%s", dir.c_str());
        snprintf(options_dir, 512, "%s", dir.c_str());
        snprintf(browser_dir, 512, "%s", dir.c_str());
        test_machine_init();
        g_mem.loaded_size = 0x10000;
        memset(g_mem.rom, 0xEA, 0x10000);
        speedhack_pause_ms = 0;
        map_devices();
        menu_button_hook = answer_waits;
        g_button_reads = 0;
        fake_port_reset();
    }
    void TearDown() override {
        menu_button_hook = nullptr;
        cart_free_pack_buffers(&g_mem);
    }
    std::string dir;
};

TEST_F(GameFiles, ScreenshotCapturesTheCentreAndIsNamedAfterTheGame) {
    EXPECT_EQ(image_save_screenshot(), -1);
    std::vector<u16> page(kPageWidth * kPageHeight, 0);
    page[32] = 0xF800;                           // first captured column
    page[31] = 0xFFFF;                           // left of it: not captured
    page[239 * kPageWidth + 287] = 0x07E0 | 1;   // last captured pixel
    image_capture_page(page.data());
    ASSERT_NE(screen_capture, nullptr);
    const u8* px = screen_capture->pixels;
    EXPECT_EQ(px[0], 0xF8);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 255);
    const u8* last = px + (239 * 256 + 255) * 4;
    EXPECT_EQ(last[1], 0xFC);
    EXPECT_EQ(last[2], 8);

    // Named after the game that runs, whatever was loaded last from the
    // browser (a game started from the command line is not recorded there).
    opt_config_put(ConfigLastLoaded, "/roms/Other Game.smc");
    struct Case { const char* game; const char* file; };
    const Case cases[] = {
        {"Some Game.smc", "Some Game.png"},
        {"game", "game.png"},
        {"a.b.sfc", "a.b.png"},
    };
    for (const Case& c : cases) {
        snprintf(rom_file_name, 256, "%s", c.game);
        ASSERT_EQ(image_save_screenshot(), 0) << c.game;
        std::string path = dir + "/screenshots/" + c.file;
        int failed = 1;
        RgbaImage* back = image_load_png(path.c_str(), &failed);
        ASSERT_NE(back, nullptr) << path;
        EXPECT_EQ(back->width, 256u);
        EXPECT_EQ(back->height, 240u);
        EXPECT_EQ(memcmp(back->pixels, screen_capture->pixels, 256 * 240 * 4), 0);
        image_free(back);
    }
    EXPECT_FALSE(file_exists(dir + "/screenshots/Other Game.png"));
    // Without a game there is no name: nothing is written.
    rom_file_name[0] = 0;
    EXPECT_EQ(image_save_screenshot(), -1);
    EXPECT_FALSE(file_exists(dir + "/screenshots/.png"));
    image_release_capture();
    EXPECT_EQ(screen_capture, nullptr);
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    EXPECT_EQ(image_save_screenshot(), -1);
    rom_file_name[0] = 0;
}

TEST_F(GameFiles, SpeedHackLinesPatchOnlyTheirGameInsideTheImage) {
    EXPECT_EQ(port_load_speed_hacks(0x12345678), 0);  // no file
    ASSERT_TRUE(write_text(dir + "/snesadvance.dat",
                           "DEADBEEF|Other|8000=42\r\n"
                           "0012345678|Game|1000=42,2000=4215,3000=EA,zz,FFFF=4201,10000=42,FFFF=42\r\n"
                           "abcdef01|Lower|100=42\r\n"
                           "0BADF00D|Two fields|x|4000=42,y|5000=42\r\n"
                           "CAFE0000|Unended|6000=42,7000=42"));
    EXPECT_EQ(port_load_speed_hacks(0x12345678), 1);
    EXPECT_EQ(g_fake_port.loading_lines, std::vector<std::string>{"Loading speed hacks..."});
    const u8* rom = g_mem.rom;
    EXPECT_EQ(rom[0x8000], 0xEA);  // another game's line
    EXPECT_EQ(rom[0x1000], 0x42);
    EXPECT_EQ(rom[0x2000], 0x42);
    EXPECT_EQ(rom[0x2001], 0x15);
    EXPECT_EQ(rom[0x3000], 0xEA);  // not an idle-loop value
    EXPECT_EQ(rom[0xFFFF], 0x42);  // the two-byte patch would run past the image
    EXPECT_EQ(rom[0xFFFE], 0xEA);

    EXPECT_EQ(port_load_speed_hacks(0xABCDEF01), 1);
    EXPECT_EQ(rom[0x100], 0x42);
    EXPECT_EQ(port_load_speed_hacks(0x0BADF00D), 1);  // the last field before each comma counts
    EXPECT_EQ(rom[0x4000], 0x42);
    EXPECT_EQ(rom[0x5000], 0x42);
    // No carriage return: 0, the finished patch stays, the cut one is not made.
    EXPECT_EQ(port_load_speed_hacks(0xCAFE0000), 0);
    EXPECT_EQ(rom[0x6000], 0x42);
    EXPECT_EQ(rom[0x7000], 0xEA);
    EXPECT_EQ(port_load_speed_hacks(0x11111111), 0);
}

// Writes a pack: records of (key, offset, third word) and `data_size` bytes.
void write_pack(const std::string& pack, const std::vector<Sdd1PackEntry>& records, size_t data_size,
                size_t idx_extra = 0) {
    mkdir(pack.c_str(), 0777);
    Bytes idx;
    for (const Sdd1PackEntry& e : records)
        for (u32 v : {e.key, e.offset, e.extra})
            for (int b = 0; b < 4; b++) idx.push_back(static_cast<u8>(v >> (8 * b)));
    idx.resize(idx.size() + idx_extra, 0xAB);
    write_file(pack + "/sdd1gfx.idx", idx);
    Bytes data(data_size);
    for (size_t i = 0; i < data_size; i++) data[i] = static_cast<u8>(i * 3);
    write_file(pack + "/sdd1gfx.dat", data);
}

TEST_F(GameFiles, Sdd1PackIsSortedCheckedAndFoundByTitle) {
    // No pack: the two lines, a wait, and decompression during DMA.
    snprintf(g_mem.title, sizeof g_mem.title, "%s", "STREET FIGHTER ALPHA2");
    EXPECT_EQ(sdd1_pack_load(browser_dir), 0);
    EXPECT_EQ(g_settings.sdd1_decompress, 1);
    EXPECT_EQ(g_button_reads, 200);  // one wait for a button
    ASSERT_EQ(g_fake_port.loading_lines.size(), 3u);
    EXPECT_EQ(g_fake_port.loading_lines[1], "Decompressed data pack not found!");
    EXPECT_EQ(g_fake_port.loading_lines[2], "[Press a button to continue]");

    // 100 bytes of index: 8 records, the last 4 bytes ignored; one record
    // points past the data and is dropped.
    std::vector<Sdd1PackEntry> records = {{0x300, 10, 1}, {0x100, 20, 2}, {0xFFFFFF, 0, 3}, {0x200, 5000, 4},
                                          {0x50, 30, 5},  {0x400, 40, 6}, {0x10, 100, 7},   {0x20, 99, 8}};
    write_pack(dir + "/sfa2sdd1", records, 100, 4);
    EXPECT_EQ(sdd1_pack_load(browser_dir), 1);
    EXPECT_EQ(g_settings.sdd1_decompress, 0);
    ASSERT_EQ(g_mem.sdd1_pack_count, 7);
    const Sdd1PackEntry* index = g_mem.sdd1_pack_index;
    const u32 keys[] = {0x10, 0x20, 0x50, 0x100, 0x300, 0x400, 0xFFFFFF};
    for (int i = 0; i < 7; i++) EXPECT_EQ(index[i].key, keys[i]) << i;
    EXPECT_EQ(index[3].offset, 20u);
    EXPECT_EQ(index[3].extra, 2u);
    EXPECT_EQ(g_mem.sdd1_pack_data[99], static_cast<u8>(99 * 3));
    // A whole transfer from the last offset stays inside the buffer.
    u32 sum = 0;
    for (u32 i = 0; i < kSdd1PackGuard; i++) sum += g_mem.sdd1_pack_data[100 + i];
    EXPECT_EQ(sum, 0u);

    // Star Ocean looks in its own directory, which is missing here.
    snprintf(g_mem.title, sizeof g_mem.title, "%s", "Star Ocean");
    EXPECT_EQ(sdd1_pack_load(browser_dir), 0);
    EXPECT_EQ(g_mem.sdd1_pack_index, nullptr);
    write_pack(dir + "/socnsdd1", {{7, 0, 0}}, 16);
    EXPECT_EQ(sdd1_pack_load(browser_dir), 1);
    EXPECT_EQ(g_mem.sdd1_pack_count, 1);
    // "Star Ocea" is not Star Ocean.
    snprintf(g_mem.title, sizeof g_mem.title, "%s", "Star Ocea");
    EXPECT_EQ(sdd1_pack_load(browser_dir), 1);
    EXPECT_EQ(g_mem.sdd1_pack_count, 7);
}

// A FIFO or a device named like one of the game's files is never opened:
// opening it for reading would wait for a writer (the window could not even
// be closed). Each reader takes it for a missing or unusable file.
TEST_F(GameFiles, FifosNamedLikeGameFilesAreNotOpened) {
    const std::string opts = dir + "/options", states = dir + "/savestate", themes = dir + "/themes";
    for (const std::string& d : {opts, states, themes, themes + "/t"}) mkdir(d.c_str(), 0777);
    const std::string fifos[] = {dir + "/game.srm", states + "/Some Game.sv0", dir + "/shot.png",
                                 opts + "/menu.opt", opts + "/config.ini", dir + "/snesadvance.dat",
                                 dir + "/game.cht", themes + "/t.ini"};
    for (const std::string& f : fifos) ASSERT_EQ(mkfifo(f.c_str(), 0666), 0) << f;
    snprintf(options_dir, 512, "%s", opts.c_str());
    snprintf(savestate_dir, 512, "%s", states.c_str());
    alarm(60);  // a hang fails the test instead of the run
    g_mem.sram_size_code = 1;
    EXPECT_EQ(cart_load_sram(&g_mem, (dir + "/game.srm").c_str()), 0);
    EXPECT_EQ(port_freeze_open((states + "/Some Game.sv0").c_str(), "rb"), 0);
    port_freeze_close();
    snprintf(rom_file_name, 256, "%s", "Some Game.smc");
    menu_build_save_slots();  // listed as used without opening it
    EXPECT_EQ(save_slots[0].exists, 1);
    int failed = 0;
    EXPECT_EQ(image_load_png((dir + "/shot.png").c_str(), &failed), nullptr);
    EXPECT_EQ(failed, 1);
    menu_options.volume = 77;
    EXPECT_EQ(opt_read_options(opts.c_str(), "menu", 0), 2);  // as a directory there: the defaults
    EXPECT_EQ(menu_options.volume, 100);
    char value[64] = "x";
    EXPECT_EQ(opt_config_get(ConfigLastLoaded, value, sizeof value), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(opt_config_put(ConfigLastLoaded, "/roms/a.smc"), 0);
    EXPECT_EQ(port_load_speed_hacks(0x12345678), 0);
    EXPECT_EQ(cheat_file_load((dir + "/game.cht").c_str()), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);  // themes are found from the working directory
    EXPECT_EQ(theme_load("t"), -1);
    EXPECT_EQ(chdir(cwd), 0);
    alarm(0);
    rom_file_name[0] = 0;
}

}  // namespace
