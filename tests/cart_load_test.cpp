// Cartridge loading from synthetic fixtures: plain files, copier headers,
// split sets, zip archives, interleaved images, IPS patches and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cart_load.h"
#include "core/state.h"
#include "host_port.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Fixture that gives a test a reset machine and a scratch directory of its own, which is also the
// working directory while the test runs. said() and loaded() read the two things a load leaves
// behind: the recorded messages and the image bytes in the machine.
class CartLoad : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        // The running test's name goes into the directory name, so files such as game.sfc, which
        // several tests write, do not meet.
        dir = make_scratch_dir(std::string("cart_load_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Patches and cheat files are looked up in the working directory.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Has to follow getcwd, because TearDown returns to the directory stored there. From here
        // on a relative name such as ./patched.ips means a file in the scratch directory.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(cwd), 0); }
    char cwd[4096];

    // Finds the text inside any message recorded since the list was last emptied. A test that
    // loads several files must clear g_host.messages where the text of an earlier load could
    // satisfy the check.
    bool said(const char* text) const {
        for (const std::string& m : g_host.messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    // Copies exactly loaded_size bytes, so one comparison with an image checks both length and
    // contents.
    Bytes loaded() const { return Bytes(g_mem.rom, g_mem.rom + g_mem.loaded_size); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

Bytes game(u32 size, const char* title = "FIXTURE GAME") {
    FixtureHeader h;
    h.title = title;
    return fixture_image(size, h);
}

// Sets the header position and the map mode together so that they agree. Tests for headers that
// claim the wrong type set map_mode to 0x21 and leave hirom alone.
Bytes hirom_game(u32 size, const char* title = "FIXTURE HIROM") {
    FixtureHeader h;
    h.hirom = true;
    h.map_mode = 0x21;
    h.title = title;
    return fixture_image(size, h);
}

TEST_F(CartLoad, PlainFile) {
    Bytes image = game(0x80000);
    write_file(path("game.sfc"), image);
    ASSERT_EQ(cart_load(&g_mem, path("game.sfc").c_str()), 1);
    EXPECT_EQ(loaded(), image);
    EXPECT_EQ(g_mem.header_count, 0);
    EXPECT_TRUE(said("No ROM file header found."));
    EXPECT_TRUE(cart_image_loaded());
    EXPECT_STREQ(g_mem.rom_path, path("game.sfc").c_str());
}

TEST_F(CartLoad, CopierHeaderRemoved) {
    Bytes image = game(0x100000);
    write_file(path("game.smc"), with_copier_header(image));
    ASSERT_EQ(cart_load(&g_mem, path("game.smc").c_str()), 1);
    EXPECT_EQ(g_mem.loaded_size, 0x100000);
    EXPECT_EQ(loaded(), image);
    EXPECT_EQ(g_mem.header_count, 1);
    EXPECT_TRUE(said("Found ROM file header (and ignored it)."));
}

TEST_F(CartLoad, ForcedNoHeaderKeepsTheRemainder) {
    Bytes image = game(0x40000);
    write_file(path("game.smc"), with_copier_header(image));
    // With header removal off, the file counts as 0x40200 image bytes. The image then sits 0x200
    // bytes too far up and its last 512 bytes fall to the rounding, so loaded() would not equal
    // image here.
    g_settings.force_no_header = 1;
    ASSERT_EQ(cart_load(&g_mem, path("game.smc").c_str()), 1);
    EXPECT_EQ(g_mem.header_count, 0);
    EXPECT_EQ(g_mem.loaded_size, 0x40000);  // 512 bytes more, rounded down
    EXPECT_EQ(g_mem.rom[0], 0);              // the header's first byte is image byte 0
}

TEST_F(CartLoad, SplitSetWithHeadersEndsAtFirstMissingPart) {
    Bytes image = game(0xC0000);
    // 0xC0000 bytes in parts of 0x40000 make three files, each with its own copier header. A
    // header left in part 2 or 3 would shift what follows it and fail the comparison with image.
    write_split_set(dir, {"game.1", "game.2", "game.3"}, image, 0x40000, true);
    write_file(path("game.5"), Bytes(0x2000, 0xAB));  // not reached: game.4 is missing
    ASSERT_EQ(cart_load(&g_mem, path("game.1").c_str()), 1);
    EXPECT_EQ(g_mem.header_count, 3);
    EXPECT_TRUE(said("Found multiple ROM file headers (and ignored them)."));
    EXPECT_EQ(loaded(), image);
}

TEST_F(CartLoad, SplitSetByLetterInTheName) {
    Bytes image = game(0x80000);
    // Both parts share the extension 078, so the set can only be followed through the letter after
    // the four digits: sf3201a leads to sf3201b, and the search ends at the missing sf3201c.
    write_split_set(dir, {"sf3201a.078", "sf3201b.078"}, image, 0x40000, false);
    ASSERT_EQ(cart_load(&g_mem, path("sf3201a.078").c_str()), 1);
    EXPECT_EQ(loaded(), image);
}

TEST(CartPartNames, NextNameRules) {
    // A name without a successor must come back unchanged. As an extension only a single digit
    // counts: 8 becomes 9, 9 ends the set and "12" is no part number. In the sf form four digits
    // must follow and the last letter moves on, so sf1234ab becomes sf1234ac, while sf12345 ends
    // in a digit and has no next part.
    struct { const char* base; const char* ext; bool next; const char* out_base; const char* out_ext; } cases[] = {
        {"game", "1", true, "game", "2"},     {"game", "8", true, "game", "9"},
        {"game", "9", false, "game", "9"},    {"game", "sfc", false, "game", "sfc"},
        {"sf1234a", "sfc", true, "sf1234b", "sfc"}, {"sf1234ab", "", true, "sf1234ac", ""},
        {"sf12x4a", "sfc", false, "sf12x4a", "sfc"}, {"sf12345", "sfc", false, "sf12345", "sfc"},
        {"game", "12", false, "game", "12"},
    };
    for (auto& c : cases) {
        // The function edits both strings in place, so the literals are copied into writable
        // buffers first.
        char base[32], ext[32];
        strcpy(base, c.base);
        strcpy(ext, c.ext);
        EXPECT_EQ(cart_next_part_name(base, ext), c.next) << c.base << "." << c.ext;
        EXPECT_STREQ(base, c.out_base);
        EXPECT_STREQ(ext, c.out_ext);
    }
    EXPECT_TRUE(cart_is_zip_name("a.ZIP"));
    // The last three letters decide, in either case and without a dot. "ip" is shorter than that
    // and must be turned down.
    EXPECT_TRUE(cart_is_zip_name("azip"));
    EXPECT_FALSE(cart_is_zip_name("a.zi"));
    EXPECT_FALSE(cart_is_zip_name("ip"));
}

// An image larger than the largest memory map (6 MB behind a 512-byte
// copier header) is refused whole and says why: cut to the room it would
// load shifted by a "header" that is not one.
TEST_F(CartLoad, ImagesLargerThanTheLargestMapAreRefused) {
    // Exactly the largest image. With a copier header it makes a file of 0x600200 bytes, which
    // still loads; over.smc below has one byte more.
    const Bytes six = game(0x600000);
    struct Case {
        const char* what;
        const char* open;
        std::vector<std::pair<std::string, Bytes>> files;  // plain files, or entries of open when a zip
        bool zip;
        const char* holder;  // "The file", ...; null when the image loads
    };
    Bytes twelve(0xC00000);
    for (size_t i = 0; i < twelve.size(); i++) twelve[i] = fixture_tag(static_cast<u32>(i));
    fixture_write_header(twelve, FixtureHeader());
    // The limit holds for the sum of the parts: 0x400000 + 0x300000 = 0x700000 is refused although
    // each part would fit alone, and full.2 finds the room used up by the 0x600200 bytes of
    // full.1. In big.zip the largest entry is refused without falling back on small.sfc, which
    // would fit.
    const Case cases[] = {
        {"12 MB file", "big.sfc", {{"big.sfc", twelve}}, false, "The file"},
        {"one byte too many", "over.smc", {{"over.smc", Bytes(0x600201, 0x11)}}, false, "The file"},
        {"6 MB behind a header", "six.smc", {{"six.smc", with_copier_header(six)}}, false, nullptr},
        {"split set", "set.1",
         {{"set.1", Bytes(six.begin(), six.begin() + 0x400000)}, {"set.2", Bytes(0x300000, 0x22)}}, false,
         "The split set"},
        {"split set with a part past a full buffer", "full.1",
         {{"full.1", with_copier_header(six)}, {"full.2", Bytes(0x2000, 0x33)}}, false, "The split set"},
        {"zip entry", "big.zip", {{"big.sfc", Bytes(0x700000, 0x44)}, {"small.sfc", game(0x40000)}}, true,
         "The zip entry"},
        {"zip set", "set.zip", {{"rom.1", Bytes(six.begin(), six.begin() + 0x400000)}, {"rom.2", Bytes(0x300000, 0x55)}},
         true, "The split set"},
    };
    // The cases share one machine. The 6 MB image loads, so the split set after it also shows that
    // a refused load takes the previous game away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zip) {
            write_zip(path(c.open), c.files);
        } else {
            for (const auto& f : c.files) write_file(path(f.first), f.second);
        }
        // Three cases expect the same text about the split set, so a message left from one would
        // let the next pass without a message of its own.
        g_host.messages.clear();
        const int loaded_ok = cart_load(&g_mem, path(c.open).c_str());
        if (!c.holder) {
            EXPECT_EQ(loaded_ok, 1);
            EXPECT_EQ(loaded(), six);
            continue;
        }
        EXPECT_EQ(loaded_ok, 0);
        EXPECT_FALSE(cart_image_loaded());
        const std::string why = std::string("ROM image too large: not loaded.\n") + c.holder +
                                " holds more than 6 MB + 512\nbytes, the largest memory map.";
        EXPECT_TRUE(said(why.c_str()));
    }
}

TEST_F(CartLoad, ZipTakesTheLargestEntry) {
    Bytes image = game(0x200000);
    // The largest entry stands in the middle, so a loader that took the first or the last one
    // would fail.
    write_zip(path("game.zip"), {{"small.sfc", game(0x80000, "SMALL")}, {"large.sfc", image},
                                 {"readme.txt", Bytes(100, 'x')}});
    ASSERT_EQ(cart_load(&g_mem, path("game.zip").c_str()), 1);
    EXPECT_EQ(loaded(), image);
    EXPECT_STREQ(g_mem.rom_path, path("game.zip").c_str());
}

// Only entries named as images count (the extensions the browser lists): a
// larger text beside the game is not run as one, and an archive without any
// image is refused with that reason.
TEST_F(CartLoad, ZipTakesTheLargestImageEntry) {
    Bytes image = game(0x40000);
    // The text (0x100000 bytes) and the inner archive (0x80000) are both larger than the game's
    // 0x40000 but have no image extension. Game.SFC shows that the case of the extension does not
    // matter, and older.smc loses by size.
    write_zip(path("game.zip"), {{"README.TXT", Bytes(0x100000, 'r')}, {"Game.SFC", image},
                                 {"older.smc", game(0x8000, "OLDER")}, {"inner.zip", Bytes(0x80000, 'z')}});
    ASSERT_EQ(cart_load(&g_mem, path("game.zip").c_str()), 1);
    EXPECT_EQ(loaded(), image);

    // An entry called just "sfc" is no image: the extension needs its dot here, while
    // cart_is_zip_name accepts "azip".
    write_zip(path("text.zip"), {{"readme.txt", Bytes(0x40000, 't')}, {"sfc", Bytes(0x8000, 's')}});
    EXPECT_EQ(cart_load(&g_mem, path("text.zip").c_str()), 0);
    EXPECT_FALSE(cart_image_loaded());
    EXPECT_STREQ(cart_load_failure(), "The zip archive holds no .smc or .sfc image");
}

// Every refusal keeps the loader's reason for the message that reports it.
TEST_F(CartLoad, FailuresKeepTheirReason) {
    Bytes image = game(0x40000);
    // The last argument stores the entry uncompressed. The byte changed below is then plain image
    // data and only the checksum can reveal it; in a deflated stream the decoder might stop first
    // with another error.
    write_zip(path("crc.zip"), {{"game.sfc", image}}, true);
    Bytes zip = read_file(path("crc.zip"));
    zip[zip.size() / 2] ^= 0xFF;  // inside the stored entry's data
    write_file(path("crc.zip"), zip);
    write_zip(path("hollow.zip"), {{"game.sfc", Bytes()}});
    write_zip(path("none.zip"), {});
    write_file(path("fake.zip"), Bytes(1000, 'z'));
    write_file(path("empty.sfc"), Bytes());
    write_file(path("tiny.sfc"), Bytes(0x1000, 0x42));
    write_file(path("big.sfc"), Bytes(0x700000, 0x42));
    ASSERT_EQ(symlink(path("gone.sfc").c_str(), path("dangling.sfc").c_str()), 0);
    ASSERT_EQ(mkdir(path("folder.sfc").c_str(), 0777), 0);
    const struct { const char* name; const char* why; } cases[] = {
        {"missing.sfc", "The file does not exist"},
        {"dangling.sfc", "The file is a link to a file that does not exist"},
        {"folder.sfc", "The file is not a regular file"},
        {"empty.sfc", "The file is empty"},
        {"tiny.sfc", "The image is shorter than 8 KB"},
        {"big.sfc", "ROM image too large: not loaded.\nThe file holds more than 6 MB + 512\nbytes, the largest memory map."},
        {"crc.zip", "The zip entry game.sfc is damaged (bad CRC)"},
        {"hollow.zip", "The zip entry game.sfc is empty"},
        {"none.zip", "The zip archive is empty"},
        {"fake.zip", "The zip archive is damaged or no zip archive"},
        {"missing.zip", "The file does not exist"},
    };
    // Nothing is reset between the cases, so each reason has to replace the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cart_load(&g_mem, path(c.name).c_str()), 0);
        EXPECT_STREQ(cart_load_failure(), c.why);
    }
    write_file(path("good.sfc"), image);
    ASSERT_EQ(cart_load(&g_mem, path("good.sfc").c_str()), 1);
    // A successful load empties the reason; otherwise the text from missing.zip would still stand
    // here.
    EXPECT_STREQ(cart_load_failure(), "");
}

// A FIFO or a device named like a game is refused at once: opening one for
// reading would wait for a writer that never comes.
TEST_F(CartLoad, FifosAndDevicesAreNoImages) {
    ASSERT_EQ(mkfifo(path("pipe.sfc").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(path("pipe.zip").c_str(), 0666), 0);
    write_file(path("real.sfc"), game(0x40000));
    // The name real.sfc leads to real.ips in the working directory. The loader has to pass over
    // this pipe, because the load of real.sfc below must still succeed.
    ASSERT_EQ(mkfifo("./real.ips", 0666), 0);  // the patch beside it
    alarm(60);  // a hang fails the test instead of the run
    for (const char* name : {"pipe.sfc", "pipe.zip"}) {
        EXPECT_EQ(cart_load(&g_mem, path(name).c_str()), 0) << name;
        EXPECT_STREQ(cart_load_failure(), "The file is not a regular file") << name;
    }
    // This device never reports an end of file, so reading it to the end could not finish.
    EXPECT_EQ(cart_load(&g_mem, "/dev/zero"), 0);
    EXPECT_STREQ(cart_load_failure(), "The file is not a regular file");
    EXPECT_EQ(cart_load(&g_mem, path("real.sfc").c_str()), 1);
    // Cancels the timer; left running, its signal would end the process during a later test.
    alarm(0);
}

TEST_F(CartLoad, ZipEntryNamedDotOneIsTakenAtOnceAndItsSetFollows) {
    Bytes image = game(0x80000);
    Bytes first(image.begin(), image.begin() + 0x40000), second(image.begin() + 0x40000, image.end());
    // By size huge.sfc would win, yet the name ending in .1 goes first and leads on to rom.2. Each
    // part has its own copier header, hence the count of 2.
    write_zip(path("set.zip"), {{"rom.1", with_copier_header(first)}, {"huge.sfc", game(0x100000, "HUGE")},
                                {"rom.2", with_copier_header(second)}});
    ASSERT_EQ(cart_load(&g_mem, path("set.zip").c_str()), 1);
    EXPECT_EQ(g_mem.header_count, 2);
    EXPECT_EQ(loaded(), image);
}

// The archive's directory far behind the entry it names, larger than the
// reader's window, and a comment of nearly the largest size between the
// directory and the end: the directory search and the entry read cross
// windows both ways. Small and large entries, stored and compressed.
TEST_F(CartLoad, ZipWithAFarDirectoryAndALongComment) {
    for (u32 size : {0x8000u, 0x40000u})
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (stored ? " stored" : " deflated"));
            Bytes image = game(size);
            std::vector<std::pair<std::string, Bytes>> entries = {{"game.sfc", image}};
            // The names are 191 to 193 bytes long and a zip directory record adds 46 bytes to its
            // name, so these 400 records take about 95,000 bytes. Being texts, they leave game.sfc
            // as the only image.
            for (int i = 0; i < 400; i++)
                entries.push_back({"notes/" + std::string(180, 'n') + std::to_string(i) + ".txt", Bytes(10, 'p')});
            // The format allows a comment of up to 65,535 bytes. The end record stands in front of
            // it, so a search from the end of the file has to go back more than 65,000 bytes.
            write_zip(path("far.zip"), entries, stored, std::string(65000, 'c'));
            ASSERT_EQ(cart_load(&g_mem, path("far.zip").c_str()), 1);
            EXPECT_EQ(loaded(), image);
        }
}

TEST_F(CartLoad, ZipFailures) {
    // Damaged data: the entry's checksum does not match.
    Bytes image = game(0x40000);
    write_zip(path("bad.zip"), {{"game.sfc", image}}, true);
    Bytes zip = read_file(path("bad.zip"));
    zip[zip.size() / 2] ^= 0xFF;
    write_file(path("bad.zip"), zip);
    EXPECT_EQ(cart_load(&g_mem, path("bad.zip").c_str()), 0);
    EXPECT_FALSE(cart_image_loaded());
    // Only an empty entry.
    write_zip(path("empty.zip"), {{"game.sfc", Bytes()}});
    EXPECT_EQ(cart_load(&g_mem, path("empty.zip").c_str()), 0);
    // Not an archive at all.
    write_file(path("fake.zip"), Bytes(1000, 'z'));
    EXPECT_EQ(cart_load(&g_mem, path("fake.zip").c_str()), 0);
}

TEST_F(CartLoad, FailedLoadsLeaveNoGame) {
    write_file(path("good.sfc"), game(0x40000));
    ASSERT_EQ(cart_load(&g_mem, path("good.sfc").c_str()), 1);
    ASSERT_TRUE(cart_image_loaded());
    // The create flag separates two cases without data: missing.sfc is not written at all,
    // empty.sfc is written with length 0. header_only.smc is as long as a copier header with no
    // image behind it.
    struct { const char* name; Bytes data; bool create; } cases[] = {
        {"missing.sfc", {}, false},
        {"empty.sfc", {}, true},
        {"header_only.smc", Bytes(512, 0), true},
        {"tiny.sfc", Bytes(0x1000, 0x42), true},
    };
    for (auto& c : cases) {
        if (c.create) write_file(path(c.name), c.data);
        EXPECT_EQ(cart_load(&g_mem, path(c.name).c_str()), 0) << c.name;
        EXPECT_FALSE(cart_image_loaded()) << c.name;
        EXPECT_EQ(g_mem.loaded_size, 0) << c.name;
        // A LoROM game is mapped at 0x008000. After a failed load that block must lead to open
        // bus, or the CPU could still read the old image.
        EXPECT_EQ(g_mem.read[block_of(0x008000)], region_entry(RegionOpenBus)) << c.name;
    }
}

TEST_F(CartLoad, InterleavedImageRoundTrip) {
    Bytes image = hirom_game(0x100000, "INTERLEAVED");
    write_file(path("il.sfc"), interleave(image));
    ASSERT_EQ(cart_load(&g_mem, path("il.sfc").c_str()), 1);
    EXPECT_TRUE(said("interleaved format - converting"));
    EXPECT_TRUE(g_mem.hirom);
    // The checksum is that of the image before interleaving, so it matches only when the blocks
    // are back in their places.
    EXPECT_EQ(g_mem.rom_crc32, crc32_of(image));
    EXPECT_STREQ(g_mem.title, "INTERLEAVED");
    EXPECT_EQ(g_cpu.deinterleave_tried, 1);
}

TEST_F(CartLoad, Mode25InterleavedRoundTrip) {
    // 48 Mbit HiROM with map mode 0x25, stored in the order the 0x25 table
    // undoes: destination block d comes from source block table[d].
    FixtureHeader h;
    h.hirom = true;
    h.map_mode = 0x25;
    h.rom_size_code = 13;
    h.title = "MODE 25 GAME";
    Bytes image = fixture_image(0x600000, h);
    u32 table[192];
    // Destinations 0 to 63 alternate between sources counted from 0x20 and from 0: block 0 comes
    // from 0x20, 1 from 0, 2 from 0x21. The second loop does the same for 64 to 191, with 64 from
    // 0x80 and 65 from 0x40. Each of the 192 source blocks is used exactly once, so no part of the
    // 6 MB is lost.
    for (u32 j = 0; j < 32; j++) {
        table[2 * j] = j + 0x20;
        table[2 * j + 1] = j;
    }
    for (u32 j = 0; j < 64; j++) {
        table[64 + 2 * j] = j + 0x80;
        table[65 + 2 * j] = j + 0x40;
    }
    Bytes stored(image.size());
    // Applies the table backwards and puts block d where the loader will fetch it: image block 0
    // is stored at 0x20 * 0x8000 = 0x100000.
    for (u32 d = 0; d < 192; d++) memcpy(stored.data() + table[d] * 0x8000, image.data() + d * 0x8000, 0x8000);
    write_file(path("m25.sfc"), stored);
    ASSERT_EQ(cart_load(&g_mem, path("m25.sfc").c_str()), 1);
    EXPECT_TRUE(said("interleaved format - converting"));
    EXPECT_EQ(g_mem.rom_crc32, crc32_of(image));
    EXPECT_TRUE(g_mem.hirom);
    EXPECT_EQ(g_cart_layout, LayoutMode25Swapped);
    EXPECT_STREQ(g_mem.title, "MODE 25 GAME");
}

TEST_F(CartLoad, Gd24InterleavedRoundTrip) {
    Bytes image = game(0x100000, "GD24 GAME");
    u8 table[256];
    // 1 MB is one full group of 32 blocks, in which this exchange is its own inverse, so the table
    // that undoes the order can also create it.
    cart_bit_swap_table(table, 32);
    Bytes stored(image.size());
    for (u32 d = 0; d < 32; d++) memcpy(stored.data() + table[d] * 0x8000, image.data() + d * 0x8000, 0x8000);
    write_file(path("gd24.sfc"), stored);
    g_settings.force_interleaved_gd24 = 1;
    ASSERT_EQ(cart_load(&g_mem, path("gd24.sfc").c_str()), 1);
    EXPECT_EQ(g_mem.rom_crc32, crc32_of(image));
    EXPECT_TRUE(g_mem.lorom);
}

TEST_F(CartLoad, SpecialTitleOrders) {
    // WWF SUPER WRESTLEMANIA: odd 32 KB blocks of the first half come first.
    {
        // 22 characters: the last one stands where the map mode would be.
        Bytes image = hirom_game(0x100000);
        memcpy(image.data() + 0xFFC0, "WWF SUPER WRESTLEMANIA", 22);
        write_file(path("wwf.sfc"), image);
        ASSERT_EQ(cart_load(&g_mem, path("wwf.sfc").c_str()), 1);
        Bytes expect(0x100000, 0);
        // The sources span the whole 1 MB: i = 0x8000 takes block 3 (0x18000) for the first half
        // and block 2 (0x10000) for the second, and the last i, 0x78000, reaches 0xF8000.
        for (u32 i = 0; i < 0x80000; i += 0x8000) {
            memcpy(expect.data() + i, image.data() + 0x8000 + 2 * i, 0x8000);
            memcpy(expect.data() + 0x80000 + i, image.data() + 2 * i, 0x8000);
        }
        EXPECT_EQ(loaded(), expect);
        EXPECT_TRUE(g_mem.lorom);
    }
    // A title that is always LoROM, whatever the ratings say.
    {
        Bytes image = hirom_game(0x100000, "HIGH RATED");
        // Only a title is written at the LoROM position. The complete HiROM header stays in place,
        // so the title has to outweigh it.
        memcpy(image.data() + 0x7FC0, "YUYU NO QUIZ DE GO!GO!", 22);
        write_file(path("yuyu.sfc"), image);
        ASSERT_EQ(cart_load(&g_mem, path("yuyu.sfc").c_str()), 1);
        EXPECT_TRUE(g_mem.lorom);
    }
    // The 5 MB image whose last megabyte belongs in front.
    {
        Bytes image = hirom_game(0x500000, "DAIKAIJYU");
        // Both strings lie in the fifth megabyte. Once that megabyte has moved to the front,
        // offset 0x40FFC0 of the file is offset 0xFFC0 of the image.
        memcpy(image.data() + 0x40FFC0, "DAIKAIJYUMONOGATARI2", 20);
        memcpy(image.data() + 0x40FFB0, "18AE6J", 6);
        write_file(path("dkj.sfc"), image);
        ASSERT_EQ(cart_load(&g_mem, path("dkj.sfc").c_str()), 1);
        EXPECT_EQ(memcmp(g_mem.rom, image.data() + 0x400000, 0x100000), 0);
        EXPECT_EQ(memcmp(g_mem.rom + 0x100000, image.data(), 0x400000), 0);
    }
}

// Like the image in the next test, this one claims HiROM from the LoROM position, but here a
// conversion may not even be announced, and the bytes must stay as they are.
TEST_F(CartLoad, TreasureHunterIsNotDeinterleaved) {
    FixtureHeader h;
    h.map_mode = 0x21;  // claims HiROM in a LoROM header
    h.title = "TREASURE HUNTER G";
    Bytes image = fixture_image(0x100000, h);
    write_file(path("th.sfc"), image);
    ASSERT_EQ(cart_load(&g_mem, path("th.sfc").c_str()), 1);
    EXPECT_FALSE(said("interleaved"));
    EXPECT_EQ(loaded(), image);
}

TEST_F(CartLoad, RomThatLiedIsReadAgainAndTheOverrideDoesNotStick) {
    // A plain LoROM image whose header claims HiROM: deinterleaving makes it
    // worse, so the loader reads it again as it is.
    FixtureHeader h;
    h.map_mode = 0x21;
    h.title = "LIAR";
    Bytes image = fixture_image(0x100000, h);
    // The same header where deinterleaving would bring a LoROM candidate.
    memcpy(image.data() + 0x87F00, image.data() + 0x7F00, 0x100);
    write_file(path("liar.sfc"), image);
    ASSERT_EQ(cart_load(&g_mem, path("liar.sfc").c_str()), 1);
    EXPECT_TRUE(said("ROM lied about its type! Trying again."));
    EXPECT_EQ(loaded(), image);
    EXPECT_TRUE(g_mem.lorom);
    // Both overrides must be 0 again after the retry, or they would decide the format of the next
    // game loaded.
    EXPECT_EQ(g_settings.force_not_interleaved, 0);
    EXPECT_EQ(g_settings.force_interleaved, 0);

    // The next game, genuinely interleaved, is still converted.
    Bytes hi = hirom_game(0x100000, "NEXT GAME");
    write_file(path("next.sfc"), interleave(hi));
    ASSERT_EQ(cart_load(&g_mem, path("next.sfc").c_str()), 1);
    EXPECT_EQ(g_mem.rom_crc32, crc32_of(hi));
}

TEST(CartBlocks, BitSwapTableIsAPermutationInsideTheImage) {
    for (u32 count = 0; count <= 192; count++) {
        u8 table[256];
        cart_bit_swap_table(table, count);
        bool seen[256] = {};
        // As many values as there are blocks, each below count and none twice, make a permutation.
        // The counts go up to 192 blocks of 32 KB, which is 6 MB.
        for (u32 i = 0; i < count; i++) {
            ASSERT_LT(table[i], count) << count;
            ASSERT_FALSE(seen[table[i]]) << count;
            seen[table[i]] = true;
        }
    }
    // Exchanging bits 1/3 and 2/4 twice is the identity.
    test_machine_init();
    // One full group of 32 and 8 blocks left over, so one table shows both the exchange and the
    // blocks it leaves alone.
    const u32 n = 40;
    for (u32 i = 0; i < n * 0x8000; i++) g_mem.rom[i] = fixture_tag(i);
    u8 table[256];
    cart_bit_swap_table(table, n);
    // Block 2 has bit 1 set, which moves to bit 3 and gives 8. Block 4 has bit 2 set, which moves
    // to bit 4 and gives 16.
    EXPECT_EQ(table[2], 8);
    EXPECT_EQ(table[4], 16);
    EXPECT_EQ(table[33], 33);  // past the last whole group of 32
    cart_permute_blocks(g_mem.rom, table, n);
    EXPECT_EQ(g_mem.rom[2 * 0x8000], fixture_tag(8 * 0x8000));
    cart_bit_swap_table(table, n);
    cart_permute_blocks(g_mem.rom, table, n);
    for (u32 i = 0; i < n * 0x8000; i += 0x1001) ASSERT_EQ(g_mem.rom[i], fixture_tag(i));
}

TEST_F(CartLoad, SuperFxRetryReordersOnce) {
    FixtureHeader h;
    h.cart_type = 0x13;
    h.title = "FX RETRY";
    Bytes image = fixture_image(0x100000, h);
    write_file(path("fx.sfc"), image);
    ASSERT_EQ(cart_load(&g_mem, path("fx.sfc").c_str()), 1);
    ASSERT_TRUE(g_settings.has_superfx);
    cart_retry_deinterleave();
    // Block 2 now holds the former block 8, the same exchange as in the table test above. Block 0
    // has no bits to exchange and stays.
    EXPECT_EQ(g_mem.rom[2 * 0x8000], image[8 * 0x8000]);
    EXPECT_EQ(g_mem.rom[0], image[0]);
}

// ---- IPS -------------------------------------------------------------------

class Ips : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        // Fills 2 MB with bytes that follow from their offset, so a byte the patch left alone can
        // be told from one it wrote.
        for (u32 i = 0; i < 0x200000; i++) g_mem.rom[i] = fixture_tag(i);
    }
    // The total is passed by value and updated through its address, so the result is the image
    // size after the patch. complete, when given, receives whether the patch was applied whole.
    s32 apply(const Bytes& patch, bool had_header, s32 total, int* complete = nullptr) {
        FILE* f = fmemopen(const_cast<u8*>(patch.data()), patch.size(), "rb");
        int whole = cart_apply_ips_file(&g_mem, f, "game.ips", had_header, &total);
        if (complete) *complete = whole;
        fclose(f);
        return total;
    }
};

