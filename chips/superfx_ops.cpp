// Super FX instruction handlers and the four ALT blocks of the opcode table.
#include "chips/superfx.h"
#include "chips/superfx_internal.h"

using namespace fxi;

SuperFxOpcodeTable g_fx_opcodes;

namespace {

inline u32& R(int n) { return g_fx.r[n]; }
inline s32 sx8(u32 v) { return static_cast<s8>(v & 0xFF); }
inline s32 sx16(u32 v) { return static_cast<s16>(v & 0xFFFF); }

// ---- stop, nop, cache, prefixes -------------------------------------------

void fx_op_stop() {
    SuperFxState& f = g_fx;
    // Clearing GO is what ends the run loop; the loops test it before each step.
    f.sfr &= ~static_cast<u32>(FxSfrGo);
    f.budget = 0;
    f.inst_count = 0;
    // Bit 7 of register 0x37 masks the interrupt: with it set, the program still stops but the
    // flag stays clear, and fx_start_on_go raises nothing.
    if (!(f.register_space[0x37] & 0x80)) f.sfr |= FxSfrIrq;
    end_void();
    f.plot_option = 0;
    // The byte already fetched behind STOP is dropped. Left in the pipe, it would be executed at
    // the next start, ahead of the opcode at the new R15.
    f.pipe = 0x01;
}

void fx_op_nop() { end_void(); }

void fx_op_cache() {
    SuperFxState& f = g_fx;
    u32 b = pc() & 0xFFF0;
    // The window starts at R15 rounded down to 16 bytes, so 0x8127 gives 0x8120. Repeating CACHE
    // with the same base keeps the lines already marked.
    if (b != f.cbr || !f.cache_valid) {
        fx_clear_cache_lines();
        // Must come after fx_clear_cache_lines, which resets this flag.
        f.cache_valid = 1;
        f.cbr = b;
    }
    end_void();
}

template <u32 Bits>
void fx_op_alt() {
    // The bits are OR-ed in, so ALT1 followed by ALT2 selects the ALT3 block. There is no
    // reset_sel here, because the prefix has to last until the next instruction; step picks the
    // block straight from these SFR bits. Clearing B makes a later TO or FROM a plain selection
    // again.
    g_fx.sfr = (g_fx.sfr | Bits) & ~static_cast<u32>(FxSfrB);
    inc_pc();
}

template <int N>
void fx_op_to() {
    SuperFxState& f = g_fx;
    if (!(f.sfr & FxSfrB)) {
        // As a prefix, TO leaves the ALT bits and the source untouched for the instruction that
        // follows.
        f.dest = &f.r[N];
        inc_pc();
        return;
    }
    // MOVE: WITH Rs; TO Rn
    u32 v = src();
    if (N == 15) {
        // R15 isn't advanced here, since that would move the jump target by one.
        R(15) = v;
    } else {
        set_reg(N, v);
        inc_pc();
    }
    reset_sel();
}

template <int N>
void fx_op_with() {
    g_fx.sfr |= FxSfrB;
    // Selects Rn as both source and destination; B then turns a directly following TO or FROM into
    // a move.
    g_fx.src = g_fx.dest = &g_fx.r[N];
    inc_pc();
}

template <int N>
void fx_op_from() {
    SuperFxState& f = g_fx;
    if (!(f.sfr & FxSfrB)) {
        f.src = &f.r[N];
        inc_pc();
        return;
    }
    // MOVES: WITH Rd; FROM Rn
    u32 v = R(N) & 0xFFFF;
    set_sz(static_cast<s32>(v));
    // OV takes bit 7 of the value: 0x0080 becomes 0x800000, which flag_ov sees as outside the
    // signed 16-bit range.
    f.overflow_value = static_cast<s32>((v & 0x80) << 16);
    end_result(v);
}

// ---- branches, jumps, loop ------------------------------------------------

template <int Cond>
void fx_branch() {
    // take_operand leaves R15 at the byte after the branch, and that byte in the pipe. For a
    // branch at 0x8000 with operand 0xFE, R15 goes from 0x8002 back to 0x8000, and the opcode at
    // 0x8002 runs before the one at the target. Selection and ALT bits survive a branch, taken or
    // not, since reset_sel isn't called.
    s32 e = static_cast<s8>(take_operand());
    bool taken;
    switch (Cond) {
    case 0: taken = true; break;
    // After a compare, S differs from OV when the source is less as a signed number, even if the
    // subtraction overflowed.
    case 1: taken = flag_s() == flag_ov(); break;
    case 2: taken = flag_s() != flag_ov(); break;
    case 3: taken = !flag_z(); break;
    case 4: taken = flag_z(); break;
    case 5: taken = !flag_s(); break;
    case 6: taken = flag_s(); break;
    case 7: taken = !flag_cy(); break;
    case 8: taken = flag_cy(); break;
    case 9: taken = !flag_ov(); break;
    default: taken = flag_ov(); break;
    }
    if (taken)
        R(15) = (R(15) + static_cast<u32>(e)) & 0xFFFF;
    else
        inc_pc();
}

void fx_op_bra() { fx_branch<0>(); }
void fx_op_bge() { fx_branch<1>(); }
void fx_op_blt() { fx_branch<2>(); }
void fx_op_bne() { fx_branch<3>(); }
void fx_op_beq() { fx_branch<4>(); }
void fx_op_bpl() { fx_branch<5>(); }
void fx_op_bmi() { fx_branch<6>(); }
void fx_op_bcc() { fx_branch<7>(); }
void fx_op_bcs() { fx_branch<8>(); }
void fx_op_bvc() { fx_branch<9>(); }
void fx_op_bvs() { fx_branch<10>(); }

void fx_op_loop() {
    // The decrement comes before the test, so starting with R12 = 0 wraps to 0xFFFF and gives
    // 65536 rounds. Carry and overflow are left alone.
    R(12) = (R(12) - 1) & 0xFFFF;
    set_sz(static_cast<s32>(R(12)));
    if (R(12))
        R(15) = R(13) & 0xFFFF;
    else
        inc_pc();
    reset_sel();
}

template <int N>
void fx_op_link() {
    // R15 is one past LINK here. LINK #4 at 0x8000 stores 0x8005, which skips a three-byte IWT R15
    // at 0x8001 and its delay slot at 0x8004.
    R(11) = (R(15) + N) & 0xFFFF;
    end_void();
}

template <int N>
void fx_op_jmp() {
    R(15) = R(N) & 0xFFFF;
    reset_sel();
}

template <int N>
void fx_op_ljmp() {
    SuperFxState& f = g_fx;
    u32 bank = R(N);
    // Read before R15 is overwritten, because the source may be R15 itself.
    u32 target = src();
    f.pbr = bank & 0x7F;
    // step fetches through this pointer, not through pbr, so both must change together. The delay
    // slot is already in the pipe and still comes from the old bank.
    f.prog_bank_ptr = f.bank_table[f.pbr];
    f.cache_valid = 0;
    R(15) = target;
    f.cbr = target & 0xFFF0;
    fx_clear_cache_lines();
    // Set again after the clear, so the window at the new cbr counts as valid and fx_can_execute
    // accepts addresses inside it.
    f.cache_valid = 1;
    reset_sel();
}

// ---- immediates and RAM ---------------------------------------------------

template <int N>
void fx_op_ibt() {
    s32 pp = static_cast<s8>(take_operand());
    // R15 moves past the operand before the register is written, so N = 15 acts as a jump. The
    // operand is sign-extended: 0x80 loads 0xFF80.
    inc_pc();
    set_reg(N, static_cast<u32>(pp));
    reset_sel();
}

template <int N>
void fx_op_iwt() {
    u32 lo = take_operand();
    u32 hi = take_operand();
    // Third advance, for the byte now in the pipe. It has to precede set_reg, or IWT R15 would
    // land one byte past its target.
    inc_pc();
    set_reg(N, lo | (hi << 8));
    reset_sel();
}

template <int N>
void fx_op_ldw() {
    u32 a = R(N) & 0xFFFF;
    g_fx.last_ram_addr = a;
    // The high byte comes from the address with bit 0 flipped, not from the next one: a word at
    // 0x1001 has its low byte there and its high byte at 0x1000.
    end_result(*ram_byte(a) | (*ram_byte(a ^ 1) << 8));
}

template <int N>
void fx_op_ldb() {
    u32 a = R(N) & 0xFFFF;
    g_fx.last_ram_addr = a;
    end_result(*ram_byte(a));
}

template <int N>
void fx_op_stw() {
    u32 s = src();
    u32 a = R(N) & 0xFFFF;
    // Remembered so that SBK can write a word back to the same place without naming an address.
    g_fx.last_ram_addr = a;
    *ram_byte(a) = static_cast<u8>(s);
    *ram_byte(a ^ 1) = static_cast<u8>(s >> 8);
    end_void();
}

template <int N>
void fx_op_stb() {
    u32 s = src();
    u32 a = R(N) & 0xFFFF;
    g_fx.last_ram_addr = a;
    *ram_byte(a) = static_cast<u8>(s);
    end_void();
}

void fx_op_sbk() {
    u32 s = src();
    u32 a = g_fx.last_ram_addr;
    *ram_byte(a) = static_cast<u8>(s);
    *ram_byte(a ^ 1) = static_cast<u8>(s >> 8);
    end_void();
}

template <int N>
void fx_op_lms() {
    // The operand counts words, so 0x40 means address 0x80 and the reach is 0x000-0x1FE. The
    // address is always even, which makes a + 1 the same byte as a ^ 1.
    u32 a = static_cast<u32>(take_operand()) << 1;
    g_fx.last_ram_addr = a;
    inc_pc();
    set_reg(N, *ram_byte(a) | (*ram_byte(a + 1) << 8));
    reset_sel();
}

template <int N>
void fx_op_sms() {
    // Read before the operand is taken, because take_operand advances R15 and would change the
    // stored value for N = 15.
    u32 v = R(N);
    u32 a = static_cast<u32>(take_operand()) << 1;
    g_fx.last_ram_addr = a;
    *ram_byte(a) = static_cast<u8>(v);
    *ram_byte(a + 1) = static_cast<u8>(v >> 8);
    inc_pc();
    reset_sel();
}

template <int N>
void fx_op_lm() {
    u32 lo = take_operand();
    u32 hi = take_operand();
    u32 a = lo | (hi << 8);
    g_fx.last_ram_addr = a;
    inc_pc();
    set_reg(N, *ram_byte(a) | (*ram_byte(a ^ 1) << 8));
    reset_sel();
}

template <int N>
void fx_op_sm() {
    // Taken ahead of the operands for the same reason as in SMS.
    u32 v = R(N);
    u32 lo = take_operand();
    u32 hi = take_operand();
    u32 a = lo | (hi << 8);
    g_fx.last_ram_addr = a;
    *ram_byte(a) = static_cast<u8>(v);
    *ram_byte(a ^ 1) = static_cast<u8>(v >> 8);
    inc_pc();
    reset_sel();
}

// ---- ROM buffer and banks -------------------------------------------------

void fx_op_getb() { end_result(g_fx.rom_buffer); }
// With source 0x1234 and 0xAB in the buffer, this gives 0xAB34, while GETBL gives 0x12AB.
void fx_op_getbh() { end_result((src() & 0xFF) | (g_fx.rom_buffer << 8)); }
void fx_op_getbl() { end_result((src() & 0xFF00) | g_fx.rom_buffer); }
void fx_op_getbs() { end_result(static_cast<u32>(sx8(g_fx.rom_buffer))); }

void fx_op_ramb() {
    fx_select_ram_bank(src());
    end_void();
}

void fx_op_romb() {
    g_fx.rombr = src() & 0x7F;
    // The buffered byte isn't refetched here: GETB still returns the old bank's byte until R14 is
    // written or fx_run_slice starts again.
    g_fx.rom_bank_ptr = g_fx.bank_table[g_fx.rombr];
    end_void();
}

// ---- colour and plot mode -------------------------------------------------

void fx_op_color() {
    fx_set_colour(src());
    end_void();
}

void fx_op_getc() {
    fx_set_colour(g_fx.rom_buffer);
    end_void();
}

void fx_op_cmode() {
    SuperFxState& f = g_fx;
    u32 s = *f.src;
    f.plot_option = s;
    // Falls back to scmr_height, the height SCMR asked for, because screen_height may still hold
    // 256 from an earlier CMODE.
    f.screen_height = (s & 0x10) ? 256 : f.scmr_height;
    fx_build_row_pointers();
    end_void();
}

// ---- arithmetic -----------------------------------------------------------

inline void do_add(u32 op, u32 cy) {
    u32 s = src();
    op &= 0xFFFF;
    u32 t = s + op + cy;
    // t keeps its carry bit, as the flag tests look at the low 16 bits: 0xFFFF + 1 = 0x10000 reads
    // as zero with carry set.
    set_sz(static_cast<s32>(t));
    g_fx.carry = t >= 0x10000;
    // Overflow needs operands of equal sign and a result of the other sign: 0x7FFF + 1 = 0x8000
    // sets it, 0xFFFF + 1 doesn't.
    g_fx.overflow_value = static_cast<s32>(~(op ^ s) & (op ^ t) & 0x8000);
    end_result(t);
}

inline s32 do_sub(u32 op, u32 borrow) {
    s32 s = static_cast<s32>(src());
    s32 o = static_cast<s32>(op & 0xFFFF);
    s32 t = s - o - static_cast<s32>(borrow);
    set_sz(t);
    // Carry means no borrow: 5 - 3 sets it, 3 - 5 clears it and leaves 0xFFFE once end_result
    // masks the value. SBC therefore passes the inverted carry as its borrow.
    g_fx.carry = t >= 0;
    g_fx.overflow_value = (s ^ o) & (s ^ t) & 0x8000;
    return t;
}

template <int N> void fx_op_add() { do_add(R(N), 0); }
template <int N> void fx_op_adc() { do_add(R(N), g_fx.carry & 1); }
template <int N> void fx_op_add_i() { do_add(N, 0); }
template <int N> void fx_op_adc_i() { do_add(N, g_fx.carry & 1); }
template <int N> void fx_op_sub() { end_result(static_cast<u32>(do_sub(R(N), 0))); }
template <int N> void fx_op_sbc() { end_result(static_cast<u32>(do_sub(R(N), (g_fx.carry & 1) ^ 1))); }
template <int N> void fx_op_sub_i() { end_result(static_cast<u32>(do_sub(N, 0))); }
template <int N> void fx_op_cmp() {
    // The difference is dropped, so neither the destination nor the ROM buffer changes.
    do_sub(R(N), 0);
    end_void();
}

inline void logic_result(u32 r) {
    r &= 0xFFFF;
    // Only S and Z are set here; callers that produce a carry write it themselves.
    set_sz(static_cast<s32>(r));
    end_result(r);
}

template <int N> void fx_op_and() { logic_result(src() & R(N)); }
template <int N> void fx_op_bic() { logic_result(src() & ~R(N)); }
template <int N> void fx_op_and_i() { logic_result(src() & N); }
template <int N> void fx_op_bic_i() { logic_result(src() & ~static_cast<u32>(N)); }
template <int N> void fx_op_or() { logic_result(src() | R(N)); }
template <int N> void fx_op_xor() { logic_result(src() ^ R(N)); }
template <int N> void fx_op_or_i() { logic_result(src() | N); }
template <int N> void fx_op_xor_i() { logic_result(src() ^ N); }
void fx_op_not() { logic_result(~src()); }
void fx_op_swap() {
    u32 s = src();
    logic_result(((s >> 8) & 0xFF) | ((s & 0xFF) << 8));
}
void fx_op_sex() { logic_result(static_cast<u32>(sx8(src()))); }

void fx_op_lsr() {
    u32 s = src();
    g_fx.carry = s & 1;
    logic_result(s >> 1);
}

void fx_op_asr() {
    u32 s = src();
    g_fx.carry = s & 1;
    logic_result(static_cast<u32>(sx16(s) >> 1));
}

void fx_op_div2() {
    u32 s = src();
    g_fx.carry = s & 1;
    // Differs from ASR for one input: 0xFFFF gives 0 here, where the plain shift would keep it at
    // 0xFFFF. Carry is 1 in both cases.
    logic_result(sx16(s) == -1 ? 0 : static_cast<u32>(sx16(s) >> 1));
}

void fx_op_rol() {
    u32 s = src();
    // The old carry enters at bit 0, so it must be used before the next line replaces it: 0x8001
    // with carry 0 gives 0x0002 and carry 1.
    u32 r = ((s << 1) + (g_fx.carry & 1)) & 0xFFFF;
    g_fx.carry = (s >> 15) & 1;
    logic_result(r);
}

void fx_op_ror() {
    u32 s = src();
    u32 r = ((g_fx.carry & 1) << 15) | (s >> 1);
    g_fx.carry = s & 1;
    logic_result(r);
}

inline void byte_result(u32 r) {
    // Shifted up so that bit 7 of the byte lands on the sign bit the flag tests use; the result
    // itself keeps a clear high byte.
    set_sz(static_cast<s32>(r << 8));
    end_result(r);
}

void fx_op_lob() { byte_result(src() & 0xFF); }
void fx_op_hib() { byte_result((src() >> 8) & 0xFF); }

void fx_op_merge() {
    SuperFxState& f = g_fx;
    // R7 = 0x1234 and R8 = 0x5678 merge to 0x1256.
    u32 r = (R(7) & 0xFF00) | ((R(8) >> 8) & 0xFF);
    f.sign_value = static_cast<s32>((r | (r << 8)) & 0x8000);
    // The sense is inverted on purpose of the lazy flag: a stored 0 means Z set, so Z is set when
    // either byte has a nonzero top nibble. For 0x1256 the masks leave 0x1050 here, 0x0040 for
    // carry and 0x0040 for overflow, so Z, carry and overflow are set and S is clear.
    f.zero_value = (r & 0xF0F0) == 0 ? 1 : 0;
    f.carry = (r & 0xE0E0) != 0;
    f.overflow_value = static_cast<s32>((r & 0xC0C0) << 16);
    end_result(r);
}

template <int N> void fx_op_mult() { logic_result(static_cast<u32>(sx8(src()) * sx8(R(N)))); }
template <int N> void fx_op_umult() { logic_result((src() & 0xFF) * (R(N) & 0xFF)); }
template <int N> void fx_op_mult_i() { logic_result(static_cast<u32>(sx8(src()) * N)); }
template <int N> void fx_op_umult_i() { logic_result((src() & 0xFF) * N); }

void fx_op_fmult() {
    s32 p = sx16(src()) * sx16(R(6));
    // Carry receives bit 15 of the product, the highest bit the result drops, so a program can
    // round with a following ADC.
    g_fx.carry = (static_cast<u32>(p) >> 15) & 1;
    logic_result(static_cast<u32>(p) >> 16);
}

void fx_op_lmult() {
    s32 p = sx16(src()) * sx16(R(6));
    // Written before logic_result, so a destination of R4 ends up with the high half.
    R(4) = static_cast<u32>(p) & 0xFFFF;
    u32 r = (static_cast<u32>(p) >> 16) & 0xFFFF;
    logic_result(r);
    // With R4 as the destination the high half has replaced the low one.
    g_fx.carry = (R(4) >> 15) & 1;
}

template <int N>
void fx_op_inc() {
    u32 r = (R(N) + 1) & 0xFFFF;
    set_sz(static_cast<s32>(r));
    // R15 advances before the write, and set_reg refetches the ROM buffer for R14, so INC R14
    // steps through ROM data for GETB. Carry and overflow stay as they were.
    inc_pc();
    set_reg(N, r);
    reset_sel();
}

template <int N>
void fx_op_dec() {
    u32 r = (R(N) - 1) & 0xFFFF;
    set_sz(static_cast<s32>(r));
    inc_pc();
    set_reg(N, r);
    reset_sel();
}

// ---- table ----------------------------------------------------------------

#define FX_FILL16(base, fn)                                                                            \
    do {                                                                                               \
        FxHandler* d_ = (base);                                                                        \
        d_[0] = fn<0>; d_[1] = fn<1>; d_[2] = fn<2>; d_[3] = fn<3>; d_[4] = fn<4>; d_[5] = fn<5>;     \
        d_[6] = fn<6>; d_[7] = fn<7>; d_[8] = fn<8>; d_[9] = fn<9>; d_[10] = fn<10>;                 \
        d_[11] = fn<11>; d_[12] = fn<12>; d_[13] = fn<13>; d_[14] = fn<14>; d_[15] = fn<15>;         \
    } while (0)

// Everything the four blocks share.
void fill_common(FxHandler* t) {
    t[0x00] = fx_op_stop;
    t[0x01] = fx_op_nop;
    t[0x02] = fx_op_cache;
    t[0x03] = fx_op_lsr;
    t[0x04] = fx_op_rol;
    const FxHandler branches[11] = {fx_op_bra, fx_op_bge, fx_op_blt, fx_op_bne, fx_op_beq, fx_op_bpl,
                                    fx_op_bmi, fx_op_bcc, fx_op_bcs, fx_op_bvc, fx_op_bvs};
    for (int i = 0; i < 11; i++) t[0x05 + i] = branches[i];
    FX_FILL16(t + 0x10, fx_op_to);
    FX_FILL16(t + 0x20, fx_op_with);
    t[0x3C] = fx_op_loop;
    t[0x3D] = fx_op_alt<FxSfrAlt1>;
    t[0x3E] = fx_op_alt<FxSfrAlt2>;
    t[0x3F] = fx_op_alt<FxSfrAlt1 | FxSfrAlt2>;
    t[0x4D] = fx_op_swap;
    t[0x4F] = fx_op_not;
    t[0x70] = fx_op_merge;
    t[0x90] = fx_op_sbk;
    t[0x91] = fx_op_link<1>;
    t[0x92] = fx_op_link<2>;
    t[0x93] = fx_op_link<3>;
    t[0x94] = fx_op_link<4>;
    t[0x95] = fx_op_sex;
    t[0x97] = fx_op_ror;
    t[0x9E] = fx_op_lob;
    FX_FILL16(t + 0xB0, fx_op_from);
    t[0xC0] = fx_op_hib;
    FX_FILL16(t + 0xD0, fx_op_inc);
    FX_FILL16(t + 0xE0, fx_op_dec);
}

// Rows whose low nibble starts above zero keep the slot 0 handler set above.
void fill_row(FxHandler* t, int first, int last, const FxHandler* row) {
    // The row is indexed by the low nibble, not from its start, so slot 8 gets the R8 handler even
    // when filling begins at 8.
    for (int n = first; n <= last; n++) t[n] = row[n];
}

// Expands to a declaration and a statement, so it needs a block of its own scope and can't be the
// body of an unbraced if.
#define FX_ROW(name, fn)       \
    FxHandler name[16];        \
    FX_FILL16(name, fn)

}  // namespace

