// C4: the register window, the DMA and every command group against results
// worked out here from the chip's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "chips/c4.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

u8* ram() { return g_mem.c4_ram; }
// This takes the chip's own write path, so an offset such as 0x1F47 or 0x1F4F starts work at once.
// Storing through ram() has no such effect, and the tests use it to fill memory quietly.
void put(u32 off, u8 v) { c4_write(v, static_cast<u16>(0x6000 + off)); }
// The low byte goes first and bits above 15 are dropped, so a negative s16 cast to u16 arrives as
// its two's complement.
void put16(u32 off, u32 v) {
    put(off, static_cast<u8>(v));
    put(off + 1, static_cast<u8>(v >> 8));
}
void param(u32 k, u8 v) { put(0x1F80 + k, v); }
void param16(u32 k, u32 v) { put16(0x1F80 + k, v); }
u32 get16(u32 off) { return ram()[off] | ram()[off + 1] << 8; }
u32 result16(u32 k) { return get16(0x1F80 + k); }
// There is no sign extension here, so callers mask a negative expectation with 0xFFFFFF before
// comparing.
u32 result24(u32 k) { return get16(0x1F80 + k) | ram()[0x1F82 + k] << 16; }
void command(u8 v) { put(0x1F4F, v); }
// The selector must be stored first, because writing the command byte runs the command
// immediately.
void subfunction(u8 f) {
    put(0x1F4D, f);
    command(0);
}

// Rounds toward minus infinity without relying on a signed shift: v = -5, n = 1 gives -3, where
// plain division would give -2. A double holds integers exactly up to 2^53, which bounds the
// usable v.
s32 floor_shift(s64 v, int n) { return static_cast<s32>(std::floor(static_cast<double>(v) / (1ll << n))); }
// Truncates toward zero and limits to 32767 either way, so cosine index 0 is 32767 rather than
// 32768, and index 256 is -32767. One turn is 512 steps, so 128 is a right angle.
s16 table512(bool sine, u32 i) {
    double v = 32768.0 * (sine ? std::sin(2 * M_PI * i / 512) : std::cos(2 * M_PI * i / 512));
    long t = static_cast<long>(v);
    return static_cast<s16>(t > 32767 ? 32767 : t < -32767 ? -32767 : t);
}

class C4 : public ::testing::Test {
protected:
    // c4_reset leaves the whole window zero, so a parameter that a test does not write counts as
    // 0.
    void SetUp() override {
        test_machine_init();
        g_settings.has_c4 = 1;
        c4_reset();
    }
};

TEST_F(C4, WindowReadsWritesAndReset) {
    put(0x000, 0x12);
    put(0x1F5E, 0x77);
    put(0x1FFF, 0x34);
    EXPECT_EQ(c4_read(0x6000), 0x12);
    EXPECT_EQ(c4_read(0x7F5E), 0);  // always reads 0
    EXPECT_EQ(ram()[0x1F5E], 0x77);
    EXPECT_EQ(c4_read(0x7FFF), 0x34);
    c4_reset();
    for (u32 i = 0; i < kC4RamSize; i++) ASSERT_EQ(ram()[i], 0) << i;
}

TEST_F(C4, DmaCopiesLoRomBytesWithinTheWindow) {
    // Each byte is its index plus one, so a wrong start shows up and no copied byte can be
    // mistaken for cleared memory.
    for (u32 i = 0; i < 0x40; i++) g_mem.rom[0x8000 + 0x10 + i] = static_cast<u8>(i + 1);
    // $01:8010 is ROM offset 0x8010.
    put16(0x1F40, 0x8010);
    put(0x1F42, 0x01);
    put16(0x1F43, 0x20);
    put16(0x1F45, 0xE100);  // 13 bits: offset 0x100
    // Writing 0x1F47 starts the copy, so source, length and destination have to be in place before
    // it.
    put(0x1F47, 0);
    for (u32 i = 0; i < 0x20; i++) EXPECT_EQ(ram()[0x100 + i], i + 1) << i;
    // The source goes on with 0x21 here, so a copy one byte too long would be caught.
    EXPECT_EQ(ram()[0x120], 0);
    // A long copy to the window's end stops there.
    put16(0x1F43, 0xFFFF);
    // From 0x1FF8 only 8 bytes remain before the window ends at 0x2000. The bank byte still holds
    // 1 from the first copy.
    put16(0x1F45, 0x1FF8);
    put16(0x1F40, 0x8010);
    put(0x1F47, 0);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(ram()[0x1FF8 + i], i + 1);
    // A source past the image room copies nothing.
    put16(0x1F45, 0x0200);
    put16(0x1F43, 0x10);
    put(0x1F42, 0xFF);
    put(0x1F47, 0);
    EXPECT_EQ(ram()[0x200], 0);
}

TEST_F(C4, ParameterStoreBeforeDispatch) {
    // With 0x0E in the selector, these command values are stored divided by four instead of being
    // run: 0x04 leaves 1 and 0x3C leaves 0x0F.
    put(0x1F4D, 0x0E);
    command(0x04);
    EXPECT_EQ(ram()[0x1F80], 1);
    command(0x3C);
    EXPECT_EQ(ram()[0x1F80], 0x0F);
    // 0x05 is not a multiple of four: the command itself runs.
    param16(1, 0x1234);
    // A zero divisor must give 0. The result bytes hold 0x0F and 0x34 beforehand, so reading 0
    // shows that the command really wrote them.
    param16(3, 0);
    command(0x05);
    EXPECT_EQ(result16(0), 0);
}