TEST_F(Ips, RecordsRunsAndGrowth) {
    IpsPatch p;
    // The last record starts past the 0x100000 bytes of the image and is two bytes long, so the
    // size grows to 0x180002.
    p.record(0x10, {1, 2, 3}).run(0x100, 4, 0xEE).record(0x180000, {9, 9}).eof();
    s32 total = apply(p.data, false, 0x100000);
    EXPECT_EQ(g_mem.rom[0x10], 1);
    EXPECT_EQ(g_mem.rom[0x12], 3);
    EXPECT_EQ(g_mem.rom[0x13], fixture_tag(0x13));
    EXPECT_EQ(g_mem.rom[0x103], 0xEE);
    EXPECT_EQ(g_mem.rom[0x104], fixture_tag(0x104));
    EXPECT_EQ(total, 0x180002);
}

TEST_F(Ips, OffsetsCountTheCopierHeader) {
    IpsPatch p;
    // Offset 0x200 becomes image offset 0 and 0x300 becomes 0x100. The record at 0x10 stands
    // between them to show that reading goes on after a dropped one.
    p.record(0x200, {0x77}).record(0x10, {0x55}).record(0x300, {0x66}).eof();
    apply(p.data, true, 0x100000);
    EXPECT_EQ(g_mem.rom[0], 0x77);
    EXPECT_EQ(g_mem.rom[0x100], 0x66);  // the record before the image was dropped
}

