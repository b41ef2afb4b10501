/*
 * Emulates the DSP-1 maths chip behind a byte-wide port. dsp1_write collects a command byte and
 * its parameter words in g_dsp_port, then runs the handler from kCommands as the last byte
 * arrives; the handler leaves result words that dsp1_read hands out low byte first. Matrices and
 * the view persist in g_dsp1 between commands, so a matrix must be set before it is applied, and
 * dsp1_cmd_parameter must come before the project, target and raster commands. Raster is the
 * exception to one command, one result: reading its last byte produces the next line.
 */
#include "chips/dsp1.h"

#include <cmath>
#include <cstring>

#include "chips/dsp.h"

Dsp1State g_dsp1;
Dsp1Tables g_dsp1_tables;

namespace {

bool g_tables_built;

// Results and intermediates wrap to 16 bits.
inline s16 w16(s32 v) { return static_cast<s16>(static_cast<u16>(static_cast<u32>(v))); }
// Products of two 16-bit values fit 32 bits; the shift is arithmetic.
inline s32 mul15(s32 a, s32 b) { return (a * b) >> 15; }
// Doubling without a left shift of a negative value.
inline s32 twice(s32 v) { return static_cast<s32>(static_cast<u32>(v) * 2u); }
inline s32 wrap_add(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline s32 wrap_sub(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b)); }
inline s32 wrap32(s64 v) { return static_cast<s32>(static_cast<u32>(static_cast<u64>(v))); }

inline s16 param(u32 n) {
    return static_cast<s16>(g_dsp_port.input[2 * n] | g_dsp_port.input[2 * n + 1] << 8);
}
inline u16 param_u(u32 n) { return static_cast<u16>(g_dsp_port.input[2 * n] | g_dsp_port.input[2 * n + 1] << 8); }

inline void result(u32 n, s32 value) {
    u16 v = static_cast<u16>(static_cast<u32>(value));
    g_dsp_port.output[2 * n] = static_cast<u8>(v);
    g_dsp_port.output[2 * n + 1] = static_cast<u8>(v >> 8);
}
inline void results(u32 count) { g_dsp_port.bytes_to_send = 2 * count; }

inline s16 rom(s32 index) { return static_cast<s16>(dsp1_data_rom[index & 0x3FF]); }

inline float clamp16f(float v) {
    if (v < -32768.0f) return -32768.0f;
    if (v > 32767.0f) return 32767.0f;
    return v;
}

// The count of bits from `top` downwards that equal `sign`.
inline s32 run_of(u32 bits, s32 top, u32 sign) {
    s32 n = 0;
    for (s32 b = top; b >= 0 && ((bits >> b) & 1u) == sign; b--) n++;
    return n;
}

// Applies a separate exponent to a 15-bit fraction. Positive exponents saturate to 0x7FFF or
// 0x8001, which is -32767; negative ones multiply by a ROM factor, with e = -1 using word 48.
s16 denormalize(s16 value, s16 e) {
    if (e > 0) {
        if (value > 0) return 0x7FFF;
        if (value < 0) return w16(0x8001);
        return 0;
    }
    if (e < 0) return w16(mul15(rom(e + 49), value));
    return value;
}

// Pi is rounded to 3.1416 here but not in kHalfPi; changing the digits would alter the tangents in
// dsp1_cmd_parameter.
const double kAngleUnit = 3.1416 / 32768;
const double kHalfPi = 1.5707963267948966;

// The scale is halved before any product, and products are cut to 16 bits as they are formed, so
// regrouping the terms would change low bits. Rows are stored one after another, which lets
// apply_matrix read rows or, transposed, columns.
void build_matrix(s16* m) {
    s16 r = static_cast<s16>(param(0) >> 1);
    s16 s1 = dsp1_sin(param(1)), c1 = dsp1_cos(param(1));
    s16 s2 = dsp1_sin(param(2)), c2 = dsp1_cos(param(2));
    s16 s3 = dsp1_sin(param(3)), c3 = dsp1_cos(param(3));
    s16 t = w16(mul15(c1, r)), u = w16(mul15(s1, r));
    s16 v = w16(mul15(s3, t)), w = w16(mul15(u, c3));
    s16 u2 = w16(mul15(s3, u)), t2 = w16(mul15(t, c3));
    m[0] = w16(mul15(c2, t));
    m[1] = w16(-mul15(c2, u));
    m[2] = w16(mul15(s2, r));
    m[3] = w16(w + mul15(s2, v));
    m[4] = w16(t2 - mul15(s2, u2));
    m[5] = w16(-mul15(c2, w16(mul15(r, s3))));
    m[6] = w16(u2 - mul15(s2, t2));
    m[7] = w16(v + mul15(s2, w));
    m[8] = w16(mul15(c2, w16(mul15(r, c3))));
}

