// Portable SPC700 interpreter: one handler per opcode. The catch-up loop
// has charged the base cycles already; handlers advance the PC, do the
// work and add the branch penalty when a conditional branch is taken.
#include "core/state.h"
#include "sound/spc.h"

// ---- Helpers ------------------------------------------------------------------

static inline u32 pc16() { return spc_pc16(); }
// Operand bytes come straight from ram, without the I/O decoding of spc_read_byte. Masking the
// index makes an instruction at $FFFF take its operand from $0000 instead of reading past the 64
// KB buffer.
static inline u8 op1() { return g_spc.ram[(pc16() + 1) & 0xFFFF]; }
static inline u8 op2() { return g_spc.ram[(pc16() + 2) & 0xFFFF]; }
static inline u32 op16() { return op1() | (op2() << 8); }
// spc_set_pc masks the sum to 16 bits, so stepping past $FFFF continues at $0000. Handlers call
// this last, because op1() and op2() are relative to the current PC and would fetch the wrong
// bytes after the move.
static inline void advance(u32 n) { spc_set_pc(pc16() + n); }

// Carry lives in its own byte, and the C bit in psw is stale until spc_pack_status. The value must
// stay 0 or 1: alu_sbc computes 1 - carry, rmw_ror shifts it into bit 7 and NOTC flips it with ^=
// 1.
static inline u8 flag_c() { return g_spc.carry; }
// nz == 0 covers normal results. nz_both covers a status word loaded with N and Z both set, where
// nz is 0x80 and would otherwise read as not zero.
static inline bool flag_z() { return g_spc.nz == 0 || g_spc.nz_both; }
static inline bool flag_n() { return (g_spc.nz & 0x80) != 0; }
// nz_both has to be cleared with each new result. A leftover 1 would make flag_z() report zero for
// a non-zero value, and BEQ would branch wrongly.
static inline void set_nz(u32 v) {
    g_spc.nz = static_cast<u8>(v);
    g_spc.nz_both = 0;
}
// Folds a 16-bit result into the one nz byte: bit 7 is bit 15 of the word, and the low bit is
// forced on for a non-zero word. So $0080 gives $01 (neither N nor Z), $8000 gives $81 (N) and
// $0000 gives 0 (Z).
static inline void set_nz16(u32 v) {
    v &= 0xFFFF;
    g_spc.nz = static_cast<u8>((v >> 8) | (v ? 1 : 0));
    g_spc.nz_both = 0;
}
// H is kept directly in psw, unlike C, V, N and Z, so DAA and DAS can test it there without
// packing the status first.
static inline void set_h(bool on) {
    g_spc.psw = static_cast<u8>(on ? (g_spc.psw | SpcFlagH) : (g_spc.psw & ~SpcFlagH));
}

// Direct-page pointer bytes, no I/O decoding.
static inline u32 dp_pointer(u32 offset) {
    // Both byte offsets wrap within the page: a pointer at offset $FF takes its low byte from $FF
    // and its high byte from $00 of the same direct page. The mask also lets callers pass op1() +
    // X without reducing it.
    return g_spc.direct_page[offset & 0xFF] | (g_spc.direct_page[(offset + 1) & 0xFF] << 8);
}

// The stack is fixed to page 1 and is accessed directly in ram. SP points at the next free byte,
// so the store comes before the decrement. As a u8, SP wraps from $00 to $FF and stays in the
// page.
static inline void push(u8 v) {
    g_spc.ram[0x100 + g_spc.sp] = v;
    g_spc.sp--;
}
// Mirror of push: SP is raised first because it points below the last pushed byte.
static inline u8 pop() {
    g_spc.sp++;
    return g_spc.ram[0x100 + g_spc.sp];
}
// The high byte goes in first, at the higher address, so the word lies in memory low byte first.
// The second index is masked because sp - 1 is computed as an int: with SP = $00 the low byte goes
// to $01FF, not $00FF.
static inline void push16(u32 v) {
    g_spc.ram[0x100 + g_spc.sp] = static_cast<u8>(v >> 8);
    g_spc.ram[0x100 + ((g_spc.sp - 1) & 0xFF)] = static_cast<u8>(v);
    g_spc.sp -= 2;
}
// Reads the layout that push16 leaves: low byte at SP + 1, high byte at SP + 2, each wrapped
// within page 1. With SP = $FE the bytes come from $01FF and $0100.
static inline u32 pop16() {
    u32 lo = g_spc.ram[0x100 + ((g_spc.sp + 1) & 0xFF)];
    u32 hi = g_spc.ram[0x100 + ((g_spc.sp + 2) & 0xFF)];
    g_spc.sp += 2;
    return lo | (hi << 8);
}

// The displacement counts from the following instruction, so `length` must be the full size of the
// current one. A 2-byte branch at $0200 with rel = -2 has next = $0202 and lands on itself at
// $0200.
static inline void branch(bool taken, u32 length, s8 rel) {
    u32 next = pc16() + length;
    if (taken) {
        spc_set_pc(next + rel);
        // The table cycles cover the case where the branch is not taken. The extra two sound-CPU
        // cycles are added here in master cycles, for example 42 with a multiplier of 21.
        g_cpu.sound_cycles += g_spc.branch_penalty;
    } else {
        spc_set_pc(next);
    }
}

// Effective addresses of the operand modes (the instruction's operand bytes
// start at pc + 1). Absolute forms record operand_address.
static inline u32 ea_abs() { return g_spc.operand_address = op16(); }
// operand_address keeps the sum before wrapping, while the returned address is cut to 16 bits:
// $FFF0 + $20 records $10010 and returns $0010.
static inline u32 ea_absx() { return (g_spc.operand_address = op16() + g_spc.x) & 0xFFFF; }
static inline u32 ea_absy() { return (g_spc.operand_address = op16() + g_spc.y) & 0xFFFF; }
// X is added before the pointer is fetched, so it selects which direct-page pointer to use, and
// dp_pointer wraps that offset within the page.
static inline u32 ea_indx() { return g_spc.operand_address = dp_pointer(op1() + g_spc.x); }
// Y is added after the pointer is fetched, so it moves the final address, which may cross into
// another page and wraps at 64 KB.
static inline u32 ea_indy() { return (g_spc.operand_address = dp_pointer(op1()) + g_spc.y) & 0xFFFF; }

