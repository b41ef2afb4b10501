// Helpers shared by the Super FX instruction handlers: the pipeline, the
// common ending of an instruction and the lazy flags.
#pragma once
#include "chips/superfx.h"

namespace fxi {

inline u32 pc() { return g_fx.r[15]; }
inline void inc_pc() { g_fx.r[15] = (g_fx.r[15] + 1) & 0xFFFF; }
inline void refill_rom() { g_fx.rom_buffer = g_fx.rom_bank_ptr[g_fx.r[14] & 0xFFFF]; }
inline u32 src() { return *g_fx.src & 0xFFFF; }

// Selection back to R0, ALT1, ALT2 and B cleared.
inline void reset_sel() {
    g_fx.dest = g_fx.src = &g_fx.r[0];
    g_fx.sfr &= ~static_cast<u32>(FxSfrAlt1 | FxSfrAlt2 | FxSfrB);
}

inline void end_void() {
    inc_pc();
    reset_sel();
}

// R15 moves on before the store, so a result sent to R15 is a jump.
inline void end_result(u32 v) {
    inc_pc();
    u32* d = g_fx.dest;
    *d = v & 0xFFFF;
    if (d == &g_fx.r[14]) refill_rom();
    reset_sel();
}

inline void set_reg(int n, u32 v) {
    g_fx.r[n] = v & 0xFFFF;
    if (n == 14) refill_rom();
}

// Operand byte out of the pipe; the pipe is refilled from the next address.
inline u8 take_operand() {
    u8 v = g_fx.pipe;
    inc_pc();
    g_fx.pipe = g_fx.prog_bank_ptr[g_fx.r[15]];
    return v;
}

inline void set_sz(s32 v) { g_fx.sign_value = g_fx.zero_value = v; }

inline bool flag_s() { return (g_fx.sign_value & 0x8000) != 0; }
inline bool flag_z() { return (g_fx.zero_value & 0xFFFF) == 0; }
inline bool flag_cy() { return (g_fx.carry & 1) != 0; }
inline bool flag_ov() { return static_cast<u32>(g_fx.overflow_value) + 0x8000u >= 0x10000u; }

inline u8* ram_byte(u32 a) { return g_fx.ram_bank_ptr + (a & 0xFFFF); }

}  // namespace fxi
