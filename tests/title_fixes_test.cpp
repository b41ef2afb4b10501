// Per-title fixes, applied through a real load of an image with the title
// or game code in question.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chips/sa1.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "host_port.h"
#include "sound/spc.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// The cartridge a test wants built. The defaults describe a 1 MB LoROM game that serves as the
// plain case, so a test changes only the fields its rule looks at.
struct Game {
    std::string title = "ORDINARY GAME";
    std::string code = "AXXE";
    std::string maker = "01";
    u8 cart_type = 0;
    u8 country = 1;
    bool hirom = false;
    u32 size = 0x100000;
    std::function<void(Bytes&)> edit;
};

class TitleFixes : public ::testing::Test {
protected:
    // Tests also call this between cases, to drop the settings and records that the previous load
    // left behind.
    void SetUp() override {
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        dir = make_scratch_dir("title_fixes");
    }
    void load(const Game& g) {
        FixtureHeader h;
        h.title = g.title;
        h.game_code = g.code;
        h.maker = g.maker;
        h.cart_type = g.cart_type;
        h.country = g.country;
        h.hirom = g.hirom;
        h.map_mode = g.hirom ? 0x21 : 0x20;
        Bytes image = fixture_image(g.size, h);
        if (g.edit) {
            // The edit sees the finished image, header included, so the header is written again
            // afterwards and wins over anything the edit put in its place.
            g.edit(image);
            fixture_write_header(image, h);
        }
        std::string path = dir + "/game.sfc";
        write_file(path, image);
        ASSERT_EQ(cart_load(&g_mem, path.c_str()), 1);
    }
    static Game titled(const char* title) {
        Game g;
        g.title = title;
        return g;
    }
    static Game coded(const char* code) {
        Game g;
        g.code = code;
        return g;
    }
    std::string dir;
};

// The plain line of 1368 cycles scales with the percentage and loses its fraction: 120 percent
// gives 1641.6, so 1641. The value for ASRJ applies at 100 percent only, as its 120 percent row
// shows the plain result, while A3RE keeps its own 1409 at 120.
TEST_F(TitleFixes, CyclesPerLine) {
    struct { Game game; s32 percent; s32 cycles; } cases[] = {
        {Game(), 100, 1368},
        {Game(), 120, 1641},
        {coded("ASRJ"), 100, 1299},
        {coded("ASRJ"), 120, 1641},
        {coded("A3RE"), 120, 1409},
        {coded("AJEJ"), 100, 1409},
        {coded("A3ME"), 100, 1504},
        {coded("A3ME"), 90, 1231},
        {coded("A9DJ"), 100, 1504},
        {titled("ALIEN vs. PREDATOR"), 100, 1778},
        {titled("\xBD\xDA\xB2\xD4\xB0\xBD\xDE"), 100, 1381},
    };
    for (auto& c : cases) {
        SetUp();
        // Set between SetUp, which restores the defaults, and the load, which works out the line
        // length from it.
        g_settings.cycle_percent = c.percent;
        load(c.game);
        EXPECT_EQ(g_settings.cycles_per_line, c.cycles) << c.game.title << " " << c.game.code << " " << c.percent;
        // Blanking starts at dot 256 of 342, so a line of 1368 cycles has it at 1024 and one of
        // 1504 at 1125, rounded down.
        EXPECT_EQ(g_settings.hblank_start, c.cycles * 256 / 342);
    }
}

TEST_F(TitleFixes, SoundClockMultiplier) {
    Game star_fox;
    star_fox.title = "STAR FOX";
    star_fox.code = "ARFE";
    Game sankyo;
    sankyo.title = "SANKYO Fever! \xCC\xA8\xB0\xCA\xDE\xB0!";
    sankyo.maker = "A0";
    // The same title with another maker must keep the ordinary multiplier of 21, which shows that
    // this rule looks at both fields.
    Game sankyo_other = sankyo;
    sankyo_other.maker = "01";
    struct { Game game; s32 multiplier; } cases[] = {
        {Game(), 21},         {coded("CQ  "), 13},  {coded("JGxx"), 13},     {titled("ACTRAISER 2"), 15},
        {titled("SOULBLAZER - 1 USA"), 15},          {coded("E9 J"), 15},   {star_fox, 15},
        {sankyo, 15},         {sankyo_other, 21},    {titled("LETs PACHINKO(NIHON)"), 15},
    };
    for (auto& c : cases) {
        SetUp();
        load(c.game);
        EXPECT_EQ(g_spc.clock_multiplier, c.multiplier) << c.game.title << " " << c.game.code;
    }
    // Two rows apply to one game, in order.
    SetUp();
    load(star_fox);
    EXPECT_EQ(g_settings.fx_sliced, 1);
    EXPECT_EQ(g_settings.fx_slice_exempt, 1);
}