// ---- ALU ------------------------------------------------------------------------

static u8 alu_or(u8 a, u8 b) { u8 r = a | b; set_nz(r); return r; }
static u8 alu_and(u8 a, u8 b) { u8 r = a & b; set_nz(r); return r; }
static u8 alu_eor(u8 a, u8 b) { u8 r = a ^ b; set_nz(r); return r; }
// Carry means no borrow: a = $10, b = $20 clears C and leaves nz = $F0, so N is set. Returning `a`
// unchanged lets the shared macro assign the result back to A without altering it.
static u8 alu_cmp(u8 a, u8 b) {
    g_spc.carry = a >= b;
    set_nz(static_cast<u8>(a - b));
    return a;
}
// V is set when both inputs have the same sign and the result has the other one. H is the carry
// into bit 4, recovered by XORing inputs and result. $7F + $01 with C clear gives $80 with V and H
// set and C clear. The carry input is read before it is overwritten.
static u8 alu_adc(u8 a, u8 b) {
    u32 r = a + b + flag_c();
    g_spc.carry = r > 0xFF;
    g_spc.overflow = (~(a ^ b) & (b ^ r) & 0x80) ? 1 : 0;
    set_h(((a ^ b ^ r) & 0x10) != 0);
    set_nz(r);
    return static_cast<u8>(r);
}
// Carry is an inverted borrow: a clear C subtracts one more. r is signed so that a borrow shows as
// a negative value. H is set when bit 4 was not borrowed from: $50 - $10 with C set gives $40 and
// H set, with C clear $3F and H clear.
static u8 alu_sbc(u8 a, u8 b) {
    s32 r = static_cast<s32>(a) - b - (1 - flag_c());
    g_spc.carry = r >= 0;
    g_spc.overflow = ((a ^ b) & (a ^ r) & 0x80) ? 1 : 0;
    set_h(((a ^ b ^ r) & 0x10) == 0);
    set_nz(static_cast<u8>(r));
    return static_cast<u8>(r);
}

// The eight forms with A as destination and the three memory forms of one
// ALU operation. CMP never stores.
#define SPC_ALU_FAMILY(name, fn, store)                                                        \
    static void spc_op_##name##_a_dp() { g_spc.a = fn(g_spc.a, spc_read_direct_page(op1())); advance(2); } \
    static void spc_op_##name##_a_abs() { g_spc.a = fn(g_spc.a, spc_read_byte(ea_abs())); advance(3); }    \
    static void spc_op_##name##_a_ix() { g_spc.a = fn(g_spc.a, spc_read_direct_page(g_spc.x)); advance(1); } \
    static void spc_op_##name##_a_dpxind() { g_spc.a = fn(g_spc.a, spc_read_byte(ea_indx())); advance(2); }  \
    static void spc_op_##name##_a_imm() { g_spc.a = fn(g_spc.a, op1()); advance(2); }                        \
    static void spc_op_##name##_a_dpx() { g_spc.a = fn(g_spc.a, spc_read_direct_page(op1() + g_spc.x)); advance(2); } \
    static void spc_op_##name##_a_absx() { g_spc.a = fn(g_spc.a, spc_read_byte(ea_absx())); advance(3); }  \
    static void spc_op_##name##_a_absy() { g_spc.a = fn(g_spc.a, spc_read_byte(ea_absy())); advance(3); }  \
    static void spc_op_##name##_a_dpindy() { g_spc.a = fn(g_spc.a, spc_read_byte(ea_indy())); advance(2); } \
    static void spc_op_##name##_dp_dp() {                                                      \
        u8 s = spc_read_direct_page(op1());                                                    \
        u32 d = op2();                                                                         \
        u8 r = fn(spc_read_direct_page(d), s);                                                 \
        if (store) spc_write_direct_page(r, d);                                                \
        advance(3);                                                                            \
    }                                                                                          \
    static void spc_op_##name##_dp_imm() {                                                     \
        u8 s = op1();                                                                          \
        u32 d = op2();                                                                         \
        u8 r = fn(spc_read_direct_page(d), s);                                                 \
        if (store) spc_write_direct_page(r, d);                                                \
        advance(3);                                                                            \
    }                                                                                          \
    static void spc_op_##name##_ix_iy() {                                                      \
        u8 s = spc_read_direct_page(g_spc.y);                                                  \
        u8 r = fn(spc_read_direct_page(g_spc.x), s);                                           \
        if (store) spc_write_direct_page(r, g_spc.x);                                          \
        advance(1);                                                                            \
    }

// The memory forms read the source before the destination, and the source operand byte comes first
// in the instruction. With `store` 0 the CMP family drops the result, so no write reaches an I/O
// register, and its A forms put back the value alu_cmp returned.
SPC_ALU_FAMILY(or, alu_or, 1)
SPC_ALU_FAMILY(and, alu_and, 1)
SPC_ALU_FAMILY(eor, alu_eor, 1)
SPC_ALU_FAMILY(cmp, alu_cmp, 0)
SPC_ALU_FAMILY(adc, alu_adc, 1)
SPC_ALU_FAMILY(sbc, alu_sbc, 1)

// CMP X / CMP Y.
static void spc_op_cmp_x_imm() { alu_cmp(g_spc.x, op1()); advance(2); }
// The X and Y compares call alu_cmp for its flags alone and ignore the returned register value.
static void spc_op_cmp_x_abs() { alu_cmp(g_spc.x, spc_read_byte(ea_abs())); advance(3); }
static void spc_op_cmp_x_dp() { alu_cmp(g_spc.x, spc_read_direct_page(op1())); advance(2); }
static void spc_op_cmp_y_imm() { alu_cmp(g_spc.y, op1()); advance(2); }
static void spc_op_cmp_y_abs() { alu_cmp(g_spc.y, spc_read_byte(ea_abs())); advance(3); }
static void spc_op_cmp_y_dp() { alu_cmp(g_spc.y, spc_read_direct_page(op1())); advance(2); }

