/*
 * Builds repeatable test data in memory and writes some of it to disk. An image starts as tags
 * derived from offsets, then takes a header whose checksum is computed over the otherwise finished
 * bytes. The patch builder appends to its own buffer and returns itself, so calls chain in file
 * order and the end marker comes last.
 */
#include "support/cart_fixture.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

// The multiplication wraps modulo 2^32; offset 1 gives 0x9E ^ 0 ^ 1 = 0x9F.
u8 fixture_tag(u32 offset) {
    u32 x = offset * 2654435761u;
    return static_cast<u8>((x >> 24) ^ (offset >> 15) ^ offset);
}

u16 fixture_checksum(const Bytes& image) {
    u32 size = static_cast<u32>(image.size());
    if (size == 0) return 0;
    u32 p = 1;
    while (p * 2 <= size) p *= 2;
    u32 sum = 0;
    for (u32 i = 0; i < p; i++) sum += image[i];
    // The tail past the largest power of two is weighted as if repeated to fill another p bytes:
    // for 3 MB, p is 2 MB, r is 1 MB, and the tail counts twice.
    u32 r = size - p;
    if (r) {
        u32 rest = 0;
        for (u32 i = p; i < size; i++) rest += image[i];
        sum += (p / r) * rest;
    }
    return static_cast<u16>(sum);
}

void fixture_write_header(Bytes& image, const FixtureHeader& h) {
    u32 base = h.hirom ? 0xFFB0 : 0x7FB0;
    if (image.size() < base + 0x50) image.resize(base + 0x50, 0);
    // Taken only after the resize, since growing the image can move its buffer.
    u8* p = image.data() + base;
    memset(p, ' ', 2 + 4);
    memcpy(p, h.maker.data(), h.maker.size() < 2 ? h.maker.size() : 2);
    memcpy(p + 2, h.game_code.data(), h.game_code.size() < 4 ? h.game_code.size() : 4);
    memset(p + 0x10, ' ', 21);
    memcpy(p + 0x10, h.title.data(), h.title.size() < 21 ? h.title.size() : 21);
    p[0x25] = h.map_mode;
    p[0x26] = h.cart_type;
    p[0x27] = h.rom_size_code;
    p[0x28] = h.sram_size_code;
    p[0x29] = h.country;
    p[0x2A] = h.fixed;
    p[0x4C] = static_cast<u8>(h.reset_vector);
    p[0x4D] = static_cast<u8>(h.reset_vector >> 8);
    // Checksum and complement always add up to 0x1FE, so the sum does not
    // depend on the values written last.
    p[0x2C] = 0xFF; p[0x2D] = 0xFF; p[0x2E] = 0; p[0x2F] = 0;
    u16 sum = fixture_checksum(image);
    // The complement is derived after this bump, so the stored pair still matches itself and
    // disagrees only with the image.
    if (!h.good_checksum) sum = static_cast<u16>(sum + 1);
    u16 complement = static_cast<u16>(~sum);
    p[0x2C] = static_cast<u8>(complement);
    p[0x2D] = static_cast<u8>(complement >> 8);
    p[0x2E] = static_cast<u8>(sum);
    p[0x2F] = static_cast<u8>(sum >> 8);
}

Bytes fixture_image(u32 size, const FixtureHeader& header) {
    Bytes image(size);
    for (u32 i = 0; i < size; i++) image[i] = fixture_tag(i);
    // Smaller images stay pure tags, because writing the header would grow them past the requested
    // size.
    if (size >= (header.hirom ? 0x10000u : 0x8000u)) fixture_write_header(image, header);
    return image;
}

Bytes with_copier_header(const Bytes& image) {
    Bytes out(512 + image.size(), 0);
    std::copy(image.begin(), image.end(), out.begin() + 512);
    return out;
}

void write_split_set(const std::string& dir, const std::vector<std::string>& names, const Bytes& image,
                     u32 part_size, bool copier_headers) {
    for (size_t i = 0; i < names.size(); i++) {
        size_t from = i * part_size;
        // Surplus names get no file: 0x18000 bytes in parts of 0x10000 fill two names, the second
        // with 0x8000 bytes.
        if (from >= image.size()) break;
        size_t to = from + part_size < image.size() ? from + part_size : image.size();
        Bytes part(image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(to));
        write_file(dir + "/" + names[i], copier_headers ? with_copier_header(part) : part);
    }
}

void write_zip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries, bool stored,
               const std::string& comment) {
    zipFile z = zipOpen(path.c_str(), 0);
    if (!z) return;
    for (const auto& e : entries) {
        zip_fileinfo info;
        memset(&info, 0, sizeof info);
        zipOpenNewFileInZip(z, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            stored ? 0 : Z_DEFLATED, stored ? 0 : 1);
        if (!e.second.empty()) zipWriteInFileInZip(z, e.second.data(), static_cast<unsigned>(e.second.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, comment.empty() ? nullptr : comment.c_str());
}

Bytes interleave(const Bytes& image) {
    const u32 block = 0x8000;
    u32 u = static_cast<u32>(image.size()) >> 16;
    Bytes out(image);
    for (u32 j = 0; j < u; j++) {
        // Lower halves go to the back, upper halves to the front: blocks 0 1 2 3 become 1 3 0 2.
        // Reading from the untouched input avoids overwriting unread blocks, and bytes past the
        // last full 64 KB stay in place.
        memcpy(out.data() + (u + j) * block, image.data() + 2 * j * block, block);
        memcpy(out.data() + j * block, image.data() + (2 * j + 1) * block, block);
    }
    return out;
}

namespace {
// Appends the low n bytes of value, highest first, as IPS fields need; higher bits are dropped.
void put(Bytes& d, u32 value, int n) {
    for (int i = n - 1; i >= 0; i--) d.push_back(static_cast<u8>(value >> (8 * i)));
}
}  // namespace

// Needs 1 to 65535 bytes, since a zero size field marks a run instead.
IpsPatch& IpsPatch::record(u32 offset, const Bytes& bytes) {
    put(data, offset, 3);
    put(data, static_cast<u32>(bytes.size()), 2);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}

IpsPatch& IpsPatch::run(u32 offset, u16 count, u8 fill) {
    put(data, offset, 3);
    put(data, 0, 2);
    put(data, count, 2);
    data.push_back(fill);
    return *this;
}

IpsPatch& IpsPatch::eof() {
    put(data, 0x454F46, 3);
    return *this;
}

IpsPatch& IpsPatch::truncate(u32 length) {
    eof();
    put(data, length, 3);
    return *this;
}

// Bitwise CRC-32 with the reflected polynomial, the same checksum zip uses; empty data gives 0.
u32 crc32_of(const Bytes& data) {
    u32 crc = 0xFFFFFFFFu;
    for (u8 b : data) {
        crc ^= b;
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}