TEST_F(C4, ScalarCommands) {
    // 0x05: (65536 / m) x a >> 8.
    struct Div {
        s16 a;
        u16 m;
    } divs[] = {{256, 2}, {-256, 3}, {1000, 7}, {-1, 1}, {32767, 1}, {5, 0xFFFF}};
    for (const Div& d : divs) {
        // The result at bytes 0 and 1 overlaps the operand at bytes 1 and 2, so both operands are
        // loaded anew for each case.
        param16(1, static_cast<u16>(d.a));
        param16(3, d.m);
        command(0x05);
        // The quotient is truncated before the multiplication, and that order shows in the result.
        // For 1000 and 7: 65536 / 7 = 9362, times 1000 is 9362000, shifted by 8 is 36570, while
        // dividing last would give 36571.
        s32 expect = floor_shift(static_cast<s64>(65536 / d.m) * d.a, 8);
        EXPECT_EQ(result16(0), static_cast<u32>(expect) & 0xFFFF) << d.a << "/" << d.m;
    }
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(5);
    for (int i = 0; i < 50; i++) {
        u32 a = rng() & 0xFFFFFF, b = rng() & 0xFFFFFF;
        param16(0, a), param(2, static_cast<u8>(a >> 16)), param16(3, b), param(5, static_cast<u8>(b >> 16));
        command(0x25);
        ASSERT_EQ(result24(0), static_cast<u32>(static_cast<u64>(a) * b) & 0xFFFFFF);
        // For squaring, the same 24 bits count as signed: 0xFFFFFF is -1 and its square is 1.
        s64 v = (a & 0x800000) ? static_cast<s64>(a) - 0x1000000 : a;
        // The product has just replaced bytes 0 to 2, so the operand is loaded again.
        param16(0, a), param(2, static_cast<u8>(a >> 16));
        command(0x54);
        u64 sq = static_cast<u64>(v * v), got = 0;
        // The square is six bytes long, starting at byte 3. The largest, (-0x800000) squared, is
        // 2^46 and fits.
        for (u32 k = 0; k < 6; k++) got |= static_cast<u64>(ram()[0x1F83 + k]) << (8 * k);
        ASSERT_EQ(got, sq & 0xFFFFFFFFFFFFull) << v;
    }
    // 0x40 sums the first 2 KB.
    command(0x40);
    EXPECT_EQ(result16(0), 0u);
    u32 sum = 0;
    for (u32 i = 0; i < 0x800; i++) {
        ram()[i] = static_cast<u8>(rng());
        sum += ram()[i];
    }
    command(0x40);
    // The full sum can reach 2048 x 255 = 522240, so only its low 16 bits are compared.
    EXPECT_EQ(result16(0), sum & 0xFFFF);
    command(0x89);
    EXPECT_EQ(ram()[0x1F80], 0x36);
    EXPECT_EQ(ram()[0x1F81], 0x43);
    EXPECT_EQ(ram()[0x1F82], 0x05);
    command(0x5C);
    const u8 head[8] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF};
    // The start of the window still holds random bytes from the sum above, so the command has to
    // have written this pattern.
    EXPECT_EQ(memcmp(ram(), head, 8), 0);
    EXPECT_EQ(ram()[0x2F], 0x00);
    EXPECT_EQ(ram()[0x29], 0xFE);
}

TEST_F(C4, VectorCommands) {
    struct Len {
        s16 x, y;
        u32 d;
    } lens[] = {{3, 4, 5}, {-300, 400, 500}, {0, 0, 0}, {1, 1, 1}, {-32768, 0, 32768}};
    // Lengths round down, so (1, 1) gives 1. The last case yields 32768, which does not fit an
    // s16, so the result is compared unsigned.
    for (const Len& l : lens) {
        param16(0, static_cast<u16>(l.x)), param16(3, static_cast<u16>(l.y));
        command(0x15);
        EXPECT_EQ(result16(0), l.d) << l.x << "," << l.y;
    }
    // The angle: 0x1F (9 bits, half the table's units).
    struct Ang {
        s16 x, y;
        u32 a;
    } angs[] = {{0, 5, 128},     {0, 0, 384},     {0, -3, 384},   {100, 0, 0}, {100, 50, 37},
                {-100, 50, 219}, {100, -50, 475}, {50, 100, 37},  {10, 10, 0}};
    // The angle of (100, 50) is atan(0.5), or 26.57 degrees, which is 37.8 of 512 units and is cut
    // to 37. Negative x gives 256 - 37 = 219 and negative y gives 512 - 37 = 475. With x = 0 no
    // quotient exists: positive y gives 128, while zero or negative y gives 384.
    for (const Ang& g : angs) {
        param16(0, static_cast<u16>(g.x)), param16(3, static_cast<u16>(g.y));
        command(0x1F);
        EXPECT_EQ(result16(6), g.a) << g.x << "," << g.y;
    }
    // 0x0D: rescaled to a length, x by 98 % and y by 99 %.
    struct Res {
        s16 x, y, len, xo, yo;
    } res[] = {{300, 400, 1000, 588, 792}, {-30, 40, 150, -88, 118}, {0, 0, 100, 0, 0}};
    // (-30, 40) has length 50, so a target of 150 scales by 3 to (-90, 120). The percentages then
    // give -88.2 and 118.8, cut toward zero to -88 and 118. The zero vector has no length to
    // divide by and must stay zero.
    for (const Res& r : res) {
        param16(0, static_cast<u16>(r.x)), param16(3, static_cast<u16>(r.y)), param16(6, static_cast<u16>(r.len));
        command(0x0D);
        EXPECT_EQ(static_cast<s16>(result16(9)), r.xo);
        EXPECT_EQ(static_cast<s16>(result16(12)), r.yo);
    }
    // 0x10 and 0x13: polar to rectangular with 24-bit results.
    struct Polar {
        u32 a, r;
    } polars[] = {{0, 100}, {64, 1000}, {128, 50}, {300, 30000}, {0x3FF, 777}, {0, 0xFFFF}};
    for (const Polar& p : polars) {
        // Only nine bits of the angle count, so 0x3FF acts as 0x1FF.
        u32 a = p.a & 0x1FF;
        s32 c = table512(false, a), s = table512(true, a);
        // The product is formed unsigned so that it wraps at 32 bits, and is then read as signed.
        // Radius 0xFFFF at angle 0 gives 131070 x 32767 = 4294770690, which wraps to -196606, and
        // the shift by 16 makes that -3.
        s32 pc = static_cast<s32>(static_cast<u32>(c) * (2 * p.r));
        s32 ps = static_cast<s32>(static_cast<u32>(s) * (2 * p.r));
        param16(0, p.a), param16(3, p.r);
        command(0x10);
        s32 y = ps >> 16;
        EXPECT_EQ(result24(6), static_cast<u32>(pc >> 16) & 0xFFFFFF) << p.a;
        // Command 0x10 takes a 64th off y. At angle 64 and radius 1000, y is 23170 x 2000 >> 16 =
        // 707, less 707 >> 6 = 11, so 696.
        EXPECT_EQ(result24(9), static_cast<u32>(y - (y >> 6)) & 0xFFFFFF) << p.a;
        // The results lie at bytes 6 to 11, clear of angle and radius, so the second command runs
        // on the same input without a reload. It keeps eight more fraction bits and leaves y
        // whole.
        command(0x13);
        EXPECT_EQ(result24(6), static_cast<u32>(pc >> 8) & 0xFFFFFF) << p.a;
        EXPECT_EQ(result24(9), static_cast<u32>(ps >> 8) & 0xFFFFFF) << p.a;
    }
}