// ---- Shifts, increments -----------------------------------------------------------

static u8 rmw_asl(u8 v) { g_spc.carry = v >> 7; u8 r = static_cast<u8>(v << 1); set_nz(r); return r; }
// The result takes in the old carry, so it must be formed before carry is replaced by bit 7. With
// v = $80 and C set the result is $01 and C stays set.
static u8 rmw_rol(u8 v) { u8 r = static_cast<u8>((v << 1) | flag_c()); g_spc.carry = v >> 7; set_nz(r); return r; }
static u8 rmw_lsr(u8 v) { g_spc.carry = v & 1; u8 r = v >> 1; set_nz(r); return r; }
// As in ROL, the old carry is used first, here as the new bit 7. With v = $01 and C clear the
// result is $00 with C and Z set.
static u8 rmw_ror(u8 v) { u8 r = static_cast<u8>((v >> 1) | (flag_c() << 7)); g_spc.carry = v & 1; set_nz(r); return r; }
// INC and DEC leave carry alone, so multi-byte loops can step a counter between ADC or SBC
// instructions. $FF wraps to $00 and sets Z.
static u8 rmw_inc(u8 v) { u8 r = static_cast<u8>(v + 1); set_nz(r); return r; }
static u8 rmw_dec(u8 v) { u8 r = static_cast<u8>(v - 1); set_nz(r); return r; }

// Builds the three memory forms and the A form of a read-modify-write operation. The address is
// worked out once and used for both the read and the write, and the indexed form wraps op1() + X
// within the direct page. `fn` sets the flags, so nothing may touch them afterwards.
#define SPC_RMW_FAMILY(name, fn)                                                               \
    static void spc_op_##name##_dp() {                                                         \
        u32 d = op1();                                                                         \
        spc_write_direct_page(fn(spc_read_direct_page(d)), d);                                 \
        advance(2);                                                                            \
    }                                                                                          \
    static void spc_op_##name##_dpx() {                                                        \
        u32 d = (op1() + g_spc.x) & 0xFF;                                                      \
        spc_write_direct_page(fn(spc_read_direct_page(d)), d);                                 \
        advance(2);                                                                            \
    }                                                                                          \
    static void spc_op_##name##_abs() {                                                        \
        u32 a = ea_abs();                                                                      \
        spc_write_byte(fn(spc_read_byte(a)), a);                                               \
        advance(3);                                                                            \
    }                                                                                          \
    static void spc_op_##name##_a() { g_spc.a = fn(g_spc.a); advance(1); }

SPC_RMW_FAMILY(asl, rmw_asl)
SPC_RMW_FAMILY(rol, rmw_rol)
SPC_RMW_FAMILY(lsr, rmw_lsr)
SPC_RMW_FAMILY(ror, rmw_ror)
SPC_RMW_FAMILY(inc, rmw_inc)
SPC_RMW_FAMILY(dec, rmw_dec)

static void spc_op_inc_x() { g_spc.x = rmw_inc(g_spc.x); advance(1); }
static void spc_op_dec_x() { g_spc.x = rmw_dec(g_spc.x); advance(1); }
static void spc_op_inc_y() { g_spc.y = rmw_inc(g_spc.y); advance(1); }
static void spc_op_dec_y() { g_spc.y = rmw_dec(g_spc.y); advance(1); }

// ---- Moves -----------------------------------------------------------------------------

static void spc_op_mov_dp_a() { spc_write_direct_page(g_spc.a, op1()); advance(2); }
// Stores to memory leave N and Z as they were, in contrast to the loads further down, which pass
// the loaded value through set_nz.
static void spc_op_mov_abs_a() { spc_write_byte(g_spc.a, ea_abs()); advance(3); }
static void spc_op_mov_ix_a() { spc_write_direct_page(g_spc.a, g_spc.x); advance(1); }
static void spc_op_mov_dpxind_a() { spc_write_byte(g_spc.a, ea_indx()); advance(2); }
static void spc_op_mov_dpx_a() { spc_write_direct_page(g_spc.a, op1() + g_spc.x); advance(2); }
static void spc_op_mov_absx_a() { spc_write_byte(g_spc.a, ea_absx()); advance(3); }
static void spc_op_mov_absy_a() { spc_write_byte(g_spc.a, ea_absy()); advance(3); }
static void spc_op_mov_dpindy_a() { spc_write_byte(g_spc.a, ea_indy()); advance(2); }
static void spc_op_mov_abs_x() { spc_write_byte(g_spc.x, ea_abs()); advance(3); }
static void spc_op_mov_dp_x() { spc_write_direct_page(g_spc.x, op1()); advance(2); }
static void spc_op_mov_dpy_x() { spc_write_direct_page(g_spc.x, op1() + g_spc.y); advance(2); }
static void spc_op_mov_abs_y() { spc_write_byte(g_spc.y, ea_abs()); advance(3); }
static void spc_op_mov_dp_y() { spc_write_direct_page(g_spc.y, op1()); advance(2); }
static void spc_op_mov_dpx_y() { spc_write_direct_page(g_spc.y, op1() + g_spc.x); advance(2); }
// The store uses X before the increment. Flags are untouched, and X wraps from $FF to $00.
static void spc_op_mov_ixinc_a() { spc_write_direct_page(g_spc.a, g_spc.x); g_spc.x++; advance(1); }