void fx_build_opcode_table() {
    FxHandler* blk[4];
    for (int a = 0; a < 4; a++) {
        blk[a] = g_fx_opcodes.h + a * 256;
        // The shared handlers go in first, because the rows below replace some of their slots.
        fill_common(blk[a]);
    }
    FX_ROW(stw, fx_op_stw);
    FX_ROW(stb, fx_op_stb);
    FX_ROW(ldw, fx_op_ldw);
    FX_ROW(ldb, fx_op_ldb);
    FX_ROW(add, fx_op_add);
    FX_ROW(adc, fx_op_adc);
    FX_ROW(add_i, fx_op_add_i);
    FX_ROW(adc_i, fx_op_adc_i);
    FX_ROW(sub, fx_op_sub);
    FX_ROW(sbc, fx_op_sbc);
    FX_ROW(sub_i, fx_op_sub_i);
    FX_ROW(cmp, fx_op_cmp);
    FX_ROW(and_r, fx_op_and);
    FX_ROW(bic, fx_op_bic);
    FX_ROW(and_i, fx_op_and_i);
    FX_ROW(bic_i, fx_op_bic_i);
    FX_ROW(mult, fx_op_mult);
    FX_ROW(umult, fx_op_umult);
    FX_ROW(mult_i, fx_op_mult_i);
    FX_ROW(umult_i, fx_op_umult_i);
    FX_ROW(jmp, fx_op_jmp);
    FX_ROW(ljmp, fx_op_ljmp);
    FX_ROW(ibt, fx_op_ibt);
    FX_ROW(lms, fx_op_lms);
    FX_ROW(sms, fx_op_sms);
    FX_ROW(or_r, fx_op_or);
    FX_ROW(xor_r, fx_op_xor);
    FX_ROW(or_i, fx_op_or_i);
    FX_ROW(xor_i, fx_op_xor_i);
    FX_ROW(iwt, fx_op_iwt);
    FX_ROW(lm, fx_op_lm);
    FX_ROW(sm, fx_op_sm);

    // Per block: store, load, 4C, 4E, 5x, 6x, 7x, 8x, 96, 98-9D, 9F, Ax, Cx,
    // DF, EF, Fx.
    struct BlockRows {
        // These point at arrays local to the function. That is enough, since fill_row copies the
        // handlers into the table before it returns.
        const FxHandler *st, *ld;
        FxHandler pixel, colour;
        const FxHandler *r5, *r6, *r7, *r8;
        FxHandler op96;
        const FxHandler* jump;
        FxHandler op9f;
        const FxHandler *ra, *rc;
        FxHandler opdf, opef;
        const FxHandler* rf;
    };
    const BlockRows rows[4] = {
        {stw, ldw, fx_plot_2bpp, fx_op_color, add, sub, and_r, mult, fx_op_asr, jmp, fx_op_fmult, ibt, or_r,
         fx_op_getc, fx_op_getb, iwt},
        {stb, ldb, fx_rpix_2bpp, fx_op_cmode, adc, sbc, bic, umult, fx_op_div2, ljmp, fx_op_lmult, lms, xor_r,
         fx_op_getc, fx_op_getbh, lm},
        {stw, ldw, fx_plot_2bpp, fx_op_color, add_i, sub_i, and_i, mult_i, fx_op_asr, jmp, fx_op_fmult, sms,
         or_i, fx_op_ramb, fx_op_getbl, sm},
        {stb, ldb, fx_rpix_2bpp, fx_op_cmode, adc_i, cmp, bic_i, umult_i, fx_op_div2, ljmp, fx_op_lmult, lms,
         xor_i, fx_op_romb, fx_op_getbs, lm},
    };
    for (int a = 0; a < 4; a++) {
        FxHandler* t = blk[a];
        const BlockRows& r = rows[a];
        // Stops at 11 because 0x3C-0x3F hold LOOP and the ALT prefixes.
        fill_row(t + 0x30, 0, 11, r.st);
        fill_row(t + 0x40, 0, 11, r.ld);
        // A starting value for 2 bits per pixel; setup_screen puts the handler for the current
        // depth here at each register load.
        t[0x4C] = r.pixel;
        t[0x4E] = r.colour;
        fill_row(t + 0x50, 0, 15, r.r5);
        fill_row(t + 0x60, 0, 15, r.r6);
        // Begins at 1 to keep MERGE at 0x70; the 0xC0 row does the same for HIB.
        fill_row(t + 0x70, 1, 15, r.r7);
        fill_row(t + 0x80, 0, 15, r.r8);
        t[0x96] = r.op96;
        fill_row(t + 0x90, 8, 13, r.jump);
        t[0x9F] = r.op9f;
        fill_row(t + 0xA0, 0, 15, r.ra);
        fill_row(t + 0xC0, 1, 15, r.rc);
        // Replaces the INC R15 handler from fill_common, as the next line does for DEC R15, so
        // those two slots never step R15.
        t[0xDF] = r.opdf;
        t[0xEF] = r.opef;
        fill_row(t + 0xF0, 0, 15, r.rf);
    }
}
