// S-DD1: bank sets over the ROM, and the decompressor checked against an
// encoder of the same context model written here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "chips/sdd1.h"
#include "core/bus.h"
#include "core/dma.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

// Probability states: code number, next after a full MPS run, next after an LPS.
const u8 kCode[33] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                      4, 4, 5, 5, 6, 6, 7, 7, 0, 1, 2, 3, 4, 5, 6, 7};
const u8 kNextMps[33] = {25, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 20, 21, 22, 23, 24, 24, 26, 27, 28, 29, 30, 31, 32, 24};
const u8 kNextLps[33] = {25, 1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 1,  2,  4,  8,  12, 16, 18, 22};

u32 run_table(u32 k) {
    u32 r = 0;
    for (u32 b = 0; b < 7; b++) r |= ((k >> b) & 1) << (6 - b);
    return 128 - r;
}

// Encodes `data` for header bits `header` (plane type in bits 7-6, context
// choice in bits 5-4). Runs are shared by code number across contexts, so each
// run's code word is reserved when the run starts and filled when it ends.
struct Encoder {
    u32 type, high, low;
    u32 hist[8] = {};
    u8 state[32] = {};
    u8 mps[32] = {};
    struct Word {
        u32 code, lps, count;
    };
    std::vector<Word> words;
    int open[8];  // index of the code's unfinished run, -1 when none
    u32 len[8] = {};

    explicit Encoder(u8 header) : type(header >> 6) {
        static const u32 masks[4][2] = {{448, 1}, {384, 1}, {192, 1}, {384, 3}};
        high = masks[(header >> 4) & 3][0];
        low = masks[(header >> 4) & 3][1];
        for (int& o : open) o = -1;
    }

    void bit(u32 p, u32 b) {
        u32 h = hist[p];
        u32 ctx = (h & low) | (p & 1) << 4 | (h & high) >> 5;
        u32 s = state[ctx], c = kCode[s];
        if (open[c] < 0) {
            open[c] = static_cast<int>(words.size());
            words.push_back({c, 0, 0});
            len[c] = 0;
        }
        if (b == mps[ctx]) {
            if (++len[c] == (1u << c)) {
                open[c] = -1;
                state[ctx] = kNextMps[s];
            }
        } else {
            words[open[c]].lps = 1;
            words[open[c]].count = len[c] + 1;
            open[c] = -1;
            state[ctx] = kNextLps[s];
            if (s <= 1) mps[ctx] ^= 1;
        }
        hist[p] = h << 1 | b;
    }

    void pair(const std::vector<u8>& d, size_t i, u32 e) {
        u8 a = d[i], b = i + 1 < d.size() ? d[i + 1] : 0;
        for (int x = 7; x >= 0; x--) {
            bit(e, a >> x & 1);
            bit(e + 1, b >> x & 1);
        }
    }

    std::vector<u8> encode(u8 header, const std::vector<u8>& d) {
        if (type == 3) {
            for (u8 v : d)
                for (u32 p = 0; p < 8; p++) bit(p, v >> p & 1);
        } else {
            u32 e = 0;
            for (size_t i = 0, n = 0; i < d.size(); i += 2) {
                pair(d, i, e);
                if (type != 0 && ++n % 8 == 0) e = type == 1 ? (e + 2) & 7 : e ^ 2;
            }
        }
        std::vector<u32> bits;
        for (const Word& w : words) {
            bits.push_back(w.lps);
            if (!w.lps) continue;
            u32 v = 0;
            while (run_table((0x7Fu >> w.code) | v << (7 - w.code)) != w.count) v++;
            for (int x = static_cast<int>(w.code) - 1; x >= 0; x--) bits.push_back(v >> x & 1);
        }
        // The stream starts at bit 3 of the header byte, most significant first.
        std::vector<u8> out((bits.size() + 4) / 8 + 2, 0);
        out[0] = header & 0xF0;
        for (size_t i = 0; i < bits.size(); i++) {
            size_t pos = i + 4;
            out[pos / 8] |= static_cast<u8>(bits[i] << (7 - pos % 8));
        }
        return out;
    }
};

std::vector<u8> compress(u8 header, const std::vector<u8>& data) {
    Encoder e(header);
    return e.encode(header, data);
}

std::vector<u8> unpack(const std::vector<u8>& stream, u32 length) {
    std::vector<u8> out(length ? length : 0x10000);
    sdd1_unpack_bounded(out.data(), stream.data(), stream.size(), length);
    return out;
}