// Loads set N and Z from the byte that arrived in the register, and leave C, V and H alone.
static void spc_op_mov_a_dp() { set_nz(g_spc.a = spc_read_direct_page(op1())); advance(2); }
static void spc_op_mov_a_abs() { set_nz(g_spc.a = spc_read_byte(ea_abs())); advance(3); }
static void spc_op_mov_a_ix() { set_nz(g_spc.a = spc_read_direct_page(g_spc.x)); advance(1); }
static void spc_op_mov_a_dpxind() { set_nz(g_spc.a = spc_read_byte(ea_indx())); advance(2); }
static void spc_op_mov_a_imm() { set_nz(g_spc.a = op1()); advance(2); }
static void spc_op_mov_a_dpx() { set_nz(g_spc.a = spc_read_direct_page(op1() + g_spc.x)); advance(2); }
static void spc_op_mov_a_absx() { set_nz(g_spc.a = spc_read_byte(ea_absx())); advance(3); }
static void spc_op_mov_a_absy() { set_nz(g_spc.a = spc_read_byte(ea_absy())); advance(3); }
static void spc_op_mov_a_dpindy() { set_nz(g_spc.a = spc_read_byte(ea_indy())); advance(2); }
// N and Z describe the loaded byte, not the incremented X, so the increment is done without
// rmw_inc.
static void spc_op_mov_a_ixinc() { set_nz(g_spc.a = spc_read_direct_page(g_spc.x)); g_spc.x++; advance(1); }
static void spc_op_mov_x_abs() { set_nz(g_spc.x = spc_read_byte(ea_abs())); advance(3); }
static void spc_op_mov_x_dp() { set_nz(g_spc.x = spc_read_direct_page(op1())); advance(2); }
static void spc_op_mov_x_dpy() { set_nz(g_spc.x = spc_read_direct_page(op1() + g_spc.y)); advance(2); }
static void spc_op_mov_x_imm() { set_nz(g_spc.x = op1()); advance(2); }
static void spc_op_mov_y_abs() { set_nz(g_spc.y = spc_read_byte(ea_abs())); advance(3); }
static void spc_op_mov_y_dp() { set_nz(g_spc.y = spc_read_direct_page(op1())); advance(2); }
static void spc_op_mov_y_dpx() { set_nz(g_spc.y = spc_read_direct_page(op1() + g_spc.x)); advance(2); }
static void spc_op_mov_y_imm() { set_nz(g_spc.y = op1()); advance(2); }

static void spc_op_mov_x_a() { set_nz(g_spc.x = g_spc.a); advance(1); }
static void spc_op_mov_a_x() { set_nz(g_spc.a = g_spc.x); advance(1); }
static void spc_op_mov_y_a() { set_nz(g_spc.y = g_spc.a); advance(1); }
static void spc_op_mov_a_y() { set_nz(g_spc.a = g_spc.y); advance(1); }
static void spc_op_mov_x_sp() { set_nz(g_spc.x = g_spc.sp); advance(1); }
// The one register-to-register move here that leaves N and Z unchanged. The opposite direction,
// MOV X,SP, sets them.
static void spc_op_mov_sp_x() { g_spc.sp = g_spc.x; advance(1); }

static void spc_op_mov_dp_dp() {
    // The first operand byte is the source and the second the destination. No flags change.
    u8 v = spc_read_direct_page(op1());
    spc_write_direct_page(v, op2());
    advance(3);
}
// The immediate value is the first operand byte and the direct-page offset the second.
static void spc_op_mov_dp_imm() { spc_write_direct_page(op1(), op2()); advance(3); }

// ---- 16-bit ----------------------------------------------------------------------------

static u32 read_dp_word(u32 d) {
    // Low byte first, each byte through the decoding direct-page read, so a word operand can lie
    // on I/O registers, unlike the pointers fetched by dp_pointer.
    u32 lo = spc_read_direct_page(d);
    return lo | (spc_read_direct_page(d + 1) << 8);
}
// YA is one 16-bit value with Y as the high byte; set_ya is the inverse and drops bits above 15.
static u32 ya() { return g_spc.a | (g_spc.y << 8); }
static void set_ya(u32 v) {
    g_spc.a = static_cast<u8>(v);
    g_spc.y = static_cast<u8>(v >> 8);
}

// The whole word is read before either half is written, so a carry out of the low byte reaches the
// high byte: $00FF becomes $0100. N and Z cover all 16 bits, and carry is not changed.
static void spc_op_incw_dp() {
    u32 d = op1();
    u32 r = (read_dp_word(d) + 1) & 0xFFFF;
    spc_write_direct_page(static_cast<u8>(r), d);
    spc_write_direct_page(static_cast<u8>(r >> 8), d + 1);
    set_nz16(r);
    advance(2);
}
// Same steps as INCW; the mask turns $0000 - 1 into $FFFF, which sets N.
static void spc_op_decw_dp() {
    u32 d = op1();
    u32 r = (read_dp_word(d) - 1) & 0xFFFF;
    spc_write_direct_page(static_cast<u8>(r), d);
    spc_write_direct_page(static_cast<u8>(r >> 8), d + 1);
    set_nz16(r);
    advance(2);
}
// Carry is not an input, unlike in ADC. The sum is held in 32 bits so that r > $FFFF can detect
// the carry out. $0FFF + $0001 gives $1000 with H set and C and V clear.
static void spc_op_addw_ya_dp() {
    u32 w = read_dp_word(op1());
    u32 a = ya();
    u32 r = a + w;
    g_spc.carry = r > 0xFFFF;
    g_spc.overflow = (~(a ^ w) & (w ^ r) & 0x8000) ? 1 : 0;
    set_h(((a ^ w ^ r) & 0x1000) != 0);  // carry out of bit 11, as the chip sets it
    set_ya(r);
    set_nz16(r);
    advance(2);
}
// Carry is taken from comparing the operands, because the unsigned difference wraps when w is
// larger. set_ya and set_nz16 cut that difference to 16 bits. As in ADDW, the old carry plays no
// part.
static void spc_op_subw_ya_dp() {
    u32 w = read_dp_word(op1());
    u32 a = ya();
    u32 r = a - w;
    g_spc.carry = a >= w;
    g_spc.overflow = ((a ^ w) & (a ^ r) & 0x8000) ? 1 : 0;
    set_h(((a ^ w ^ r) & 0x1000) == 0);  // no borrow out of bit 11
    set_ya(r);
    set_nz16(r);
    advance(2);
}
// Sets C, N and Z only; V, H and YA keep their values.
static void spc_op_cmpw_ya_dp() {
    u32 w = read_dp_word(op1());
    u32 a = ya();
    g_spc.carry = a >= w;
    set_nz16(a - w);
    advance(2);
}
static void spc_op_movw_ya_dp() {
    u32 d = op1();
    g_spc.a = spc_read_direct_page(d);
    g_spc.y = spc_read_direct_page(d + 1);
    // N and Z come from the combined word, so Z needs both bytes to be zero.
    set_nz16(ya());
    advance(2);
}
// The store form changes no flags, unlike MOVW YA,dp.
static void spc_op_movw_dp_ya() {
    u32 d = op1();
    spc_write_direct_page(g_spc.a, d);
    spc_write_direct_page(g_spc.y, d + 1);
    advance(2);
}

