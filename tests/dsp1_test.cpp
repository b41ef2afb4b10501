// DSP-1 coprocessor: the port protocol, the fixed-point arithmetic against
// double-precision references, the matrix commands by their rotation
// properties, the projection commands, and hostile port records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

constexpr u16 kData = 0x6000;
constexpr u16 kStatus = 0x7000;
const double kPi = 3.14159265358979323846;

class Dsp1 : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&g_dsp_port, 0, sizeof g_dsp_port);
        memset(&g_dsp1, 0, sizeof g_dsp1);
        dsp1_reset();
    }
    // Sends a command and its parameter words; reads `results` words back.
    static std::vector<s16> run(u8 command, std::initializer_list<s32> params, u32 results) {
        dsp1_write(command, kData);
        for (s32 p : params) {
            dsp1_write(static_cast<u8>(p), kData);
            dsp1_write(static_cast<u8>(p >> 8), kData);
        }
        return read_words(results);
    }
    static std::vector<s16> read_words(u32 count) {
        std::vector<s16> out;
        for (u32 i = 0; i < count; i++) {
            u8 lo = dsp1_read(kData);
            u8 hi = dsp1_read(kData);
            out.push_back(static_cast<s16>(lo | hi << 8));
        }
        return out;
    }
    static s16 one(u8 command, std::initializer_list<s32> params) { return run(command, params, 1)[0]; }
};

// 16-bit angle units: 0x8000 is half a turn.
double radians(s32 angle) { return angle * kPi / 32768.0; }

TEST_F(Dsp1, SmallCommandsAndPortProtocol) {
    const struct {
        u8 command;
        std::vector<s32> params;
        std::vector<s16> want;
    } cases[] = {
        {0x00, {0x4000, 0x4000}, {0x2000}},
        {0x00, {-32768, -32768}, {-32768}},  // 0x40000000 >> 15 wraps
        {0x00, {-0x4000, 0x4000}, {-0x2000}},
        {0x00, {3, -5}, {-1}},  // arithmetic shift rounds down
        {0x20, {0x4000, 0x4000}, {0x2001}},
        {0x10, {0, 0}, {0x7FFF, 0x002F}},
        {0x30, {0, 5}, {0x7FFF, 0x002F}},
        {0x27, {0}, {0x0100}},
        {0x2F, {0x1234}, {0x0100}},
        {0x07, {0x1234}, {0x0000}},
        {0x0F, {0}, {0x0000}},
        {0x08, {3, 4, 5}, {100, 0}},
        {0x08, {-32768, -32768, -32768}, {0, static_cast<s16>(0x8000)}},  // 3 x 2^31 wraps
        {0x18, {0x4000, 0, 0, 0x2000}, {0x1800}},  // (2^28 - 2^26) >> 15
        {0x38, {0x4000, 0, 0, 0x2000}, {0x1801}},
        {0x18, {0, 0, 0, 0x100}, {-2}},
    };
    for (const auto& c : cases) {
        dsp1_write(c.command, kData);
        for (s32 p : c.params) {
            dsp1_write(static_cast<u8>(p), kData);
            dsp1_write(static_cast<u8>(p >> 8), kData);
        }
        for (size_t i = 0; i < c.want.size(); i++) {
            u8 lo = dsp1_read(kData), hi = dsp1_read(kData);
            EXPECT_EQ(static_cast<s16>(lo | hi << 8), c.want[i]) << std::hex << int(c.command) << " word " << i;
        }
        EXPECT_EQ(dsp1_read(kData), 0xFF) << "nothing left to send";
    }
}

