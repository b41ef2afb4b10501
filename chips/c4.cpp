/*
 * Runs the C4 coprocessor's commands on one 8 KB memory window. c4_write stores a byte and, at two
 * trigger addresses, carries out a ROM copy or a command before it returns, so parameters must
 * already be in the window when the trigger byte arrives. Commands read the parameter block at
 * 0x1F80 and tables lower in the window, and leave their results in the same memory for c4_read.
 * The rotation commands also pass coordinates, angles and scale through the shared g_c4, which has
 * to be filled before a projection and read right after it.
 */
#include "chips/c4.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "chips/dsp1.h"
#include "core/state.h"

namespace {

struct C4Tables {
    s16 sin512[512];
    s16 cos512[512];
    C4Tables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 512; i++) {
            sin512[i] = clip(32768.0 * std::sin(2 * pi * i / 512));
            cos512[i] = clip(32768.0 * std::cos(2 * pi * i / 512));
        }
    }
    // Truncates toward zero and limits to 32767 on both sides, so the waves stay symmetric: the
    // cosine is 32767 at step 0 and -32767 at step 256.
    static s16 clip(double v) {
        long t = static_cast<long>(v);
        return static_cast<s16>(t > 32767 ? 32767 : t < -32767 ? -32767 : t);
    }
};
const C4Tables kT;

const u8 kAtan[256] = {
    0,   1,   1,   2,   3,   3,   4,   4,   5,   6,   6,   7,   8,   8,   9,   10,  10,  11,  11,
    12,  13,  13,  14,  15,  15,  16,  16,  17,  18,  18,  19,  20,  20,  21,  21,  22,  23,  23,
    24,  25,  25,  26,  26,  27,  28,  28,  29,  29,  30,  31,  31,  32,  33,  33,  34,  34,  35,
    36,  36,  37,  37,  38,  39,  39,  40,  40,  41,  42,  42,  43,  43,  44,  44,  45,  46,  46,
    47,  47,  48,  49,  49,  50,  50,  51,  51,  52,  53,  53,  54,  54,  55,  55,  56,  57,  57,
    58,  58,  59,  59,  60,  60,  61,  62,  62,  63,  63,  64,  64,  65,  65,  66,  66,  67,  67,
    68,  69,  69,  70,  70,  71,  71,  72,  72,  73,  73,  74,  74,  75,  75,  76,  76,  77,  77,
    78,  78,  79,  79,  80,  80,  81,  81,  82,  82,  83,  83,  84,  84,  85,  85,  86,  86,  86,
    87,  87,  88,  88,  89,  89,  90,  90,  91,  91,  92,  92,  92,  93,  93,  94,  94,  95,  95,
    96,  96,  96,  97,  97,  98,  98,  99,  99,  99,  100, 100, 101, 101, 101, 102, 102, 103, 103,
    104, 104, 104, 105, 105, 106, 106, 106, 107, 107, 108, 108, 108, 109, 109, 109, 110, 110, 111,
    111, 111, 112, 112, 113, 113, 113, 114, 114, 114, 115, 115, 115, 116, 116, 117, 117, 117, 118,
    118, 118, 119, 119, 119, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123, 123, 124, 124,
    124, 125, 125, 125, 126, 126, 126, 127, 127,
};

const u8 kPattern5C[48] = {
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0xFF, 0x7F, 0x00, 0xFF, 0x7F,
    0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00,
};

// Working variables of one command.
struct C4Chip {
    // The projections write their result back into x and y, so a caller that projects again must
    // reload the point.
    s16 x, y, z;
    s16 angle1, angle2, angle3;
    s16 scale;
    s32 x1, y1, z1, x2, y2, z2;
};
C4Chip g_c4;

// The bus-facing functions test this pointer for null; the helpers below index it directly and
// must run after such a test.
u8* ram() { return g_mem.c4_ram; }