void apply_matrix(const s16* m, bool transposed) {
    s16 x = param(0), y = param(1), z = param(2);
    for (u32 k = 0; k < 3; k++) {
        s32 a = transposed ? m[k] : m[3 * k];
        s32 b = transposed ? m[3 + k] : m[3 * k + 1];
        s32 c = transposed ? m[6 + k] : m[3 * k + 2];
        result(k, mul15(x, a) + mul15(y, b) + mul15(z, c));
    }
    results(3);
}

// Uses the first matrix row and shifts once after summing, while apply_matrix shifts the products
// one by one, so low bits can differ between the two.
void dot_matrix(const s16* m) {
    s32 sum = wrap_add(wrap_add(param(0) * m[0], param(1) * m[1]), param(2) * m[2]);
    result(0, sum >> 15);
    results(1);
}

s32 sum_of_squares(s16 x, s16 y, s16 z) { return wrap_add(wrap_add(x * x, y * y), z * z); }

void cmd_multiply() {
    result(0, mul15(param(0), param(1)));
    results(1);
}

void cmd_memory_test() {
    result(0, 0x0000);
    results(1);
}

void cmd_memory_size() {
    result(0, 0x0100);
    results(1);
}

// The read side takes these bytes from the data ROM itself.
void cmd_data_rom() { g_dsp_port.bytes_to_send = 2048; }

// One raster line of the current projection into results 0-3.
void raster_line() {
    Dsp1State& s = g_dsp1;
    if (s.line == 0) {
        s.line = 1;
        return;
    }
    float d = static_cast<float>(static_cast<s16>(s.line) - s.voff);
    float x0, y0, xa, ya, xb, yb;
    dsp1_screen_to_ground(d, 0.0f, &x0, &y0);
    dsp1_screen_to_ground(d, -128.0f, &xa, &ya);
    dsp1_screen_to_ground(d, 127.0f, &xb, &yb);
    float a = xb - xa, c = yb - ya, b = 0.0f, dd = 0.0f;
    if (d != 0.0f) {
        b = ((x0 - s.cxf) / d) * 256.0f;
        dd = ((y0 - s.cyf) / d) * 256.0f;
    }
    result(0, dsp1_float_to_int(clamp16f(a)));
    result(1, dsp1_float_to_int(clamp16f(b)));
    result(2, dsp1_float_to_int(clamp16f(c)));
    result(3, dsp1_float_to_int(clamp16f(dd)));
    s.line++;
}

struct Dsp1Command {
    // dsp1_write waits for twice this many bytes, so a wrong count would run the command early or
    // swallow the next command byte.
    u8 params;  // 16-bit words
    void (*run)();
};

