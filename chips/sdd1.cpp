/*
 * Expands a compressed bit stream into bytes and points banks $C0-$FF at chosen megabytes of ROM.
 * A header byte picks the plane layout and the history bits that form a context; each context
 * adapts its own state and likely bit, while runs of likely bits are shared by contexts whose
 * states use the same code. Block unpacking and byte-at-a-time streaming use one global decoder,
 * so starting either discards the other's progress. Streaming must begin before its first byte is
 * requested.
 */
#include "chips/sdd1.h"

#include "core/state.h"

u8 sdd1_dma_buffer[0x10000];

namespace {

struct StateRow {
    u8 code, next_mps, next_lps;
};

// A fresh context starts in row 0, which no row leads back to. Rows 25 to 32 raise the code one
// step per completed run until the first unlikely bit drops the context into rows 1 to 24.
const StateRow kStates[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

struct RunTable {
    u8 v[128];
    RunTable() {
        for (u32 k = 0; k < 128; k++) {
            u32 r = 0;
            for (u32 b = 0; b < 7; b++)
                if (k & (1u << b)) r |= 1u << (6 - b);
            // Reverses the seven index bits. Code 2 with v = 1 gives index 63, reversed 126, so
            // the run is 2: one likely bit, then the unlikely one.
            v[k] = static_cast<u8>(128 - r);
        }
    }
};
const RunTable kRuns;

struct Sdd1Decoder {
    u32 plane_type;
    u32 high_mask, low_mask;
    u32 history[8];
    u8 state[32];
    u32 mps[32];
    u8 run[8];
    u16 bits;
    // Shifts left until the low eight bits of `bits` are empty and can take a whole byte.
    s32 until_refill;
    const u8* in;
    const u8* end;
    // Byte-at-a-time position: the second byte of a pair and the count
    // within the current 16-byte group.
    u8 pending;
    u8 have_pending;
    u32 position;
    u32 pair_base;
};

Sdd1Decoder g_dec;

// Past the end the stream continues as zero bytes, so a truncated input still yields the full
// output length.
u8 next_input() { return g_dec.in < g_dec.end ? *g_dec.in++ : 0; }

void begin(const u8* in, size_t in_size) {
    Sdd1Decoder& d = g_dec;
    d = Sdd1Decoder{};
    d.in = in;
    d.end = in + in_size;
    u8 h = next_input();
    u8 second = next_input();
    d.plane_type = h >> 6;
    switch (h & 0x30) {
    case 0x00: d.high_mask = 448, d.low_mask = 1; break;
    case 0x10: d.high_mask = 384, d.low_mask = 1; break;
    case 0x20: d.high_mask = 192, d.low_mask = 1; break;
    default: d.high_mask = 384, d.low_mask = 3; break;
    }
    // The header's low four bits are already stream data and land in bits 14 to 11. The low three
    // bits start empty, hence five shifts before the first refill.
    d.bits = static_cast<u16>(second << 3 | h << 11);
    d.until_refill = 5;
}

// How many input bytes the area holding `in` has from `in` on.
size_t input_room(const u8* in) {
    struct Area {
        const u8* base;
        size_t size;
    } areas[] = {
        {g_rom_buffer, kRomBufferSize},
        {g_mem.work_ram, kWorkRamSize},
        {g_mem.sram, kSramSize},
    };
    uintptr_t p = reinterpret_cast<uintptr_t>(in);
    for (const Area& a : areas) {
        if (!a.base) continue;
        uintptr_t b = reinterpret_cast<uintptr_t>(a.base);
        if (p >= b && p - b < a.size) return a.size - (p - b);
    }
    // An address outside these areas has no room, so the decoder sees only zeros.
    return 0;
}

void decode_pair(u32 e, u8* first, u8* second) {
    u32 a = 0, b = 0;
    for (u32 i = 0; i < 8; i++) {
        a = a << 1 | sdd1_decode_bit(e);
        b = b << 1 | sdd1_decode_bit(e + 1);
    }
    *first = static_cast<u8>(a);
    *second = static_cast<u8>(b);
}

u8 decode_planar_byte() {
    u32 v = 0;
    for (u32 p = 0; p < 8; p++) v |= sdd1_decode_bit(p) << p;
    return static_cast<u8>(v);
}

// The first plane of the next group of eight byte pairs.
u32 advance_pair_base(u32 e) {
    // Type 1 steps through planes 0, 2, 4, 6; type 2 alternates between 0 and 2.
    return g_dec.plane_type == 1 ? (e + 2) & 7 : e ^ 2;
}

}  // namespace

u32 sdd1_decode_bit(u32 p) {
    Sdd1Decoder& d = g_dec;
    p &= 7;
    u32 hist = d.history[p];
    // With masks 448 and 1, history 0x141 on an odd plane gives 1 | 16 | 10 = context 27.
    u32 context = ((hist & d.low_mask) | ((p & 1) << 4) | ((hist & d.high_mask) >> 5)) & 0x1F;
    u32 s = d.state[context];
    u32 code = kStates[s].code;
    if (d.run[code] == 0) {
        if (d.until_refill == 0) {
            d.bits = static_cast<u16>(d.bits | next_input());
            d.until_refill = 8;
        }
        d.until_refill -= 1;
        u32 flag = d.bits >> 14 & 1;
        d.bits = static_cast<u16>(d.bits << 1);
        if (!flag) {
            // A run without an unlikely bit counts down to 0x80 instead of 0. Code 7 wraps to 0,
            // and the decrement below makes it 255, still exactly 128 steps.
            d.run[code] = static_cast<u8>(0x80 + (1u << code));
        } else {
            // At least seven unread bits remain below bit 15 here, enough for the largest code, so
            // refilling can wait.
            u32 v = code ? (d.bits >> (15 - code)) & ((1u << code) - 1) : 0;
            d.bits = static_cast<u16>(d.bits << code);
            d.until_refill -= static_cast<s32>(code);
            if (d.until_refill < 0) {
                d.bits = static_cast<u16>(d.bits | next_input() << -d.until_refill);
                d.until_refill += 8;
            }
            d.run[code] = kRuns.v[((0x7Fu >> code) | (v << (7 - code))) & 0x7F];
        }
    }
    u8 n = static_cast<u8>(d.run[code] - 1);
    d.run[code] = n;
    u32 bit;
    if (n == 0x80) {
        d.state[context] = kStates[s].next_mps;
        d.run[code] = 0;
        bit = d.mps[context];
    } else if (n == 0) {
        d.state[context] = kStates[s].next_lps;
        // Only in the two lowest states does an unlikely bit also swap which value counts as
        // likely.
        if (s <= 1) {
            d.mps[context] ^= 1;
            bit = d.mps[context];
        } else {
            bit = d.mps[context] ^ 1;
        }
    } else {
        bit = d.mps[context];
    }
    d.history[p] = hist << 1 | bit;
    return bit;
}

void sdd1_unpack_bounded(u8* out, const u8* in, size_t in_size, u32 length) {
    begin(in, in_size);
    // A length of 0 means 64 KB.
    u32 n = length ? length : 0x10000;
    if (g_dec.plane_type == 3) {
        while (n--) *out++ = decode_planar_byte();
        return;
    }
    u32 e = 0, pairs = 0;
    for (;;) {
        u8 a, b;
        decode_pair(e, &a, &b);
        *out++ = a;
        if (n == 1) return;
        *out++ = b;
        n -= 2;
        if (n == 0) return;
        if (g_dec.plane_type != 0 && ++pairs == 8) {
            pairs = 0;
            e = advance_pair_base(e);
        }
    }
}

void sdd1_unpack(u8* out, const u8* in, u32 length) {
    sdd1_unpack_bounded(out, in, input_room(in), length);
}

void sdd1_begin_stream(const u8* in, size_t in_size) { begin(in, in_size); }

u8 sdd1_decode_byte() {
    Sdd1Decoder& d = g_dec;
    if (d.plane_type == 3) return decode_planar_byte();
    if (d.have_pending) {
        d.have_pending = 0;
        // Advancing on the second byte of a pair keeps the plane order identical to block
        // unpacking.
        if (d.plane_type != 0 && ++d.position == 8) {
            d.position = 0;
            d.pair_base = advance_pair_base(d.pair_base);
        }
        return d.pending;
    }
    u8 a;
    decode_pair(d.pair_base, &a, &d.pending);
    d.have_pending = 1;
    return a;
}

void sdd1_map_bank_set(u32 set, u8 value) {
    if (!g_mem.rom) return;
    set &= 3;
    for (u32 k = 0; k < 16; k++) {
        u32 offset = (value & 7u) * 0x100000 + k * 0x10000;
        // Chunks 6 and 7 lie past the image room; they wrap to its start.
        if (offset + 0x10000 > kRomRoom) offset %= kRomRoom & ~0xFFFFu;
        u32 bank = 0xC0 + 16 * set + k;
        // All 16 entries hold the bank's start, not their own block's. Set 1 with value 2 puts ROM
        // offset 0x230000 at bank $D3.
        for (u32 j = 0; j < 16; j++) g_mem.read[bank << 4 | j] = g_mem.rom + offset;
    }
}

void sdd1_remap() {
    if (!g_mem.register_image) return;
    for (u32 i = 0; i < 4; i++) sdd1_map_bank_set(i, g_mem.register_image[0x4804 + i] & 7);
}

void sdd1_reset() {
    if (!g_mem.register_image) return;
    for (u32 i = 0; i < 4; i++) {
        g_mem.register_image[0x4800 + i] = 0;
        // Register and mapping change together, so a later remap reproduces this one-to-one
        // layout.
        g_mem.register_image[0x4804 + i] = static_cast<u8>(i);
        sdd1_map_bank_set(i, static_cast<u8>(i));
    }
}