TEST_F(C4, SineAndCosine) {
    // Here the angle is a signed 16-bit value with 32768 as half a turn, unlike the 512-step
    // table. The positive peak stops at 32767, but the negative one reaches -32768.
    EXPECT_EQ(c4_sin(0x4000), 32767);
    EXPECT_EQ(c4_cos(0), 32767);
    EXPECT_EQ(c4_sin(-32768), 0);
    EXPECT_EQ(c4_cos(-32768), -32768);
    // The counter is an s32 because an s16 could never reach 32768 and end the loop. The step of
    // 97 is odd, so the low byte of the angle takes every value.
    for (s32 a = -32768; a < 32768; a += 97) {
        double t = a * M_PI / 32768;
        EXPECT_NEAR(c4_sin(static_cast<s16>(a)), 32768 * std::sin(t), 40) << a;
        EXPECT_NEAR(c4_cos(static_cast<s16>(a)), 32768 * std::cos(t), 40) << a;
    }
    EXPECT_EQ(c4_isqrt(0), 0u);
    EXPECT_EQ(c4_isqrt(99), 9u);
    EXPECT_EQ(c4_isqrt(100), 10u);
    // The root rounds down: 65536 squared is 2^32, just above the argument.
    EXPECT_EQ(c4_isqrt(0xFFFFFFFF), 65535u);
    EXPECT_EQ(c4_sar(-5, 1), -3);
    // A count beyond the word width must leave just the sign, which a plain C++ shift does not
    // promise.
    EXPECT_EQ(c4_sar(-5, 40), -1);
}

// Angle bytes 0, 32 and 64 give exact sines and cosines: (0, 32767),
// (-32767, 0) and (0, -32768).
struct Trig {
    s32 s, c;
};
// Any byte other than 0 and 32 falls through to the half turn, so callers may pass 0, 32 or 64
// only.
Trig trig_of(u8 b) { return b == 0 ? Trig{0, 32767} : b == 32 ? Trig{-32767, 0} : Trig{0, -32768}; }

// Three turns in a fixed order: Y with Z, then X with Z, then X with Y. Each is floored before the
// next, so they cannot be merged into one matrix. With all bytes 0, X = 100 loses to the 32767
// factor twice and goes to 99, then 98.
void rotate_oracle(s32 X, s32 Y, s32 Zd, u8 b1, u8 b2, u8 b3, s32* x2, s32* y2, s32* z2) {
    Trig t1 = trig_of(b1), t2 = trig_of(b2), t3 = trig_of(b3);
    s32 y1 = floor_shift(static_cast<s64>(Y) * t1.c - static_cast<s64>(Zd) * t1.s, 15);
    s32 z1 = floor_shift(static_cast<s64>(Y) * t1.s + static_cast<s64>(Zd) * t1.c, 15);
    s32 x1 = floor_shift(static_cast<s64>(X) * t2.c + static_cast<s64>(z1) * t2.s, 15);
    *z2 = floor_shift(static_cast<s64>(z1) * t2.c - static_cast<s64>(X) * t2.s, 15);
    *x2 = floor_shift(static_cast<s64>(x1) * t3.c - static_cast<s64>(y1) * t3.s, 15);
    *y2 = floor_shift(static_cast<s64>(x1) * t3.s + static_cast<s64>(y1) * t3.c, 15);
}

