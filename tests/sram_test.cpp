// Battery save RAM files: round trips, headers, short files, failed saves.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/rtc.h"
#include "core/file_write.h"
#include "core/memory.h"
#include "core/state.h"
#include "support/files.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Covers save RAM and the clock block behind it. i * 31 repeats after 256 bytes; the i >> 9 term
// makes neighbouring 512-byte stretches differ, so data shifted by a header's length does not
// match.
void fill_pattern(u8 salt) {
    for (u32 i = 0; i < kSramSize + kClockBlockSize; i++)
        g_mem.sram[i] = static_cast<u8>((i * 31) ^ salt ^ (i >> 9));
}

// Sets up just what saving and loading look at. The path must not be empty, since saving is
// refused without a loaded image.
void loaded_game(u8 size_code, bool rtc) {
    test_machine_init();
    g_mem.sram_size_code = size_code;
    g_settings.has_rtc = rtc;
    strcpy(g_mem.rom_path, "game.sfc");
}

// file_size is the expected length of the file, with the clock block included where one is
// written.
struct RoundTrip {
    u8 code;
    bool rtc;
    size_t file_size;
};

class SramRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SramRoundTrip, SaveThenLoadGivesTheSameBytes) {
    const RoundTrip& c = GetParam();
    std::string dir = make_scratch_dir("sram_rt_" + std::to_string(c.code) + (c.rtc ? "_rtc" : ""));
    std::string path = dir + "/game.srm";
    loaded_game(c.code, c.rtc);
    fill_pattern(0x5A);
    // The clock writes its own state over the block behind save RAM.
    if (c.rtc) rtc_unpack_block(g_mem.sram + cart_sram_length());
    // Taken after the clock has unpacked its block: saving writes the clock's state there, and the
    // raw pattern might not come back the same.
    std::vector<u8> before(g_mem.sram, g_mem.sram + c.file_size);

    // With neither save RAM nor a clock, saving reports 0 and creates no file, while loading still
    // reports success.
    if (c.file_size == 0) {
        EXPECT_EQ(cart_save_sram(&g_mem, path.c_str()), 0);
        EXPECT_FALSE(file_exists(path));
        // Loading with nothing to read only fills save RAM.
        EXPECT_EQ(cart_load_sram(&g_mem, path.c_str()), 1);
        EXPECT_EQ(g_mem.sram[0], 0x60);
        EXPECT_EQ(g_mem.sram[kSramSize - 1], 0x60);
        return;
    }
    ASSERT_EQ(cart_save_sram(&g_mem, path.c_str()), 1);
    std::vector<u8> file = read_file(path);
    ASSERT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file, before);

    // A different pattern, so that the old bytes can only come back from the file.
    fill_pattern(0xA5);
    ASSERT_EQ(cart_load_sram(&g_mem, path.c_str()), 1);
    EXPECT_EQ(std::vector<u8>(g_mem.sram, g_mem.sram + c.file_size), before);
    // The byte after the loaded data must hold the fill value. A full-size save has no such byte
    // within save RAM.
    if (c.file_size < kSramSize) {
        EXPECT_EQ(g_mem.sram[c.file_size], 0x60);
    }
}

// Size code n stands for 1024 << n bytes, so code 3 is 8192, and code 0 means none. Codes above 7
// are held to 131072. The clock adds 25 bytes, as in 2048 + 25 = 2073, but not to a save of full
// size.
INSTANTIATE_TEST_SUITE_P(SizeCodes, SramRoundTrip,
                         ::testing::Values(RoundTrip{0, false, 0}, RoundTrip{0, true, 25},
                                           RoundTrip{1, false, 2048}, RoundTrip{1, true, 2073},
                                           RoundTrip{3, false, 8192}, RoundTrip{3, true, 8217},
                                           RoundTrip{5, false, 32768}, RoundTrip{7, false, 131072},
                                           RoundTrip{7, true, 131072},
                                           RoundTrip{9, false, 131072},
                                           RoundTrip{255, false, 131072}));

