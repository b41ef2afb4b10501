// Header scoring and cartridge configuration: from a synthetic image to the
// layout, region, save-RAM mask, chips and the information line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cart_load.h"
#include "core/state.h"
#include "host_port.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// One bit per chip, so that a set of chips compares as a single number.
constexpr u32 NoChip = 0, Dsp = 1, SuperFx = 2, Sa1 = 4, Sdd1 = 8, C4 = 16, Rtc = 32;


// Collects every flag, so a case fails on an unexpected extra chip as well as on a missing one.
u32 chips_present() {
    return (g_settings.has_dsp ? Dsp : 0) | (g_settings.has_superfx ? SuperFx : 0) | (g_settings.has_sa1 ? Sa1 : 0) |
           (g_settings.has_sdd1 ? Sdd1 : 0) | (g_settings.has_c4 ? C4 : 0) | (g_settings.has_rtc ? Rtc : 0);
}

// The fields down to reset describe the header to build, and the rest is what loading it must
// yield. The save-RAM mask is normally (1024 << code) - 1, so code 3 gives 0x1FFF, and it is
// capped at 0x1FFFF.
struct ConfigCase {
    const char* name;
    u32 size;
    bool hirom_header;
    u8 map_mode;
    u8 cart_type;
    u8 sram_code;
    u8 country;
    const char* title;
    bool good_checksum;
    u16 reset;
    // expected
    int layout;
    bool hirom;
    bool pal;
    u32 sram_mask;
    u32 chips;
    const char* in_line;  // a piece of the information line
};

// Several rows work as pairs. Cart type 0xF5 selects C4 with one title but not with another, and
// type 0x35 selects SA-1 while 0x33 does not, although its information line still says SA-1. The
// Super FX rows expect 64 KB whatever the size code: code 5 alone would mean 32 KB. Map mode 0x30
// is reported as 20, without the speed bit.
const ConfigCase kCases[] = {
    {"lorom", 0x40000, false, 0x20, 0x00, 0, 1, "LOROM GAME", true, 0x8000,
     LayoutLoRom, false, false, 0, NoChip, "[checksum ok] LoROM, 2Mbits, Type: ROM only, Mode: 20, TV: NTSC"},
    {"lorom fast rom with save ram", 0x80000, false, 0x30, 0x02, 3, 0, "FAST GAME", true, 0x8000,
     LayoutLoRom, false, false, 0x1FFF, NoChip, "Type: ROM+RAM+BAT, Mode: 20, TV: NTSC, S-RAM: 8Kb"},
    {"hirom", 0x100000, true, 0x21, 0x00, 0, 1, "HIROM GAME", true, 0x8000,
     LayoutHiRom, true, false, 0, NoChip, "[checksum ok] HiROM"},
    {"exhirom sized", 0x600000, true, 0x25, 0x02, 3, 0, "BIG GAME", true, 0x8000,
     LayoutMode25, true, false, 0x1FFF, NoChip, "Mode: 25"},
    {"bad checksum", 0x40000, false, 0x20, 0x00, 0, 1, "BROKEN SUM", false, 0x8000,
     LayoutLoRom, false, false, 0, NoChip, "[bad checksum]"},
    {"pal country", 0x40000, false, 0x20, 0x00, 0, 2, "EUROPE", true, 0x8000,
     LayoutLoRom, false, true, 0, NoChip, "TV: PAL"},
    {"pal country 12", 0x40000, true, 0x21, 0x00, 0, 12, "EUROPE HI", true, 0x8000,
     LayoutHiRom, true, true, 0, NoChip, "TV: PAL"},
    {"dsp1", 0x100000, false, 0x20, 0x03, 0, 1, "PILOT", true, 0x8000,
     LayoutLoRom, false, false, 0, Dsp, "Type: ROM+DSP1"},
    {"hirom dsp1", 0x100000, true, 0x21, 0x05, 1, 1, "HIROM DSP", true, 0x8000,
     LayoutHiRom, true, false, 0x7FF, Dsp, "Type: ROM+RAM+BAT+DSP1"},
    {"super fx", 0x100000, false, 0x20, 0x15, 5, 1, "SUPER FX GAME", true, 0x8000,
     LayoutSuperFx, false, false, 0xFFFF, SuperFx, "Type: ROM+RAM+BAT+SuperFX, Mode: 20, TV: NTSC, S-RAM: 64Kb"},
    {"super fx type 13", 0x100000, false, 0x20, 0x13, 0, 1, "FX RAM ONLY", true, 0x8000,
     LayoutSuperFx, false, false, 0xFFFF, SuperFx, "S-RAM: 64Kb"},
    {"sa1", 0x100000, false, 0x23, 0x35, 3, 1, "SA1 GAME", true, 0x8000,
     LayoutSa1, false, false, 0x1FFF, Sa1, "Type: ROM+RAM+BAT+SA-1"},
    {"not sa1 type 33", 0x100000, false, 0x23, 0x33, 3, 1, "SA1 LOOKALIKE", true, 0x8000,
     LayoutLoRom, false, false, 0x1FFF, NoChip, "Type: ROM+SA-1"},
    {"sdd1", 0x200000, false, 0x22, 0x43, 3, 1, "SDD1 GAME", true, 0x8000,
     LayoutMode22, false, false, 0x1FFF, Sdd1, "Type: ROM+S-DD1"},
    {"c4", 0x100000, false, 0x20, 0xF5, 0, 1, "MEGAMAN X2", true, 0x8000,
     LayoutLoRom, false, false, 0, C4, "Type: ROM+RAM+BAT+CoPro-Custom"},
    {"f type without c4 title", 0x100000, false, 0x20, 0xF5, 0, 1, "OTHER GAME", true, 0x8000,
     LayoutLoRom, false, false, 0, NoChip, "CoPro-Custom"},
    {"clock chip", 0x200000, true, 0x35, 0x55, 3, 0, "CLOCK GAME", true, 0x8000,
     LayoutMode25, true, false, 0x1FFF, Rtc, "Type: ROM+RAM+BAT+S-RTC"},
    {"super street fighter is not mode 22", 0x200000, false, 0x22, 0x00, 0, 1, "Super Street Fighter", true, 0x8000,
     LayoutLoRom, false, false, 0, NoChip, "Mode: 22"},
    {"save ram size code too big is capped", 0x40000, false, 0x20, 0x02, 12, 1, "HUGE SRAM", true, 0x8000,
     LayoutLoRom, false, false, 0x1FFFF, NoChip, "S-RAM: 128Kb"},
    {"save ram size code corrupt", 0x40000, false, 0x20, 0x02, 0xFF, 1, "CORRUPT SRAM", true, 0x8000,
     LayoutLoRom, false, false, 0x1FFFF, NoChip, "S-RAM: Corrupt"},
};