// Indexed by the command byte after the remapping of the read-out and
// raster aliases.
const Dsp1Command kCommands[64] = {
    /*00*/ {2, cmd_multiply},
    /*01*/ {4, dsp1_cmd_set_matrix_a},
    /*02*/ {7, dsp1_cmd_parameter},
    /*03*/ {3, dsp1_cmd_apply_transpose_a},
    /*04*/ {2, dsp1_cmd_polar_to_xy},
    /*05*/ {4, dsp1_cmd_set_matrix_a},
    /*06*/ {3, dsp1_cmd_project},
    /*07*/ {1, cmd_memory_test},
    /*08*/ {3, dsp1_cmd_sum_squares},
    /*09*/ {3, dsp1_cmd_apply_matrix_a},
    /*0A*/ {1, dsp1_cmd_raster},
    /*0B*/ {3, dsp1_cmd_dot_matrix_a},
    /*0C*/ {3, dsp1_cmd_rotate_2d},
    /*0D*/ {3, dsp1_cmd_apply_matrix_a},
    /*0E*/ {2, dsp1_cmd_target},
    /*0F*/ {1, cmd_memory_test},
    /*10*/ {2, dsp1_cmd_inverse},
    /*11*/ {4, dsp1_cmd_set_matrix_b},
    /*12*/ {7, dsp1_cmd_parameter},
    /*13*/ {3, dsp1_cmd_apply_transpose_b},
    /*14*/ {6, dsp1_cmd_rotate_attitude},
    /*15*/ {4, dsp1_cmd_set_matrix_b},
    /*16*/ {3, dsp1_cmd_project},
    /*17*/ {1, cmd_data_rom},
    /*18*/ {4, dsp1_cmd_range},
    /*19*/ {3, dsp1_cmd_apply_matrix_b},
    /*1A*/ {1, dsp1_cmd_raster},
    /*1B*/ {3, dsp1_cmd_dot_matrix_b},
    /*1C*/ {6, dsp1_cmd_rotate_3axis},
    /*1D*/ {3, dsp1_cmd_apply_matrix_b},
    /*1E*/ {2, dsp1_cmd_target},
    /*1F*/ {1, cmd_data_rom},
    /*20*/ {2, dsp1_cmd_multiply_plus_one},
    /*21*/ {4, dsp1_cmd_set_matrix_c},
    /*22*/ {7, dsp1_cmd_parameter},
    /*23*/ {3, dsp1_cmd_apply_transpose_c},
    /*24*/ {2, dsp1_cmd_polar_to_xy},
    /*25*/ {4, dsp1_cmd_set_matrix_c},
    /*26*/ {3, dsp1_cmd_project},
    /*27*/ {1, cmd_memory_size},
    /*28*/ {3, dsp1_cmd_vector_length},
    /*29*/ {3, dsp1_cmd_apply_matrix_c},
    /*2A*/ {1, dsp1_cmd_raster},
    /*2B*/ {3, dsp1_cmd_dot_matrix_c},
    /*2C*/ {3, dsp1_cmd_rotate_2d},
    /*2D*/ {3, dsp1_cmd_apply_matrix_c},
    /*2E*/ {2, dsp1_cmd_target},
    /*2F*/ {1, cmd_memory_size},
    /*30*/ {2, dsp1_cmd_inverse},
    /*31*/ {4, dsp1_cmd_set_matrix_a},
    /*32*/ {7, dsp1_cmd_parameter},
    /*33*/ {3, dsp1_cmd_apply_transpose_a},
    /*34*/ {6, dsp1_cmd_rotate_attitude},
    /*35*/ {4, dsp1_cmd_set_matrix_a},
    /*36*/ {3, dsp1_cmd_project},
    /*37*/ {1, cmd_data_rom},
    /*38*/ {4, dsp1_cmd_range_plus_one},
    /*39*/ {3, dsp1_cmd_apply_matrix_a},
    /*3A*/ {1, dsp1_cmd_raster},
    /*3B*/ {3, dsp1_cmd_dot_matrix_a},
    /*3C*/ {6, dsp1_cmd_rotate_3axis},
    /*3D*/ {3, dsp1_cmd_apply_matrix_a},
    /*3E*/ {2, dsp1_cmd_target},
    /*3F*/ {1, cmd_data_rom},
};

// Folds aliases together so that later tests need one read-out code, 0x1F, and two raster codes,
// 0x0A and 0x1A.
u8 remap_command(u8 c) {
    switch (c) {
    case 0x17:
    case 0x37:
    case 0x3F: return 0x1F;
    case 0x2A:
    case 0x3A: return 0x1A;
    default: return c;
    }
}

inline bool is_raster(u8 c) { return c == 0x0A || c == 0x1A; }

// The data port is 0x0000-0x3FFF, 0x6000-0x6FFF and 0x8000-0xBFFF. Other addresses read as 0x80
// and ignore writes.
inline bool is_data_port(u16 a16) { return (a16 >> 12) == 6 || (a16 & 0x7FFF) < 0x4000; }

}  // namespace