TEST_F(C4, RotateAndProject) {
    struct Case {
        s16 x, y, z;
        u8 b1, b2, b3;
        s16 scale;
    } cases[] = {{100, 50, 20, 0, 0, 0, 256}, {-300, 7, 90, 32, 0, 64, 512},
                 {1000, -1000, -50, 64, 32, 0, -128}, {5, 6, 7, 32, 32, 32, 1000}};
    for (const Case& c : cases) {
        param16(1, static_cast<u16>(c.x)), param16(4, static_cast<u16>(c.y)), param16(7, static_cast<u16>(c.z));
        param(9, c.b1), param(10, c.b2), param(11, c.b3);
        param16(16, static_cast<u16>(c.scale));
        command(0x2D);
        s32 x2, y2, z2;
        rotate_oracle(c.x, c.y, c.z, c.b1, c.b2, c.b3, &x2, &y2, &z2);
        // The scaling divides with truncation toward zero, not with a floor. In the third case y2
        // = 999 and scale -128 give -499.5, which becomes -499.
        EXPECT_EQ(static_cast<s16>(result16(0)), static_cast<s16>(x2 * c.scale / 256)) << c.x;
        EXPECT_EQ(static_cast<s16>(result16(3)), static_cast<s16>(c.scale * y2 / 256)) << c.x;
    }
    // Sub-function 5: each vertex projected with the eye offset, then moved
    // to the screen centre.
    struct Vertex {
        s16 x, y, z;
    } verts[] = {{100, 50, 0}, {-40, 30, 200}, {0, 0, -149}};
    // A vertex record takes 16 bytes, with X at +1, Y at +5 and Z at +9. The projected X and Y
    // replace the inputs at the same offsets, which is why verts keeps the originals.
    for (u32 v = 0; v < 3; v++) {
        put16(16 * v + 1, static_cast<u16>(verts[v].x));
        put16(16 * v + 5, static_cast<u16>(verts[v].y));
        put16(16 * v + 9, static_cast<u16>(verts[v].z));
    }
    param16(0, 3);
    param(3, 0), param(6, 32), param(9, 0), param(12, 200);
    // The line count is zero, so this part concerns the vertices alone.
    put16(0xB00, 0);
    subfunction(5);
    for (u32 v = 0; v < 2; v++) {
        s32 x2, y2, z2;
        rotate_oracle(verts[v].x, verts[v].y, verts[v].z - 149, 0, 32, 0, &x2, &y2, &z2);
        // This is 144 x (z2 + 149). The first vertex rotates to x2 = 147, y2 = 48, z2 = 99, so d =
        // 35712. Then 29800 x 147 / 35712 = 122 and 29800 x 48 / 35712 = 40, and adding the centre
        // gives (250, 120).
        s32 d = z2 * 144 + 21456;
        EXPECT_EQ(static_cast<s16>(get16(16 * v + 1)), static_cast<s16>(200 * 149 * x2 / d + 128)) << v;
        EXPECT_EQ(static_cast<s16>(get16(16 * v + 5)), static_cast<s16>(200 * 149 * y2 / d + 80)) << v;
    }
}

TEST_F(C4, LineStepRecords) {
    // No vertices to transform: the lines run between the stored positions.
    struct Line {
        s16 x0, y0, x1, y1;
        u32 steps_lo, steps_hi, dx, dy;
    } lines[] = {
        {0, 0, 10, 3, 11, 0, 0x0100, 76},      {0, 0, -3, 10, 11, 0, 0xFFB4, 0x0100},
        {5, 5, 5, 5, 1, 0, 0, 0},              {20, 0, 0, -4, 21, 0, 0xFF00, 0xFFCD},
        {0, 0, 300, 1, 45, 1, 0x0100, 0},      {0, 0, 0, 255, 1, 1, 0, 0x0100},
    };
    param16(0, 0);
    u32 n = sizeof lines / sizeof lines[0];
    for (u32 l = 0; l < n; l++) {
        put16(16 * (2 * l) + 1, static_cast<u16>(lines[l].x0));
        put16(16 * (2 * l) + 5, static_cast<u16>(lines[l].y0));
        put16(16 * (2 * l + 1) + 1, static_cast<u16>(lines[l].x1));
        put16(16 * (2 * l + 1) + 5, static_cast<u16>(lines[l].y1));
        // The line list holds two bytes a line, and they are vertex numbers, not offsets. Each
        // line gets its own pair of vertices.
        put(0xB02 + 2 * l, static_cast<u8>(2 * l));
        put(0xB03 + 2 * l, static_cast<u8>(2 * l + 1));
    }
    put16(0xB00, n);
    subfunction(5);
    for (u32 l = 0; l < n; l++) {
        // Records are 8 bytes apart, with the count at +0 and +1, the x step at +2 and the y step
        // at +5.
        u32 r = 0x600 + 8 * l;
        EXPECT_EQ(ram()[r], lines[l].steps_lo) << l;
        EXPECT_EQ(ram()[r + 1], lines[l].steps_hi) << l;
        EXPECT_EQ(get16(r + 2), lines[l].dx) << l;
        EXPECT_EQ(get16(r + 5), lines[l].dy) << l;
    }
    // Without lines, the two preset records remain.
    c4_reset();
    // The reset cleared both the vertex count and the line count, so no computed record overwrites
    // the presets.
    subfunction(5);
    const u8 preset[7] = {23, 0, 96, 0, 0, 64, 0};
    EXPECT_EQ(memcmp(ram() + 0x600, preset, 7), 0);
    EXPECT_EQ(memcmp(ram() + 0x608, preset, 7), 0);
}