TEST_F(Dsp1, CommandBytesAndStatusPort) {
    // Memory size reads 0x00, 0x01.
    run(0x27, {0}, 0);
    EXPECT_EQ(dsp1_read(kData), 0x00);
    // After one result byte has been read, the next write is a command.
    dsp1_write(0x00, kData);
    EXPECT_EQ(g_dsp_port.waiting_for_command, 0);
    EXPECT_EQ(g_dsp_port.bytes_expected, 4u);

    dsp1_reset();
    dsp1_write(0x80, kData);
    EXPECT_EQ(g_dsp_port.waiting_for_command, 1) << "not a command";
    EXPECT_EQ(g_dsp_port.first_byte, 0);
    EXPECT_EQ(one(0x00, {0x4000, 0x4000}), 0x2000);

    EXPECT_EQ(dsp1_read(kData), 0xFF);
    // Status addresses: reads 0x80, writes ignored.
    const u16 status[] = {kStatus, 0x7FFF, 0x4000, 0xC000, 0xE000, 0x5FFF};
    const u16 data[] = {0x6000, 0x6FFF, 0x0000, 0x3FFF, 0x8000, 0xBFFF};
    for (u16 a : status) {
        dsp1_write(0x00, a);
        EXPECT_EQ(g_dsp_port.waiting_for_command, 1) << std::hex << a;
        EXPECT_EQ(dsp1_read(a), 0x80) << std::hex << a;
    }
    for (u16 a : data) {
        dsp1_reset();
        dsp1_write(0x27, a);
        dsp1_write(0, a);
        dsp1_write(0, a);
        EXPECT_EQ(dsp1_read(a), 0x00) << std::hex << a;
        EXPECT_EQ(dsp1_read(a), 0x01) << std::hex << a;
    }
}

TEST_F(Dsp1, SineAndCosineFollowTheCircle) {
    EXPECT_EQ(dsp1_sin(0x4000), 32767);
    EXPECT_EQ(dsp1_cos(0), 32767);
    EXPECT_EQ(dsp1_sin(-32768), 0);
    EXPECT_EQ(dsp1_cos(-32768), -32768);
    EXPECT_EQ(dsp1_sin(0), 0);
    int worst = 0;
    for (s32 a = -32767; a <= 32767; a++) {
        s16 s = dsp1_sin(static_cast<s16>(a)), c = dsp1_cos(static_cast<s16>(a));
        EXPECT_EQ(s, -dsp1_sin(static_cast<s16>(-a)));
        EXPECT_EQ(c, dsp1_cos(static_cast<s16>(-a)));
        int es = std::abs(s - static_cast<int>(32768.0 * std::sin(radians(a))));
        int ec = std::abs(c - static_cast<int>(32768.0 * std::cos(radians(a))));
        worst = std::max(worst, std::max(es, ec));
    }
    EXPECT_LE(worst, 12) << "linear interpolation between 256 samples";
}

// coefficient x 2^exponent / 2^15 is the reciprocal of c x 2^e / 2^15.
TEST_F(Dsp1, InverseIsAReciprocal) {
    const s16 exps[] = {0, 3, -4};
    for (s16 e : exps) {
        for (s32 c = -32768; c <= 32767; c += 37) {
            if (c == 0) continue;
            s16 coef, exp;
            dsp1_inverse(static_cast<s16>(c), e, &coef, &exp);
            double value = c / 32768.0 * std::ldexp(1.0, e);
            double inv = coef / 32768.0 * std::ldexp(1.0, exp);
            ASSERT_NEAR(value * inv, 1.0, 2e-3) << c << " " << e;
            ASSERT_GE(std::abs(static_cast<int>(coef)), 0x3FFF) << "normalised";
        }
    }
    s16 coef, exp;
    dsp1_inverse(0x4000, 0, &coef, &exp);
    EXPECT_EQ(coef, 0x7FFF);
    EXPECT_EQ(exp, 1);
    dsp1_inverse(-0x4000, 0, &coef, &exp);
    EXPECT_EQ(coef, static_cast<s16>(0xC000));
    EXPECT_EQ(exp, 2);
    dsp1_inverse(-32768, 0, &coef, &exp);
    dsp1_inverse(-32767, 0, &coef, &exp);
    s16 coef2, exp2;
    dsp1_inverse(-32768, 0, &coef2, &exp2);
    EXPECT_EQ(coef, coef2);
    EXPECT_EQ(exp, exp2);
}

