// Synthetic cartridge images and companion files for the loader tests:
// images of chosen sizes with a chosen header, copier headers, split sets,
// zip archives, interleaved images and IPS patches.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"
#include "support/files.h"

struct FixtureHeader {
    bool hirom = false;  // header at 0xFFB0 instead of 0x7FB0
    std::string title = "FIXTURE GAME";
    u8 map_mode = 0x20;
    u8 cart_type = 0x00;
    u8 rom_size_code = 0x09;
    u8 sram_size_code = 0x00;
    u8 country = 0x01;
    u8 fixed = 0x33;  // the byte after the country
    std::string game_code = "AFXE";
    std::string maker = "01";
    u16 reset_vector = 0x8000;
    bool good_checksum = true;
};

// A byte that tells its image offset apart from its neighbours'.
u8 fixture_tag(u32 offset);
// An image of `size` bytes of fixture_tag, the header written, the checksum
// fixed up (or deliberately wrong).
Bytes fixture_image(u32 size, const FixtureHeader& header);
// Writes the header (and checksum) into an existing image.
void fixture_write_header(Bytes& image, const FixtureHeader& header);
// The checksum as the console's convention sums the image.
u16 fixture_checksum(const Bytes& image);

Bytes with_copier_header(const Bytes& image);

// Splits `image` into parts of `part_size` written as `stem` + names[i].
void write_split_set(const std::string& dir, const std::vector<std::string>& names, const Bytes& image,
                     u32 part_size, bool copier_headers);

// Zip archive of (entry name, data) in the given order; `stored` keeps the
// data uncompressed so a test can damage it in place; `comment` is the
// archive's own comment at its very end.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries,
               bool stored = false, const std::string& comment = "");

// The interleaved order the loader undoes (halves of each 64 KB swapped out).
Bytes interleave(const Bytes& image);

// IPS patch builder.
constexpr u8 kIpsMagic[5] = {'P', 'A', 'T', 'C', 'H'};
struct IpsPatch {
    Bytes data = Bytes(kIpsMagic, kIpsMagic + 5);
    IpsPatch& record(u32 offset, const Bytes& bytes);
    IpsPatch& run(u32 offset, u16 count, u8 fill);
    IpsPatch& eof();
    IpsPatch& truncate(u32 length);  // "EOF" and a new length
};

u32 crc32_of(const Bytes& data);