// A record made for an image with a copier header may start inside the
// header and run on into the image: the part inside the image applies.
TEST_F(Ips, RecordAcrossTheCopierHeaderAppliesItsImagePart) {
    IpsPatch p;
    // The run covers 0x1F0 to 0x20F, which is image bytes 0 to 0xF. The next record covers 0x1FE
    // to 0x201: its 1 and 2 fall into the header, while 3 and 4 land on image bytes 0 and 1, over
    // the run.
    p.run(0x1F0, 0x20, 0xEE).record(0x1FE, {1, 2, 3, 4}).record(0x100, {9}).eof();
    EXPECT_EQ(apply(p.data, true, 0x1000), 0x1000);
    EXPECT_EQ(g_mem.rom[0], 3);
    EXPECT_EQ(g_mem.rom[1], 4);
    EXPECT_EQ(g_mem.rom[2], 0xEE);
    EXPECT_EQ(g_mem.rom[0xF], 0xEE);
    EXPECT_EQ(g_mem.rom[0x10], fixture_tag(0x10));
    // Wholly in the header: nothing.
    EXPECT_EQ(g_mem.rom[0x100], fixture_tag(0x100));
}

TEST_F(Ips, Truncation) {
    // The length in the patch counts the copier header too: 0x100200 with a header leaves 0x100000
    // image bytes.
    struct { u32 length; bool header; s32 total; s32 expect; } cases[] = {
        {0x100000, false, 0x180000, 0x100000},
        {0x100200, true, 0x180000, 0x100000},
        {0x200000, false, 0x180000, 0x180000},  // never grows
        {0, false, 0x180000, 0x180000},         // would leave nothing
        {0x100, true, 0x180000, 0x180000},      // below the header: nothing either
    };
    for (auto& c : cases) {
        IpsPatch p;
        p.truncate(c.length);
        EXPECT_EQ(apply(p.data, c.header, c.total), c.expect) << std::hex << c.length;
    }
}