TEST_F(Dsp1, NormalisationKeepsTheValue) {
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; n++) {
        s32 s = static_cast<s32>(rng());
        s >>= rng() % 31;  // all magnitudes
        if (((static_cast<u32>(s) >> 31) & 1) != ((static_cast<u32>(s) >> 30) & 1)) continue;
        if (s == 0 || s == -1) continue;
        s16 c, e;
        dsp1_normalize32(s, &c, &e);
        double got = c * std::ldexp(1.0, 15 - e);
        // The chip's table drops low bits after a 4-bit shift.
        ASSERT_NEAR(got, static_cast<double>(s), 16.0 * std::ldexp(1.0, 15 - e)) << s;
        if (s > 0) {
            ASSERT_GE(c, 0x4000) << s;
        }
    }
    for (s32 m : {1, 5, 0x1234, 0x3FFF, 0x4000, 0x7FFF, -1, -2, -0x1234, -0x4001, -32768}) {
        s16 e = 0;
        s16 c = dsp1_normalize16(static_cast<s16>(m), &e);
        EXPECT_NEAR(c * std::ldexp(1.0, e), m, 1.0) << m;
        if (m > 0) {
            EXPECT_GE(c, 0x4000) << m;
        }
    }
    s16 e = 3;
    EXPECT_EQ(dsp1_normalize16(0, &e), 0);
    EXPECT_EQ(e, 3 - 15);
}

TEST_F(Dsp1, PolarAndPlaneRotations) {
    const s32 angles[] = {0, 0x1000, 0x2AAA, 0x4000, -0x3000, 0x7000, -32768};
    for (s32 a : angles) {
        std::vector<s16> xy = run(0x04, {a, 20000}, 2);
        EXPECT_NEAR(xy[0], 20000 * std::sin(radians(a)), 12) << a;
        EXPECT_NEAR(xy[1], 20000 * std::cos(radians(a)), 12) << a;
        std::vector<s16> r = run(0x0C, {a, 1000, -3000}, 2);
        double s = std::sin(radians(a)), c = std::cos(radians(a));
        EXPECT_NEAR(r[0], -3000 * s + 1000 * c, 4) << a;
        EXPECT_NEAR(r[1], -3000 * c - 1000 * s, 4) << a;
        std::vector<s16> r3 = run(0x1C, {a, a / 2, -a, 3000, -4000, 5000}, 3);
        double len = std::sqrt(3000.0 * 3000 + 4000.0 * 4000 + 5000.0 * 5000);
        EXPECT_NEAR(std::sqrt(r3[0] * r3[0] + r3[1] * r3[1] + r3[2] * r3[2] * 1.0), len, 12) << a;
    }
    // Angle 0 about all axes is the identity, one unit short per product.
    std::vector<s16> r3 = run(0x1C, {0, 0, 0, 3000, -4000, 5000}, 3);
    EXPECT_NEAR(r3[0], 3000, 2);
    EXPECT_NEAR(r3[1], -4000, 2);
    EXPECT_NEAR(r3[2], 5000, 2);
}