// Every offset the commands compute is kept inside the 8 KB window.
u8 rd(u32 off) { return off < kC4RamSize ? ram()[off] : 0; }
void wr(u32 off, u8 v) {
    if (off < kC4RamSize) ram()[off] = v;
}
void set_bits(u32 off, u8 bits) {
    if (off < kC4RamSize) ram()[off] |= bits;
}
u32 rd16(u32 off) { return rd(off) | rd(off + 1) << 8; }
void wr16(u32 off, u32 v) {
    wr(off, static_cast<u8>(v));
    wr(off + 1, static_cast<u8>(v >> 8));
}
void wr24(u32 off, u32 v) {
    wr16(off, v);
    wr(off + 2, static_cast<u8>(v >> 16));
}
void clear(u32 off, u32 n) {
    if (off >= kC4RamSize) return;
    if (n > kC4RamSize - off) n = kC4RamSize - off;
    memset(ram() + off, 0, n);
}

// P, w and ws take byte offsets from here, so w(3) is the word in bytes 3 and 4, not the fourth
// word.
constexpr u32 kParams = 0x1F80;
u8 P(u32 k) { return rd(kParams + k); }
u32 w(u32 k) { return rd16(kParams + k); }
s16 ws(u32 k) { return static_cast<s16>(w(k)); }

// 32-bit products and sums that wrap as the chip's registers do.
s32 mul(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b)); }
s32 add(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
s32 sub(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b)); }
// Signed division with the two undefined cases given a result: a zero
// divisor gives 0, the one overflowing quotient wraps.
s32 sdiv(s32 n, s32 d) {
    if (d == 0) return 0;
    if (d == -1) return sub(0, n);
    return n / d;
}

// ROM offset of a 24-bit LoROM address; bytes past the image room read 0.
u32 rom_offset(u32 a) { return ((a >> 16) & 0xFF) * 0x8000 + (a & 0x7FFF); }
u8 rom_byte(u32 off) { return off < kRomRoom ? g_mem.rom[off] : 0; }

// A byte angle has 128 steps to the turn and runs backwards: 32 gives -16384, a quarter turn, and
// 128 wraps to 0.
s16 angle_of(u8 b) { return static_cast<s16>(b * -512); }

// Turns the point (x, y, zd) by angle1 in the y-z plane, angle2 in x-z and angle3 in x-y. The
// order matters because later stages read coordinates that earlier ones produced. Depth is an
// argument so the perspective version can shift it without changing c.z.
void rotate(s32 zd) {
    C4Chip& c = g_c4;
    s32 s1 = c4_sin(c.angle1), c1 = c4_cos(c.angle1);
    c.y1 = c4_sar(sub(mul(c.y, c1), mul(zd, s1)), 15);
    c.z1 = c4_sar(add(mul(c.y, s1), mul(zd, c1)), 15);
    s32 s2 = c4_sin(c.angle2), c2 = c4_cos(c.angle2);
    c.x1 = c4_sar(add(mul(c.x, c2), mul(c.z1, s2)), 15);
    c.z2 = c4_sar(sub(mul(c.z1, c2), mul(c.x, s2)), 15);
    s32 s3 = c4_sin(c.angle3), c3 = c4_cos(c.angle3);
    c.x2 = c4_sar(sub(mul(c.x1, c3), mul(c.y1, s3)), 15);
    c.y2 = c4_sar(add(mul(c.x1, s3), mul(c.y1, c3)), 15);
}

// Perspective version. The divisor is 144 * (z2 + 149), since 21456 is 144 * 149. At z2 = 0 the
// 149s cancel: scale 144 with x2 = 10 gives 10.
void c4_rotate_project_a() {
    C4Chip& c = g_c4;
    rotate(c.z - 149);
    // d is 0 only for z2 = -149 (a point on the eye); it projects to 0.
    s32 d = add(mul(c.z2, 144), 21456);
    c.x = static_cast<s16>(sdiv(mul(mul(c.scale, 149), c.x2), d));
    c.y = static_cast<s16>(sdiv(mul(mul(c.scale, 149), c.y2), d));
}

void c4_rotate_project_b() {
    C4Chip& c = g_c4;
    rotate(c.z);
    c.x = static_cast<s16>(sdiv(mul(c.x2, c.scale), 256));
    c.y = static_cast<s16>(sdiv(mul(c.scale, c.y2), 256));
}

// Returns 0 to 511 for a full turn; the zero vector lands on 384. A left-pointing vector gets half
// a turn added, so (-5, 0) gives 256, and the mask wraps negatives: -37 becomes 475.
u32 c4_vector_angle(s16 x, s16 y) {
    if (x == 0) return y <= 0 ? 384 : 128;
    s32 r = c4_atan2(y, x) / 2;
    if (x < 0) r += 256;
    return static_cast<u32>(r) & 0x1FF;
}