// ---- Tables and arithmetic ----------------------------------------------

void dsp1_build_tables() {
    for (int i = 0; i < 2048; i++) {
        float a = static_cast<float>(i * 0.0030679615757712823);
        float c = cosf(a), s = sinf(a);
        g_dsp1_tables.cos_f[i] = c;
        g_dsp1_tables.sin_f[i] = s;
        g_dsp1_tables.cos16[i] = static_cast<s32>(c * 65536.0f);
        g_dsp1_tables.sin16[i] = static_cast<s32>(s * 65536.0f);
    }
}

void dsp1_init_tables_once() {
    if (g_tables_built) return;
    dsp1_build_tables();
    g_tables_built = true;
}

// NaN and out-of-range values are answered before the cast, which would be undefined for them.
s32 dsp1_float_to_int(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(f);
}

// Negative angles use the odd symmetry of sine, except -32768, which has no positive counterpart
// in s16. The high byte picks a table entry and the low byte interpolates, with the entry 64
// further on, a quarter turn ahead, as the slope. For 0x1234, i is 18 and f is 52.
s16 dsp1_sin(s16 a) {
    if (a < 0) {
        if (a == -32768) return 0;
        return static_cast<s16>(-dsp1_sin(static_cast<s16>(-a)));
    }
    s32 i = a >> 8, f = a & 0xFF;
    s32 r = dsp1_sine_table[i] + mul15(dsp1_interp_table[f], dsp1_sine_table[i + 64]);
    return static_cast<s16>(r > 32767 ? 32767 : r);
}

s16 dsp1_cos(s16 a) {
    s32 v = a;
    if (v < 0) {
        if (v == -32768) return -32768;
        v = -v;
    }
    s32 r = dsp1_sine_table[(v >> 8) + 64] - mul15(dsp1_interp_table[v & 0xFF], dsp1_sine_table[v >> 8]);
    return static_cast<s16>(r < -32768 ? -32767 : r);
}

// Writes coefficient and exponent of 1 / (value * 2^exponent), with 15 fraction bits. 0x2000 with
// exponent 0 is 0.25: one shift makes 0x4000 with e = -1, and the result is 0x7FFF with exponent
// 2, just under 4. Zero gives 0x7FFF with exponent 0x2F.
void dsp1_inverse(s16 value, s16 exponent, s16* coefficient_out, s16* exponent_out) {
    s32 c = value, e = exponent;
    if (c == 0) {
        *coefficient_out = 0x7FFF;
        *exponent_out = 0x2F;
        return;
    }
    s32 sign = 1;
    if (c < 0) {
        if (c == -32768) c = -32767;
        sign = -1;
        c = -c;
    }
    while (c < 0x4000) {
        c <<= 1;
        e--;
    }
    s32 coefficient;
    if (c == 0x4000) {
        if (sign == 1) {
            coefficient = 0x7FFF;
        } else {
            e--;
            coefficient = w16(0xC000);
        }
    } else {
        // A ROM estimate refined by two rounds of Newton's method, r = 2 * (r - r * r * c), which
        // settles on 1 / (2c); the missing factor of 2 is the 1 added to the exponent at the end.
        s32 r = rom(((c - 0x4000) >> 7) + 0x65);
        r = r + ((-r * ((r * c) >> 15)) >> 15);
        r = w16(twice(r));
        r = r + ((-r * ((r * c) >> 15)) >> 15);
        r = twice(r);
        coefficient = w16(r * sign);
    }
    *coefficient_out = static_cast<s16>(coefficient);
    *exponent_out = w16(1 - e);
}

// The exponent is read as well as written, so callers must set it first: removing i redundant sign
// bits lowers it by i.
s16 dsp1_normalize16(s16 m, s16* exponent) {
    u32 bits = static_cast<u16>(m);
    s32 i = run_of(bits, 14, bits >> 15);
    *exponent = w16(*exponent - i);
    if (i == 0) return m;
    return w16(twice(rom(0x21 + i) * m));
}

