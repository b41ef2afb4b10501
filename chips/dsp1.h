// DSP-1 command processor: 16-bit parameters in, 16-bit results out through
// one data port; fixed-point trigonometry and matrices, floating-point
// projection for the mode 7 ground plane.
#pragma once
#include "core/types.h"

struct Dsp1State {
    // Projection parameters of the last parameter command.
    s16 fx, fy, fz, lfe, les;
    u16 aas, azs;
    float gx, gy, gz;
    float cxf, cyf;
    float elevation, azimuth;
    float cot;
    s16 voff;
    u16 line;  // raster line counter
    s16 matrix_a[9], matrix_b[9], matrix_c[9];
};

struct Dsp1Tables {
    float cos_f[2048], sin_f[2048];
    s32 cos16[2048], sin16[2048];
};

extern Dsp1State g_dsp1;
extern Dsp1Tables g_dsp1_tables;
extern const u16 dsp1_data_rom[1024];
extern const s16 dsp1_sine_table[256];
extern const s16 dsp1_interp_table[256];

void dsp1_reset();
u8 dsp1_read(u16 a16);
void dsp1_write(u8 value, u16 a16);

void dsp1_build_tables();
void dsp1_init_tables_once();

s16 dsp1_sin(s16 angle);
s16 dsp1_cos(s16 angle);
void dsp1_inverse(s16 value, s16 exponent, s16* coefficient_out, s16* exponent_out);
// The exponent is decreased by the normalising shift.
s16 dsp1_normalize16(s16 value, s16* exponent);
void dsp1_normalize32(s32 value, s16* coefficient_out, s16* exponent_out);
float dsp1_atan_approx(float x);
void dsp1_screen_to_ground(float v, float h, float* x_out, float* y_out);
// Float to integer as the chip's results take it: towards zero, saturating,
// NaN as 0.
s32 dsp1_float_to_int(float f);

// Commands: each reads the parameter words from the port and stores its
// results there.
void dsp1_cmd_multiply_plus_one();
void dsp1_cmd_inverse();
void dsp1_cmd_polar_to_xy();
void dsp1_cmd_rotate_2d();
void dsp1_cmd_rotate_3axis();
void dsp1_cmd_parameter();
void dsp1_cmd_raster();
void dsp1_cmd_project();
void dsp1_cmd_target();
void dsp1_cmd_set_matrix_a();
void dsp1_cmd_set_matrix_b();
void dsp1_cmd_set_matrix_c();
void dsp1_cmd_apply_matrix_a();
void dsp1_cmd_apply_matrix_b();
void dsp1_cmd_apply_matrix_c();
void dsp1_cmd_apply_transpose_a();
void dsp1_cmd_apply_transpose_b();
void dsp1_cmd_apply_transpose_c();
void dsp1_cmd_dot_matrix_a();
void dsp1_cmd_dot_matrix_b();
void dsp1_cmd_dot_matrix_c();
void dsp1_cmd_rotate_attitude();
void dsp1_cmd_sum_squares();
void dsp1_cmd_range();
void dsp1_cmd_range_plus_one();
void dsp1_cmd_vector_length();