// The length ratio e is a whole number, so a positive length shorter than the vector gives 0. For
// (3, 4) and length 50, r is 5 and e is 10, giving x = 2940 / 100 = 29 and y = 3960 / 100 = 39.
void c4_vector_rescale(s16 x, s16 y, s16 length, s16* xo, s16* yo) {
    u32 sum = static_cast<u32>(x * x) + static_cast<u32>(y * y);
    s16 r = static_cast<s16>(c4_isqrt(sum));
    // A zero vector has no direction: both results 0.
    s32 e = sdiv(length, r);
    *yo = static_cast<s16>(sdiv(mul(mul(y, 99), e), 100));
    *xo = static_cast<s16>(sdiv(mul(mul(x, 98), e), 100));
}

struct LineStep {
    u32 steps;
    u16 dx, dy;
};

// The longer axis moves one pixel per step and the other by an 8.8 fraction: (0, 0) to (10, 5)
// gives 11 steps, dx 0x0100 and dy 128.
LineStep c4_line_step(s32 x0, s32 y0, s32 x1, s32 y1) {
    s32 DX = static_cast<s16>(x1 - x0), DY = static_cast<s16>(y1 - y0);
    s32 ax = DX < 0 ? -DX : DX, ay = DY < 0 ? -DY : DY;
    LineStep r;
    // Here ax exceeds ay, so it is at least 1 and can divide. Equal lengths go to the later
    // branches, where DY == 0 means both differences are 0 and must be caught before dividing by
    // ay.
    if (ay < ax) {
        r.steps = static_cast<u32>(ax + 1);
        r.dy = static_cast<u16>(mul(DY, 256) / ax);
        r.dx = DX < 0 ? 0xFF00 : 0x0100;
    } else if (DY == 0) {
        r = {0, 0, 0};
    } else {
        r.steps = static_cast<u32>(ay + 1);
        r.dx = static_cast<u16>(mul(DX, 256) / ay);
        r.dy = DY < 0 ? 0xFF00 : 0x0100;
    }
    return r;
}

void sprite_build() {
    u32 start = rd(0x626);
    for (u32 e = start; e < 128; e++) wr(4 * e + 1, 0xE0);
    u32 objects = rd(0x620);
    if (objects == 0) return;
    u32 free = (128 - start) & 0xFF;
    u32 out = 4 * start;
    u32 high = 0x200 + start / 4, pos = 2 * (start & 3);
    // Four sprites share a byte of extra bits, so the mask replaces two bits and leaves the
    // neighbours, including sprites below start.
    auto emit = [&](u32 sx, u32 sy, u32 tile, u32 attr, u32 hi_bits) {
        wr(out, static_cast<u8>(sx));
        wr(out + 1, static_cast<u8>(sy));
        wr(out + 2, static_cast<u8>(tile));
        wr(out + 3, static_cast<u8>(attr));
        wr(high, static_cast<u8>((rd(high) & ~(3u << pos)) | hi_bits << pos));
        free--;
        out += 4;
        pos += 2;
        if (pos == 8) pos = 0, high++;
    };
    u32 ox0 = rd16(0x621), oy0 = rd16(0x623);
    for (u32 j = 0; j < objects && free > 0; j++) {
        u32 rec = 0x220 + 16 * j;
        u32 ox = (rd16(rec) - ox0) & 0xFFFF, oy = (rd16(rec + 2) - oy0) & 0xFFFF;
        u32 attr = rd(rec + 4) | rd(rec + 6);
        u32 tile = rd(rec + 5);
        u32 list = rom_offset(rd16(rec + 7) | rd(rec + 9) << 16);
        u32 n = rom_byte(list);
        if (n == 0) {
            emit(ox, oy, tile, attr, (ox & 0x100) ? 3 : 2);
            continue;
        }
        for (u32 i = 0; i < n && free > 0; i++) {
            u32 at = list + 1 + 4 * i;
            u32 flags = rom_byte(at);
            s32 dx = static_cast<s8>(rom_byte(at + 1)), dy = static_cast<s8>(rom_byte(at + 2));
            u32 toff = rom_byte(at + 3);
            s32 size = (flags & 0x20) ? 16 : 8;
            // Positions name the left edge, so mirroring must allow for the part's own width: dx =
            // 4 on a 16-pixel part becomes -20.
            s32 x = (attr & 0x40) ? -dx - size : dx;
            u32 sx = (ox + static_cast<u32>(x)) & 0xFFFF;
            // Adding 16 before the unsigned compare accepts -16 to 272 in one test; the vertical
            // one accepts -16 to 224.
            if (((sx + 16) & 0xFFFF) > 0x120) continue;
            s32 y = (attr & 0x80) ? -dy - size : dy;
            u32 sy = (oy + static_cast<u32>(y)) & 0xFFFF;
            if (((sy + 16) & 0xFFFF) > 0xF0) continue;
            emit(sx, sy, tile + toff, attr ^ (flags & 0xC0), (sx >> 8 & 1) | ((flags >> 5 & 1) << 1));
        }
    }
}