// N and Z come from Y, the high byte of the product, as on the chip.
static void spc_op_mul_ya() {
    // The product must be stored before the flags are set, as they look at the new Y. $0F * $10 =
    // $00F0 leaves Y = 0 and so sets Z although the product is not zero.
    set_ya(g_spc.y * g_spc.a);
    set_nz(g_spc.y);
    advance(1);
}
// The chip's divider: H from the low nibbles, V when the quotient does not
// fit in 8 bits, and for those quotients its own A/Y results.
static void spc_op_div_ya_x() {
    u32 v = ya();
    u32 x = g_spc.x;
    // H and V are computed from the original Y and X, before the division replaces Y with the
    // remainder.
    set_h((g_spc.y & 15) >= (x & 15));
    g_spc.overflow = g_spc.y >= x;
    // Covers quotients up to 511, of which A keeps the low 8 bits. YA = $0200 with X = 2 gives
    // 256, so A = 0, Y = 0 and V is set. X = 0 cannot get here, since no Y is below 0, so v / x
    // does not divide by zero.
    if (g_spc.y < (x << 1)) {
        g_spc.a = static_cast<u8>(v / x);
        g_spc.y = static_cast<u8>(v % x);
    } else {
        // Here Y >= 2 * X, so v - (x << 9) does not go negative, and X is at most 127, so the
        // divisor is at least 129. With X = 0 and YA = $1234 this gives A = 255 - $12 = $ED and Y
        // = $34.
        g_spc.a = static_cast<u8>(255 - (v - (x << 9)) / (256 - x));
        g_spc.y = static_cast<u8>(x + (v - (x << 9)) % (256 - x));
    }
    set_nz(g_spc.a);
    advance(1);
}
static void spc_op_daa_a() {
    u8 a = g_spc.a;
    // Low digit first. Adding 6 can wrap the u8 from $FA upwards, so carry is recorded before the
    // addition; $FA becomes $00 here and $60 with C set after the next step.
    if ((a & 0x0F) > 9 || (g_spc.psw & SpcFlagH)) {
        if (a > 0xF0) g_spc.carry = 1;
        a = static_cast<u8>(a + 6);
    }
    // Tests A after the low-digit correction, since that may have pushed the high digit past 9:
    // $9A becomes $A0 above, then $00 with C set.
    if (a > 0x9F || g_spc.carry) {
        g_spc.carry = 1;
        a = static_cast<u8>(a + 0x60);
    }
    set_nz(g_spc.a = a);
    advance(1);
}
// The high digit is adjusted first, on the unadjusted A, as the chip does.
static void spc_op_das_a() {
    u8 a = g_spc.a;
    // A clear carry means the earlier subtraction borrowed, so the high digit needs correcting;
    // carry stays clear to pass the borrow on.
    if (!g_spc.carry || a > 0x99) {
        a = static_cast<u8>(a - 0x60);
        g_spc.carry = 0;
    }
    // Subtracting $60 does not change the low digit, so this test gives the same answer before or
    // after it. After $10 - $01 = $0F with C set and H clear, A becomes $09.
    if (!(g_spc.psw & SpcFlagH) || (a & 0x0F) > 9) a = static_cast<u8>(a - 6);
    set_nz(g_spc.a = a);
    advance(1);
}
static void spc_op_xcn_a() {
    g_spc.a = static_cast<u8>((g_spc.a >> 4) | (g_spc.a << 4));
    set_nz(g_spc.a);
    advance(1);
}

// ---- Bits ------------------------------------------------------------------------------

template <int Bit>
static void spc_op_set1_dp() {
    // Read, modify and write back through the decoding accessors; no flags change. The bit is a
    // template argument because it is part of the opcode: rows 0, 2, 4 and so on of the table hold
    // bits 0, 1, 2.
    u32 d = op1();
    spc_write_direct_page(static_cast<u8>(spc_read_direct_page(d) | (1 << Bit)), d);
    advance(2);
}
template <int Bit>
static void spc_op_clr1_dp() {
    u32 d = op1();
    spc_write_direct_page(static_cast<u8>(spc_read_direct_page(d) & ~(1 << Bit)), d);
    advance(2);
}
// The tested byte is the first operand and the displacement the second, hence length 3. The flags
// are left alone.
template <int Bit>
static void spc_op_bbs_dp() {
    u8 v = spc_read_direct_page(op1());
    branch((v >> Bit) & 1, 3, static_cast<s8>(op2()));
}
template <int Bit>
static void spc_op_bbc_dp() {
    u8 v = spc_read_direct_page(op1());
    branch(!((v >> Bit) & 1), 3, static_cast<s8>(op2()));
}