// A sprite list in ROM at $02:8000 (offset 0x10000).
TEST_F(C4, SpriteBuild) {
    u8* list = g_mem.rom + 0x10000;
    const u8 subs[] = {3,                      // three sub-sprites
                       0x20, 0x10, 0xF0, 4,    // large, dx 16, dy -16, tile +4
                       0x40, 0x00, 0x00, 1,    // X flip bit toggled
                       0x00, 0x7F, 0x00, 2};   // past the right edge: skipped
    memcpy(list, subs, sizeof subs);
    // A count of 0 stands for one sprite at the object's own position, not for an empty list.
    g_mem.rom[0x10100] = 0;  // single-sprite list at $02:8100
    put(0x626, 0);
    put(0x620, 2);
    // These offsets are subtracted from every object's position, so object 0 at (0x110, 0x50) ends
    // up at (0x100, 0x48).
    put16(0x621, 0x10), put16(0x623, 0x08);
    // Object 0: list of sub-sprites at (0x100, 0x48).
    put16(0x220, 0x110), put16(0x222, 0x50), put(0x224, 0x30), put(0x225, 0x40), put(0x226, 0x00);
    put16(0x227, 0x8000), put(0x229, 0x02);
    // Object 1: one 16x16 sprite with X bit 8 set.
    put16(0x230, 0x110), put16(0x232, 0x20), put(0x234, 0x01), put(0x235, 0x07), put(0x236, 0x02);
    put16(0x237, 0x8100), put(0x239, 0x02);
    subfunction(0);
    // Each entry is X, Y, tile, attributes. The first sub-sprite has X = 0x100 + 0x10, of which
    // the low byte 0x10 is kept here, Y = 0x48 - 16 and tile 0x40 + 4. The second turns attributes
    // 0x30 into 0x70 by its flip bit. Object 1 combines 0x01 and 0x02 into 0x03.
    const u8 expect[3][4] = {{0x10, 0x48 - 16, 0x44, 0x30}, {0x00, 0x48, 0x41, 0x70}, {0x00, 0x18, 0x07, 0x03}};
    for (u32 e = 0; e < 3; e++)
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(ram()[4 * e + k], expect[e][k]) << e << "." << k;
    // High bits (X bit 8, large): sprite 0 both, sprite 1 X bit 8 only,
    // the single sprite both.
    EXPECT_EQ(ram()[0x200], 3 | 1 << 2 | 3 << 4);
    for (u32 e = 3; e < 128; e++) ASSERT_EQ(ram()[4 * e + 1], 0xE0) << e;

    // Only the free entries are filled: from entry 127 one sprite, from
    // entry 128 none.
    c4_reset();
    put(0x620, 1);
    put16(0x227, 0x8100), put(0x229, 0x02);
    put(0x626, 127);
    subfunction(0);
    EXPECT_EQ(ram()[4 * 127 + 1], 0);
    // Four entries share a byte of high bits, so entry 127 has the top two bits of byte 31. The
    // value 2 means large with X bit 8 clear, as X is 0 after the reset.
    EXPECT_EQ(ram()[0x21F] >> 6, 2);
    // From entry 2 the third sprite's high bits are in the next byte.
    c4_reset();
    put(0x620, 3);
    put(0x626, 2);
    for (u32 j = 0; j < 3; j++) put16(0x220 + 16 * j, 0x100), put16(0x227 + 16 * j, 0x8100), put(0x229 + 16 * j, 2);
    subfunction(0);
    // Entries 2 and 3 fill bits 4 to 7 of this byte, and entry 4 opens the next one.
    EXPECT_EQ(ram()[0x200], 3 << 4 | 3 << 6);
    EXPECT_EQ(ram()[0x201], 3);
    c4_reset();
    put(0x620, 1);
    put(0x626, 128);
    // The snapshot covers the register area too. That works because subfunction(0) stores zeros
    // where the reset already left zeros.
    std::vector<u8> before(ram(), ram() + kC4RamSize);
    subfunction(0);
    EXPECT_EQ(std::vector<u8>(ram(), ram() + kC4RamSize), before);
}

// The picture is 12 tiles wide at 16 bytes each, so a tile row takes 192 bytes and a pixel row
// two. Twelve tile rows fill 0x300 to 0xBFF.
u32 plane_offset(u32 x, u32 y) { return 0x300 + (y / 8) * 192 + (x / 8) * 16 + (y & 7) * 2; }