void write_line_record(u32 rec, const LineStep& s) {
    u32 lo = s.steps & 0xFF;
    wr(rec, static_cast<u8>(lo ? lo : 1));
    wr(rec + 1, static_cast<u8>(s.steps >> 8));
    wr16(rec + 2, s.dx);
    wr16(rec + 5, s.dy);
}

// Projects the vertices in place, then builds line records from the projected positions, so the
// vertex loop must finish before the line loop starts. A vertex takes 16 bytes with x, y and z at
// 1, 5 and 9; new positions are centred on (128, 80).
void vertex_transform_and_lines() {
    C4Chip& c = g_c4;
    u32 vertices = w(0);
    if (vertices > kC4RamSize / 16) vertices = kC4RamSize / 16;
    for (u32 v = 0; v < vertices; v++) {
        u32 r = 16 * v;
        c.x = static_cast<s16>(rd16(r + 1));
        c.y = static_cast<s16>(rd16(r + 5));
        c.z = static_cast<s16>(rd16(r + 9));
        c.angle1 = angle_of(P(3));
        c.angle2 = angle_of(P(6));
        c.angle3 = angle_of(P(9));
        c.scale = P(12);
        c4_rotate_project_a();
        wr16(r + 1, static_cast<u32>(c.x + 128));
        wr16(r + 5, static_cast<u32>(c.y + 80));
    }
    for (u32 rec : {0x600u, 0x608u}) {
        wr(rec, 23), wr(rec + 1, 0), wr(rec + 2, 96), wr(rec + 3, 0), wr(rec + 5, 64), wr(rec + 6, 0);
    }
    u32 lines = rd16(0xB00);
    if (lines > (kC4RamSize - 0x600) / 8) lines = (kC4RamSize - 0x600) / 8;
    for (u32 l = 0; l < lines; l++) {
        u32 a = 16 * rd(0xB02 + 2 * l), b = 16 * rd(0xB03 + 2 * l);
        LineStep s = c4_line_step(static_cast<s16>(rd16(a + 1)), static_cast<s16>(rd16(a + 5)),
                                  static_cast<s16>(rd16(b + 1)), static_cast<s16>(rd16(b + 5)));
        write_line_record(0x600 + 8 * l, s);
    }
}

void project_vertex(u32 bank, u32 addr, s32* px, s32* py) {
    C4Chip& c = g_c4;
    u32 o = rom_offset(bank << 16 | addr);
    c.x = static_cast<s16>(rom_byte(o) << 8 | rom_byte(o + 1));
    c.y = static_cast<s16>(rom_byte(o + 2) << 8 | rom_byte(o + 3));
    c.z = static_cast<s16>(rom_byte(o + 4) << 8 | rom_byte(o + 5));
    c.angle1 = angle_of(P(6));
    c.angle2 = angle_of(P(7));
    c.angle3 = angle_of(P(8));
    c.scale = P(16);
    c4_rotate_project_b();
    *px = c.x + 48;
    *py = c.y + 48;
}