TEST_F(TitleFixes, OptionBytesAndSettings) {
    load(titled("CACOMA KNIGHT"));
    EXPECT_EQ(g_cpu.nmi_delay, 25);
    // There is no SetUp between these loads on purpose: loading an ordinary game has to undo what
    // the title before it changed, here the delay of 25.
    load(Game());
    EXPECT_EQ(g_cpu.nmi_delay, 4);
    load(titled("goemon 4"));
    EXPECT_EQ(compat_options[CompatSramFill], 0);
    load(Game());
    EXPECT_EQ(compat_options[CompatSramFill], 0x60);
    load(titled("SUPER MARIO KART"));
    EXPECT_EQ(compat_options[11], 1);
    load(titled("PRIMAL RAGE"));
    EXPECT_EQ(g_settings.idle_skip, 0);
    load(Game());
    EXPECT_EQ(g_settings.idle_skip, 1);
    load(titled("DAFFY DUCK: MARV MISS"));
    EXPECT_EQ(g_settings.keep_timer_irq, 1);
    load(titled("HITOMI3"));
    // Size code 1 stands for 2 KB, 1024 shifted left once, and the mask is that size less one,
    // 0x7FF.
    EXPECT_EQ(g_cpu.sram_mask, 0x7FFu);
    EXPECT_EQ(g_mem.sram_size_code, 1);
    load(titled("YOSHI'S ISLAND"));
    EXPECT_EQ(g_cpu.deinterleave_tried, 1);
}

// The header's country is a European one, yet the title brings the game up at 60 frames a second.
// A forced PAL setting goes before the title's rule.
TEST_F(TitleFixes, RegionOfLetsPachinkoUnlessOverridden) {
    Game g = titled("LETs PACHINKO(EURO)");
    g.country = 2;
    load(g);
    EXPECT_EQ(g_settings.pal, 0);
    EXPECT_EQ(g_mem.frame_rate, 60);
    SetUp();
    g_settings.force_pal = 1;
    load(g);
    EXPECT_EQ(g_settings.pal, 1);
    EXPECT_EQ(g_mem.frame_rate, 50);
}

TEST_F(TitleFixes, MapPatches) {
    // $40:8000 shows image offset 0 for this exact title only.
    Game c4 = titled("MEGAMAN X2");
    c4.cart_type = 0xF5;
    c4.size = 0x300000;  // where $40:8000 would otherwise show image offset 0x200000
    load(c4);
    EXPECT_TRUE(g_settings.has_c4);
    // Read entries are biased so that the 16-bit offset can be added as it stands: rom - 0x8000
    // plus 0x8000 is image offset 0. The longer title must not get that entry.
    EXPECT_NE(g_mem.read[block_of(0x408000)], g_mem.rom - 0x8000);
    load(titled("MEGAMAN X"));
    EXPECT_EQ(bus_read_byte(0x408000), g_mem.rom[0]);
    EXPECT_EQ(bus_read_byte(0x408123), g_mem.rom[0x123]);

    Game dreams = titled("RADICAL DREAMERS");
    dreams.size = 0x400000;
    load(dreams);
    // Bank $71 shows image offset 0x210000, so bank $70 starts at 0x200000, where the write below
    // must land in the image itself.
    EXPECT_EQ(bus_read_byte(0x710005), g_mem.rom[0x210005]);
    bus_write_byte(0x99, 0x700000);
    EXPECT_EQ(g_mem.rom[0x200000], 0x99);
    EXPECT_EQ(bus_read_byte(0x805123), g_mem.rom[0x305123]);
    // The write mapping is for the upper banks only; the usual program area still ignores writes
    // to the image.
    EXPECT_EQ(g_mem.write[block_of(0x008000)], region_entry(RegionOpenBus));

    load(titled("DRAGON KNIGHT 4"));
    EXPECT_EQ(g_mem.read[block_of(0x7D0000)], region_entry(RegionLoRomSram));
    EXPECT_EQ(g_mem.write[block_of(0x780000)], region_entry(RegionLoRomSram));

    load(titled("HOME ALONE"));
    bus_write_byte(0x5C, 0x006100);
    // The bus address serves as the offset into save RAM unchanged, with nothing taken off for the
    // start of the window.
    EXPECT_EQ(g_mem.sram[0x6100], 0x5C);

    Game batman = titled("BATMAN--REVENGE JOKER");
    // The header says HiROM, and the title must override it.
    batman.hirom = true;
    load(batman);
    EXPECT_TRUE(g_mem.lorom);
    EXPECT_EQ(g_cart_layout, LayoutLoRom);
}

// Each patched byte is checked on its own: 0xD0 matches and becomes 0xEA, a NOP, while the
// mismatch right after it neither changes nor holds back the first.
TEST_F(TitleFixes, GuardedImagePatches) {
    Game g = titled("Super Batter Up");
    g.edit = [](Bytes& image) {
        image[0x27AE0] = 0xD0;
        image[0x27AE1] = 0x00;  // not the expected byte: left alone
    };
    load(g);
    EXPECT_EQ(g_mem.rom[0x27AE0], 0xEA);
    EXPECT_EQ(g_mem.rom[0x27AE1], 0x00);
}

// The addresses are host pointers, into the register image for one game and save RAM for the
// others. A game may have just one, leaving the second null, and an ordinary load must clear the
// first again.
TEST_F(TitleFixes, Sa1WakeAddresses) {
    load(coded("AKFJ"));
    EXPECT_EQ(g_sa1.wait_addr[0], g_mem.register_image + 0x300A);
    EXPECT_EQ(g_sa1.wait_addr[1], g_mem.register_image + 0x300E);
    load(coded("AARJ"));
    EXPECT_EQ(g_sa1.wait_addr[0], g_mem.sram + 0x0C64);
    EXPECT_EQ(g_sa1.wait_addr[1], g_mem.sram + 0x0C66);
    load(coded("AFJE"));
    EXPECT_EQ(g_sa1.wait_addr[0], g_mem.sram + 0x72A4);
    EXPECT_EQ(g_sa1.wait_addr[1], nullptr);
    load(Game());
    EXPECT_EQ(g_sa1.wait_addr[0], nullptr);
}

}  // namespace
