// Cheat list: the cheat file, applying and removing patches, the code
// decoders and the memory search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cart_load.h"
#include "core/cheat.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Builds one record of the cheat file: flags, value, three address bytes with the lowest first,
// the saved byte, two bytes left 0 and 20 bytes of name. strnlen stops at 20, so a name of that
// length fills its field without a terminator.
Bytes record(u8 flags, u8 value, u32 address, u8 saved, const char* name) {
    Bytes r(kCheatRecordBytes, 0);
    r[0] = flags;
    r[1] = value;
    r[2] = static_cast<u8>(address);
    r[3] = static_cast<u8>(address >> 8);
    r[4] = static_cast<u8>(address >> 16);
    r[5] = saved;
    memcpy(r.data() + 8, name, strnlen(name, 20));
    return r;
}

class Cheats : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = make_scratch_dir("cheats");
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        ASSERT_TRUE(gfx_init());
        // LoROM with battery RAM; the program loops without touching memory.
        FixtureHeader header;
        header.cart_type = 0x02;
        header.sram_size_code = 0x03;
        Bytes image = fixture_image(0x40000, header);
        const u8 program[] = {0x18, 0xFB, 0x80, 0xFE};  // CLC / XCE / BRA self
        memcpy(image.data(), program, sizeof program);
        const std::string rom = dir + "/game.sfc";
        write_file(rom, image);
        ASSERT_TRUE(cart_load(&g_mem, rom.c_str()));
        // Emptied after the load, so that a test sees only its own entries, whatever the load may
        // have left in the list.
        g_cheats.count = 0;
        g_settings.cheats_on = 0;
    }
    std::string path(const char* name) const { return dir + "/" + name; }
};

TEST_F(Cheats, FileRoundTrip) {
    ASSERT_EQ(cheat_add(0x7E0100, 0x11, false), 1);
    ASSERT_EQ(cheat_add(0x808000, 0x22, true), 1);
    strcpy(g_cheats.entries[0].name, "infinite lives");
    // 20 characters, one more than a saved record keeps. The last byte of the field is written as
    // 0, so the name comes back as "a name of twenty ch".
    strcpy(g_cheats.entries[1].name, "a name of twenty chr");
    cheat_disable(1);
    ASSERT_EQ(cheat_file_save(path("game.cht").c_str()), 1);
    Bytes file = read_file(path("game.cht"));
    ASSERT_EQ(file.size(), 2 * kCheatRecordBytes);
    // Only the first record carries these two marker bytes; the second has 0 in byte 6.
    EXPECT_EQ(file[6], 0xFE);
    EXPECT_EQ(file[7], 0xFC);
    EXPECT_EQ(file[kCheatRecordBytes + 6], 0);
    EXPECT_EQ(file[kCheatRecordBytes + 0], CheatFileDisabled | CheatFileSavedValid);
    EXPECT_EQ(file[kCheatRecordBytes + 8 + 19], 0);  // 19 characters and a zero

    const CheatList before = g_cheats;
    g_cheats.count = 0;
    ASSERT_EQ(cheat_file_load(path("game.cht").c_str()), 1);
    ASSERT_EQ(g_cheats.count, 2u);
    for (u32 i = 0; i < 2; i++) {
        const CheatEntry& a = before.entries[i];
        const CheatEntry& b = g_cheats.entries[i];
        EXPECT_EQ(a.address, b.address);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.saved_valid, b.saved_valid);
        EXPECT_EQ(a.saved_byte, b.saved_byte);
    }
    EXPECT_STREQ(g_cheats.entries[0].name, "infinite lives");
    EXPECT_STREQ(g_cheats.entries[1].name, "a name of twenty ch");

    // An empty list removes the file.
    g_cheats.count = 0;
    EXPECT_EQ(cheat_file_save(path("game.cht").c_str()), 1);
    EXPECT_FALSE(file_exists(path("game.cht")));
}