// Draws 5-byte line records from ROM into a 2-bitplane bitmap of 12 by 12 tiles at 0x300. Pixels
// outside the lines are kept, so a fresh picture needs the clear that command 0x01 does first.
void c4_plot_wire_model() {
    u32 bank = P(2);
    u32 model = rom_offset(bank << 16 | w(0));
    u32 lines = rd(0x295);
    for (u32 l = 0; l < lines; l++) {
        u32 rec = model + 5 * l;
        u32 v1 = rom_byte(rec) << 8 | rom_byte(rec + 1);
        u32 v2 = rom_byte(rec + 2) << 8 | rom_byte(rec + 3);
        u32 colour = rom_byte(rec + 4);
        if (v1 == 0xFFFF) {
            // The end point of the nearest earlier line that has one.
            u32 k = l;
            while (k > 0) {
                k--;
                u32 back = model + 5 * k;
                v1 = rom_byte(back + 2) << 8 | rom_byte(back + 3);
                if (v1 != 0xFFFF) break;
            }
        }
        s32 x0, y0, x1, y1;
        project_vertex(bank, v1, &x0, &y0);
        project_vertex(bank, v2, &x1, &y1);
        LineStep s = c4_line_step(x0, y0, x1, y1);
        s32 X = mul(x0, 256), Y = mul(y0, 256);
        u32 steps = s.steps ? s.steps : 1;
        for (u32 i = 0; i < steps; i++) {
            if (X >= 256 && X < 0x6000 && Y >= 256 && Y < 0x6000) {
                u32 px = static_cast<u32>(X) >> 8, py = static_cast<u32>(Y) >> 8;
                // A tile row is 12 tiles of 16 bytes, hence 192. Pixel (9, 10) gives 0x300 + 192 +
                // 16 + 4 = 0x3D4, bit 0x40.
                u32 at = 0x300 + (py / 8) * 192 + (px / 8) * 16 + (py & 7) * 2;
                u8 bit = static_cast<u8>(0x80 >> (px & 7));
                wr(at, static_cast<u8>(rd(at) & ~bit));
                wr(at + 1, static_cast<u8>(rd(at + 1) & ~bit));
                if (colour & 1) set_bits(at, bit);
                if (colour & 2) set_bits(at + 1, bit);
            }
            X = add(X, static_cast<s16>(s.dx));
            Y = add(Y, static_cast<s16>(s.dy));
        }
    }
}

u32 source_nibble(u32 index) {
    u8 b = rd(0x600 + index / 2);
    return (index & 1) ? b >> 4 : b & 0x0F;
}

// Planes 0 and 1 share the tile's first 16 bytes, 2 and 3 the next 16. Bits are merged in, so
// callers must zero the tile first.
void plot_4bpp(u32 off, u32 pixel, u8 bit) {
    if (pixel & 1) set_bits(off, bit);
    if (pixel & 2) set_bits(off + 1, bit);
    if (pixel & 4) set_bits(off + 16, bit);
    if (pixel & 8) set_bits(off + 17, bit);
}

// Walks the output pixels and fetches a source pixel for each, so scaling up leaves no holes. px,
// py is the source step per output column and rx, ry the step per output row, in 4.12 fixed point.
// extra is the number of bytes skipped after a tile row.
void c4_bitmap_transform(u32 extra) {
    s32 XS = (w(15) & 0x8000) ? 0x7FFF : static_cast<s32>(w(15));
    s32 YS = (w(18) & 0x8000) ? 0x7FFF : static_cast<s32>(w(18));
    u32 angle = w(0);
    s32 px, py, rx, ry;
    // Quarter turns bypass the tables because their peak is 32767: a step of 4096 would come out
    // as 4095 and drift across the bitmap.
    switch (angle) {
    case 0: px = XS, py = 0, rx = 0, ry = YS; break;
    case 0x80: px = 0, py = XS, rx = -YS, ry = 0; break;
    case 0x100: px = -XS, py = 0, rx = 0, ry = -YS; break;
    case 0x180: px = 0, py = -XS, rx = YS, ry = 0; break;
    default: {
        u32 a = angle & 0x1FF;
        px = c4_sar(XS * kT.cos512[a], 15);
        py = c4_sar(XS * kT.sin512[a], 15);
        rx = -c4_sar(YS * kT.sin512[a], 15);
        ry = c4_sar(YS * kT.cos512[a], 15);
    }
    }
    u32 width = P(9) & 0xF8, height = P(12) & 0xF8;
    clear(0, ((width + extra / 4) * height) / 2);
    s32 cx = ws(3), cy = ws(6);
    s32 X0 = sub(sub(mul(cx, 4096), mul(px, cx)), mul(rx, cx));
    s32 Y0 = sub(sub(mul(cy, 4096), mul(py, cy)), mul(ry, cy));
    u32 off = 0;
    for (u32 row = 0; row < height; row++) {
        s32 C = X0, B = Y0;
        u8 bit = 0x80;
        for (u32 i = 0; i < width; i++) {
            u32 sx = static_cast<u32>(C >> 12), sy = static_cast<u32>(B >> 12);
            if (sx < width && sy < height) plot_4bpp(off, source_nibble(width * sy + sx), bit);
            bit >>= 1;
            if (!bit) bit = 0x80, off += 32;
            C = add(C, px);
            B = add(B, py);
        }
        // off now stands 4 * width past the row's start. Adding 2 sets bit 4 just after a tile's
        // eighth line, when off moves to the next tile row; otherwise it returns to the next line
        // of the same tiles. At width 64 with no extra, row 0 gives 258 and then 2, row 7 gives
        // 272 and then 256. This needs extra to be a multiple of 32.
        off += extra + 2;
        if (off & 0x10)
            off -= 16;
        else
            off -= extra + 4 * width;
        X0 = add(X0, rx);
        Y0 = add(Y0, ry);
    }
}

