// RGB565 colour-maths pixel forms. Palette colours keep green in bits 6-10
// with bit 5 clear, which leaves guard bits between the components.
#pragma once
#include "render/frame_state.h"

inline u32 gfx_half(u32 x) { return (x >> 1) & ~0x410u; }

// The *_unmasked forms leave bits above 15 set; callers that store only the
// low 16 bits use them and skip the final mask.
// A carry into bit 5 fills blue, into bit 11 green and bit 5, into bit 16
// red: each carry less itself shifted down five fills the bits below it.
inline u32 gfx_saturate_unmasked(u32 x) {
    u32 c = x & 0x10820;
    x |= c - (c >> 5);
    if (c & 0x800) x |= 0x20;
    return x;
}

inline u32 gfx_saturate(u32 x) { return gfx_saturate_unmasked(x) & 0xFFFF; }

inline u32 gfx_add_guarded_unmasked(u32 p, u32 s) {
    return gfx_saturate_unmasked((p & ~0x820u) + (s & ~0x820u));
}

inline u32 gfx_add_guarded(u32 p, u32 s) { return gfx_add_guarded_unmasked(p, s) & 0xFFFF; }

inline u32 gfx_add_saturate_unmasked(u32 p, u32 s) {
    u32 s1 = s & ~0x820u;
    if (!s1) return p;
    return gfx_saturate_unmasked((p & ~0x820u) + s1);
}

inline u32 gfx_add_saturate(u32 p, u32 s) {
    if (!(s & ~0x820u)) return p;
    return gfx_add_saturate_unmasked(p, s) & 0xFFFF;
}

inline u32 gfx_add_average(u32 p, u32 s) {
    return (((p & ~0x1860u) + (s & ~0x1860u)) >> 1) & 0xFFFF;
}

inline u32 gfx_sub_clamp_unmasked(u32 p, u32 s) {
    u32 s1 = s & ~0x820u;
    if (!s1) return p;
    u32 x = (p | 0x820u | 0x80000000u) - s1;
    u32 r = x;
    if (!(x & 0x20)) r &= ~0x1Fu;
    if (!(x & 0x800)) r &= ~0x7E0u;
    if (!(x & 0x80000000u)) r &= ~0xF800u;
    return r;
}

inline u32 gfx_sub_clamp(u32 p, u32 s) {
    if (!(s & ~0x820u)) return p;
    return gfx_sub_clamp_unmasked(p, s) & 0xFFFF;
}

inline u32 gfx_sub_half(u32 p, u32 s) { return gfx_sub_clamp(gfx_half(p), gfx_half(s)); }

inline u32 gfx_sub_half_fixed(u32 p, u32 s) {
    u32 x = (gfx_half(p) | 0x10820u) - (gfx_half(s) & ~0x820u);
    u32 r = x;
    if (!(x & 0x20)) r &= ~0x1Fu;
    if (!(x & 0x800)) r &= ~0x7E0u;
    if (!(x & 0x10000)) r &= ~0xF800u;
    return r & 0xFFFF;
}

inline u32 gfx_table_average(u32 p, u32 s) {
    return ((p & s & 0x821u) + (((p & ~0x821u) + (s & ~0x821u)) >> 1)) & 0xFFFF;
}

inline u32 gfx_table_add(u32 p, u32 s) {
    return (g_render.double_table[gfx_table_average(p, s)] | ((p ^ s) & 0x821u)) & 0xFFFF;
}

inline u32 gfx_table_sub(u32 p, u32 s) {
    u32 i = (((p | 0x10820u) - (s & ~0x821u)) >> 1) & 0xFFFF;
    return (g_render.subtract_table[i] + (p & 0x821u) - (s & 0x821u)) & 0xFFFF;
}

inline u32 gfx_table_sub_half(u32 p, u32 s) {
    u32 i = (((p | 0x10820u) - (s & ~0x821u)) >> 1) & 0xFFFF;
    return g_render.half_subtract_table[i];
}