// Takes a sum of products with 30 fraction bits, so the sign is read from bit 30. The exponent
// returned counts the places shifted left, which is why callers subtract it.
void dsp1_normalize32(s32 s, s16* coefficient_out, s16* exponent_out) {
    u32 us = static_cast<u32>(s);
    u32 sign = (us >> 30) & 1u;
    s16 h = static_cast<s16>(static_cast<u16>(us >> 15));
    s32 i = run_of(static_cast<u16>(h), 14, sign);
    if (i == 0) {
        *coefficient_out = h;
        *exponent_out = 0;
        return;
    }
    s32 c = w16(twice(rom(0x21 + i) * h));
    s32 l = static_cast<s32>(us & 0x7FFF);
    // Up to 14 places, the high half supplies the leading bits and the top of l fills the gap.
    // Beyond that the high half is sign bits alone and the result comes from l.
    if (i <= 14) {
        *coefficient_out = w16(c + mul15(l, rom(0x40 - i)));
        *exponent_out = static_cast<s16>(i);
        return;
    }
    s32 j = 15 + run_of(static_cast<u32>(l), 14, sign);
    *coefficient_out = j == 15 ? w16(c + l) : w16(twice(l * rom(0x12 + j)));
    *exponent_out = static_cast<s16>(j);
}

float dsp1_atan_approx(float x) {
    double v = x;
    return static_cast<float>(v / (v * (v * 0.28) + 1.0));
}

// Follows the view ray of screen row v down to height 0, then moves sideways by h, scaled for
// distance. It needs the view set by dsp1_cmd_parameter; with les at 0 both outputs are 0, which
// avoids dividing by it.
void dsp1_screen_to_ground(float v, float h, float* x_out, float* y_out) {
    const Dsp1State& s = g_dsp1;
    *x_out = *y_out = 0.0f;
    if (s.les == 0) return;
    float les = static_cast<float>(s.les);
    float e = s.elevation - dsp1_atan_approx(v / les);
    float a = s.azimuth;
    // The nudges of 0.001 keep a level ray from causing a division by zero in the tan and sin
    // terms.
    if (cosf(e) == 0.0f) e = static_cast<float>(e + 0.001);
    if (tanf(e) == 0.0f) e = static_cast<float>(e + 0.001);
    float x = (-sinf(a) * s.gz) / tanf(e) + s.gx;
    float y = (cosf(a) * s.gz) / tanf(e) + s.gy;
    float t = s.gz / (sinf(e) * les);
    float side = static_cast<float>(a + kHalfPi);
    x = x + (-sinf(side) * h) * t;
    y = y + (cosf(side) * h) * t;
    *x_out = x;
    *y_out = y;
}

// ---- Commands --------------------------------------------------------------

void dsp1_cmd_multiply_plus_one() {
    result(0, mul15(param(0), param(1)) + 1);
    results(1);
}

void dsp1_cmd_inverse() {
    s16 c, e;
    dsp1_inverse(param(0), param(1), &c, &e);
    result(0, c);
    result(1, e);
    results(2);
}

void dsp1_cmd_polar_to_xy() {
    s16 angle = param(0), radius = param(1);
    result(0, mul15(radius, dsp1_sin(angle)));
    result(1, mul15(radius, dsp1_cos(angle)));
    results(2);
}

void dsp1_cmd_rotate_2d() {
    s16 angle = param(0), x = param(1), y = param(2);
    s32 sn = dsp1_sin(angle), cs = dsp1_cos(angle);
    result(0, mul15(y, sn) + mul15(x, cs));
    result(1, mul15(y, cs) - mul15(x, sn));
    results(2);
}

void dsp1_cmd_rotate_3axis() {
    s16 s0 = dsp1_sin(param(0)), c0 = dsp1_cos(param(0));
    s16 s1 = dsp1_sin(param(1)), c1 = dsp1_cos(param(1));
    s16 s2 = dsp1_sin(param(2)), c2 = dsp1_cos(param(2));
    s16 x = param(3), y = param(4), z = param(5);
    s16 a = w16(mul15(x, c0) + mul15(s0, y));
    s16 b = w16(mul15(y, c0) - mul15(x, s0));
    s16 c = w16(mul15(z, c1) + mul15(a, s1));
    result(0, mul15(a, c1) - mul15(z, s1));
    result(1, mul15(b, c2) + mul15(c, s2));
    result(2, mul15(c, c2) - mul15(b, s2));
    results(3);
}