// Walks the source instead of the output and places pixels at scaled positions. A step of 256
// keeps the size, a larger one leaves gaps and a smaller one merges pixels. Source point (w0, w3)
// keeps its position, as X at column w0 is w0 * 256.
void scaled_bitmap() {
    u32 width = P(9), height = P(12);
    s32 w0 = ws(0), w3 = ws(3), w6 = ws(6), w15 = ws(15);
    s32 xs = sub(mul(w0, 256), mul(w0, w6));
    s32 ys = sub(mul(w3, 256), mul(w3, w15));
    clear(0, (height * width) / 2);
    s32 Y = ys;
    u32 src = 0x600;
    for (u32 row = 0; row < height; row++) {
        u32 y = static_cast<u32>(Y) >> 8;
        s32 X = xs;
        for (u32 j = 0; j < width; j++) {
            u8 b = rd(src);
            u32 pixel = (j & 1) ? b >> 4 : b & 0x0F;
            if (j & 1) src++;
            u32 x = static_cast<u32>(X) >> 8;
            if (x < width && y < height && x + width * y < 8192) {
                u32 off = 2 * (y & 7) + 4 * width * (y >> 3) + 32 * (x >> 3);
                plot_4bpp(off, pixel, static_cast<u8>(0x80 >> (x & 7)));
            }
            X = add(X, w6);
        }
        Y = add(Y, w15);
    }
}

// Tangent in 16.16: at step 64 sine and cosine match and the result is 65536, one pixel per line.
// A cosine of 0, as at step 128, takes the most negative value instead of dividing.
s32 slope(u32 a) {
    s32 c = kT.cos512[a];
    return c ? mul(kT.sin512[a], 65536) / c : static_cast<s32>(0x80000000u);
}

// Writes left and right limits for 225 lines at 0x800 and 0x900. A left limit above the right one,
// as in 1 and 0 or 255 and 254, marks a line with nothing inside.
void edge_tables() {
    s32 t1 = slope(w(12) & 0x1FF), t2 = slope(w(15) & 0x1FF);
    s32 y = ws(3) - ws(9);
    for (u32 i = 0; i < 225; i++, y++) {
        s32 left, right;
        if (y < 0) {
            left = 1, right = 0;
        } else {
            s16 L = static_cast<s16>(add(sub(ws(6), ws(0)), c4_sar(mul(y, t1), 16)));
            s16 R = static_cast<s16>(add(sub(add(ws(6), ws(19)), ws(0)), c4_sar(mul(y, t2), 16)));
            if (L < 0 && R < 0)
                left = 1, right = 0;
            else if (L < 0)
                left = 0, right = R < 255 ? R : 255;
            else if (R < 0)
                left = L < 255 ? L : 255, right = 0;
            else if (L > 255 && R > 255)
                left = 255, right = 254;
            else
                left = L < 255 ? L : 255, right = R < 255 ? R : 255;
        }
        wr(0x800 + i, static_cast<u8>(left));
        wr(0x900 + i, static_cast<u8>(right));
    }
}