TEST_F(C4, WireModelDrawsLines) {
    // Model at $03:8000 (offset 0x18000): vertices at $03:8100..; two lines,
    // the second starting where the first ended.
    u8* rom = g_mem.rom + 0x18000;
    // Model data in ROM has the high byte first, the reverse of the window's registers.
    auto vertex = [&](u32 at, s16 x, s16 y, s16 z) {
        const s16 v[3] = {x, y, z};
        for (int i = 0; i < 3; i++) rom[at + 2 * i] = static_cast<u8>(v[i] >> 8), rom[at + 2 * i + 1] = static_cast<u8>(v[i]);
    };
    vertex(0x100, 10, 0, 0);
    vertex(0x106, 30, 0, 0);
    vertex(0x10C, 30, 20, 0);
    // Each line takes five bytes: two vertex addresses within the model's bank, then a colour.
    // 0xFFFF in place of the first address means carry on from the previous end point.
    const u8 model[] = {0x81, 0x00, 0x81, 0x06, 1, 0xFF, 0xFF, 0x81, 0x0C, 2};
    memcpy(rom, model, sizeof model);
    // The picture starts filled with ones, so the comparison also proves that the command clears
    // it before drawing.
    for (u32 i = 0x300; i < 0xC00; i++) ram()[i] = 0xFF;
    param16(0, 0x8000);
    param(2, 0x03);
    put(0x295, 2);
    param(6, 0), param(7, 0), param(8, 0);
    param(16, 200);
    command(0x01);
    // Angles 0: each coordinate passes the 32767/32768 factor twice, then
    // the scale.
    auto f = [](s32 v) {
        // For 30 the two passes give 29 and 28, then 28 x 200 / 256 = 21, and the offset of 48
        // puts it at 69. The lines thus run from (54, 48) to (69, 48) and on down to (69, 62).
        return floor_shift(static_cast<s64>(floor_shift(static_cast<s64>(v) * 32767, 15)) * 32767, 15) * 200 / 256;
    };
    s32 xa = f(10) + 48, xb = f(30) + 48, y0 = f(0) + 48, yb = f(20) + 48;
    ASSERT_LT(xa, xb);
    ASSERT_LT(y0, yb);
    std::vector<u8> expect(0x900, 0);
    for (s32 x = xa; x <= xb; x++) expect[plane_offset(x, y0) - 0x300] |= 0x80 >> (x & 7);
    for (s32 y = y0; y <= yb; y++) {
        u32 at = plane_offset(xb, y) - 0x300;
        u8 bit = static_cast<u8>(0x80 >> (xb & 7));
        // Colour 2 replaces colour 1 instead of mixing with it, which matters at the shared
        // corner: its first plane is cleared again.
        expect[at] &= ~bit;
        expect[at + 1] |= bit;
    }
    EXPECT_EQ(std::vector<u8>(ram() + 0x300, ram() + 0xC00), expect);
}

// A 4-bit source bitmap of `w` x `h` pixels at 0x600, two pixels a byte.
void fill_source(u32 n, u32 seed) {
    // The count is in bytes, so 16 x 16 pixels need 128.
    std::mt19937 rng(seed);
    for (u32 i = 0; i < n; i++) ram()[0x600 + i] = static_cast<u8>(rng());
}
u32 dest_pixel(u32 tile_base, u32 x, u32 y) {
    // A tile is 32 bytes: planes 0 and 1 alternate in the first 16, planes 2 and 3 in the next 16.
    // The leftmost pixel is bit 7.
    u32 at = tile_base + 2 * (y & 7);
    u8 bit = static_cast<u8>(0x80 >> (x & 7));
    return ((ram()[at] & bit) ? 1 : 0) | ((ram()[at + 1] & bit) ? 2 : 0) | ((ram()[at + 16] & bit) ? 4 : 0) |
           ((ram()[at + 17] & bit) ? 8 : 0);
}

TEST_F(C4, BitmapTransforms) {
    struct Case {
        u32 angle;
        u32 xs, ys;
        s16 cx, cy;
    } cases[] = {{0, 0x1000, 0x1000, 0, 0},   {0x100, 0x1000, 0x1000, 8, 8}, {0x80, 0x1000, 0x800, 4, 4},
                 {0x180, 0x800, 0x1000, 6, 2}, {0x40, 0x1000, 0x1000, 8, 8}, {0x123, 0x1800, 0xC00, 3, 9}};
    const u32 W = 16, H = 16;
    // Sub-function 7 leaves 64 more bytes after each row of tiles than sub-function 3, and is
    // otherwise checked against the same mapping.
    for (u32 extra : {0u, 64u})
        for (const Case& c : cases) {
            c4_reset();
            // The source goes in after the reset, which would wipe it.
            fill_source(W * H / 2, c.angle + extra);
            std::vector<u8> source(ram() + 0x600, ram() + 0x600 + W * H / 2);
            param16(0, c.angle), param16(15, c.xs), param16(18, c.ys);
            param(9, W | 3), param(12, H | 5);  // low three bits ignored
            param16(3, static_cast<u16>(c.cx)), param16(6, static_cast<u16>(c.cy));
            subfunction(extra ? 7 : 3);
            // Steps of the mapping: pixel (px, py), row (rx, ry).
            s32 px, py, rx, ry;
            // Quarter turns are handled apart because the table peaks at 32767: 0x1000 x 32767 >>
            // 15 is 4095, which would lose the exact step of 4096.
            s32 cs = table512(false, c.angle & 0x1FF), sn = table512(true, c.angle & 0x1FF);
            if (c.angle == 0) px = c.xs, py = 0, rx = 0, ry = c.ys;
            else if (c.angle == 0x80) px = 0, py = c.xs, rx = -static_cast<s32>(c.ys), ry = 0;
            else if (c.angle == 0x100) px = -static_cast<s32>(c.xs), py = 0, rx = 0, ry = -static_cast<s32>(c.ys);
            else if (c.angle == 0x180) px = 0, py = -static_cast<s32>(c.xs), rx = c.ys, ry = 0;
            else {
                px = floor_shift(static_cast<s64>(c.xs) * cs, 15);
                py = floor_shift(static_cast<s64>(c.xs) * sn, 15);
                // The floor comes before the minus sign. At angle 0x40 the product is 2896.25, so
                // the step is -2896, whereas flooring the negated value would give -2897.
                rx = -floor_shift(static_cast<s64>(c.ys) * sn, 15);
                ry = floor_shift(static_cast<s64>(c.ys) * cs, 15);
            }
            // Positions carry 12 fraction bits. At angle 0x100 with cx = 8, px is -4096, so X0 =
            // 32768 + 32768 = 65536: pixel 0 reads column 16, which is outside and gives 0, and
            // pixel 1 reads column 15.
            s32 X0 = c.cx * 4096 - px * c.cx - rx * c.cx, Y0 = c.cy * 4096 - py * c.cy - ry * c.cy;
            for (u32 y = 0; y < H; y++)
                for (u32 x = 0; x < W; x++) {
                    s32 C = X0 + static_cast<s32>(x) * px + static_cast<s32>(y) * rx;
                    s32 B = Y0 + static_cast<s32>(x) * py + static_cast<s32>(y) * ry;
                    // As unsigned numbers, negative positions become huge, so one comparison per
                    // axis rejects both sides.
                    u32 sx = static_cast<u32>(C >> 12), sy = static_cast<u32>(B >> 12), want = 0;
                    if (sx < W && sy < H) {
                        u32 i = W * sy + sx;
                        want = (i & 1) ? source[i / 2] >> 4 : source[i / 2] & 15;
                    }
                    u32 tile = (y / 8) * (4 * W + extra) + 32 * (x / 8);
                    ASSERT_EQ(dest_pixel(tile, x, y), want)
                        << "angle " << c.angle << " extra " << extra << " at " << x << "," << y;
                }
        }
}