TEST_F(Cheats, HandMadeFiles) {
    struct Case {
        const char* what;
        Bytes data;
        u32 count;
    };
    Bytes eighty;
    for (int i = 0; i < 80; i++) {
        Bytes r = record(0, static_cast<u8>(i), 0x7E0000 + i, 0, "x");
        eighty.insert(eighty.end(), r.begin(), r.end());
    }
    Bytes partial = record(0, 1, 0x7E0000, 0, "one");
    // The 10 extra bytes begin a second record that never completes; only the whole one may count.
    partial.resize(kCheatRecordBytes + 10, 0xAA);  // a second record cut short
    const Case cases[] = {
        {"80 records", eighty, 75},
        {"shorter than a record", Bytes(27, 0xFF), 0},
        {"empty file", Bytes(), 0},
        {"trailing part of a record", partial, 1},
    };
    // Each load replaces the list: the 75 entries of the first case are gone after the next file,
    // whose 27 bytes are too few for one record. A missing file returns 0 but empties the list as
    // well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("t.cht"), c.data);
        EXPECT_EQ(cheat_file_load(path("t.cht").c_str()), 1);
        EXPECT_EQ(g_cheats.count, c.count);
    }
    EXPECT_EQ(cheat_file_load(path("missing.cht").c_str()), 0);
    EXPECT_EQ(g_cheats.count, 0u);

    // Flags, the little-endian address and a name without its terminator.
    Bytes two = record(CheatFileDisabled, 0x42, 0x123456, 0x77, "twenty characters!!!");
    // 0xF3 sets bits other than the two known flags. They have to be ignored, so the entry comes
    // out enabled and with a valid saved byte.
    Bytes second = record(CheatFileSavedValid | 0xF3, 0x01, 0x7E0010, 0x99, "");
    two.insert(two.end(), second.begin(), second.end());
    write_file(path("t.cht"), two);
    ASSERT_EQ(cheat_file_load(path("t.cht").c_str()), 1);
    ASSERT_EQ(g_cheats.count, 2u);
    const CheatEntry& a = g_cheats.entries[0];
    EXPECT_EQ(a.enabled, 0);
    EXPECT_EQ(a.saved_valid, 0);
    EXPECT_EQ(a.address, 0x123456u);
    EXPECT_EQ(a.value, 0x42);
    // The name fills its 20 bytes in the file, so the loader has to supply the terminator in
    // memory.
    EXPECT_STREQ(a.name, "twenty characters!!!");
    const CheatEntry& b = g_cheats.entries[1];
    EXPECT_EQ(b.enabled, 1);
    EXPECT_EQ(b.saved_valid, 1);
    EXPECT_EQ(b.saved_byte, 0x99);
}

TEST_F(Cheats, ApplyOnlyWithCheatsOn) {
    g_mem.work_ram[0x100] = 0x01;
    g_mem.sram[0x10] = 0x02;
    ASSERT_EQ(cheat_add(0x7E0100, 0xA1, false), 1);  // work RAM: host memory
    ASSERT_EQ(cheat_add(0x700010, 0xA2, false), 1);  // save RAM: through the bus
    // This is byte 4 of the image, just behind the four program bytes, so the patch does not
    // change the code that runs.
    ASSERT_EQ(cheat_add(0x008004, 0xA3, false), 1);  // ROM: host memory too
    ASSERT_EQ(cheat_add(0x7E0101, 0xA4, false), 1);
    cheat_disable(3);

    // With the setting off, neither the direct call nor the end of a frame may write a value.
    cheat_apply_all();
    cpu_run_frame();
    EXPECT_EQ(g_mem.work_ram[0x100], 0x01);
    EXPECT_EQ(g_mem.sram[0x10], 0x02);

    g_settings.cheats_on = 1;
    g_cpu.save_ram_written = 0;
    const u8 rom_byte = g_mem.rom[4];
    cpu_run_frame();  // the frame's end applies them
    EXPECT_EQ(g_mem.work_ram[0x100], 0xA1);
    EXPECT_EQ(g_mem.sram[0x10], 0xA2);
    EXPECT_EQ(g_cpu.save_ram_written, 1);
    EXPECT_EQ(g_mem.rom[4], 0xA3);
    EXPECT_NE(g_mem.work_ram[0x101], 0xA4);  // disabled
    EXPECT_EQ(g_cheats.entries[0].saved_byte, 0x01);
    EXPECT_EQ(g_cheats.entries[2].saved_byte, rom_byte);

    // Later frames keep the first saved bytes; removing puts them back.
    g_mem.work_ram[0x100] = 0x05;
    // Work RAM now holds 0x05, as if the game had written it. The frame puts 0xA1 back but must
    // not save the 5, because removal has to restore the 0x01 found first.
    cpu_run_frame();
    EXPECT_EQ(g_mem.work_ram[0x100], 0xA1);
    cheat_remove_all();
    EXPECT_EQ(g_mem.work_ram[0x100], 0x01);
    EXPECT_EQ(g_mem.sram[0x10], 0x02);
    EXPECT_EQ(g_mem.rom[4], rom_byte);
}