class CartConfig : public ::testing::TestWithParam<ConfigCase> {
protected:
    void SetUp() override {
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        // For a parameterised test this name includes the case name, so each case gets a directory
        // of its own.
        dir = make_scratch_dir(std::string("cart_config_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string dir;
};

TEST_P(CartConfig, LoadsAs) {
    const ConfigCase& c = GetParam();
    FixtureHeader h;
    h.hirom = c.hirom_header;
    h.title = c.title;
    h.map_mode = c.map_mode;
    h.cart_type = c.cart_type;
    h.sram_size_code = c.sram_code;
    h.country = c.country;
    h.good_checksum = c.good_checksum;
    h.reset_vector = c.reset;
    // A megabit is 128 KB, or 1 << 17 bytes.
    u32 mbit = c.size >> 17;
    // Code 7 stands for 1 megabit and each step doubles it. The loop takes the smallest code that
    // holds the image: 2 megabits give 8, and the 48 megabits of the 6 MB case give 13, which is
    // 64.
    u8 code = 7;
    while ((1u << (code - 7)) < mbit) code++;
    h.rom_size_code = code;
    Bytes image = fixture_image(c.size, h);
    std::string path = dir + "/game.sfc";
    write_file(path, image);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_EQ(g_cart_layout, c.layout) << kCartLayoutNames[g_cart_layout];
    EXPECT_EQ(g_mem.hirom != 0, c.hirom);
    EXPECT_EQ(g_settings.pal != 0, c.pal);
    EXPECT_EQ(g_mem.frame_rate, c.pal ? 50 : 60);
    EXPECT_EQ(g_cpu.sram_mask, c.sram_mask);
    EXPECT_EQ(chips_present(), c.chips);
    // The CRC covers the entire image exactly as it was written to the file.
    EXPECT_EQ(g_mem.rom_crc32, crc32_of(image));
    EXPECT_STREQ(g_mem.title, c.title);
    std::string line = cart_info_line();
    EXPECT_NE(line.find(c.in_line), std::string::npos) << line;
    // rfind with position 0 can only match at the very start, so this checks that the line begins
    // with the quoted title.
    EXPECT_EQ(line.rfind(std::string("\"") + c.title + "\"", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, CartConfig, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                             // Google Test accepts only letters, digits and underscores in these
                             // names. They must also stay distinct after the replacement, or the
                             // suite cannot be registered.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// All tests here share one path, and each writes its own image there before loading.
class CartScore : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        dir = make_scratch_dir("cart_score");
        path = dir + "/game.sfc";
    }
    std::string dir, path;
};

TEST_F(CartScore, ResetVectorBelow8000LosesToTheOtherHeader) {
    // Both candidates valid; the LoROM one would win on its map mode unless
    // its reset vector points below $8000.
    FixtureHeader lo;
    lo.title = "LOW CANDIDATE";
    FixtureHeader hi;
    hi.hirom = true;
    hi.map_mode = 0x21;
    hi.title = "HIGH CANDIDATE";
    Bytes image = fixture_image(0x100000, hi);
    fixture_write_header(image, lo);
    fixture_write_header(image, hi);
    write_file(path, image);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_TRUE(g_mem.lorom);

    // Only the reset vector of the LoROM header changes between the two loads, so it alone
    // accounts for the different winner.
    lo.reset_vector = 0x1000;
    fixture_write_header(image, lo);
    fixture_write_header(image, hi);
    write_file(path, image);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_TRUE(g_mem.hirom);
    EXPECT_STREQ(g_mem.title, "HIGH CANDIDATE");
}

TEST_F(CartScore, AllZeroImageLoadsAsLoRomWithBadChecksum) {
    // With no usable header in either place the load must still succeed and fall back to LoROM.
    write_file(path, Bytes(0x10000, 0));
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_TRUE(g_mem.lorom);
    EXPECT_EQ(g_cart_layout, LayoutLoRom);
    EXPECT_NE(std::string(cart_info_line()).find("[bad checksum]"), std::string::npos);
    EXPECT_EQ(g_mem.loaded_size, 0x10000);
}

TEST_F(CartScore, HiddenCopierHeaderIsFound) {
    FixtureHeader h;
    h.title = "HIDDEN HEADER";
    // A blank image, so neither unshifted candidate looks like a header.
    Bytes image(0x40000, 0);
    // A nonzero first byte lets the check on rom[0] tell a proper shift from none, since the file
    // itself starts with 0xEE.
    image[0] = 0x5A;
    fixture_write_header(image, h);
    // The file keeps the image's length, so its size gives no hint of the 512 extra bytes in
    // front. To make room, the last 512 bytes of the image are dropped.
    Bytes file(image.size(), 0xEE);  // still a multiple of 8 KB
    std::copy(image.begin(), image.end() - 512, file.begin() + 512);
    write_file(path, file);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    // The extra bytes were skipped, yet the count stays 0. What shows the shift is the title and
    // the first ROM byte.
    EXPECT_EQ(g_mem.header_count, 0);
    EXPECT_STREQ(g_mem.title, "HIDDEN HEADER");
    EXPECT_EQ(g_mem.rom[0], image[0]);
    bool hinted = false;
    // The loader is expected to mention the -nhd option in one of its messages when it finds such
    // bytes.
    for (const std::string& m : g_host.messages) hinted |= m.find("-nhd") != std::string::npos;
    EXPECT_TRUE(hinted);
}

TEST_F(CartScore, NtscOverrideWinsOverCountry) {
    FixtureHeader h;
    h.country = 2;
    write_file(path, fixture_image(0x40000, h));
    // Set before loading, because the region is decided during the load. Country 2 by itself gives
    // PAL, as the case table shows.
    g_settings.force_ntsc = 1;
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_FALSE(g_settings.pal);
    EXPECT_EQ(g_mem.frame_rate, 60);
}

TEST_F(CartScore, ChecksumCountsTheRemainderByItsRatio) {
    // 3 MB: the last megabyte is counted twice. The fixture computes the same
    // rule independently; a plain sum would not match.
    FixtureHeader h;
    h.hirom = true;
    h.map_mode = 0x21;
    // Code 12 declares 32 megabits, or 4 MB: 2 MB plus the last megabyte twice.
    h.rom_size_code = 12;
    Bytes image = fixture_image(0x300000, h);
    write_file(path, image);
    ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    EXPECT_NE(std::string(cart_info_line()).find("[checksum ok]"), std::string::npos) << cart_info_line();
    // Without this check, an image whose plain sum happened to match would prove nothing. The sum
    // cannot overflow: 3 MB of 255 is about 802 million.
    u32 plain = 0;
    for (u8 b : image) plain += b;
    EXPECT_NE(plain & 0xFFFF, static_cast<u32>(g_mem.header_checksum));
}

TEST(CartInfo, PiecesOfTheInformationLine) {
    test_machine_init();
    // In these rows the high digit of the type picks the chip and the low digit the memory: 0x34
    // is RAM with SA-1, and 0x15 is RAM and battery with SuperFX.
    struct { u8 type; const char* text; } contents[] = {
        {0x00, "ROM only"}, {0x01, "ROM+RAM"}, {0x02, "ROM+RAM+BAT"}, {0x03, "ROM+DSP1"},
        {0x15, "ROM+RAM+BAT+SuperFX"}, {0x34, "ROM+RAM+SA-1"}, {0xF6, "ROM+CoPro-Custom"},
    };
    for (auto& c : contents) {
        g_mem.cart_type = c.type;
        EXPECT_STREQ(cart_info_contents(), c.text);
    }
    // The size is 1 megabit << (code - 7), so 12 gives 32. Code 6 lies below the range and 31
    // beyond it, and both must be reported instead of shifted.
    struct { u8 code; const char* text; } sizes[] = {{6, "Corrupt"}, {7, "1Mbits"}, {12, "32Mbits"}, {31, "Corrupt"}};
    for (auto& s : sizes) {
        g_mem.rom_size_code = s.code;
        EXPECT_STREQ(cart_info_rom_size(), s.text);
    }
    g_mem.map_mode = 0x35;
    EXPECT_STREQ(cart_info_map_mode(), "25");
    EXPECT_STREQ(cart_rom_speed_name(), "120ns");
    // The literal is split because a hex escape takes every hex digit that follows, so \x01B would
    // be read as one character.
    char raw[] = "A\x01" "B\x7F";
    EXPECT_STREQ(cart_printable_copy(&g_mem, raw), "A?B?");
    EXPECT_EQ(cart_sram_mask_for(0), 0u);
    EXPECT_EQ(cart_sram_mask_for(3), 0x1FFFu);
    EXPECT_EQ(cart_sram_mask_for(7), 0x1FFFFu);
    // An absurd code must end at the 128 KB cap, the same mask as code 7, and not reach a shift
    // wider than the word.
    EXPECT_EQ(cart_sram_mask_for(200), 0x1FFFFu);
    const u8 text[] = "123456789";
    // This is the standard CRC-32 check value for these nine digits. The length is given as 9 to
    // leave out the terminating zero.
    EXPECT_EQ(cart_crc32(&g_mem, text, 9, 0xFFFFFFFFu), 0xCBF43926u);
}

// The image CRC against the one-byte-at-a-time definition, over lengths that
// end mid-word and starts off the word boundary, and a continued sum.
TEST(CartInfo, ImageCrcMatchesTheBytewiseDefinition) {
    // One byte more than the longest case, which starts at offset 1 and runs for 70000.
    std::vector<u8> data(70001);
    u32 seed = 12345;
    // The u32 arithmetic wraps by definition, so the data is the same on each run. Bits 16 to 23
    // are used because the low bits of such a generator repeat quickly.
    for (u8& b : data) b = static_cast<u8>((seed = seed * 1103515245u + 12345u) >> 16);
    // The starting value is used as given, but the result is inverted. Zero bytes from 0xFFFFFFFF
    // therefore give 0, and to continue a sum the earlier result has to be inverted back first.
    auto bytewise = [](const u8* p, u32 n, u32 crc) {
        for (u32 i = 0; i < n; i++) {
            crc ^= p[i];
            for (int k = 0; k < 8; k++) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    const struct { u32 offset, length, init; } cases[] = {
        {0, 0, 0xFFFFFFFFu}, {0, 1, 0xFFFFFFFFu}, {3, 4093, 0xFFFFFFFFu}, {1, 70000, 0xFFFFFFFFu}, {0, 65536, 0x12345678u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cart_crc32(&g_mem, data.data() + c.offset, c.length, c.init),
                  bytewise(data.data() + c.offset, c.length, c.init))
            << c.offset << "+" << c.length;
}

}  // namespace