TEST(Sram, HeaderInFrontIsDropped) {
    std::string dir = make_scratch_dir("sram_header");
    std::string path = dir + "/game.srm";
    loaded_game(3, false);
    // The 512 extra bytes in front are $EE, unlike the $00 that the data starts with.
    std::vector<u8> data(8192 + 512, 0xEE);
    for (size_t i = 0; i < 8192; i++) data[512 + i] = static_cast<u8>(i * 3);
    ASSERT_TRUE(write_file(path, data));
    ASSERT_EQ(cart_load_sram(&g_mem, path.c_str()), 1);
    for (size_t i = 0; i < 8192; i++) ASSERT_EQ(g_mem.sram[i], static_cast<u8>(i * 3)) << i;
}

TEST(Sram, HeaderInFrontOfFullSizeSaveIsDropped) {
    std::string dir = make_scratch_dir("sram_header_full");
    std::string path = dir + "/game.srm";
    loaded_game(7, false);
    std::vector<u8> data(kSramSize + 512, 0xEE);
    for (size_t i = 0; i < kSramSize; i++) data[512 + i] = static_cast<u8>(i * 5);
    ASSERT_TRUE(write_file(path, data));
    ASSERT_EQ(cart_load_sram(&g_mem, path.c_str()), 1);
    // This byte tells whether the header was dropped: it would be $EE otherwise. The last byte
    // shows that the load went on to the end of save RAM.
    EXPECT_EQ(g_mem.sram[0], 0);
    EXPECT_EQ(g_mem.sram[kSramSize - 1], static_cast<u8>((kSramSize - 1) * 5));
}

TEST(Sram, ShortFileFillsWhatItHas) {
    std::string dir = make_scratch_dir("sram_short");
    std::string path = dir + "/game.srm";
    loaded_game(3, false);
    ASSERT_TRUE(write_file(path, std::vector<u8>(100, 0x11)));
    // A file shorter than save RAM still counts as loaded.
    ASSERT_EQ(cart_load_sram(&g_mem, path.c_str()), 1);
    EXPECT_EQ(g_mem.sram[99], 0x11);
    EXPECT_EQ(g_mem.sram[100], 0x60);
}

TEST(Sram, MissingFileFailsAndUsesTheFillByte) {
    std::string dir = make_scratch_dir("sram_missing");
    loaded_game(3, false);
    // The fill byte is an option. It is set to 0 here, and the pattern below makes sure that the
    // zeros come from the load.
    compat_options[CompatSramFill] = 0;
    fill_pattern(1);
    EXPECT_EQ(cart_load_sram(&g_mem, (dir + "/none.srm").c_str()), 0);
    EXPECT_EQ(g_mem.sram[0], 0);
    EXPECT_EQ(g_mem.sram[kSramSize - 1], 0);
}

TEST(Sram, NothingSavedWithoutALoadedImage) {
    std::string dir = make_scratch_dir("sram_noimage");
    loaded_game(3, false);
    g_mem.rom_path[0] = 0;
    EXPECT_EQ(cart_save_sram(&g_mem, (dir + "/game.srm").c_str()), 0);
    EXPECT_FALSE(file_exists(dir + "/game.srm"));
}

TEST(Sram, FailedSaveKeepsTheOldFile) {
    std::string dir = make_scratch_dir("sram_readonly");
    std::string path = dir + "/game.srm";
    loaded_game(3, false);
    std::vector<u8> old(8192, 0x33);
    ASSERT_TRUE(write_file(path, old));
    // Without write permission on the directory no new file can be made in it, though game.srm
    // itself could still be written.
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    bool enforced = access(dir.c_str(), W_OK) != 0;  // root ignores the mode
    fill_pattern(7);
    int result = cart_save_sram(&g_mem, path.c_str());
    // Put back before the checks, so that the scratch directory can be used again whatever they
    // find.
    chmod(dir.c_str(), 0755);
    if (enforced) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_file(path), old);
    }
    // A directory that does not exist cannot take the file either.
    EXPECT_EQ(cart_save_sram(&g_mem, (dir + "/missing/game.srm").c_str()), 0);
    // Where the mode was not enforced the first save may have gone through, so the old bytes are
    // required only in the other case.
    EXPECT_EQ(read_file(path), enforced ? old : read_file(path));
}