const u16 kKeep[4] = {0x3F3F, 0xCFCF, 0xF3F3, 0xFCFC};
const u16 kSet[4] = {0xC0C0, 0x3030, 0x0C0C, 0x0303};

// Redraws 16 tile columns, five tiles high, in strips two pixels wide. Strips take successive
// vertical offsets from 0xB00, separately for planes 0-1 and 2-3, so one run uses 16 * 2 * 4 = 128
// of them.
void c4_shift_bitplane_rows() {
    u32 index = P(3);
    for (u32 col = 0; col < 16; col++)
        for (u32 half = 0; half < 2; half++) {
            u32 base = 32 * col + 16 * half;
            for (u32 k = 0; k < 4; k++) {
                // Rows with s below 0 are blank, 0 to 7 come from the pattern at 0xA00, and later
                // ones are solid in the odd plane. An offset byte of -20 starts at s = 4, so rows
                // 0 to 3 are pattern and 4 to 39 solid.
                s32 s = -static_cast<s8>(rd(0xB00 + index)) - 16;
                for (u32 r = 0; r < 40; r++) {
                    u32 at = base + (r & 7) * 2 + (r >> 3) * 512;
                    u32 v = rd16(at) & kKeep[k];
                    if (s > 7)
                        v |= kSet[k] & 0xFF00;
                    else if (s >= 0)
                        v |= kSet[k] & rd16(0xA00 + 16 * half + 2 * static_cast<u32>(s));
                    wr16(at, v);
                    s++;
                }
                index = (index + 1) & 0x7F;
            }
        }
}

void run_subfunction() {
    switch (rd(0x1F4D)) {
    case 0: sprite_build(); break;
    case 3: c4_bitmap_transform(0); break;
    case 5: vertex_transform_and_lines(); break;
    case 7: c4_bitmap_transform(64); break;
    case 8: c4_plot_wire_model(); break;
    case 11: scaled_bitmap(); break;
    case 12: c4_shift_bitplane_rows(); break;
    default: break;
    }
}

void run_command(u8 v) {
    // This test must precede the switch: with selector 0x0E, 0x10 stores 4 and does not run the
    // conversion of case 0x10.
    if (v <= 0x3F && rd(0x1F4D) == 0x0E && (v & 3) == 0) {
        wr(kParams, static_cast<u8>(v >> 2));
        return;
    }
    C4Chip& c = g_c4;
    switch (v) {
    case 0x00: run_subfunction(); break;
    case 0x01:
        clear(0x300, 0x900);
        c4_plot_wire_model();
        break;
    case 0x05: {
        // Works out ws(1) * 256 / m through a 16.16 reciprocal: m = 256 and ws(1) = 10 give 256 *
        // 10 >> 8 = 10.
        u32 m = w(3);
        s32 r = m == 0 ? 0x10000 : c4_sar(mul(static_cast<s32>(0x10000 / m), ws(1)), 8);
        wr16(kParams, static_cast<u32>(r));
        break;
    }
    case 0x0D: {
        s16 xo, yo;
        c4_vector_rescale(ws(0), ws(3), ws(6), &xo, &yo);
        wr16(kParams + 9, static_cast<u16>(xo));
        wr16(kParams + 12, static_cast<u16>(yo));
        break;
    }
    case 0x10:
    case 0x13: {
        u32 a = w(0) & 0x1FF;
        // The radius is doubled because the tables have 15 fraction bits; a shift of 16 then
        // leaves whole units and a shift of 8 keeps 8 fraction bits. Radius 256 at angle 0 gives
        // 255 or 65534.
        s32 r2 = static_cast<s32>(2 * w(3));
        u32 shift = v == 0x10 ? 16 : 8;
        s32 X = c4_sar(mul(kT.cos512[a], r2), shift);
        s32 Y = c4_sar(mul(kT.sin512[a], r2), shift);
        if (v == 0x10) Y = sub(Y, c4_sar(Y, 6));
        wr24(kParams + 6, static_cast<u32>(X));
        wr24(kParams + 9, static_cast<u32>(Y));
        break;
    }
    case 0x15: {
        float x = ws(0), y = ws(3);
        wr16(kParams, static_cast<u32>(static_cast<int>(sqrtf(x * x + y * y))));
        break;
    }
    case 0x1F: wr16(kParams + 6, c4_vector_angle(ws(0), ws(3))); break;
    case 0x22: edge_tables(); break;
    case 0x25: {
        u64 a = rd16(kParams) | rd(kParams + 2) << 16, b = rd16(kParams + 3) | rd(kParams + 5) << 16;
        wr24(kParams, static_cast<u32>(a * b));
        break;
    }
    case 0x2D:
        c.x = ws(1), c.y = ws(4), c.z = ws(7);
        c.angle1 = angle_of(P(9)), c.angle2 = angle_of(P(10)), c.angle3 = angle_of(P(11));
        c.scale = ws(16);
        c4_rotate_project_b();
        wr16(kParams, static_cast<u16>(c.x));
        wr16(kParams + 3, static_cast<u16>(c.y));
        break;
    case 0x40: {
        u32 sum = 0;
        for (u32 i = 0; i < 0x800; i++) sum += rd(i);
        wr16(kParams, sum);
        break;
    }
    case 0x54: {
        // Shifting the 24-bit value up and back down extends its sign: 0xFFFFFF becomes -1, whose
        // square is 1.
        s64 a = static_cast<s32>((rd16(kParams) | rd(kParams + 2) << 16) << 8) >> 8;
        u64 sq = static_cast<u64>(a * a);
        for (u32 i = 0; i < 6; i++) wr(kParams + 3 + i, static_cast<u8>(sq >> (8 * i)));
        break;
    }
    case 0x5C: memcpy(ram(), kPattern5C, sizeof kPattern5C); break;
    case 0x89: wr(kParams, 0x36), wr(kParams + 1, 0x43), wr(kParams + 2, 0x05); break;
    default: break;
    }
}