TEST_F(Cheats, ListOperations) {
    for (u32 i = 0; i < kCheatMax; i++) ASSERT_EQ(cheat_add(0x7E0200 + i, static_cast<u8>(i), false), 1);
    EXPECT_EQ(cheat_add(0x7E0000, 1, false), 0);
    EXPECT_EQ(g_cheats.count, kCheatMax);

    g_settings.cheats_on = 1;
    // Puts a known byte under each cheat before the first apply, so a restored address shows 0xEE.
    memset(g_mem.work_ram + 0x200, 0xEE, kCheatMax);
    cheat_apply_all();
    EXPECT_EQ(g_mem.work_ram[0x205], 5);
    // Deleting one entry takes its effect away and keeps the others.
    cheat_delete(5);
    EXPECT_EQ(g_mem.work_ram[0x205], 0xEE);
    EXPECT_EQ(g_cheats.count, kCheatMax - 1);
    // The entries behind the deleted one move down by one, so index 5 now holds the cheat for
    // 0x7E0206.
    EXPECT_EQ(g_cheats.entries[5].address, 0x7E0206u);
    cheat_disable(0);
    EXPECT_EQ(g_mem.work_ram[0x200], 0xEE);
    EXPECT_EQ(g_cheats.entries[0].enabled, 0);
    // Enabling writes at once, without a frame: entry 0 has the value 0, which replaces 0xEE.
    cheat_enable(0);
    EXPECT_EQ(g_mem.work_ram[0x200], 0);
    // Indices past the list change nothing.
    for (u32 bad : {kCheatMax - 1, kCheatMax, 1000u, 0xFFFFFFFFu}) {
        // After the deletion kCheatMax - 1 is the first index past the list, so the loop tests the
        // edge as well as far values.
        cheat_apply(bad);
        cheat_remove(bad);
        cheat_enable(bad);
        cheat_disable(bad);
        cheat_delete(bad);
    }
    EXPECT_EQ(g_cheats.count, kCheatMax - 1);
    cheat_delete_all();
    EXPECT_EQ(g_cheats.count, 0u);
    EXPECT_EQ(g_mem.work_ram[0x201], 0xEE);
}

// Addresses anywhere in the 24-bit space, including I/O and unmapped
// banks, and address bits above 24: applied through the bus, never outside
// the machine's memory.
TEST_F(Cheats, HostileRecords) {
    Bytes file;
    const u32 addresses[] = {0xFFFFFF, 0x002100, 0x004200, 0x00420B, 0x7FFFFF, 0x700000, 0x3FFFFF, 0x000000};
    for (u32 a : addresses) {
        // With the other flag bits set, the record is enabled and claims a valid saved byte of 0,
        // which removal then has to write back to the same address.
        Bytes r = record(0xFF & ~CheatFileDisabled, 0xFF, a, 0, "\xff\xfe\xfd");
        file.insert(file.end(), r.begin(), r.end());
    }
    write_file(path("h.cht"), file);
    ASSERT_EQ(cheat_file_load(path("h.cht").c_str()), 1);
    // A record has three address bytes, so a file cannot produce an address this large.
    g_cheats.entries[0].address = 0xFF123456;  // set in memory, not from a file
    g_settings.cheats_on = 1;
    // No value is checked from here on; the test passes when three frames of applying, the removal
    // and one more frame run to the end.
    for (int f = 0; f < 3; f++) cpu_run_frame();
    cheat_remove_all();
    cpu_run_frame();
}