TEST_F(Ips, BadMagicCutOffRecordAndTheSixMegabyteLimit) {
    // The fifth letter is wrong, but a complete record writing 0x99 to 0x10 follows, so a reader
    // that ignored the mark would show at that byte.
    Bytes bad{'P', 'A', 'T', 'C', 'X', 0, 0, 0x10, 0, 1, 0x99};
    EXPECT_EQ(apply(bad, false, 0x1000), 0x1000);
    EXPECT_EQ(g_mem.rom[0x10], fixture_tag(0x10));

    // A patch cut short or reaching past the image limit: the records before
    // stay applied, the cut one not even in part, and the message says
    // which patch, where and why.
    struct Case {
        const char* what;
        Bytes patch;
        s32 total;
        u32 untouched;  // image offset of the record left out
        const char* message;
    };
    // The 5-byte mark and a first record of 3 offset, 2 length and 1 data bytes make 11, hence "at
    // byte 11" in the messages below.
    IpsPatch cut;
    cut.record(0x20, {5}).record(0x30, {6, 7, 8, 9});
    cut.data.resize(cut.data.size() - 2);
    IpsPatch far;
    // 0x5FFFFF + 2 ends one byte past 0x600000. The record at 0x50 is well formed but must not
    // apply, since the patch stops at the first record that fails.
    far.record(0x20, {5}).record(0x5FFFFF, {1, 2}).record(0x50, {3}).eof();
    IpsPatch short_run;
    short_run.record(0x20, {5});
    // A length of 0 announces a run. Its two-byte count follows, here 4, and then the fill byte
    // would come.
    short_run.data.insert(short_run.data.end(), {0, 0, 0x60, 0, 0, 0, 4});  // run without its fill byte
    IpsPatch far_run;
    far_run.record(0x20, {5}).run(0x5FFFF0, 0x20, 0xEE).eof();
    IpsPatch no_length;
    no_length.record(0x20, {5});
    no_length.data.insert(no_length.data.end(), {0, 0, 0x70, 0});
    const Case cases[] = {
        {"record cut short", cut.data, 0x21, 0x30,
         "IPS patch game.ips was cut\nat byte 11 (image offset 0x000030):\nthe file ends inside a record"},
        {"record past 6 MB", far.data, 0x1000, 0x50,
         "IPS patch game.ips was cut\nat byte 11 (image offset 0x5FFFFF):\na record reaches past 6 MB"},
        {"run without its fill", short_run.data, 0x1000, 0x60,
         "IPS patch game.ips was cut\nat byte 11 (image offset 0x000060):\nthe file ends inside a record"},
        {"run past 6 MB", far_run.data, 0x1000, 0x5FFFF0,
         "IPS patch game.ips was cut\nat byte 11 (image offset 0x5FFFF0):\na record reaches past 6 MB"},
        {"record without its length", no_length.data, 0x1000, 0x70,
         "IPS patch game.ips was cut\nat byte 11 (image offset 0x000070):\nthe file ends inside a record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without fresh tags byte 0x20 would still hold the 5 from the case before, and the check
        // on it would prove nothing.
        for (u32 i = 0; i < 0x200000; i++) g_mem.rom[i] = fixture_tag(i);
        // The tags end at 0x200000, so the value of this byte has to be noted before the patch
        // runs.
        const u8 far_byte = g_mem.rom[0x5FFFF0];
        g_host.messages.clear();
        int complete = -1;
        // The first case starts with only 0x10 bytes: the good record at 0x20 grows the image to
        // 0x21, and the cut one at 0x30 must not raise it further.
        EXPECT_EQ(apply(c.patch, false, c.total < 0x1000 ? 0x10 : 0x1000, &complete), c.total);
        EXPECT_EQ(complete, 0);
        EXPECT_EQ(g_mem.rom[0x20], 5);
        EXPECT_EQ(g_mem.rom[c.untouched], c.untouched == 0x5FFFF0 ? far_byte : fixture_tag(c.untouched));
        ASSERT_EQ(g_host.messages.size(), 1u);
        EXPECT_EQ(g_host.messages[0], c.message);
    }
    // A whole patch says nothing.
    IpsPatch whole;
    whole.record(0x20, {5}).eof();
    g_host.messages.clear();
    int complete = -1;
    apply(whole.data, false, 0x1000, &complete);
    EXPECT_EQ(complete, 1);
    EXPECT_TRUE(g_host.messages.empty());
}

TEST_F(CartLoad, PatchBesideTheWorkingDirectoryIsApplied) {
    Bytes image = game(0x40000);
    write_file(path("patched.smc"), with_copier_header(image));
    IpsPatch p;
    // Patch offsets count the copier header of the file, so image offset 0x1234 is written as
    // 0x1434.
    p.record(0x200 + 0x1234, {0xAB, 0xCD}).eof();
    write_file("./patched.ips", p.data);
    ASSERT_EQ(cart_load(&g_mem, path("patched.smc").c_str()), 1);
    EXPECT_EQ(g_mem.rom[0x1234], 0xAB);
    EXPECT_EQ(g_mem.rom[0x1235], 0xCD);
    EXPECT_EQ(g_mem.rom[0x1236], image[0x1236]);
}

}  // namespace