TEST_F(C4, ScaledBitmap) {
    struct Case {
        s16 x0, y0, sx, sy;
    } cases[] = {{0, 0, 256, 256}, {0, 0, 128, 128}, {8, 8, 512, 384}, {4, 2, 200, 300}};
    const u32 W = 16, H = 16;
    for (const Case& c : cases) {
        c4_reset();
        fill_source(W * H / 2, static_cast<u32>(c.sx));
        std::vector<u8> source(ram() + 0x600, ram() + 0x600 + W * H / 2);
        param(9, W), param(12, H);
        param16(0, static_cast<u16>(c.x0)), param16(3, static_cast<u16>(c.y0));
        param16(6, static_cast<u16>(c.sx)), param16(15, static_cast<u16>(c.sy));
        subfunction(11);
        // Each destination pixel ORs the source pixels that land on it.
        std::vector<s32> want(W * H, 0);
        // Keeps (x0, y0) in place while the rest scales around it, with 256 as full size. At 128
        // neighbouring source pixels share a destination and are ORed; at 512 gaps of 0 stay
        // between them.
        s32 xs = c.x0 * 256 - c.x0 * c.sx, ys = c.y0 * 256 - c.y0 * c.sy;
        for (u32 r = 0; r < H; r++)
            for (u32 j = 0; j < W; j++) {
                // The shift works on an unsigned value, so a start of -2048 becomes 0xFFFFF8,
                // still far beyond W.
                u32 x = static_cast<u32>(xs + static_cast<s32>(j) * c.sx) >> 8;
                u32 y = static_cast<u32>(ys + static_cast<s32>(r) * c.sy) >> 8;
                u32 i = r * W + j;
                u32 p = (i & 1) ? source[i / 2] >> 4 : source[i / 2] & 15;
                if (x < W && y < H) want[y * W + x] |= static_cast<s32>(p);
            }
        for (u32 y = 0; y < H; y++)
            for (u32 x = 0; x < W; x++)
                ASSERT_EQ(dest_pixel(4 * W * (y >> 3) + 32 * (x >> 3), x, y), static_cast<u32>(want[y * W + x]))
                    << c.sx << " at " << x << "," << y;
    }
}

TEST_F(C4, EdgeTables) {
    struct Case {
        s16 w0, w6, w19;
        u8 left, right;
    } cases[] = {{0, 10, 90, 10, 100}, {20, 10, 60, 0, 50}, {0, 300, -400, 255, 0},
                 {0, 300, 10, 255, 254}, {50, 10, 20, 1, 0}, {0, 100, 200, 100, 255}};
    // The left edge is w6 - w0 and the right edge lies w19 further on, both limited to 0 to 255.
    // For 20, 10, 60 they are -10 and 50, stored as 0 and 50. When both fall off the same side,
    // left is stored above right (1 and 0, or 255 and 254), which marks an empty span.
    for (const Case& c : cases) {
        param16(0, static_cast<u16>(c.w0)), param16(6, static_cast<u16>(c.w6)), param16(19, static_cast<u16>(c.w19));
        // The value 5 is the first active line. Lines above it hold the empty pair 1 and 0. Both
        // edge angles are 0, so the edges stay upright.
        param16(3, 0), param16(9, 5), param16(12, 0), param16(15, 0);
        command(0x22);
        for (u32 i = 0; i < 5; i++) {
            EXPECT_EQ(ram()[0x800 + i], 1);
            EXPECT_EQ(ram()[0x900 + i], 0);
        }
        for (u32 i = 5; i < 225; i++) {
            ASSERT_EQ(ram()[0x800 + i], c.left) << c.w6 << " " << i;
            ASSERT_EQ(ram()[0x900 + i], c.right) << c.w6 << " " << i;
        }
    }
    // 45 degrees on the left edge: it moves out one pixel a line (the slope
    // is 23170/23170 in 16.16).
    param16(0, 0), param16(6, 0), param16(19, 200), param16(3, 0), param16(9, 0), param16(12, 64), param16(15, 0);
    command(0x22);
    for (u32 i = 0; i < 225; i++) {
        ASSERT_EQ(ram()[0x800 + i], i < 255 ? i : 255) << i;
        ASSERT_EQ(ram()[0x900 + i], 200) << i;
    }
}