TEST(CheatCodes, Decoders) {
    u32 address = 0;
    u8 value = 0;
    // The decoders return null on success and the message text on failure. Here the first six
    // digits are the address and the last two the value.
    EXPECT_EQ(cheat_decode_action_replay("7E0DBF63", &address, &value), nullptr);
    EXPECT_EQ(address, 0x7E0DBFu);
    EXPECT_EQ(value, 0x63);
    const char* ar_error = "Invalid Pro Action Replay code - should be 8 hex digits in length.";
    EXPECT_STREQ(cheat_decode_action_replay("7E0DBF6", &address, &value), ar_error);
    EXPECT_STREQ(cheat_decode_action_replay("7E0DBF6G", &address, &value), ar_error);

    bool sram = false;
    u8 count = 0, bytes[3] = {};
    // The first five digits are the address, then come the pairs 56 and 78. The pair 9Z is not hex
    // and ends the list at two bytes; the final 1 selects save RAM.
    EXPECT_EQ(cheat_decode_gold_finger("1234A56789ZZZ1", &address, &sram, &count, bytes), nullptr);
    EXPECT_EQ(address, 0x1234Au);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x78);
    EXPECT_TRUE(sram);
    EXPECT_STREQ(cheat_decode_gold_finger("1234A567", &address, &sram, &count, bytes),
                 "Invalid Gold Finger code should be 14 hex digits in length.");
    EXPECT_STREQ(cheat_decode_gold_finger("X234A56789ABC0", &address, &sram, &count, bytes),
                 "Invalid Gold Finger code.");

    EXPECT_STREQ(cheat_decode_game_genie("DD62", &address, &value),
                 "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.");
    // The length is right, but the fifth character has to be a hyphen.
    EXPECT_STREQ(cheat_decode_game_genie("DD62+6DAD", &address, &value),
                 "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.");
    EXPECT_STREQ(cheat_decode_game_genie("DG62-6DAD", &address, &value),
                 "Invalid hex-character in Game Genie(tm) code");

    // The code digits translate through the device's alphabet ('D' is 0,
    // 'F' is 1, ...): the value is the first two, and each of the other 24
    // bits lands on its own address bit.
    const char alphabet[] = "DF4709156BC8A23E";
    u32 seen = 0;
    for (int bit = 0; bit < 24; bit++) {
        // The top byte stays 0x4B while one lower bit is set. Bit 0 gives 0x4B000001, written
        // "08DD-DDDF", because 4 is written as '0' and 0xB as '8'.
        u32 number = 0x4B000000u | (1u << bit);
        char code[10];
        for (int d = 0, at = 0; d < 8; d++) {
            if (d == 4) code[at++] = '-';
            code[at++] = alphabet[(number >> (28 - 4 * d)) & 15];
        }
        code[9] = 0;
        ASSERT_EQ(cheat_decode_game_genie(code, &address, &value), nullptr) << code;
        EXPECT_EQ(value, 0x4B);
        ASSERT_EQ(__builtin_popcount(address), 1) << code;
        seen |= address;
    }
    // 24 codes gave one address bit each and together they fill 24 bits, so no two codes share a
    // bit.
    EXPECT_EQ(seen, 0xFFFFFFu);
    // All zero digits: value 0, address 0; lower case is accepted.
    ASSERT_EQ(cheat_decode_game_genie("dddd-dddd", &address, &value), nullptr);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(cheat_is_hex("09afAF", 6), 1);
    EXPECT_EQ(cheat_is_hex("09afAG", 6), 0);
    // With a length of 0 there is no character to object to, so the answer is yes.
    EXPECT_EQ(cheat_is_hex("12", 0), 1);
}

TEST_F(Cheats, Search) {
    cheat_search_start();
    g_mem.work_ram[0x1234] += 3;
    g_mem.work_ram[0x0010] -= 1;
    // Compares memory with its state at the start of the search. Only the raised byte passes; the
    // lowered one and the unchanged ones drop out.
    cheat_search_compare(CheatGreater, 1, false);
    char buffer[4096] = {};
    FILE* out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    u32 found = cheat_search_print(out);
    // Output can stay in the stream's own buffer until it is closed, so buffer is read only
    // afterwards.
    fclose(out);
    EXPECT_EQ(found, 1u);
    char expected[64];
    snprintf(expected, sizeof expected, "WRAM: 01234: %02x\n", g_mem.work_ram[0x1234]);
    EXPECT_STREQ(buffer, expected);

    // Signed 16-bit values: $8000 is below zero, $0080 is not.
    cheat_search_start();
    g_mem.work_ram[0x300] = 0x00;
    g_mem.work_ram[0x301] = 0x80;
    g_mem.work_ram[0x400] = 0x80;
    g_mem.work_ram[0x401] = 0x00;
    // Read with the low byte first, 0x300 holds 0x8000, which is -32768 and passes. 0x400 holds
    // 0x0080, which is 128 and drops out.
    cheat_search_compare_value(CheatLess, 2, true, 0);
    // Narrows what the first comparison left, this time unsigned, so 0x8000 counts as 32768.
    cheat_search_compare_value(CheatEqual, 2, false, 0x8000);
    out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    found = cheat_search_print(out);
    fclose(out);
    EXPECT_EQ(found, 1u);
    EXPECT_STREQ(buffer, "WRAM: 00300: 00\n");
}

}  // namespace