// Counts what a directory holds, without its own two dot entries. -1 means it could not be opened,
// which no expected count matches.
int count_entries(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
    closedir(d);
    return n;
}

TEST(Sram, FullDeviceKeepsTheOldFile) {
    // A file-size limit makes the writes fail part-way, as a full device does.
    std::string dir = make_scratch_dir("sram_full");
    std::string path = dir + "/game.srm";
    loaded_game(3, false);
    std::vector<u8> old(8192, 0x44);
    ASSERT_TRUE(write_file(path, old));
    fill_pattern(9);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 1000 is well
    // below the 8192 bytes of the save.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = cart_save_sram(&g_mem, path.c_str());
    // Restored before the checks, whose own output could otherwise run into the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(count_entries(dir), 1) << "temporary file left behind";
}

TEST(Sram, SaveReplacesTheOldFileWhole) {
    std::string dir = make_scratch_dir("sram_replace");
    std::string path = dir + "/game.srm";
    loaded_game(1, false);
    ASSERT_TRUE(write_file(path, std::vector<u8>(50000, 0x12)));  // longer than the new save
    fill_pattern(3);
    ASSERT_EQ(cart_save_sram(&g_mem, path.c_str()), 1);
    // Writing over the old file in place would have left it at 50000 bytes.
    EXPECT_EQ(read_file(path).size(), 2048u);
    EXPECT_EQ(count_entries(dir), 1);
}

}  // namespace

namespace {

// Game names up to the longest a folder takes: the save's own name fits, so
// the temporary file beside it must fit too.
TEST(Sram, LongestGameNamesSave) {
    std::string dir = make_scratch_dir("sram_long_name");
    loaded_game(1, false);
    fill_pattern(4);
    // 255 is the usual longest file name. At both lengths, a temporary name made by adding more
    // than four characters to the save's own would not fit.
    for (size_t length : {251u, 255u}) {
        SCOPED_TRACE(length);
        std::string path = dir + "/" + std::string(length - 4, 'g') + ".srm";
        ASSERT_EQ(cart_save_sram(&g_mem, path.c_str()), 1);
        EXPECT_EQ(read_file(path), std::vector<u8>(g_mem.sram, g_mem.sram + 2048));
        // Once the save is gone the directory must be empty, which shows that no temporary was
        // left.
        unlink(path.c_str());
        EXPECT_EQ(count_entries(dir), 0);
    }
}

// Sorted because readdir gives no fixed order. A directory that cannot be opened gives an empty
// list.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A program killed while it writes leaves its temporary file; the next write
// of the same file removes it. Another file's temporary and files of other
// programs, however named, stay.
TEST(Sram, StaleTemporaryOfTheSameFileGoesAtTheNextWrite) {
    std::string dir = make_scratch_dir("sram_stale_temp");
    std::string path = dir + "/game.srm";
    loaded_game(1, false);
    char stale[4096], other[4096];
    // A write that never finished, of this file and of another one.
    ASSERT_EQ(file_temp_beside(path.c_str(), stale, sizeof stale), 1);
    ASSERT_EQ(file_temp_beside((dir + "/other.srm").c_str(), other, sizeof other), 1);
    ASSERT_TRUE(write_text(stale, "half a save"));
    const char* const foreign[] = {"game.srm.backup", "game.srm~", ".game.srm.swp", "game.srm.AbC123"};
    for (const char* name : foreign) ASSERT_TRUE(write_text(dir + "/" + name, "theirs"));
    std::vector<std::string> before = entries(dir);
    // Two temporaries and four foreign files. The test writes nothing to `other`, so
    // file_temp_beside must have created it.
    ASSERT_EQ(before.size(), 6u);

    fill_pattern(6);
    ASSERT_EQ(cart_save_sram(&g_mem, path.c_str()), 1);
    EXPECT_FALSE(file_exists(stale));
    EXPECT_TRUE(file_exists(other));
    for (const char* name : foreign) EXPECT_EQ(read_text(dir + "/" + name), "theirs") << name;
    EXPECT_EQ(entries(dir).size(), 6u);  // the stale temporary went, the save came
    EXPECT_EQ(read_file(path).size(), 2048u);
}

}  // namespace