TEST_F(C4, ShiftBitplaneRows) {
    // Source rows: first half 0x0A00 + row, second half 0x0B10 + row.
    for (u32 r = 0; r < 8; r++) put16(0xA00 + 2 * r, 0x0A00 + r * 0x11), put16(0xA10 + 2 * r, 0x0B10 + r * 0x11);
    struct Case {
        u8 amount;  // every column's shift byte
        s32 first;  // source row of the first row
    } cases[] = {{0xF0, 0}, {0xF4, -4}, {0xEE, 2}, {0x10, -32}};
    // The shift byte is signed and the first source row is -16 minus it: 0xF4 is -12 and gives -4,
    // 0x10 is 16 and gives -32.
    for (const Case& c : cases) {
        // Cleared through ram(), since put() on this range would set off the DMA and command
        // registers.
        for (u32 i = 0; i < 0x2000 - 0xC00; i++) ram()[0xC00 + i] = 0;
        // The output is 5 tile rows of 16 tiles, 0xA00 bytes in all. The filler shows up any word
        // the command misses.
        for (u32 i = 0; i < 0xA00; i++) ram()[i] = 0x5A;
        for (u32 i = 0; i < 128; i++) put(0xB00 + i, c.amount);
        param(3, 0);
        subfunction(12);
        for (u32 col = 0; col < 16; col++)
            for (u32 half = 0; half < 2; half++)
                for (u32 r = 0; r < 40; r++) {
                    s32 s = c.first + static_cast<s32>(r);
                    // Rows above the source are blank. Rows below it have the second plane of the
                    // pair full and the first empty.
                    u32 want = s < 0 ? 0 : s > 7 ? 0xFF00 : (half ? 0x0B10 : 0x0A00) + static_cast<u32>(s) * 0x11;
                    u32 at = 32 * col + 16 * half + (r & 7) * 2 + (r >> 3) * 512;
                    ASSERT_EQ(get16(at), want) << int(c.amount) << " col " << col << " half " << half << " row " << r;
                }
    }
    // Each 2-pixel column takes the next shift byte (wrapping at 128): a
    // single byte that differs moves one column only.
    for (u32 i = 0; i < 128; i++) put(0xB00 + i, 0xF0);
    put(0xB00 + 5, 0x10);  // index 5: tile column 0, planes 2/3, pixels 2-3
    param(3, 0);
    subfunction(12);
    // Each half of a tile uses four shift bytes, so index 5 is the second pixel pair of the second
    // half, bits 5 and 4. Its source row is -32, which is blank, so just those bits drop out of
    // both planes.
    EXPECT_EQ(get16(16 + 0), 0x0B10u & 0xCFCF);
    EXPECT_EQ(get16(0), 0x0A00u);
}

// The LoROM layout of a C4 cartridge routes $6000-$7FFF of the system banks
// to the chip: bus writes start its DMA and commands, word accesses go byte
// by byte, and $7F5E reads 0 through the bus too.
TEST_F(C4, ReachedThroughTheBusOfItsLayout) {
    cart_map_lorom(&g_mem);
    for (u32 i = 0; i < 8; i++) g_mem.rom[0x8000 + i] = static_cast<u8>(0xA0 + i);
    bus_write_word(0x8000, 0x807F40);  // DMA source $01:8000
    bus_write_byte(0x01, 0x807F42);
    bus_write_word(8, 0x007F43);
    bus_write_word(0x0040, 0x007F45);
    bus_write_byte(0, 0x007F47);
    // The copy was set up through bank $80 and started through bank $00, so both must reach the
    // same registers.
    EXPECT_EQ(bus_read_word(0x006040), 0xA1A0);
    EXPECT_EQ(bus_read_byte(0x806047), 0xA7);
    bus_write_byte(0x89, 0x007F4F);
    EXPECT_EQ(bus_read_word(0x007F80), 0x4336);
    bus_write_byte(0x55, 0x007F5E);
    EXPECT_EQ(bus_read_byte(0x007F5E), 0);
    // The word spans $7F5D and $7F5E, so its high byte has to be 0 despite the 0x55 just written.
    EXPECT_EQ(bus_read_word(0x007F5D), ram()[0x1F5D]);
}

// Random window contents and ROM bytes for every command: the commands stay
// inside their buffers (the sanitizers see any overrun).
TEST_F(C4, HostileParametersStayInBounds) {
    std::mt19937 rng(77);
    // These 128 KB cover banks 0 to 3 of the LoROM layout. Masking the model's bank byte at 0x1F82
    // with 3 keeps it among these random bytes.
    for (u32 i = 0; i < 0x20000; i++) g_mem.rom[i] = static_cast<u8>(rng());
    const u8 commands[] = {0x01, 0x05, 0x0D, 0x10, 0x13, 0x15, 0x1F, 0x22, 0x25, 0x2D, 0x40, 0x54, 0x5C, 0x89};
    const u8 subs[] = {0, 3, 5, 7, 8, 11, 12};
    for (int round = 0; round < 12; round++) {
        for (u32 i = 0; i < kC4RamSize; i++) ram()[i] = static_cast<u8>(rng());
        // Keep wire models short: their lines can be 65536 points long.
        ram()[0x295] &= 7;
        ram()[0x1F82] &= 3;
        for (u8 v : commands) {
            // A random 0x0E left here would turn commands that are multiples of four into mere
            // parameter stores.
            put(0x1F4D, 0);
            command(v);
        }
        for (u8 f : subs) {
            // Earlier commands write into the window, results at 0x1F80 and up included, so the
            // limits are applied again before each run.
            ram()[0x295] &= 7;
            ram()[0x1F82] &= 3;
            subfunction(f);
        }
        // The random values go in directly, so that only the last write starts the DMA.
        for (u32 k = 0; k < 7; k++) ram()[0x1F40 + k] = static_cast<u8>(rng());
        put(0x1F47, 0);
    }
    SUCCEED();
}

}  // namespace