TEST_F(Dsp1, AttitudeMatricesAreScaledRotations) {
    struct Set {
        u8 set, apply, transpose, dot;
    };
    const Set sets[] = {{0x01, 0x09, 0x03, 0x0B}, {0x11, 0x19, 0x13, 0x1B}, {0x21, 0x29, 0x23, 0x2B},
                        {0x35, 0x3D, 0x33, 0x3B}};
    // Zero angles: 16381 on the diagonal (two Q15 products of 32767 and 16383).
    run(0x01, {0x7FFF, 0, 0, 0}, 0);
    EXPECT_EQ(g_dsp_port.bytes_to_send, 0u) << "matrix commands send nothing";
    std::vector<s16> v = run(0x09, {1000, -2000, 3000}, 3);
    EXPECT_EQ(v, (std::vector<s16>{499, -1000, 1499}));

    const s32 x = 8000, y = -12000, z = 5000;
    const double len = std::sqrt(1.0 * x * x + 1.0 * y * y + 1.0 * z * z);
    for (const Set& s : sets) {
        for (s32 a : {0x0800, 0x3000, -0x5000}) {
            run(s.set, {0x7FFF, a, -a / 3, a / 2}, 0);
            double scale = 16383 / 32768.0;
            std::vector<s16> m = run(s.apply, {x, y, z}, 3);
            double mlen = std::sqrt(1.0 * m[0] * m[0] + 1.0 * m[1] * m[1] + 1.0 * m[2] * m[2]);
            EXPECT_NEAR(mlen, len * scale, 10) << std::hex << int(s.set) << " " << a;
            std::vector<s16> back = run(s.transpose, {m[0], m[1], m[2]}, 3);
            EXPECT_NEAR(back[0], x * scale * scale, 10);
            EXPECT_NEAR(back[1], y * scale * scale, 10);
            EXPECT_NEAR(back[2], z * scale * scale, 10);
            s16 d = one(s.dot, {x, y, z});
            EXPECT_NEAR(d, m[0], 2) << "dot with the first row";
        }
    }
    // The three matrices are separate.
    run(0x01, {0x7FFF, 0, 0, 0}, 0);
    run(0x11, {0x4000, 0, 0, 0}, 0);
    EXPECT_EQ(run(0x09, {1000, 0, 0}, 3)[0], 499);
    EXPECT_EQ(run(0x19, {1000, 0, 0}, 3)[0], 249);
}

TEST_F(Dsp1, VectorLength) {
    const s32 vectors[][3] = {{0x4000, 0, 0}, {3, 4, 0}, {300, 400, 1200}, {-20000, 15000, 0},
                              {1, 1, 1},      {100, 0, 0}, {20000, 20000, 10000}, {7, -9, 11}};
    for (const auto& v : vectors) {
        double want = std::sqrt(1.0 * v[0] * v[0] + 1.0 * v[1] * v[1] + 1.0 * v[2] * v[2]);
        s16 got = one(0x28, {v[0], v[1], v[2]});
        EXPECT_NEAR(got, want, std::max(1.5, want * 0.002)) << v[0] << " " << v[1] << " " << v[2];
    }
    EXPECT_EQ(one(0x28, {0, 0, 0}), 0);
    EXPECT_EQ(one(0x28, {0x4000, 0, 0}), 16383);
    // A sum that wraps past 31 bits reads table entries below the root table
    // and must stay inside the ROM.
    one(0x28, {-32768, -32768, 0});
}

// Turning by a known angle: Az' = Az + (U cos Ay - F sin Ay) / cos Ax,
// Ax' = Ax + U sin Ay + F cos Ay, in angle units.
TEST_F(Dsp1, RotateAttitudeFollowsTheTurnFormula) {
    const s32 cases[][6] = {
        {0, 0, 0, 0x100, 0, 0}, {0x1000, 0x0800, 0x0400, 0x80, -0x40, 0x10}, {0, 0x2000, 0, 0x100, 0x100, 0},
        {-0x2000, -0x1000, 0x3000, 0x200, 0x40, -0x20},
    };
    for (const auto& c : cases) {
        std::vector<s16> r = run(0x14, {c[0], c[1], c[2], c[3], c[4], c[5]}, 3);
        double ax = radians(c[1]), ay = radians(c[2]);
        double az2 = c[0] + (c[3] * std::cos(ay) - c[4] * std::sin(ay)) / std::cos(ax);
        double ax2 = c[1] + c[3] * std::sin(ay) + c[4] * std::cos(ay);
        EXPECT_NEAR(r[0], az2, 4 + std::abs(az2 - c[0]) * 0.01) << c[0] << "," << c[1];
        EXPECT_NEAR(r[1], ax2, 3) << c[0] << "," << c[1];
    }
}