// The flags compare A with the old memory byte and not with the value written back. Unlike a real
// CMP, carry is not changed. With A = m = $0F, Z is set and $0F is written.
static void spc_op_tset1_abs() {
    u32 a = ea_abs();
    u8 m = spc_read_byte(a);
    set_nz(static_cast<u8>(g_spc.a - m));  // N/Z as CMP A,m sets them
    spc_write_byte(m | g_spc.a, a);
    advance(3);
}
// Sets flags exactly as TSET1 does, from A minus the old byte, then clears the bits that are set
// in A.
static void spc_op_tclr1_abs() {
    u32 a = ea_abs();
    u8 m = spc_read_byte(a);
    set_nz(static_cast<u8>(g_spc.a - m));
    spc_write_byte(static_cast<u8>(m & ~g_spc.a), a);
    advance(3);
}

// m.b operands: 13-bit address, bit number in the top three bits.
static u32 membit_address() {
    // An operand word of $6123 gives bit number 3 and address $0123, so these instructions reach
    // $0000-$1FFF. This must run before membit_read, which uses the bit_number stored here.
    u32 w = op16();
    g_spc.bit_number = static_cast<u8>(w >> 13);
    return g_spc.operand_address = w & 0x1FFF;
}
static u8 membit_read(u32 a) { return (spc_read_byte(a) >> g_spc.bit_number) & 1; }

// Memory is read only while carry is clear, since a set carry already decides the OR. Carry is the
// one flag these C,m.b instructions change.
static void spc_op_or1_c_mb() {
    u32 a = membit_address();
    if (!g_spc.carry && membit_read(a)) g_spc.carry = 1;
    advance(3);
}
static void spc_op_or1_c_nmb() {
    u32 a = membit_address();
    if (!g_spc.carry && !membit_read(a)) g_spc.carry = 1;
    advance(3);
}
// The mirror case of OR1: with carry clear the result is already 0 and memory is not read.
static void spc_op_and1_c_mb() {
    u32 a = membit_address();
    if (g_spc.carry && !membit_read(a)) g_spc.carry = 0;
    advance(3);
}
static void spc_op_and1_c_nmb() {
    u32 a = membit_address();
    if (g_spc.carry && membit_read(a)) g_spc.carry = 0;
    advance(3);
}
static void spc_op_eor1_c_mb() {
    u32 a = membit_address();
    if (membit_read(a)) g_spc.carry ^= 1;
    advance(3);
}
static void spc_op_mov1_c_mb() {
    u32 a = membit_address();
    g_spc.carry = membit_read(a);
    advance(3);
}
// Reads the byte and writes it back with one bit replaced by carry; the seven other bits and the
// flags stay as they were.
static void spc_op_mov1_mb_c() {
    u32 a = membit_address();
    u8 m = spc_read_byte(a);
    u8 bit = static_cast<u8>(1 << g_spc.bit_number);
    spc_write_byte(static_cast<u8>(g_spc.carry ? (m | bit) : (m & ~bit)), a);
    advance(3);
}
static void spc_op_not1_mb() {
    u32 a = membit_address();
    u8 m = spc_read_byte(a);
    spc_write_byte(static_cast<u8>(m ^ (1 << g_spc.bit_number)), a);
    advance(3);
}

// ---- Flags -----------------------------------------------------------------------------

static void spc_op_clrc() { g_spc.carry = 0; advance(1); }
// The carry instructions change the working byte and not psw; spc_pack_status brings it into psw
// when the status is pushed.
static void spc_op_setc() { g_spc.carry = 1; advance(1); }
static void spc_op_notc() { g_spc.carry ^= 1; advance(1); }
// CLRV clears H together with V. They are kept in different places, V in its own byte and H in
// psw.
static void spc_op_clrv() {
    g_spc.overflow = 0;
    set_h(false);
    advance(1);
}
// direct_page is a cached pointer derived from P. Without the refresh, later direct-page accesses
// would go on using the old page.
static void spc_op_clrp() {
    g_spc.psw &= ~SpcFlagP;
    spc_update_direct_page();
    advance(1);
}
static void spc_op_setp() {
    g_spc.psw |= SpcFlagP;
    spc_update_direct_page();
    advance(1);
}
static void spc_op_ei() { g_spc.psw |= SpcFlagI; advance(1); }
static void spc_op_di() { g_spc.psw &= ~SpcFlagI; advance(1); }
static void spc_op_nop() { advance(1); }

// ---- Branches --------------------------------------------------------------------------

static void spc_op_bpl() { branch(!flag_n(), 2, static_cast<s8>(op1())); }
// The conditional branches test the working flags and change none of them, so several can follow
// one compare.
static void spc_op_bmi() { branch(flag_n(), 2, static_cast<s8>(op1())); }
static void spc_op_bvc() { branch(!g_spc.overflow, 2, static_cast<s8>(op1())); }
static void spc_op_bvs() { branch(g_spc.overflow != 0, 2, static_cast<s8>(op1())); }
static void spc_op_bcc() { branch(!g_spc.carry, 2, static_cast<s8>(op1())); }
static void spc_op_bcs() { branch(g_spc.carry != 0, 2, static_cast<s8>(op1())); }
static void spc_op_bne() { branch(!flag_z(), 2, static_cast<s8>(op1())); }
static void spc_op_beq() { branch(flag_z(), 2, static_cast<s8>(op1())); }
// BRA bypasses branch() because it has no untaken case: its base cycles already include the jump,
// and the penalty would count it twice.
static void spc_op_bra() { spc_set_pc(pc16() + 2 + static_cast<s8>(op1())); }

// Compares for inequality without touching N, Z or C, unlike a CMP followed by BNE.
static void spc_op_cbne_dp() {
    u8 v = spc_read_direct_page(op1());
    branch(v != g_spc.a, 3, static_cast<s8>(op2()));
}
static void spc_op_cbne_dpx() {
    u8 v = spc_read_direct_page(op1() + g_spc.x);
    branch(v != g_spc.a, 3, static_cast<s8>(op2()));
}
// The decremented byte is written back before the branch is decided. A start value of 0 wraps to
// $FF and branches, so it counts 256 passes. Flags are unchanged.
static void spc_op_dbnz_dp() {
    u32 d = op1();
    u8 v = static_cast<u8>(spc_read_direct_page(d) - 1);
    spc_write_direct_page(v, d);
    branch(v != 0, 3, static_cast<s8>(op2()));
}
// Decrements Y directly and not through rmw_dec, because DBNZ must leave N and Z alone.
static void spc_op_dbnz_y() {
    g_spc.y--;
    branch(g_spc.y != 0, 2, static_cast<s8>(op1()));
}