// Copies ROM into the window as registers 0x1F40 to 0x1F46 direct. dst is masked below the window
// size, so the first subtraction cannot wrap; src must be tested before the second for the same
// reason.
void run_dma() {
    u32 src = rom_offset(rd16(0x1F40) | rd(0x1F42) << 16);
    u32 n = rd16(0x1F43);
    u32 dst = rd16(0x1F45) & 0x1FFF;
    // Bounded by the window and the image room.
    if (n > kC4RamSize - dst) n = kC4RamSize - dst;
    if (src >= kRomRoom) return;
    if (n > kRomRoom - src) n = kRomRoom - src;
    memmove(ram() + dst, g_mem.rom + src, n);
}

}  // namespace

s32 c4_sar(s32 v, u32 n) { return n >= 31 ? (v < 0 ? -1 : 0) : v >> n; }

// The DSP-1's fixed-point sine and cosine, on the same tables.
s16 c4_sin(s16 a) { return dsp1_sin(a); }
s16 c4_cos(s16 a) { return dsp1_cos(a); }

// The early return for y = 0 guarantees that hi is at least 1. The result is negative when the
// signs of x and y differ.
s32 c4_atan2(s16 y, s16 x) {
    if (y == 0) return 0;
    u32 f = static_cast<u16>(x < 0 ? -x : x), g = static_cast<u16>(y < 0 ? -y : y);
    u32 lo = f < g ? f : g, hi = f < g ? g : f;
    u32 i = ((lo << 8) / hi) & 0xFF;
    return ((x < 0) == (y < 0)) ? kAtan[i] : -static_cast<s32>(kAtan[i]);
}

// Bit-by-bit root, rounded down. For 10, bit starts at 4, the tests subtract 4 and then 5, and
// root ends at 3. For 0, bit drops to 0 and the result is 0.
u32 c4_isqrt(u32 v) {
    u32 root = 0, bit = 1u << 30;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

u8 c4_read(u16 a16) {
    if (a16 == 0x7F5E || !ram()) return 0;
    return ram()[(a16 - 0x6000u) & 0x1FFF];
}

// The byte is stored before the trigger test because run_dma and run_command read their registers
// from the window. The compares use the full bus address, so writing a mirrored address stores the
// byte and starts nothing.
void c4_write(u8 value, u16 a16) {
    if (!ram()) return;
    ram()[(a16 - 0x6000u) & 0x1FFF] = value;
    if (a16 == 0x7F47)
        run_dma();
    else if (a16 == 0x7F4F)
        run_command(value);
}

void c4_reset() {
    if (ram()) memset(ram(), 0, kC4RamSize);
    g_c4 = C4Chip{};
}