// Stores the view that project, target and raster use. The eye is the focus point moved back by
// lfe along the view direction, whose sines and cosines are looked up by the top 11 bits of the
// two angles.
void dsp1_cmd_parameter() {
    Dsp1State& s = g_dsp1;
    s.fx = param(0);
    s.fy = param(1);
    s.fz = param(2);
    s.lfe = param(3);
    s.les = param(4);
    s.aas = param_u(5);
    s.azs = param_u(6);
    const Dsp1Tables& t = g_dsp1_tables;
    float saz = t.sin_f[s.azs >> 5], caz = t.cos_f[s.azs >> 5];
    float saa = t.sin_f[s.aas >> 5], caa = t.cos_f[s.aas >> 5];
    float nx = saz * saa, ny = saz * caa, nz = -caz;
    s.gx = s.fx - nx * s.lfe;
    s.gy = s.fy - ny * s.lfe;
    s.gz = s.fz - nz * s.lfe;

    s32 vof = 0;
    s16 c = s.les;
    bool flipped = false;
    if (s.les >= 30848) {
        c = w16(-3840 - s.les);
        flipped = true;
    }
    s32 vva = dsp1_float_to_int(static_cast<float>(c) * tanf(static_cast<float>((s.azs - 0x4000) * kAngleUnit)));
    u16 cu = static_cast<u16>(c);
    if (cu >= 14464 && cu <= 30848) {
        s32 tv = dsp1_float_to_int(static_cast<float>(c) * tanf(static_cast<float>((s.azs - 30848) * kAngleUnit)));
        vva = wrap_sub(vva, tv);
        vof = tv;
        if (flipped) vof = wrap_sub(0, vof);
    }
    s.elevation = static_cast<float>((s.azs - 0x4000) * kAngleUnit);
    s.azimuth = static_cast<float>(s.aas * kAngleUnit);
    // Near-level views are held at -0.15 radians, and voff carries a line offset that raster_line
    // subtracts. This must come before s.cot is taken, so that the cotangent uses the limited
    // angle.
    if (tanf(s.elevation) == 0.0f || s.elevation > -0.15f) {
        s.elevation = -0.15f;
        s.voff = w16(vva + 38);
    } else {
        s.voff = 0;
    }
    s.cot = 1.0f / tanf(s.elevation);
    float sin_az = sinf(s.azimuth), cos_az = cosf(s.azimuth);
    s32 cx = dsp1_float_to_int(s.fx + (-sin_az) * (s.cot * s.fz));
    s32 cy = dsp1_float_to_int(s.fy + cos_az * (s.cot * s.fz));
    s.cxf = clamp16f(s.gx + (-sin_az) * (s.cot * s.gz));
    s.cyf = clamp16f(s.gy + cos_az * (s.cot * s.gz));
    result(0, vof);
    result(1, vva);
    result(2, cx);
    result(3, cy);
    results(4);
}

void dsp1_cmd_raster() {
    g_dsp1.line = param_u(0);
    raster_line();
    results(4);
}

// Rotates the offset from the focus with 16.16 integer sines, then divides by depth, wrapping
// intermediates to 32 bits. The scale m is 256 where den equals les, so les 256 and den 512 give
// 128.
void dsp1_cmd_project() {
    const Dsp1State& s = g_dsp1;
    const Dsp1Tables& t = g_dsp1_tables;
    s32 i1 = ((0x8000 - static_cast<s32>(s.aas)) >> 5) & 0x7FF;
    s32 i2 = ((-static_cast<s32>(s.azs)) >> 5) & 0x7FF;
    s64 sa = t.sin16[i1], ca = t.cos16[i1], sz = t.sin16[i2], cz = t.cos16[i2];
    s64 dx = param(0) - s.fx, dy = param(1) - s.fy, dz = param(2) - s.fz;
    s64 w = wrap32((ca * dy + sa * dx) >> 16);
    s64 u = wrap32((ca * dx - sa * dy) >> 16);
    s64 big_s = wrap32(wrap32((sz * w + cz * dz) >> 16) - static_cast<s64>(s.lfe));
    s64 v = wrap32((cz * w - sz * dz) >> 16);
    s32 h, vr, m;
    // Points at or behind the eye cannot be divided by depth and get fixed results: 0, 224 and the
    // largest scale.
    if (big_s < 0) {
        s64 den = -big_s;  // positive, so neither zero nor a -1 overflow
        h = wrap32(wrap32(s.les * -u) / den);
        vr = wrap32(wrap32(s.les * -v) / den);
        s64 mm = wrap32(static_cast<s64>(s.les) * 256) / den;
        m = static_cast<s32>(mm < 0 ? 0 : mm > 0xFFFF ? 0xFFFF : mm);
    } else {
        h = 0;
        vr = 224;
        m = 0xFFFF;
    }
    result(0, h);
    result(1, vr);
    result(2, m);
    results(3);
}