std::vector<u8> random_bytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v(n);
    for (u8& b : v) b = static_cast<u8>(rng());
    return v;
}

// Tiles of few colours with repeated rows: what the games compress.
std::vector<u8> tile_like(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v(n);
    u8 row = 0;
    for (size_t i = 0; i < n; i++) {
        if (rng() % 5 == 0) row = static_cast<u8>(rng() % 3 == 0 ? rng() : (row << 1 | (rng() & 1)));
        v[i] = (i % 32 < 16) ? row : static_cast<u8>(~row);
    }
    return v;
}

TEST(Sdd1Unpack, RoundTripEveryPlaneTypeAndContextChoice) {
    const size_t lengths[] = {1, 2, 15, 16, 17, 33, 255, 1024, 5000};
    for (u32 type = 0; type < 4; type++)
        for (u32 ctx = 0; ctx < 4; ctx++) {
            u8 header = static_cast<u8>(type << 6 | ctx << 4);
            for (size_t n : lengths)
                for (int kind = 0; kind < 3; kind++) {
                    std::vector<u8> data = kind == 0   ? random_bytes(n, static_cast<u32>(n + type))
                                           : kind == 1 ? tile_like(n, static_cast<u32>(n * 7 + ctx))
                                                       : std::vector<u8>(n, 0x5A);
                    std::vector<u8> got = unpack(compress(header, data), static_cast<u32>(n));
                    ASSERT_EQ(got, data) << "header " << int(header) << " length " << n
                                         << " kind " << kind;
                }
        }
}

TEST(Sdd1Unpack, LengthZeroMeansWholeBank) {
    for (u8 header : {0x00, 0x50, 0xA0, 0xF0}) {
        std::vector<u8> data = tile_like(0x10000, header);
        EXPECT_EQ(unpack(compress(header, data), 0), data) << int(header);
    }
}

TEST(Sdd1Unpack, HandDecodedStreams) {
    // First bit flagged with a code-0 LPS: context 0 of plane 0 swaps its MPS
    // to 1, every later run is a full MPS run, so plane 0 alternates 1,0 (the
    // two contexts its history selects) and plane 1 stays 0.
    const u8 lps_first[] = {0x08, 0x00, 0x00, 0x00};
    u8 out[3] = {0xEE, 0xEE, 0xEE};
    sdd1_unpack_bounded(out, lps_first, sizeof lps_first, 2);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0xEE);
    // An odd length ends after the plane-0 byte of the last pair.
    memset(out, 0xEE, sizeof out);
    sdd1_unpack_bounded(out, lps_first, sizeof lps_first, 1);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xEE);
    // The same first bit in the eight-plane type: the even planes share
    // context 0 (MPS now 1), the odd planes context 16 (MPS 0).
    const u8 planar[] = {0xC8, 0x00, 0x00};
    sdd1_unpack_bounded(out, planar, sizeof planar, 1);
    EXPECT_EQ(out[0], 0x55);
}

TEST(Sdd1Unpack, LongMpsRunsCostFewBits) {
    // Zeros climb to code 7, whose complete runs are 128 bits per flag bit.
    std::vector<u8> zeros(0x10000, 0);
    std::vector<u8> stream = compress(0x00, zeros);
    EXPECT_LT(stream.size(), 600u);
    EXPECT_EQ(unpack(stream, 0), zeros);
    // The all-zero stream is exactly this data.
    std::vector<u8> nothing(4, 0);
    EXPECT_EQ(unpack(nothing, 0), zeros);
}

TEST(Sdd1Unpack, InputNeverReadPastItsArea) {
    // A truncated stream decodes as if followed by zero bytes; the exact-size
    // buffer lets the sanitizer see any overrun.
    std::vector<u8> data = random_bytes(4000, 9);
    std::vector<u8> stream = compress(0x40, data);
    std::vector<u8> cut(stream.begin(), stream.begin() + 100);
    std::vector<u8> padded = cut;
    padded.resize(stream.size() + 16, 0);
    EXPECT_EQ(unpack(cut, 4000), unpack(padded, 4000));
    EXPECT_EQ(unpack(std::vector<u8>(), 64), unpack(std::vector<u8>(8, 0), 64));

    // Through the DMA entry the bound is the memory area of the source: a
    // stream at the very end of the ROM buffer decodes without overrun, and
    // a pointer outside the emulated memory reads nothing.
    test_machine_init();
    u8* end = g_rom_buffer + kRomBufferSize;
    memcpy(end - cut.size(), cut.data(), cut.size());
    std::vector<u8> got(0x10000);
    sdd1_unpack(got.data(), end - cut.size(), 0);
    std::vector<u8> expect = unpack(cut, 0);
    EXPECT_EQ(got, expect);
    sdd1_unpack(got.data(), stream.data(), 64);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 64, unpack(std::vector<u8>(), 64).begin()));
}

