// Option files, the ROM directory file and config.ini.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "frontend/options.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

// Checks how settings reach the disk and come back, at two levels: raw reads and writes of whole
// records, and the settings loader that also judges what it read. The fixture points the global
// options_dir at a scratch folder before each of its tests, so the calls under test and the test's
// own file checks through dir meet in the same place. Many tests damage or replace a file by hand,
// read it again and look at the return code, the shared menu_options record and the text on
// stdout. Because that record is global and outlives a test, tests fill it with known bytes before
// relying on what a call leaves alone.
class OptionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_dir("frontend_options");
        // The config calls take no folder argument and go by this global, so it must be set before
        // the first of them.
        snprintf(options_dir, 512, "%s", dir.c_str());
    }
    std::string dir;
};

// An inner dot is neither the first nor the last character. "a.b.smc" is cut at its second dot,
// while ".cfg", "name." and ".." have no inner dot and come back whole with an empty extension.
TEST(MenuSplitExtension, CutsAtTheLastInnerDot) {
    struct Case { const char* name; const char* base; const char* ext; };
    const Case cases[] = {
        {"Some Game.smc", "Some Game", "smc"}, {"menu", "menu", ""}, {".cfg", ".cfg", ""},
        {"a.b.smc", "a.b", "smc"},             {"name.", "name.", ""}, {"", "", ""},
        {"x.y", "x", "y"},                     {"..", "..", ""},
    };
    for (const Case& c : cases) {
        char base[64], ext[64];
        // The filler makes a missing terminator visible: a name without an extension passes only
        // if the split writes an empty string into ext rather than leaving it alone.
        memset(base, 'Q', sizeof base);
        memset(ext, 'Q', sizeof ext);
        menu_split_extension(c.name, base, ext);
        EXPECT_STREQ(base, c.base) << c.name;
        EXPECT_STREQ(ext, c.ext) << c.name;
    }
}

TEST(OptionDefaults, FirstStartShowsTheDocumentedSettings) {
    // The defaults do not set every byte, so the record is zeroed first. The 0 expected for stereo
    // below comes from this line, not from opt_set_defaults.
    memset(&menu_options, 0, sizeof menu_options);
    opt_set_defaults();
    const MenuOptions& o = menu_options;
    EXPECT_EQ(o.marker, 1);
    EXPECT_EQ(o.sound, 1);
    EXPECT_EQ(o.frameskip, 0);
    EXPECT_EQ(o.cpu_speed, 8);
    EXPECT_EQ(o.show_fps, 1);
    EXPECT_EQ(o.volume, 100);
    EXPECT_EQ(o.sound_rate, 0);
    EXPECT_EQ(o.stereo, 0);
    EXPECT_EQ(o.render_mode, RenderUnscaled);
    EXPECT_EQ(o.region, RegionAuto);
    EXPECT_EQ(o.transparencies, 0);
    EXPECT_EQ(o.emulation, 1);
    EXPECT_EQ(o.speed_hacks, 1);
    EXPECT_EQ(o.unused_57, 1);
    const u8* raw = reinterpret_cast<const u8*>(&o);
    // The 32 bytes at offsets 4 to 35 are filled with 0xFF by the defaults.
    for (int i = 4; i < 36; i++) EXPECT_EQ(raw[i], 0xFF) << i;

    // Kept bytes are not touched by the defaults.
    memset(&menu_options, 0x5A, sizeof menu_options);
    // On a record full of 0x5A, whatever still reads 0x5A afterwards was skipped by the defaults.
    // A caller that wants a fully known record has to clear it first.
    opt_set_defaults();
    EXPECT_EQ(menu_options.stereo, 0x5A);
    EXPECT_EQ(menu_options.ignore_flags, 0x5A5A);
    EXPECT_EQ(menu_options.unused_58[5], 0x5A);
}