void dsp1_cmd_target() {
    float x, y;
    dsp1_screen_to_ground(param(1), param(0), &x, &y);
    result(0, dsp1_float_to_int(x));
    result(1, dsp1_float_to_int(y));
    results(2);
}

void dsp1_cmd_set_matrix_a() { build_matrix(g_dsp1.matrix_a); }
void dsp1_cmd_set_matrix_b() { build_matrix(g_dsp1.matrix_b); }
void dsp1_cmd_set_matrix_c() { build_matrix(g_dsp1.matrix_c); }
void dsp1_cmd_apply_matrix_a() { apply_matrix(g_dsp1.matrix_a, false); }
void dsp1_cmd_apply_matrix_b() { apply_matrix(g_dsp1.matrix_b, false); }
void dsp1_cmd_apply_matrix_c() { apply_matrix(g_dsp1.matrix_c, false); }
void dsp1_cmd_apply_transpose_a() { apply_matrix(g_dsp1.matrix_a, true); }
void dsp1_cmd_apply_transpose_b() { apply_matrix(g_dsp1.matrix_b, true); }
void dsp1_cmd_apply_transpose_c() { apply_matrix(g_dsp1.matrix_c, true); }
void dsp1_cmd_dot_matrix_a() { dot_matrix(g_dsp1.matrix_a); }
void dsp1_cmd_dot_matrix_b() { dot_matrix(g_dsp1.matrix_b); }
void dsp1_cmd_dot_matrix_c() { dot_matrix(g_dsp1.matrix_c); }

// Result 0 is az + (u cos ay - f sin ay) / cos ax, result 1 is ax + u sin ay + f cos ay, and
// result 2 is ay + l - (u cos ay + f sin ay) tan ax. The divisions use dsp1_inverse with separate
// exponents, because 1 / cos ax does not fit a 15-bit fraction.
void dsp1_cmd_rotate_attitude() {
    s16 az = param(0), ax = param(1), ay = param(2);
    s16 u = param(3), f = param(4), l = param(5);
    s16 sin_x = dsp1_sin(ax), cos_x = dsp1_cos(ax);
    s16 sin_y = dsp1_sin(ay), cos_y = dsp1_cos(ay);
    s16 ic, ie;
    dsp1_inverse(cos_x, 0, &ic, &ie);

    s16 m, e;
    dsp1_normalize32(wrap_sub(u * cos_y, f * sin_y), &m, &e);
    e = w16(ie - e);
    s16 m1 = dsp1_normalize16(w16(mul15(m, ic)), &e);
    result(0, denormalize(m1, e) + az);

    result(1, ax + mul15(u, sin_y) + mul15(f, cos_y));

    dsp1_normalize32(wrap_add(u * cos_y, f * sin_y), &m, &e);
    e = w16(ie - e);
    s16 sn = dsp1_normalize16(sin_x, &e);
    s16 m2 = dsp1_normalize16(w16(-mul15(m, w16(mul15(ic, sn)))), &e);
    result(2, denormalize(m2, e) + ay + l);
    results(3);
}

void dsp1_cmd_sum_squares() {
    u32 v = static_cast<u32>(sum_of_squares(param(0), param(1), param(2))) * 2u;
    result(0, static_cast<s32>(v & 0xFFFF));
    result(1, static_cast<s32>(v >> 16));
    results(2);
}