// ---- Jumps, calls, stack ------------------------------------------------------------------

static void spc_op_jmp_abs() { spc_set_pc(ea_abs()); }
// X is added before the vector is fetched, so it picks an entry from a table of little-endian
// addresses.
static void spc_op_jmp_absxind() {
    u32 a = op16() + g_spc.x;
    g_spc.operand_address = a;
    u32 lo = spc_read_byte(a);
    u32 hi = spc_read_byte(a + 1);
    spc_set_pc(lo | (hi << 8));
}
// The pushed address is that of the next instruction, and RET uses it without adjusting it. The
// target is read before the push, which could overwrite the operand bytes if the code runs in the
// stack page.
static void spc_op_call_abs() {
    u32 target = ea_abs();
    push16(pc16() + 3);
    spc_set_pc(target);
}
// A two-byte call into page $FF: operand $C0 calls $FFC0.
static void spc_op_pcall() {
    u32 target = 0xFF00 + op1();
    push16(pc16() + 2);
    spc_set_pc(target);
}
// TCALL vectors (and BRK's, which shares TCALL 0's) come from the RAM under
// the boot ROM, whatever the ROM's visibility.
static u32 high_page_vector(u32 address) {
    const u8* hp = g_spc_io.high_page_store;
    // Turns the address into an index into the 64-byte store. The callers pass $FFC0 to $FFDE, so
    // the index runs from 0 to 30 and the high byte at i + 1 stays inside the array.
    u32 i = address - kHighPageBase;
    return hp[i] | (hp[i + 1] << 8);
}
// Vectors run downwards from $FFDE: TCALL 0 uses $FFDE, TCALL 1 $FFDC and TCALL 15 $FFC0. The
// return address is PC + 1 because the instruction has no operand.
template <int N>
static void spc_op_tcall() {
    push16(pc16() + 1);
    spc_set_pc(high_page_vector(0xFFDE - 2 * N));
}
static void spc_op_brk() {
    push16(pc16() + 1);
    spc_pack_status();
    push(g_spc.psw);
    spc_set_pc(high_page_vector(0xFFDE));
    g_spc.psw = static_cast<u8>((g_spc.psw | SpcFlagB) & ~SpcFlagI);
}
static void spc_op_ret() { spc_set_pc(pop16()); }
// Pops in the reverse order of BRK, status and then PC. A new psw has to be spread to the working
// flags and to direct_page, or the following instructions would run with the old ones.
static void spc_op_reti() {
    g_spc.psw = pop();
    spc_unpack_status();
    spc_update_direct_page();
    spc_set_pc(pop16());
}
// Packing is needed first, since psw alone has stale N, V, Z and C bits.
static void spc_op_push_psw() {
    spc_pack_status();
    push(g_spc.psw);
    advance(1);
}
// Needs the same two refresh steps as RETI. This can load N and Z both set, the case nz_both
// exists for.
static void spc_op_pop_psw() {
    g_spc.psw = pop();
    spc_unpack_status();
    spc_update_direct_page();
    advance(1);
}
// Register pushes and pops do not affect the flags; POP A differs in this from the MOV loads.
static void spc_op_push_a() { push(g_spc.a); advance(1); }
static void spc_op_push_x() { push(g_spc.x); advance(1); }
static void spc_op_push_y() { push(g_spc.y); advance(1); }
static void spc_op_pop_a() { g_spc.a = pop(); advance(1); }
static void spc_op_pop_x() { g_spc.x = pop(); advance(1); }
static void spc_op_pop_y() { g_spc.y = pop(); advance(1); }

// The PC moves past the opcode before the sound CPU is switched off, so it would go on with the
// next instruction if turned on again. STOP is handled in the same way.
static void spc_op_sleep() {
    advance(1);
    g_cpu.apu_mode = SoundOff;
}
static void spc_op_stop() {
    advance(1);
    g_cpu.apu_mode = SoundOff;
}

// ---- The table ---------------------------------------------------------------------------

#define ALU_ROW_EVEN(n) spc_op_##n##_a_dp, spc_op_##n##_a_abs, spc_op_##n##_a_ix, spc_op_##n##_a_dpxind, \
                        spc_op_##n##_a_imm, spc_op_##n##_dp_dp
// Both row macros fill columns 4 to 9 of a table row, six entries each: the even rows hold the
// plain modes, the odd rows the indexed ones.
#define ALU_ROW_ODD(n) spc_op_##n##_a_dpx, spc_op_##n##_a_absx, spc_op_##n##_a_absy, spc_op_##n##_a_dpindy, \
                       spc_op_##n##_dp_imm, spc_op_##n##_ix_iy