TEST_F(OptionFiles, EveryByteRoundTripsAndShortOrLongFilesAreBounded) {
    u8 pattern[64];
    // Multiplying by the odd 7 gives 64 different byte values, so a shifted or swapped byte cannot
    // go unnoticed. The first is 3, which the raw read accepts because it does not look at the
    // marker.
    for (int i = 0; i < 64; i++) pattern[i] = static_cast<u8>(i * 7 + 3);
    memcpy(&menu_options, pattern, 64);
    ASSERT_EQ(opt_write_file(options_dir, "menu", "opt", &menu_options, 64, 0), 0);
    // The pattern has no terminator, so the string is built with an explicit length.
    EXPECT_EQ(read_text(dir + "/menu.opt"), std::string(reinterpret_cast<char*>(pattern), 64));
    memset(&menu_options, 0, 64);
    ASSERT_EQ(opt_read_file(options_dir, "menu", "opt", &menu_options, 64, 0), 0);
    EXPECT_EQ(memcmp(&menu_options, pattern, 64), 0);
    // This pins both the offset and the byte order: ignore_flags sits at bytes 52 and 53, low byte
    // first. Here those are 111 and 118, giving 118 * 256 + 111 = 30319.
    EXPECT_EQ(menu_options.ignore_flags, pattern[52] | pattern[53] << 8);

    // A short file replaces only its own length.
    ASSERT_TRUE(write_text(dir + "/short.opt", std::string(10, '\x11')));
    ASSERT_EQ(opt_read_file(options_dir, "short", "opt", &menu_options, 64, 0), 0);
    const u8* raw = reinterpret_cast<const u8*>(&menu_options);
    // Byte 9 is the last one the ten-byte file covers; byte 10 still holds the pattern from the
    // read before.
    EXPECT_EQ(raw[9], 0x11);
    EXPECT_EQ(raw[10], pattern[10]);

    // A long one fills 64 bytes and no more.
    u8 guarded[80];
    // The 16 bytes past the 64 asked for act as a guard: with a 200-byte file, an overrun would
    // turn guarded[64] from 0xEE into 0x22.
    memset(guarded, 0xEE, sizeof guarded);
    ASSERT_TRUE(write_text(dir + "/long.opt", std::string(200, '\x22')));
    ASSERT_EQ(opt_read_file(options_dir, "long", "opt", guarded, 64, 0), 0);
    EXPECT_EQ(guarded[63], 0x22);
    EXPECT_EQ(guarded[64], 0xEE);

    // Missing: 1 and the buffer untouched.
    EXPECT_EQ(opt_read_file(options_dir, "absent", "opt", guarded, 64, 0), 1);
    EXPECT_EQ(guarded[0], 0x22);
}

// A global or game option file that is empty, short, long, unmarked or a
// directory is not taken as read: the record gets the defaults and the
// console says why.
TEST_F(OptionFiles, DamagedOptionFilesFallBackToTheDefaults) {
    struct Case {
        const char* what;
        std::string contents;
        bool directory;
        const char* why;
    };
    // Each byte is 7 except the marker in byte 0, so a volume of 7 later shows that the file's
    // contents were really taken.
    std::string good(64, '\x07');
    good[0] = 1;
    std::string unmarked = good;
    unmarked[0] = 0;
    const Case cases[] = {
        {"empty", "", false, "not 64 bytes long"},
        {"short", good.substr(0, 10), false, "not 64 bytes long"},
        {"long", good + "xx", false, "not 64 bytes long"},
        {"no marker", unmarked, false, "no option file marker"},
        {"a directory", "", true, "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir + "/menu.opt";
        // The entry left by the previous case may be a file or a directory. Each call removes one
        // kind and fails without effect on the other, and their results are not checked.
        rmdir(file.c_str());
        unlink(file.c_str());
        if (c.directory) ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        else ASSERT_TRUE(write_text(file, c.contents));
        memset(&menu_options, 0, sizeof menu_options);
        // 3 is neither the default 100 nor the 7 in the files, so the volume afterwards tells
        // which source the record was filled from.
        menu_options.volume = 3;
        testing::internal::CaptureStdout();
        // 2 means the file was there but refused, and the defaults are loaded. It is kept apart
        // from 1, which means there was no file.
        EXPECT_EQ(opt_read_options(options_dir, "menu", 0), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), file + ": " + c.why + ", so using defaults\r\n");
        EXPECT_EQ(menu_options.marker, 1);
        EXPECT_EQ(menu_options.volume, 100);
        EXPECT_EQ(menu_options.cpu_speed, 8);
    }
    // The last case left a directory under this name, which has to go before a good file can be
    // written there.
    rmdir((dir + "/menu.opt").c_str());
    ASSERT_TRUE(write_text(dir + "/menu.opt", good));
    EXPECT_EQ(opt_read_options(options_dir, "menu", 0), 0);
    EXPECT_EQ(menu_options.volume, 7);
    // A missing file does not bring in the defaults: the record keeps the volume of 7 from the
    // read before, so a caller has to act on the 1 itself.
    EXPECT_EQ(opt_read_options(options_dir, "absent", 0), 1);
    EXPECT_EQ(menu_options.volume, 7);
}