// Negative when the point lies inside radius r: (200, 0, 0) with r = 300 gives -50000 >> 15 = -2.
void dsp1_cmd_range() {
    s16 r = param(3);
    result(0, wrap_sub(sum_of_squares(param(0), param(1), param(2)), r * r) >> 15);
    results(1);
}

void dsp1_cmd_range_plus_one() {
    s16 r = param(3);
    result(0, (wrap_sub(sum_of_squares(param(0), param(1), param(2)), r * r) >> 15) + 1);
    results(1);
}

void dsp1_cmd_vector_length() {
    s32 sum = sum_of_squares(param(0), param(1), param(2));
    if (sum == 0) {
        result(0, 0);
        results(1);
        return;
    }
    s16 c, e;
    dsp1_normalize32(sum, &c, &e);
    s32 cv = c;
    // The root halves the exponent, so an odd one is first made even by halving the value. The
    // root is then interpolated between two neighbouring ROM entries, with the low 9 bits as the
    // fraction.
    if (e & 1) cv >>= 1;
    s32 i = cv >> 9, f = cv & 0x1FF;
    s32 a = rom(213 + i), b = rom(214 + i);
    s16 root = w16(a + (((b - a) * f) >> 9));
    result(0, root >> (e >> 1));
    results(1);
}

// ---- Port ------------------------------------------------------------------

void dsp1_reset() {
    dsp1_init_tables_once();
    DspPortState& p = g_dsp_port;
    p.first_byte = 1;
    p.send_index = 0;
    p.waiting_for_command = 1;
    p.bytes_expected = 0;
    p.bytes_to_send = 0;
    p.bytes_received = 0;
}

// The command runs inside the write of its last parameter byte: 0x02 takes 7 words, so its 14th
// byte starts it and the results are ready on return.
void dsp1_write(u8 value, u16 a16) {
    if (!is_data_port(a16)) return;
    DspPortState& p = g_dsp_port;
    // While raster results are pending, a write uses up one byte as a read would. Eight such
    // writes drain a full line without a refill, after which the next byte is taken as a command.
    if (is_raster(p.command) && p.bytes_to_send) {
        p.send_index++;
        p.bytes_to_send--;
        return;
    }
    if (p.waiting_for_command) {
        p.waiting_for_command = 0;
        p.first_byte = 1;
        p.command = value;
        p.bytes_received = 0;
        if (value >= 0x40) {
            p.bytes_expected = 0;
            p.waiting_for_command = 1;
            p.first_byte = 0;
            return;
        }
        p.command = remap_command(value);
        p.bytes_expected = 2u * kCommands[p.command].params;
        return;
    }
    p.first_byte = 0;
    // Every command takes at most 14 bytes; a restored record may claim more.
    if (p.bytes_received < kDspBufferSize) p.input[p.bytes_received] = value;
    p.bytes_received++;
    if (p.bytes_expected == 0) return;
    if (--p.bytes_expected) return;
    p.waiting_for_command = 1;
    p.send_index = 0;
    dsp1_init_tables_once();
    if (p.command < 0x40) kCommands[p.command].run();
}

u8 dsp1_read(u16 a16) {
    if (!is_data_port(a16)) return 0x80;
    DspPortState& p = g_dsp_port;
    if (p.bytes_to_send == 0) return 0xFF;
    u32 at = p.send_index;
    u8 byte;
    if (p.command == 0x1F) {
        // The data ROM read-out, each word low byte first.
        u16 word = dsp1_data_rom[(at >> 1) & 0x3FF];
        byte = static_cast<u8>((at & 1) ? word >> 8 : word);
    } else {
        byte = p.output[at % kDspBufferSize];
    }
    p.send_index++;
    p.bytes_to_send--;
    // Raster output has no end of its own: reading the last byte computes the next line and makes
    // 8 more bytes available.
    if (p.bytes_to_send == 0 && is_raster(p.command)) {
        raster_line();
        p.send_index = 0;
        p.bytes_to_send = 8;
    }
    p.waiting_for_command = 1;
    return byte;
}