// The position in the list is the opcode, so each row must supply exactly 16 handlers; one left
// out would shift those after it. For example, $24 is the first entry of the AND row macro,
// spc_op_and_a_dp, and $3F is spc_op_call_abs. Rows Cx to Fx list columns 4 to 9 by hand because
// they hold mostly moves.
const SoundCpuOpcodeTable spc_opcode_table = {
    // 0x
    spc_op_nop, spc_op_tcall<0>, spc_op_set1_dp<0>, spc_op_bbs_dp<0>, ALU_ROW_EVEN(or),
    spc_op_or1_c_mb, spc_op_asl_dp, spc_op_asl_abs, spc_op_push_psw, spc_op_tset1_abs, spc_op_brk,
    // 1x
    spc_op_bpl, spc_op_tcall<1>, spc_op_clr1_dp<0>, spc_op_bbc_dp<0>, ALU_ROW_ODD(or),
    spc_op_decw_dp, spc_op_asl_dpx, spc_op_asl_a, spc_op_dec_x, spc_op_cmp_x_abs, spc_op_jmp_absxind,
    // 2x
    spc_op_clrp, spc_op_tcall<2>, spc_op_set1_dp<1>, spc_op_bbs_dp<1>, ALU_ROW_EVEN(and),
    spc_op_or1_c_nmb, spc_op_rol_dp, spc_op_rol_abs, spc_op_push_a, spc_op_cbne_dp, spc_op_bra,
    // 3x
    spc_op_bmi, spc_op_tcall<3>, spc_op_clr1_dp<1>, spc_op_bbc_dp<1>, ALU_ROW_ODD(and),
    spc_op_incw_dp, spc_op_rol_dpx, spc_op_rol_a, spc_op_inc_x, spc_op_cmp_x_dp, spc_op_call_abs,
    // 4x
    spc_op_setp, spc_op_tcall<4>, spc_op_set1_dp<2>, spc_op_bbs_dp<2>, ALU_ROW_EVEN(eor),
    spc_op_and1_c_mb, spc_op_lsr_dp, spc_op_lsr_abs, spc_op_push_x, spc_op_tclr1_abs, spc_op_pcall,
    // 5x
    spc_op_bvc, spc_op_tcall<5>, spc_op_clr1_dp<2>, spc_op_bbc_dp<2>, ALU_ROW_ODD(eor),
    spc_op_cmpw_ya_dp, spc_op_lsr_dpx, spc_op_lsr_a, spc_op_mov_x_a, spc_op_cmp_y_abs, spc_op_jmp_abs,
    // 6x
    spc_op_clrc, spc_op_tcall<6>, spc_op_set1_dp<3>, spc_op_bbs_dp<3>, ALU_ROW_EVEN(cmp),
    spc_op_and1_c_nmb, spc_op_ror_dp, spc_op_ror_abs, spc_op_push_y, spc_op_dbnz_dp, spc_op_ret,
    // 7x
    spc_op_bvs, spc_op_tcall<7>, spc_op_clr1_dp<3>, spc_op_bbc_dp<3>, ALU_ROW_ODD(cmp),
    spc_op_addw_ya_dp, spc_op_ror_dpx, spc_op_ror_a, spc_op_mov_a_x, spc_op_cmp_y_dp, spc_op_reti,
    // 8x
    spc_op_setc, spc_op_tcall<8>, spc_op_set1_dp<4>, spc_op_bbs_dp<4>, ALU_ROW_EVEN(adc),
    spc_op_eor1_c_mb, spc_op_dec_dp, spc_op_dec_abs, spc_op_mov_y_imm, spc_op_pop_psw, spc_op_mov_dp_imm,
    // 9x
    spc_op_bcc, spc_op_tcall<9>, spc_op_clr1_dp<4>, spc_op_bbc_dp<4>, ALU_ROW_ODD(adc),
    spc_op_subw_ya_dp, spc_op_dec_dpx, spc_op_dec_a, spc_op_mov_x_sp, spc_op_div_ya_x, spc_op_xcn_a,
    // Ax
    spc_op_ei, spc_op_tcall<10>, spc_op_set1_dp<5>, spc_op_bbs_dp<5>, ALU_ROW_EVEN(sbc),
    spc_op_mov1_c_mb, spc_op_inc_dp, spc_op_inc_abs, spc_op_cmp_y_imm, spc_op_pop_a, spc_op_mov_ixinc_a,
    // Bx
    spc_op_bcs, spc_op_tcall<11>, spc_op_clr1_dp<5>, spc_op_bbc_dp<5>, ALU_ROW_ODD(sbc),
    spc_op_movw_ya_dp, spc_op_inc_dpx, spc_op_inc_a, spc_op_mov_sp_x, spc_op_das_a, spc_op_mov_a_ixinc,
    // Cx
    spc_op_di, spc_op_tcall<12>, spc_op_set1_dp<6>, spc_op_bbs_dp<6>,
    spc_op_mov_dp_a, spc_op_mov_abs_a, spc_op_mov_ix_a, spc_op_mov_dpxind_a, spc_op_cmp_x_imm, spc_op_mov_abs_x,
    spc_op_mov1_mb_c, spc_op_mov_dp_y, spc_op_mov_abs_y, spc_op_mov_x_imm, spc_op_pop_x, spc_op_mul_ya,
    // Dx
    spc_op_bne, spc_op_tcall<13>, spc_op_clr1_dp<6>, spc_op_bbc_dp<6>,
    spc_op_mov_dpx_a, spc_op_mov_absx_a, spc_op_mov_absy_a, spc_op_mov_dpindy_a, spc_op_mov_dp_x, spc_op_mov_dpy_x,
    spc_op_movw_dp_ya, spc_op_mov_dpx_y, spc_op_dec_y, spc_op_mov_a_y, spc_op_cbne_dpx, spc_op_daa_a,
    // Ex
    spc_op_clrv, spc_op_tcall<14>, spc_op_set1_dp<7>, spc_op_bbs_dp<7>,
    spc_op_mov_a_dp, spc_op_mov_a_abs, spc_op_mov_a_ix, spc_op_mov_a_dpxind, spc_op_mov_a_imm, spc_op_mov_x_abs,
    spc_op_not1_mb, spc_op_mov_y_dp, spc_op_mov_y_abs, spc_op_notc, spc_op_pop_y, spc_op_sleep,
    // Fx
    spc_op_beq, spc_op_tcall<15>, spc_op_clr1_dp<7>, spc_op_bbc_dp<7>,
    spc_op_mov_a_dpx, spc_op_mov_a_absx, spc_op_mov_a_absy, spc_op_mov_a_dpindy, spc_op_mov_x_dp, spc_op_mov_x_dpy,
    spc_op_mov_dp_dp, spc_op_mov_y_dpx, spc_op_inc_y, spc_op_mov_y_a, spc_op_dbnz_y, spc_op_stop,
};