// Ground-plane projection: a camera above the plane looking down at an
// angle; a point projected to the screen maps back to the same ground point.
TEST_F(Dsp1, ProjectionRoundTrip) {
    const s16 fx = 1000, fy = 2000, fz = 100, lfe = 0, les = 256;
    const u16 aas = 0x1000, azs = 0x3000;
    std::vector<s16> p = run(0x02, {fx, fy, fz, lfe, les, aas, azs}, 4);
    EXPECT_EQ(g_dsp1.les, les);
    EXPECT_LT(g_dsp1.elevation, -0.15f + 1e-6f);
    // Raster lines stream: each 8-byte read yields the next line.
    std::vector<s16> first = run(0x0A, {40}, 4);
    EXPECT_EQ(g_dsp1.line, 42) << "one line ahead: the next is ready to read";
    std::vector<s16> second;
    for (int i = 0; i < 4; i++) {
        u8 lo = dsp1_read(kData), hi = dsp1_read(kData);
        second.push_back(static_cast<s16>(lo | hi << 8));
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(g_dsp_port.bytes_to_send, 8u);
    // Writes during the stream use up result bytes; a whole line of them ends it.
    for (int i = 0; i < 8; i++) dsp1_write(0x55, kData);
    EXPECT_EQ(g_dsp_port.bytes_to_send, 0u);
    EXPECT_EQ(one(0x00, {0x4000, 0x4000}), 0x2000);

    // Points near the camera's centre line project to the screen and come back.
    // The camera looks along azimuth 0x1000 (towards +x, -y) at 45 degrees down.
    const s32 points[][2] = {{1040, 1900}, {1070, 1830}, {1000, 1880}, {1090, 1900}, {1050, 1940}};
    for (const auto& pt : points) {
        std::vector<s16> hvm = run(0x06, {pt[0], pt[1], 0}, 3);
        ASSERT_NE(hvm[2], static_cast<s16>(0xFFFF)) << "in front of the camera";
        std::vector<s16> ground = run(0x0E, {hvm[0], hvm[1]}, 2);
        EXPECT_NEAR(ground[0], pt[0], 8) << pt[0] << "," << pt[1] << " via " << hvm[0] << "," << hvm[1];
        EXPECT_NEAR(ground[1], pt[1], 8) << pt[0] << "," << pt[1] << " via " << hvm[0] << "," << hvm[1];
    }
    (void)p;
}

TEST_F(Dsp1, ProjectionEdgeCases) {
    run(0x02, {0, 0, 100, 0, 200, 0, 0x2000}, 4);
    // A point behind the viewer.
    std::vector<s16> hvm = run(0x06, {0, 0, 30000}, 3);
    EXPECT_EQ(hvm, (std::vector<s16>{0, 224, static_cast<s16>(0xFFFF)}));

    // Raster from line 0 keeps the previous results and parks the counter at 1.
    run(0x0A, {10}, 4);
    dsp1_reset();  // ends the stream
    memcpy(g_dsp_port.output, "\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    for (u8 b : {0x0A, 0x00, 0x00}) dsp1_write(b, kData);
    EXPECT_EQ(g_dsp1.line, 1);
    std::vector<s16> kept = read_words(4);
    EXPECT_EQ(kept[0], 0x2211);
    EXPECT_EQ(kept[3], static_cast<s16>(0x8877));
    dsp1_reset();

    // Les 0: no ground point, no division, plain zeros.
    run(0x02, {0, 0, 100, 0, 0, 0, 0x2000}, 4);
    EXPECT_EQ(run(0x0E, {10, 10}, 2), (std::vector<s16>{0, 0}));
    // Extreme parameters saturate instead of overflowing the conversions.
    const s32 extreme[][7] = {{32767, -32768, 32767, -32768, 30848, 0xFFFF, 0x4000},
                              {-32768, 32767, -32768, 32767, 32767, 0x8000, 0x0000},
                              {0, 0, 0, 0, 14464, 0, 0x7800},
                              {1, 1, 1, 1, -32768, 0x4000, 0xC000}};
    for (const auto& e : extreme) {
        run(0x02, {e[0], e[1], e[2], e[3], e[4], e[5], e[6]}, 4);
        run(0x0A, {0x7FFF}, 4);
        dsp1_reset();
        run(0x0E, {-32768, 32767}, 2);
        run(0x06, {-32768, 32767, -32768}, 3);
        run(0x06, {32767, -32768, 32767}, 3);
        dsp1_reset();
    }
    EXPECT_EQ(dsp1_float_to_int(NAN), 0);
    EXPECT_EQ(dsp1_float_to_int(1e20f), 0x7FFFFFFF);
    EXPECT_EQ(dsp1_float_to_int(-1e20f), static_cast<s32>(0x80000000u));
    EXPECT_EQ(dsp1_float_to_int(-2.9f), -2);
}

TEST_F(Dsp1, DataRomReadOut) {
    EXPECT_EQ(dsp1_data_rom[229], 16383);
    EXPECT_EQ(dsp1_data_rom[230], 16887);
    EXPECT_EQ(dsp1_data_rom[277], 32767);
    EXPECT_EQ(dsp1_data_rom[60], 1);
    EXPECT_EQ(dsp1_data_rom[48], 16384);
    EXPECT_EQ(dsp1_data_rom[47], 8192);
    for (int i = 1; i <= 15; i++) EXPECT_EQ(dsp1_data_rom[0x21 + i], 1 << (i - 1));
    for (u8 alias : {0x1F, 0x17, 0x37, 0x3F}) {
        dsp1_reset();
        dsp1_write(alias, kData);
        dsp1_write(0, kData);
        dsp1_write(0, kData);
        ASSERT_EQ(g_dsp_port.bytes_to_send, 2048u);
        for (u32 w = 0; w < 1024; w++) {
            u8 lo = dsp1_read(kData), hi = dsp1_read(kData);
            ASSERT_EQ(lo | hi << 8, dsp1_data_rom[w]) << w;
        }
        EXPECT_EQ(dsp1_read(kData), 0xFF);
    }
    // Tables: the sine table's ends and the 2048-step full-turn tables.
    EXPECT_EQ(dsp1_sine_table[64], 32767);
    EXPECT_EQ(dsp1_sine_table[192], -32767);
    EXPECT_EQ(dsp1_interp_table[8], 25);
    EXPECT_EQ(dsp1_interp_table[255], 801);
    EXPECT_EQ(g_dsp1_tables.cos16[0], 65536);
    EXPECT_EQ(g_dsp1_tables.sin16[512], 65536);
    EXPECT_NEAR(g_dsp1_tables.cos_f[1024], -1.0f, 1e-6f);
}

// Port records restored from elsewhere and random traffic: indices stay
// inside the buffers (the sanitizers watch).
TEST_F(Dsp1, HostileRecordsAndTraffic) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; round++) {
        g_dsp_port.command = static_cast<u8>(rng());
        g_dsp_port.waiting_for_command = static_cast<u8>(rng() & 1);
        g_dsp_port.bytes_expected = rng();
        g_dsp_port.bytes_received = rng();
        g_dsp_port.bytes_to_send = rng() % 4 ? rng() % 3000 : rng();
        g_dsp_port.send_index = rng();
        g_dsp1.line = static_cast<u16>(rng());
        for (int i = 0; i < 300; i++) {
            u16 a = static_cast<u16>(rng());
            if (rng() & 1)
                dsp1_write(static_cast<u8>(rng()), a);
            else
                dsp1_read(a);
        }
    }
    SUCCEED();
}

// A DSP-1 cartridge end to end: the bus reaches the chip at $00:6000.
TEST(Dsp1Game, BusReachesTheChip) {
    test_machine_init();
    std::string dir = make_scratch_dir("dsp1_game");
    FixtureHeader h;
    h.title = "DSP FIXTURE";
    h.cart_type = 0x03;
    write_file(dir + "/dsp.sfc", fixture_image(0x100000, h));
    ASSERT_EQ(cart_load(&g_mem, (dir + "/dsp.sfc").c_str()), 1);
    ASSERT_TRUE(g_settings.has_dsp);
    dsp1_reset();
    for (u8 b : {0x00, 0x00, 0x40, 0x00, 0x40}) bus_write_byte(b, 0x006000);
    EXPECT_EQ(bus_read_byte(0x006000), 0x00);
    EXPECT_EQ(bus_read_byte(0x006000), 0x20);
    EXPECT_EQ(bus_read_byte(0x007000), 0x80);
}

}  // namespace