TEST(Sdd1Unpack, ByteAtATimeMatchesWholeTransfer) {
    for (u8 header : {0x00, 0x60, 0x90, 0xE0}) {
        std::vector<u8> data = tile_like(300, header);
        std::vector<u8> stream = compress(header, data);
        sdd1_begin_stream(stream.data(), stream.size());
        std::vector<u8> got(data.size());
        for (u8& b : got) b = sdd1_decode_byte();
        EXPECT_EQ(got, data) << int(header);
    }
}

// A DMA from a bank set with the chip's enable bit decompresses the source
// on the way to the B bus.
TEST(Sdd1Dma, DecompressesTheSourceIntoTheTransfer) {
    test_machine_init();
    memset(g_mem.register_image, 0, kRegisterImageSize);
    memset(g_mem.work_ram, 0, kWorkRamSize);
    ppu_reset();
    dma_reset();
    g_cpu.next_event = 0x7FFFFFFF;
    g_cpu.apu_mode = SoundOff;
    for (u32 b = 2; b < 4; b++) test_map_block(b, region_entry(RegionPpuIo), region_entry(RegionPpuIo), 6, 0);
    for (u32 b = 4; b < 6; b++) test_map_block(b, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
    g_settings.has_sdd1 = 1;
    g_settings.sdd1_decompress = 1;
    sdd1_reset();
    std::vector<u8> data = tile_like(0x300, 3);
    std::vector<u8> stream = compress(0x10, data);
    // $D0:2345 lies in bank set 1, ROM chunk 1.
    memcpy(g_mem.rom + 0x102345, stream.data(), stream.size());
    auto w = [](u16 a, u8 v) { bus_write_byte(v, a); };
    w(0x2181, 0), w(0x2182, 0), w(0x2183, 0);
    w(0x4801, 0x01);
    const u8 regs[7] = {0x08, 0x80, 0x45, 0x23, 0xD0, 0x00, 0x03};
    for (u32 i = 0; i < 7; i++) w(static_cast<u16>(0x4300 + i), regs[i]);
    w(0x420B, 0x01);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), g_mem.work_ram));
    EXPECT_EQ(g_mem.register_image[0x4801], 0);
    g_settings.has_sdd1 = g_settings.sdd1_decompress = 0;
}

TEST(Sdd1Banks, ResetAndBankSetsMapOneMegabyteChunks) {
    test_machine_init();
    u8* rom = g_mem.rom;
    g_mem.register_image[0x4800] = g_mem.register_image[0x4803] = 0x55;
    sdd1_reset();
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(g_mem.register_image[0x4800 + i], 0);
        EXPECT_EQ(g_mem.register_image[0x4804 + i], i);
    }
    struct Case {
        u32 address;
        u32 offset;
    } after_reset[] = {{0xC00000, 0}, {0xCFFFFF, 0xFFFFF}, {0xD51234, 0x151234}, {0xFF8000, 0x3F8000}};
    for (const Case& c : after_reset) EXPECT_EQ(bus_host_pointer(c.address), rom + c.offset) << std::hex << c.address;

    u8* write_before = g_mem.write[0xE30];
    sdd1_map_bank_set(2, 5);
    EXPECT_EQ(bus_host_pointer(0xE3ABCD), rom + 0x530000 + 0xABCD);
    EXPECT_EQ(g_mem.write[0xE30], write_before);
    // Chunks 6 and 7 would reach past the image room: they stay inside it.
    for (u8 v : {6, 7}) {
        sdd1_map_bank_set(3, v);
        for (u32 bank = 0xF0; bank <= 0xFF; bank++) {
            u8* p = bus_host_pointer(bank << 16);
            ASSERT_GE(p, rom);
            EXPECT_LE(p + 0x10000, rom + kRomRoom) << int(v) << " " << std::hex << bank;
        }
    }
    // The stored registers rebuild the same mapping.
    g_mem.register_image[0x4804] = 0x0B;  // only the low three bits choose
    sdd1_remap();
    EXPECT_EQ(bus_host_pointer(0xC20000), rom + 0x320000);
}

}  // namespace