// A marked file of the right size with values outside their ranges (edited
// by hand, or written by another version): each such field takes its
// default and the console names it; the fields in range stay as read.
TEST_F(OptionFiles, WildValuesAreBroughtIntoRange) {
    // Values out of range are mixed with ones in range, such as sram_mode 2 and stereo 1, to show
    // that fields are judged one by one. The marker must be 1, or the whole file would be refused
    // before its fields were looked at.
    MenuOptions wild;
    memset(&wild, 0, sizeof wild);
    wild.marker = 1;
    wild.frameskip = 199;
    wild.sound = 5;
    wild.cpu_speed = 46;
    wild.show_fps = 1;
    wild.stereo = 1;
    wild.sound_rate = 3;
    wild.sram_mode = 2;
    wild.render_mode = 7;
    wild.volume = 250;
    wild.swap_buttons = 2;
    wild.transparencies = 1;
    wild.region = 9;
    wild.audio_hack = 1;
    wild.ignore_flags = 0x0200;
    wild.emulation = 0;
    wild.speed_hacks = 3;
    wild.autoload = 1;
    // The unused bytes have no range to be checked against and come through as read.
    wild.unused_58[0] = 0xAB;
    ASSERT_TRUE(write_bytes(dir + "/menu.opt", &wild, sizeof wild));
    memset(&menu_options, 0, sizeof menu_options);
    testing::internal::CaptureStdout();
    // Repaired fields still count as a successful read, so the return code does not reveal them;
    // the console line and opt_fixed_fields do.
    EXPECT_EQ(opt_read_options(options_dir, "menu", 0), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    const MenuOptions& o = menu_options;
    const struct { const char* name; int value, expect; } fields[] = {
        {"frameskip", o.frameskip, 0},     {"sound", o.sound, 1},
        {"cpu_speed", o.cpu_speed, 8},     {"show_fps", o.show_fps, 1},
        {"stereo", o.stereo, 1},           {"sound_rate", o.sound_rate, 0},
        {"sram_mode", o.sram_mode, 2},     {"render_mode", o.render_mode, RenderUnscaled},
        {"volume", o.volume, 100},         {"swap_buttons", o.swap_buttons, 0},
        {"transparencies", o.transparencies, 1}, {"region", o.region, RegionAuto},
        {"audio_hack", o.audio_hack, 1},   {"ignore_flags", o.ignore_flags, 0},
        {"emulation", o.emulation, 0},     {"speed_hacks", o.speed_hacks, 1},
        {"autoload", o.autoload, 1},       {"unused_58", o.unused_58[0], 0xAB},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expect) << f.name;
    // One line names the ten repaired fields with the values found in the file, in decimal:
    // ignore_flags 0x0200 appears as 512.
    EXPECT_EQ(said, dir + "/menu.opt: out of range, so the default: frameskip 199, sound 5, cpu_speed 46, "
                          "sound_rate 3, render_mode 7, volume 250, swap_buttons 2, region 9, ignore_flags 512, "
                          "speed_hacks 3\r\n");
    // The same fields in the same order, but names without values.
    EXPECT_STREQ(opt_fixed_fields,
                 "frameskip, sound, cpu_speed, sound_rate, render_mode, volume, swap_buttons, region, "
                 "ignore_flags, speed_hacks");
    // A file in range says nothing.
    opt_set_defaults();
    ASSERT_EQ(opt_write_file(options_dir, "menu", "opt", &menu_options, sizeof menu_options, 0), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(opt_read_options(options_dir, "menu", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Each read starts the list afresh, so the names from the damaged file do not linger after a
    // clean one.
    EXPECT_STREQ(opt_fixed_fields, "");
}

// A value with a newline would add lines of its own to the file; values with
// control characters are neither written nor taken when read.
TEST_F(OptionFiles, ConfigValuesWithControlCharactersAreRefused) {
    char buf[1024];
    // A good value goes in first, so that each refused put can be shown to leave it in place.
    ASSERT_EQ(opt_config_put(ConfigLastLoaded, "/roms/Good.smc"), 1);
    // The first value would end its own line and start a theme line. The others hold a carriage
    // return, an escape, a delete (0x7F, above the usual control range) and a tab, which is
    // refused as well.
    const char* bad[] = {"/roms/a.smc\ntheme=../../etc", "/roms/a\rb.smc", "/roms/\x1b[2J.smc", "/roms/\x7f.smc",
                         "\t"};
    for (const char* v : bad) {
        SCOPED_TRACE(v);
        testing::internal::CaptureStdout();
        EXPECT_EQ(opt_config_put(ConfigLastLoaded, v), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "config.ini: the last_loaded value holds control characters: not written\r\n");
        opt_config_get(ConfigLastLoaded, buf, sizeof buf);
        EXPECT_STREQ(buf, "/roms/Good.smc");
    }
    // No theme was ever put here, so finding the word would mean the first bad value had reached
    // the file.
    EXPECT_EQ(read_text(dir + "/config.ini").find("theme"), std::string::npos);
    // Read from a file edited by hand: the default instead.
    ASSERT_TRUE(write_text(dir + "/config.ini", "[general]\ntheme=bl\x01ue\nlast_loaded=/r/\tx.smc\n"));
    testing::internal::CaptureStdout();
    // The get returns the length of what it put in the buffer: 7 for "default", and 0 for
    // last_loaded, whose default is empty.
    EXPECT_EQ(opt_config_get(ConfigTheme, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "default");
    EXPECT_EQ(opt_config_get(ConfigLastLoaded, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "config.ini: the theme value holds control characters: not used\r\n"
              "config.ini: the last_loaded value holds control characters: not used\r\n");
}

// The game's own extension is dropped before the new one is added, at the last dot only: "a.b.smc"
// becomes a.b.opt, not a.opt.
TEST_F(OptionFiles, GameFilesUseTheBaseNameAndDeleteRemovesThem) {
    u8 data[64] = {1};
    ASSERT_EQ(opt_write_file(options_dir, "a.b.smc", "opt", data, 64, 0), 0);
    EXPECT_TRUE(file_exists(dir + "/a.b.opt"));
    EXPECT_EQ(opt_delete_file(options_dir, "a.b.smc", "opt", 0), 0);
    EXPECT_FALSE(file_exists(dir + "/a.b.opt"));
    // Deleting a file that is already gone also counts as success.
    EXPECT_EQ(opt_delete_file(options_dir, "a.b.smc", "opt", 0), 0);
}

TEST_F(OptionFiles, RomDirectoryIsStoredAsBareCharacters) {
    const char* rom_dir = "/mnt/sd/roms";
    // The length is strlen, so no terminator goes into the file.
    ASSERT_EQ(opt_write_file(options_dir, "romdir", "opt", rom_dir, strlen(rom_dir), 0), 0);
    EXPECT_EQ(read_text(dir + "/romdir.opt"), "/mnt/sd/roms");
    // The terminator has to come from the reader's side: the buffer is zeroed and the read is
    // limited to 255 of its 256 bytes, so the last one stays 0.
    char back[256] = {0};
    ASSERT_EQ(opt_read_file(options_dir, "romdir", "opt", back, 255, 0), 0);
    EXPECT_STREQ(back, "/mnt/sd/roms");
    // A directory in its place counts as no file (start-up then says so).
    ASSERT_EQ(unlink((dir + "/romdir.opt").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/romdir.opt").c_str(), 0700), 0);
    // The raw read gives 1 for a directory, the same as for a missing file, where opt_read_options
    // gives 2.
    EXPECT_EQ(opt_read_file(options_dir, "romdir", "opt", back, 255, 0), 1);
    rmdir((dir + "/romdir.opt").c_str());
}

TEST_F(OptionFiles, FailedWriteKeepsTheOldContentsAndLeavesNoTemporaryFile) {
    u8 data[64];
    memset(data, 2, 64);
    // A directory in the file's place: the final rename fails even for root.
    ASSERT_EQ(mkdir((dir + "/menu.opt").c_str(), 0700), 0);
    // The file inside keeps the directory from being empty, so it cannot be replaced, and its text
    // shows afterwards that nothing was lost.
    ASSERT_TRUE(write_text(dir + "/menu.opt/keep", "old"));
    EXPECT_EQ(opt_write_file(options_dir, "menu", "opt", data, 64, 0), 1);
    EXPECT_EQ(read_text(dir + "/menu.opt/keep"), "old");
    DIR* d = opendir(dir.c_str());
    ASSERT_TRUE(d);
    int entries = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') entries++;
    closedir(d);
    // Only menu.opt itself may remain in the folder; a second entry would be a leftover from the
    // failed write. The file named keep lies one level down and is not counted.
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(opt_write_file((dir + "/no/such").c_str(), "menu", "opt", data, 64, 0), 1);
}

// config.ini where it cannot be written (no folder, or a directory in its
// place): the put says so with 0, so the load can tell the player.
TEST_F(OptionFiles, ConfigWritesThatFailReturnZero) {
    snprintf(options_dir, 512, "%s/missing", dir.c_str());
    EXPECT_EQ(opt_config_put(ConfigLastLoaded, "/roms/a.smc"), 0);
    snprintf(options_dir, 512, "%s", dir.c_str());
    ASSERT_EQ(mkdir((dir + "/config.ini").c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(opt_config_put(ConfigLastLoaded, "/roms/a.smc"), 0);
    // The capture only keeps the console quiet here; the wording is not checked.
    testing::internal::GetCapturedStdout();
    rmdir((dir + "/config.ini").c_str());
    // With the obstacle gone the same put succeeds and creates the file, so a failure leaves
    // nothing behind that blocks the next try.
    EXPECT_EQ(opt_config_put(ConfigLastLoaded, "/roms/a.smc"), 1);
}

TEST_F(OptionFiles, ConfigKeysRoundTripWithDefaults) {
    char buf[1024];
    // With no config.ini yet, the gets still succeed and hand out the defaults.
    EXPECT_EQ(opt_config_get(ConfigLastLoaded, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(opt_config_get(ConfigTheme, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "default");

    opt_config_put(ConfigLastLoaded, "/roms/Some Game.smc");
    opt_config_put(ConfigTheme, "blue");
    // 7 is not a known key. The put writes nothing for it, as the search for "ignored" below
    // confirms.
    opt_config_put(7, "ignored");
    EXPECT_EQ(opt_config_get(ConfigLastLoaded, buf, sizeof buf), 19);
    EXPECT_STREQ(buf, "/roms/Some Game.smc");
    opt_config_get(ConfigTheme, buf, sizeof buf);
    EXPECT_STREQ(buf, "blue");
    std::string ini = read_text(dir + "/config.ini");
    EXPECT_NE(ini.find("[general]"), std::string::npos);
    EXPECT_EQ(ini.find("ignored"), std::string::npos);

    // Replacing one key must carry the other over: theme is still blue after this put.
    opt_config_put(ConfigLastLoaded, "/roms/Other.sfc");
    opt_config_get(ConfigLastLoaded, buf, sizeof buf);
    EXPECT_STREQ(buf, "/roms/Other.sfc");
    opt_config_get(ConfigTheme, buf, sizeof buf);
    EXPECT_STREQ(buf, "blue");
    // A small buffer gets a terminated prefix.
    char small[5];
    // Five bytes hold four characters and the terminator, so "/roms/Other.sfc" is cut to "/rom".
    opt_config_get(ConfigLastLoaded, small, sizeof small);
    EXPECT_STREQ(small, "/rom");
}

}  // namespace
