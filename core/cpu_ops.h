// The 65c816 instruction set written once over a CPU context, so that the
// main CPU and the SA-1 run the same handlers over their own records, buses
// and costs.
//
// A context C is a struct of static members:
//   regs()    record with pb db p a d x s y (u8/u16 as in MainCpuState)
//   flags()   record with flag_c flag_z flag_n flag_v pb_base db_base
//   pcrec()   record with pc_ptr pc_block_base
//   cycles(n) add n master cycles (empty for a CPU without accounting)
//   pc_cost() cost of one byte fetched at the program counter
//   read8 read16 write8 write16 (data bus), locate_pc(u32 address)
//   select_table(), clear_idle(), branch_taken()
//   kBranchSkip          whether conditional branches honour skip_flag()
//   after_jmp_abs(), after_return()   hooks that differ between the CPUs
//   op_brk op_cop op_wai op_wdm op_stp  the handlers that differ wholesale
#pragma once
#include "core/cpu_interp.h"

// ---- Program counter --------------------------------------------------------

template <class C>
__attribute__((always_inline)) inline u16 cpu_pc16() {
    // pc_block_base is biased so that the difference is the 16-bit PC itself and not the offset
    // within the block. The cast wraps a pointer that ran off the bank's end to 0.
    return static_cast<u16>(C::pcrec().pc_ptr - C::pcrec().pc_block_base);
}

// A pc_ptr that ran onto the first byte of another 4 KB block (or off the end
// of the bank) is only valid for its old block: re-locate through the bus.
// At a block start this re-locates to the same place, which is harmless.
template <class C>
__attribute__((noinline)) void cpu_pc_relocate(uintptr_t off) {
    // The mask wraps 0x10000 to 0, so execution stays in its bank. pb_base has to be current when
    // this runs.
    C::locate_pc(C::flags().pb_base + static_cast<u32>(off & 0xFFFF));
}

// Every fetch passes here: the test stays inline, the rare re-location does not.
template <class C>
__attribute__((always_inline)) inline void cpu_pc_settle() {
    uintptr_t off = static_cast<uintptr_t>(C::pcrec().pc_ptr - C::pcrec().pc_block_base);
    // Shifting left by 20 leaves only the low 12 bits, so the test is true at 0x8000 or 0x9000 and
    // false at 0x8FFF.
    if (__builtin_expect((static_cast<u32>(off) << 20) == 0, 0)) cpu_pc_relocate<C>(off);
}

template <class C>
inline void cpu_pc_skip(u32 n) {
    // The bytes are stepped one at a time because the operand may cross into another block at any
    // of them. No cycles are charged, unlike in cpu_fetch8.
    for (u32 i = 0; i < n; i++) {
        C::pcrec().pc_ptr++;
        cpu_pc_settle<C>();
    }
}

// Moves the program counter back onto an opcode, re-locating when that
// crosses out of the current block.
template <class C>
inline void cpu_pc_rewind(u32 n) {
    u16 pc = cpu_pc16<C>();
    u16 to = static_cast<u16>(pc - n);
    // Going back 3 from 0x9001 gives 0x8FFE in another block, which needs the bus. The second test
    // catches a wrap below 0, where the result is above the start.
    if ((pc & 0xF000) != (to & 0xF000) || to > pc)
        C::locate_pc(C::flags().pb_base + to);
    else
        C::pcrec().pc_ptr -= n;
}

// Same-bank jump to a 16-bit target.
template <class C>
inline void cpu_pc_jump16(u16 target) {
    // Within one block the current base still holds and no bus lookup is needed. pc_ptr must be
    // settled before: an unsettled pointer already shows the next block's PC while the base still
    // belongs to the old block.
    if ((cpu_pc16<C>() & 0xF000) != (target & 0xF000))
        C::locate_pc(C::flags().pb_base + target);
    else
        C::pcrec().pc_ptr = C::pcrec().pc_block_base + target;
}

template <class C>
inline u8 cpu_fetch8() {
    // Expects a settled pc_ptr and leaves a settled one, so fetches can follow one another
    // directly.
    u8 v = *C::pcrec().pc_ptr++;
    cpu_pc_settle<C>();
    C::cycles(C::pc_cost());
    return v;
}

template <class C>
inline u16 cpu_fetch16() {
    // The low byte is fetched in its own statement because C++ does not fix the order of two calls
    // within one expression.
    u16 lo = cpu_fetch8<C>();
    return static_cast<u16>(lo | cpu_fetch8<C>() << 8);
}

template <class C>
inline u32 cpu_fetch24() {
    u32 lo = cpu_fetch16<C>();
    return lo | static_cast<u32>(cpu_fetch8<C>()) << 16;
}

// The N operand bytes of the instruction whose opcode was just fetched,
// settling the program counter first. When they and the byte after them lie
// in the opcode's block, one test covers the settle and every byte: the
// opcode was not the block's last byte and no operand byte is either, so the
// offset in the block after the operand is above N (it is N or less only
// when the operand starts the next block or crosses into it).
template <class C, int N>
__attribute__((always_inline)) inline bool cpu_operand_in_block() {
    // For N = 2 and an opcode at 0x8010, the byte after the operand is at 0x8013 and 0x013 > 2
    // passes. With the opcode at 0x8FFD it is at 0x9000, 0 > 2 fails and the slow path is taken.
    u32 after = static_cast<u32>(C::pcrec().pc_ptr + N - C::pcrec().pc_block_base);
    return (after << 20) > (static_cast<u32>(N) << 20);
}

template <class C, int N>
__attribute__((noinline)) u32 cpu_operand_slow() {
    // The opcode may have been the last byte of its block, so the pointer is settled before the
    // first read. cpu_fetch8 then settles after each byte.
    cpu_pc_settle<C>();
    if (N == 1) return cpu_fetch8<C>();
    if (N == 2) return cpu_fetch16<C>();
    return cpu_fetch24<C>();
}

template <class C, int N>
__attribute__((always_inline)) inline u32 cpu_operand() {
    if (__builtin_expect(!cpu_operand_in_block<C, N>(), 0)) return cpu_operand_slow<C, N>();
    const u8* p = C::pcrec().pc_ptr;
    // No settle is needed afterwards: the test has shown that the following byte is in the same
    // block too. One pc_cost therefore also covers all N bytes.
    C::pcrec().pc_ptr += N;
    C::cycles(N * C::pc_cost());
    u32 v = p[0];
    if (N > 1) v |= static_cast<u32>(p[1]) << 8;
    if (N > 2) v |= static_cast<u32>(p[2]) << 16;
    return v;
}

template <class C>
__attribute__((always_inline)) inline u8 cpu_operand8() {
    return static_cast<u8>(cpu_operand<C, 1>());
}
template <class C>
__attribute__((always_inline)) inline u16 cpu_operand16() {
    return static_cast<u16>(cpu_operand<C, 2>());
}
template <class C>
__attribute__((always_inline)) inline u32 cpu_operand24() {
    return cpu_operand<C, 3>();
}

// ---- Flags ------------------------------------------------------------------

template <class C>
inline void cpu_unpack_status_of() {
    u8 p = static_cast<u8>(C::regs().p);
    auto& f = C::flags();
    f.flag_c = p & 1;
    // The Z byte is inverted: zero means Z is set. Operations can thus store their result as it is
    // and leave the test to the reader.
    f.flag_z = (p & FlagZ) ? 0 : 1;
    f.flag_n = p & 0x80;
    f.flag_v = (p >> 6) & 1;
}

template <class C>
inline void cpu_pack_status_of() {
    auto& f = C::flags();
    u16 p = C::regs().p;
    // Bits 2-5 (I, D, X, M) come from p, because instructions change them there directly. With C
    // set, a zero result, N set and p holding 0x30, the low byte becomes 0xB3.
    u16 low = static_cast<u16>((f.flag_c & 1) | (f.flag_z == 0 ? FlagZ : 0) | ((f.flag_v & 1) << 6) |
                               (f.flag_n & 0x80) | (p & 0x3C));
    // The high byte, where E is kept, must survive.
    C::regs().p = static_cast<u16>((p & 0xFF00) | low);
}

template <class C>
inline void cpu_set_nz16_of(u16 v) {
    C::flags().flag_n = static_cast<u8>(v >> 8);
    C::flags().flag_z = v != 0;
}

template <class C>
inline void cpu_set_nz8(u8 v) {
    // The value serves as both flag bytes: bit 7 is N, and zero means Z.
    C::flags().flag_n = v;
    C::flags().flag_z = v;
}

template <class C, bool W>
inline void cpu_set_nz(u16 v) {
    if (W)
        cpu_set_nz16_of<C>(v);
    else
        cpu_set_nz8<C>(static_cast<u8>(v));
}

// With X set the index registers' high bytes are 0.
template <class C>
inline void cpu_fix_index_width() {
    // Addressing modes add X and Y without masking them, so stale high bytes would shift addresses
    // by whole pages.
    if (C::regs().p & FlagX) {
        C::regs().x &= 0xFF;
        C::regs().y &= 0xFF;
    }
}

// ---- Width helpers ------------------------------------------------------------

template <bool W>
inline u16 cpu_merge(u16 old, u16 v) {
    // An 8-bit result leaves the high byte alone: 0x1234 merged with 0x56 gives 0x1256.
    return W ? v : static_cast<u16>((old & 0xFF00) | (v & 0xFF));
}

template <class C, bool W>
inline u16 cpu_read(u32 a) {
    // A narrow read is zero-extended, so the high byte of an 8-bit operand is 0.
    return W ? C::read16(a) : C::read8(a);
}

template <class C, bool W>
inline void cpu_write(u16 v, u32 a) {
    if (W)
        C::write16(v, a);
    else
        C::write8(static_cast<u8>(v), a);
}

// ---- Stack (bank 0, 16-bit S in both modes) ------------------------------------

template <class C>
inline void cpu_push8(u8 v) {
    // S points at the next free byte, so a push stores first and then steps down, while a pull
    // steps up first.
    C::write8(v, C::regs().s);
    C::regs().s--;
}

template <class C>
inline void cpu_push16(u16 v) {
    // With S = 0x01FF the word goes to 0x01FE-0x01FF, low byte first, and S ends at 0x01FD.
    u16 at = static_cast<u16>(C::regs().s - 1);
    if (at == 0xFFFF) {  // the word straddles the bank-0 wrap
        // With S = 0 the low byte goes to 0xFFFF and the high byte wraps to 0x0000. A plain 16-bit
        // write would run into bank 1.
        C::write8(static_cast<u8>(v), 0xFFFF);
        C::write8(static_cast<u8>(v >> 8), 0x0000);
    } else {
        C::write16(v, at);
    }
    C::regs().s = static_cast<u16>(C::regs().s - 2);
}

template <class C>
inline u8 cpu_pull8() {
    C::regs().s++;
    return C::read8(C::regs().s);
}

template <class C>
inline u16 cpu_pull16() {
    u16 at = static_cast<u16>(C::regs().s + 1);
    u16 v;
    // Mirrors cpu_push16: with S = 0xFFFE the word's high byte comes from 0x0000.
    if (at == 0xFFFF)
        v = static_cast<u16>(C::read8(0xFFFF) | C::read8(0x0000) << 8);
    else
        v = C::read16(at);
    C::regs().s = static_cast<u16>(C::regs().s + 2);
    return v;
}

template <class C, bool W>
inline void cpu_push(u16 v) {
    if (W)
        cpu_push16<C>(v);
    else
        cpu_push8<C>(static_cast<u8>(v));
}

template <class C, bool W>
inline u16 cpu_pull() {
    return W ? cpu_pull16<C>() : cpu_pull8<C>();
}

// ---- Addressing modes ------------------------------------------------------------

template <class C, bool W>
__attribute__((always_inline)) inline void cpu_addr_immediate() {
    // Yields the bus address of the operand instead of its value, for operations that read through
    // effective_address. It advances the PC but charges no cycles itself.
    constexpr int n = W ? 2 : 1;
    if (__builtin_expect(!cpu_operand_in_block<C, n>(), 0)) {
        // Settling comes first, since both the address and the skip count from the operand's first
        // byte.
        cpu_pc_settle<C>();
        effective_address = C::flags().pb_base + cpu_pc16<C>();
        cpu_pc_skip<C>(n);
        return;
    }
    effective_address = C::flags().pb_base + cpu_pc16<C>();
    C::pcrec().pc_ptr += n;
}
template <class C>
__attribute__((always_inline)) inline void cpu_addr_immediate8() {
    cpu_addr_immediate<C, false>();
}
template <class C>
__attribute__((always_inline)) inline void cpu_addr_immediate16() {
    cpu_addr_immediate<C, true>();
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_relative() {
    // The operand is fetched in its own statement because the displacement counts from the byte
    // after it. Displacement 0xFE is -2 and points back at the branch opcode.
    s8 off = static_cast<s8>(cpu_operand8<C>());
    // The cast wraps the target within the program bank; callers add pb_base or jump within the
    // bank.
    effective_address = static_cast<u16>(cpu_pc16<C>() + off);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_relative_long() {
    u16 off = cpu_operand16<C>();
    // No sign extension is needed: a 16-bit sum wraps alike for forward and backward offsets.
    effective_address = static_cast<u16>(cpu_pc16<C>() + off);
    C::cycles(6);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute() {
    // The data bank supplies the upper byte, so db_base must be kept in step with DB.
    effective_address = C::flags().db_base + cpu_operand16<C>();
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute_x() {
    // The index is added to the full address and may carry into the next bank: DB 0x7E, operand
    // 0xFFFF and X = 1 give 0x7F0000.
    effective_address = C::flags().db_base + cpu_operand16<C>() + C::regs().x;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute_y() {
    effective_address = C::flags().db_base + cpu_operand16<C>() + C::regs().y;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute_long() {
    effective_address = cpu_operand24<C>();
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute_long_x() {
    // The sum is cut to 24 bits, so 0xFFFFFF with X = 2 wraps to 0x000001.
    effective_address = (cpu_operand24<C>() + C::regs().x) & 0xFFFFFF;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct() {
    // Direct page addresses stay in bank 0: D = 0xFFF0 with operand 0x20 gives 0x0010.
    effective_address = static_cast<u16>(C::regs().d + cpu_operand8<C>());
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_x() {
    // No width test is needed, because X has a zero high byte whenever the X flag is set.
    effective_address = static_cast<u16>(C::regs().d + C::regs().x + cpu_operand8<C>());
    C::cycles(6);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_y() {
    effective_address = static_cast<u16>(C::regs().d + C::regs().y + cpu_operand8<C>());
    C::cycles(6);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_stack_relative() {
    // S is the next free byte, so operand 1 addresses the byte pushed last.
    effective_address = static_cast<u16>(C::regs().s + cpu_operand8<C>());
    C::cycles(6);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_indirect() {
    // The pointer itself is in bank 0 and wraps there; the address it holds is taken in the data
    // bank.
    u16 p = static_cast<u16>(C::regs().d + cpu_operand8<C>());
    effective_address = C::flags().db_base + C::read16(p);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_indirect_x() {
    // The index selects the pointer, so it is added before the read. In the Y form below it moves
    // the final address instead.
    u16 p = static_cast<u16>(C::regs().d + C::regs().x + cpu_operand8<C>());
    u16 w = C::read16(p);
    C::cycles(6);
    effective_address = C::flags().db_base + w;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_indirect_y() {
    u16 p = static_cast<u16>(C::regs().d + cpu_operand8<C>());
    // Y is added after the data bank, so the result may run into the next bank.
    effective_address = C::flags().db_base + C::read16(p) + C::regs().y;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_indirect_long() {
    u32 p = static_cast<u16>(C::regs().d + cpu_operand8<C>());
    u32 lo = C::read16(p);
    // The third pointer byte supplies the bank, so DB plays no part.
    effective_address = lo + (static_cast<u32>(C::read8(p + 2)) << 16);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_direct_indirect_long_y() {
    cpu_addr_direct_indirect_long<C>();
    // Y is added to the complete 24-bit address and can carry into its bank byte.
    effective_address += C::regs().y;
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_stack_relative_indirect_y() {
    u16 p = static_cast<u16>(C::regs().s + cpu_operand8<C>());
    // The stack slot gives a 16-bit pointer. The data bank and Y are added to it afterwards, and
    // the sum wraps at 24 bits.
    effective_address = (C::read16(p) + C::regs().y + C::flags().db_base) & 0xFFFFFF;
    C::cycles(12);
}

template <class C>
__attribute__((always_inline)) inline void cpu_addr_absolute_indirect_x() {
    u16 op = cpu_operand16<C>();
    // The pointer table lies in the program bank, and operand plus X wraps within it. The result
    // is a bare 16-bit offset to which the caller adds pb_base.
    effective_address = C::read16(C::flags().pb_base + static_cast<u16>(C::regs().x + op));
}

// ---- Operation routines (value forms) -----------------------------------------------

template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_lda(u16 v) {
    // In 8-bit mode the hidden high byte of A survives the load, so XBA can still bring it down.
    C::regs().a = cpu_merge<W>(C::regs().a, v);
    cpu_set_nz<C, W>(v);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_ldx(u16 v) {
    C::regs().x = cpu_merge<W>(C::regs().x, v);
    cpu_set_nz<C, W>(v);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_ldy(u16 v) {
    C::regs().y = cpu_merge<W>(C::regs().y, v);
    cpu_set_nz<C, W>(v);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_ora(u16 v) {
    u16 r = C::regs().a | v;
    C::regs().a = cpu_merge<W>(C::regs().a, r);
    cpu_set_nz<C, W>(r);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_and(u16 v) {
    // With an 8-bit operand the upper half of r is 0; cpu_merge drops it and keeps A's own high
    // byte.
    u16 r = C::regs().a & v;
    C::regs().a = cpu_merge<W>(C::regs().a, r);
    cpu_set_nz<C, W>(r);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_eor(u16 v) {
    u16 r = C::regs().a ^ v;
    C::regs().a = cpu_merge<W>(C::regs().a, r);
    cpu_set_nz<C, W>(r);
}

template <class C, bool W>
inline void cpu_compare(u16 reg, u16 v) {
    constexpr u32 mask = W ? 0xFFFF : 0xFF;
    // Both sides are cut to the width, because in 8-bit mode A may still carry a high byte.
    reg &= mask;
    v &= mask;
    // Carry means that no borrow was needed: 0x10 against 0x20 clears C and the difference 0xF0
    // sets N. V is not touched.
    C::flags().flag_c = reg >= v;
    cpu_set_nz<C, W>(static_cast<u16>(reg - v));
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_cmp(u16 v) {
    cpu_compare<C, W>(C::regs().a, v);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_cpx(u16 v) {
    cpu_compare<C, W>(C::regs().x, v);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_cpy(u16 v) {
    cpu_compare<C, W>(C::regs().y, v);
}

template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_bit(u16 v) {
    auto& f = C::flags();
    // Only Z comes from the AND. N and V are copied from the top two bits of the operand itself,
    // whatever A holds.
    u16 r = C::regs().a & v;
    if (W) {
        f.flag_z = r != 0;
        f.flag_n = static_cast<u8>(v >> 8);
        f.flag_v = (v >> 14) & 1;
    } else {
        f.flag_z = static_cast<u8>(r);
        f.flag_n = static_cast<u8>(v);
        f.flag_v = (v >> 6) & 1;
    }
}

// BIT #imm touches only Z.
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_bit_imm(u16 v) {
    u16 r = C::regs().a & v;
    C::flags().flag_z = W ? (r != 0) : static_cast<u8>(r);
}

template <class C, bool W>
void cpu_alu_adc(u16 v) {
    constexpr u32 mask = W ? 0xFFFF : 0xFF;
    constexpr u32 sign = W ? 0x8000 : 0x80;
    constexpr int digits = W ? 4 : 2;
    auto& f = C::flags();
    // The old carry and the masked operands are enough for both branches. A's high byte returns
    // only in the merge at the end.
    u32 a = C::regs().a & mask, m = v & mask, r;
    if (C::regs().p & FlagD) {
        u32 k = f.flag_c & 1, acc = 0;
        // Decimal digits are added from the lowest up, each passing its carry on. 0x19 + 0x28
        // without carry: 9 + 8 = 17 leaves 7 and carries 1, then 1 + 2 + 1 = 4, giving 0x47.
        for (int i = 0; i < digits; i++) {
            u32 t = (((a >> (4 * i)) & 0xF) + ((m >> (4 * i)) & 0xF) + k) & 0xFF;
            if (t > 9) {
                t = (t - 10) & 0xFF;
                k = 1;
            } else {
                k = 0;
            }
            acc |= t << (4 * i);
        }
        // The carry out of the top digit becomes C, so longer decimal numbers can be added piece
        // by piece.
        f.flag_c = static_cast<u8>(k);
        r = acc & mask;
    } else {
        u32 s = a + m + (f.flag_c & 1);
        // Any sum above the mask carried out of the top bit: 0xFF + 0x01 is 0x100, which sets C
        // and leaves 0.
        f.flag_c = s > mask;
        r = s & mask;
    }
    // Overflow means operands of equal sign and a result of the other sign: 0x50 + 0x50 = 0xA0
    // sets V. The decimal branch uses the same rule on its corrected result.
    f.flag_v = ((~(a ^ m)) & (m ^ r) & sign) ? 1 : 0;
    C::regs().a = cpu_merge<W>(C::regs().a, static_cast<u16>(r));
    cpu_set_nz<C, W>(static_cast<u16>(r));
}

template <class C, bool W>
void cpu_alu_sbc(u16 v) {
    constexpr u32 mask = W ? 0xFFFF : 0xFF;
    constexpr u32 sign = W ? 0x8000 : 0x80;
    constexpr int digits = W ? 4 : 2;
    auto& f = C::flags();
    u32 a = C::regs().a & mask, m = v & mask, r;
    if (C::regs().p & FlagD) {
        u32 t[digits];
        // A digit that goes below 0 wraps to a large byte, so the tests for more than 9 below
        // recognise a borrow.
        for (int i = 0; i < digits; i++) t[i] = (((a >> (4 * i)) & 0xF) - ((m >> (4 * i)) & 0xF)) & 0xFF;
        // A clear carry means a borrow left from an earlier subtraction, which takes one more from
        // the lowest digit.
        t[0] = (t[0] - (1 - (f.flag_c & 1))) & 0xFF;
        // 0x42 - 0x17 with C set: the low digit is 2 - 7, which wraps to 0xFB, so it borrows and
        // becomes 5. The next digit goes from 3 to 2, giving 0x25.
        for (int i = 0; i < digits - 1; i++) {
            if (t[i] > 9) {
                t[i + 1] = (t[i + 1] - 1) & 0xFF;
                t[i] = (t[i] + 10) & 0xFF;
            }
        }
        // The top digit has nothing to borrow from, so its borrow goes out as a clear carry.
        if (t[digits - 1] > 9) {
            t[digits - 1] = (t[digits - 1] + 10) & 0xFF;
            f.flag_c = 0;
        } else {
            f.flag_c = 1;
        }
        u32 acc = 0;
        for (int i = 0; i < digits; i++) acc |= t[i] << (4 * i);
        r = acc & mask;
    } else {
        // A clear carry takes one more away. 0x10 - 0x20 with C set gives -0x10: C is cleared and
        // the result is 0xF0.
        s32 s = static_cast<s32>(a) - static_cast<s32>(m) + (f.flag_c & 1) - 1;
        f.flag_c = s >= 0;
        r = static_cast<u32>(s) & mask;
    }
    // For a subtraction, overflow needs operands of different sign and a result whose sign differs
    // from A's: 0x80 - 0x01 = 0x7F sets V.
    f.flag_v = ((a ^ r) & (a ^ m) & sign) ? 1 : 0;
    C::regs().a = cpu_merge<W>(C::regs().a, static_cast<u16>(r));
    cpu_set_nz<C, W>(static_cast<u16>(r));
}

// Operand read at effective_address, then the value form.
template <class C, bool W, void (*Op)(u16)>
__attribute__((always_inline)) inline void cpu_alu_read() {
    Op(cpu_read<C, W>(effective_address));
}

// ---- Stores ------------------------------------------------------------------------

template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_sta() {
    cpu_write<C, W>(C::regs().a, effective_address);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_stx() {
    cpu_write<C, W>(C::regs().x, effective_address);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_sty() {
    cpu_write<C, W>(C::regs().y, effective_address);
}
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_stz() {
    cpu_write<C, W>(0, effective_address);
}
// STA (dp,X) costs one more internal step with narrow index registers.
template <class C, bool W>
__attribute__((always_inline)) inline void cpu_alu_sta_dpx() {
    cpu_write<C, W>(C::regs().a, effective_address);
    if (C::regs().p & FlagX) C::cycles(6);
}

// ---- Read-modify-write ------------------------------------------------------------

template <class C, bool W>
void cpu_alu_tsb() {
    C::cycles(6);
    u16 m = cpu_read<C, W>(effective_address);
    // Z tells whether A and the old memory value share bits, not whether the written value is
    // zero. N and V keep their values.
    u16 r = C::regs().a & m;
    C::flags().flag_z = W ? (r != 0) : static_cast<u8>(r);
    cpu_write<C, W>(static_cast<u16>(m | C::regs().a), effective_address);
}
template <class C, bool W>
void cpu_alu_trb() {
    C::cycles(6);
    u16 m = cpu_read<C, W>(effective_address);
    u16 r = C::regs().a & m;
    C::flags().flag_z = W ? (r != 0) : static_cast<u8>(r);
    // Clears the bits of memory that are set in A. In 8-bit mode only the low byte of this
    // expression is written.
    cpu_write<C, W>(static_cast<u16>(m & ~C::regs().a), effective_address);
}

// Shift kinds on a w-bit value; they set C.
template <class C, bool W>
u16 cpu_shift_asl(u16 m) {
    // The outgoing bit depends on the width. The returned value may have bits above 8, which the
    // callers cut off or merge away.
    C::flags().flag_c = (m >> (W ? 15 : 7)) & 1;
    return static_cast<u16>(m << 1);
}
template <class C, bool W>
u16 cpu_shift_lsr(u16 m) {
    C::flags().flag_c = m & 1;
    // The mask matters for the accumulator form: A arrives with its hidden high byte, and bit 8
    // would otherwise move into bit 7.
    return static_cast<u16>((m & (W ? 0xFFFF : 0xFF)) >> 1);
}
template <class C, bool W>
u16 cpu_shift_rol(u16 m) {
    // The old carry has to be saved before the outgoing bit replaces it.
    u8 c = C::flags().flag_c & 1;
    C::flags().flag_c = (m >> (W ? 15 : 7)) & 1;
    return static_cast<u16>((m << 1) | c);
}
template <class C, bool W>
u16 cpu_shift_ror(u16 m) {
    u32 c = C::flags().flag_c & 1;
    C::flags().flag_c = m & 1;
    // The carry is placed just above the value and then shifted in: 0x01 with C set becomes 0x101
    // and gives 0x80, with C set again from the old bit 0.
    u32 v = (m & (W ? 0xFFFF : 0xFF)) | (c << (W ? 16 : 8));
    return static_cast<u16>(v >> 1);
}
template <class C, bool W>
u16 cpu_step_inc(u16 m) {
    // INC and DEC leave C alone, unlike an addition or subtraction of 1.
    return static_cast<u16>(m + 1);
}
template <class C, bool W>
u16 cpu_step_dec(u16 m) {
    return static_cast<u16>(m - 1);
}

template <class C, bool W, u16 (*Op)(u16), bool Counting>
void cpu_alu_rmw() {
    // A loop that changes a counter makes progress on each pass, so it must not be taken for idle
    // waiting.
    if (Counting) C::clear_idle();
    C::cycles(6);
    u16 m = cpu_read<C, W>(effective_address);
    // The operation sets C where it applies, and cpu_set_nz later sets only N and Z, so the carry
    // survives.
    u16 r = Op(m);
    if (!W) r &= 0xFF;
    cpu_write<C, W>(r, effective_address);
    cpu_set_nz<C, W>(r);
}

// On A: + 6; INC A and DEC A disarm the idle detector.
template <class C, bool W, u16 (*Op)(u16), bool Counting>
void cpu_op_acc() {
    // Handlers without operand bytes settle by themselves, because the opcode may have been the
    // last byte of its block.
    cpu_pc_settle<C>();
    if (Counting) C::clear_idle();
    C::cycles(6);
    u16 r = Op(C::regs().a);
    // In 8-bit mode the operation may have changed bits above 7; the merge keeps A's old high
    // byte.
    C::regs().a = cpu_merge<W>(C::regs().a, r);
    cpu_set_nz<C, W>(r);
}

// ---- Generic handler shapes ----------------------------------------------------------

template <class C, void (*Mode)(), void (*Op)()>
void cpu_op_mem() {
    // The mode leaves its address in effective_address and the operation takes it from there. The
    // two must run back to back, since any other addressing routine overwrites it.
    Mode();
    Op();
}

template <class C, bool W, void (*Op)(u16)>
void cpu_op_imm() {
    // The value comes straight from the instruction stream, so its cost is the fetch cost charged
    // by cpu_operand.
    Op(W ? cpu_operand16<C>() : cpu_operand8<C>());
}

// ---- Register operations ---------------------------------------------------------------

// Register selectors for transfers.
enum CpuReg { RegA, RegX, RegY, RegS, RegD };

template <class C, CpuReg R>
inline u16& cpu_reg() {
    // Returns a reference so that transfers, pulls and steps can write the register through it.
    auto& r = C::regs();
    switch (R) {
    case RegA: return r.a;
    case RegX: return r.x;
    case RegY: return r.y;
    case RegS: return r.s;
    default: return r.d;
    }
}

// TAX TAY TXA TYA TXY TYX TSX at width W; TCD TDC TSC (16 bits, W = true).
template <class C, CpuReg From, CpuReg To, bool W>
void cpu_op_transfer() {
    cpu_pc_settle<C>();
    C::cycles(6);
    // The width is the destination's: moving a 16-bit X into an 8-bit A changes only A's low byte.
    // With X narrow and A wide the high byte becomes 0, since X's is 0.
    u16 v = cpu_reg<C, From>();
    cpu_reg<C, To>() = cpu_merge<W>(cpu_reg<C, To>(), v);
    cpu_set_nz<C, W>(v);
}

// TCS and TXS: 16 bits into S, no flags, page 1 in emulation mode.
template <class C, CpuReg From>
void cpu_op_to_stack() {
    cpu_pc_settle<C>();
    C::cycles(6);
    u16 v = cpu_reg<C, From>();
    // S is written whole instead of merged, so outside emulation mode a narrow X leaves S in page
    // 0.
    if (C::regs().p & FlagE) v = static_cast<u16>(0x100 | (v & 0xFF));
    C::regs().s = v;
}

template <class C>
void cpu_op_xba() {
    cpu_pc_settle<C>();
    C::cycles(12);
    u16 a = C::regs().a;
    a = static_cast<u16>((a >> 8) | (a << 8));
    C::regs().a = a;
    // The flags always follow the new low byte, even with a 16-bit A: 0x8001 becomes 0x0180 and
    // sets N.
    cpu_set_nz8<C>(static_cast<u8>(a));
}

template <class C, CpuReg R, bool W, int Step>
void cpu_op_index_step() {
    cpu_pc_settle<C>();
    // A delay loop on an index register does real counting, so it must not look like a wait for an
    // event.
    C::clear_idle();
    C::cycles(6);
    u16& r = cpu_reg<C, R>();
    u16 v = static_cast<u16>(r + Step);
    // With narrow registers 0xFF + 1 wraps to 0x00; the merge keeps the high byte at 0.
    r = cpu_merge<W>(r, v);
    cpu_set_nz<C, W>(v);
}

// ---- Flags, REP, SEP, XCE ----------------------------------------------------------

template <class C, int Which>  // 0 CLC 1 SEC 2 CLV 3 CLD 4 SED 5 CLI 6 SEI 7 NOP
void cpu_op_flag() {
    cpu_pc_settle<C>();
    C::cycles(6);
    auto& f = C::flags();
    auto& p = C::regs().p;
    switch (Which) {
    case 0: f.flag_c = 0; break;
    case 1: f.flag_c = 1; break;
    case 2: f.flag_v = 0; break;
    case 3: p &= ~FlagD; break;
    case 4: p |= FlagD; break;
    case 5: p &= ~FlagI; break;
    case 6: p |= FlagI; break;
    // NOP takes this way and does nothing beyond the settle and the 6 cycles.
    default: break;
    }
}

template <class C>
inline void cpu_after_p_change() {
    // The order matters: emulation first forces M and X, then the index registers are cut to that
    // width, and the table is chosen last from the final bits.
    if (C::regs().p & FlagE) C::regs().p |= FlagX | FlagM;
    cpu_fix_index_width<C>();
    C::select_table();
}

template <class C>
void cpu_op_rep() {
    u8 n = cpu_operand8<C>();
    C::cycles(6);
    auto& f = C::flags();
    C::regs().p &= static_cast<u16>(~n);
    // Only bit 7 of flag_n counts, so clearing its other bits along with it does no harm.
    f.flag_n &= static_cast<u8>(~n);
    // Mostly only the width bits change: C, Z and V need no look then.
    if (n & 0x43) {
        if (n & 0x01) f.flag_c = 0;
        if (n & 0x40) f.flag_v = 0;
        // Z is clear when its byte is nonzero, so setting any bit clears the flag.
        if (n & 0x02) f.flag_z |= 2;
    }
    cpu_after_p_change<C>();
}

template <class C>
void cpu_op_sep() {
    u8 n = cpu_operand8<C>();
    C::cycles(6);
    auto& f = C::flags();
    C::regs().p |= n;
    // Extra low bits in flag_n are harmless, as its readers look only at bit 7.
    f.flag_n |= n;
    if (n & 0x43) {
        f.flag_c |= n & 1;
        f.flag_v |= (n >> 6) & 1;
        // Zero is the encoding for Z set.
        if (n & 0x02) f.flag_z = 0;
    }
    cpu_after_p_change<C>();
}

template <class C>
void cpu_op_xce() {
    cpu_pc_settle<C>();
    C::cycles(6);
    auto& f = C::flags();
    auto& r = C::regs();
    // E is saved first, because C and E trade places and p is changed before the old value is put
    // into C.
    u8 old_e = (r.p & FlagE) ? 1 : 0;
    if (f.flag_c & 1)
        r.p |= FlagE;
    else
        r.p &= ~FlagE;
    f.flag_c = old_e;
    if (r.p & FlagE) {
        // Entering emulation mode narrows all registers and moves S into page 1. Leaving it keeps
        // M and X set until a REP clears them.
        r.p |= FlagX | FlagM;
        r.s = static_cast<u16>(0x100 | (r.s & 0xFF));
    }
    cpu_fix_index_width<C>();
    // The widths are compiled into the handlers, so the next opcode must already come from the
    // right table.
    C::select_table();
}

// ---- Stack instructions ---------------------------------------------------------------

template <class C, CpuReg R, bool W>
void cpu_op_push_reg() {
    cpu_pc_settle<C>();
    C::cycles(6);
    // The width is A's or the index registers' own, and code has to pull with the same width it
    // pushed.
    cpu_push<C, W>(cpu_reg<C, R>());
}

template <class C, CpuReg R, bool W>
void cpu_op_pull_reg() {
    cpu_pc_settle<C>();
    C::cycles(12);
    u16 v = cpu_pull<C, W>();
    // An 8-bit pull into A keeps its hidden high byte.
    cpu_reg<C, R>() = cpu_merge<W>(cpu_reg<C, R>(), v);
    cpu_set_nz<C, W>(v);
}

template <class C>
void cpu_op_phb() {
    cpu_pc_settle<C>();
    C::cycles(6);
    cpu_push8<C>(C::regs().db);
}
template <class C>
void cpu_op_phk() {
    cpu_pc_settle<C>();
    C::cycles(6);
    cpu_push8<C>(C::regs().pb);
}
template <class C>
void cpu_op_php() {
    cpu_pc_settle<C>();
    C::cycles(6);
    // The live flags have to be gathered into p first, or an old C, Z, N or V would be pushed.
    cpu_pack_status_of<C>();
    cpu_push8<C>(static_cast<u8>(C::regs().p));
}
template <class C>
void cpu_op_plb() {
    cpu_pc_settle<C>();
    C::cycles(12);
    u8 v = cpu_pull8<C>();
    C::regs().db = v;
    // DB and its shifted copy must change together, because the addressing modes use only db_base.
    C::flags().db_base = static_cast<u32>(v) << 16;
    cpu_set_nz8<C>(v);
}
template <class C>
void cpu_op_plp() {
    cpu_pc_settle<C>();
    C::cycles(12);
    u8 v = cpu_pull8<C>();
    // Only the low byte comes from the stack; E in the high byte stays as it is.
    C::regs().p = static_cast<u16>((C::regs().p & 0xFF00) | v);
    // The flag bytes must be refreshed from the new p, or the next branch would still test the old
    // flags.
    cpu_unpack_status_of<C>();
    cpu_fix_index_width<C>();
    C::select_table();
}
template <class C>
void cpu_op_pea() {
    // The addressing mode adds the data bank, and the cast strips it again. What is pushed is the
    // operand itself; no memory is read at it.
    cpu_addr_absolute<C>();
    cpu_push16<C>(static_cast<u16>(effective_address));
}
template <class C>
void cpu_op_pei() {
    cpu_addr_direct_indirect<C>();
    // The word read from the direct page is pushed. The cast removes the data bank that the mode
    // added.
    cpu_push16<C>(static_cast<u16>(effective_address));
}
template <class C>
void cpu_op_per() {
    cpu_addr_relative_long<C>();
    // Pushes the address of the next instruction plus the offset, which lets code find its data
    // wherever it was loaded.
    cpu_push16<C>(static_cast<u16>(effective_address));
}

// ---- Jumps, calls, returns ------------------------------------------------------------

template <class C>
void cpu_op_jmp_abs() {
    u16 t = cpu_operand16<C>();
    // The jump goes through the bus even within the same block, and it does not call branch_taken,
    // so a loop closed with JMP is not examined for idling.
    C::locate_pc(C::flags().pb_base + t);
    C::after_jmp_abs();
}
template <class C>
void cpu_op_jml_long() {
    u32 t = cpu_operand24<C>();
    // PB and pb_base must change together: PB is what JSL, PHK and interrupts push, pb_base is
    // what relocation uses.
    C::regs().pb = static_cast<u8>(t >> 16);
    C::flags().pb_base = t & 0xFF0000;
    C::locate_pc(t);
}
template <class C>
void cpu_op_jmp_ind() {
    u16 op = cpu_operand16<C>();
    // The pointer is read from bank 0, but the target stays in the current program bank.
    u16 t = C::read16(op);
    C::locate_pc(C::flags().pb_base + t);
}
template <class C>
void cpu_op_jml_ind() {
    u32 op = cpu_operand16<C>();
    u32 lo = C::read16(op);
    // The three-byte pointer in bank 0 supplies the new program bank as well.
    u8 bank = C::read8(op + 2);
    C::cycles(12);
    C::regs().pb = bank;
    C::flags().pb_base = static_cast<u32>(bank) << 16;
    C::locate_pc(C::flags().pb_base + lo);
}
template <class C>
void cpu_op_jmp_ind_x() {
    cpu_addr_absolute_indirect_x<C>();
    C::cycles(6);
    // The table entry holds only 16 bits, so the jump stays in the program bank.
    C::locate_pc(C::flags().pb_base + static_cast<u16>(effective_address));
}
template <class C>
void cpu_op_brl() {
    cpu_addr_relative_long<C>();
    C::locate_pc(C::flags().pb_base + static_cast<u16>(effective_address));
}
template <class C>
void cpu_op_jsr_abs() {
    u16 t = cpu_operand16<C>();
    C::cycles(6);
    // The pushed address is the last byte of the JSR, and RTS adds 1. A JSR at 0x8000 has the PC
    // at 0x8003 after its operand and pushes 0x8002.
    cpu_push16<C>(static_cast<u16>(cpu_pc16<C>() - 1));
    C::locate_pc(C::flags().pb_base + t);
}
template <class C>
void cpu_op_jsr_ind_x() {
    cpu_addr_absolute_indirect_x<C>();
    // The target is taken before the push: the push may write over memory, but it does not disturb
    // a target already read.
    u16 t = static_cast<u16>(effective_address);
    C::cycles(6);
    cpu_push16<C>(static_cast<u16>(cpu_pc16<C>() - 1));
    C::locate_pc(C::flags().pb_base + t);
}
template <class C>
void cpu_op_jsl() {
    u32 t = cpu_operand24<C>();
    // The old bank is pushed first and must be saved before PB changes. RTL pulls the word and
    // then the bank.
    cpu_push8<C>(C::regs().pb);
    cpu_push16<C>(static_cast<u16>(cpu_pc16<C>() - 1));
    C::regs().pb = static_cast<u8>(t >> 16);
    C::flags().pb_base = t & 0xFF0000;
    C::locate_pc(t);
}
template <class C>
void cpu_op_rts() {
    cpu_pc_settle<C>();
    C::cycles(18);
    u16 w = cpu_pull16<C>();
    // The cast keeps the step past the stored address within the bank: 0xFFFF returns to 0x0000.
    C::locate_pc(C::flags().pb_base + static_cast<u16>(w + 1));
    C::after_return();
}
template <class C>
void cpu_op_rtl() {
    cpu_pc_settle<C>();
    C::cycles(12);
    u16 w = cpu_pull16<C>();
    u8 pb = cpu_pull8<C>();
    // The bank has to be in place before the address is built, because the return address lies in
    // the caller's bank.
    C::regs().pb = pb;
    C::flags().pb_base = static_cast<u32>(pb) << 16;
    C::locate_pc(C::flags().pb_base + static_cast<u16>(w + 1));
    C::after_return();
}
template <class C>
void cpu_op_rti() {
    cpu_pc_settle<C>();
    C::cycles(12);
    auto& r = C::regs();
    u8 p = cpu_pull8<C>();
    // E is not in the pushed byte, so it keeps its present value and decides below whether the
    // frame holds a bank.
    r.p = static_cast<u16>((r.p & 0xFF00) | p);
    cpu_unpack_status_of<C>();
    u16 w = cpu_pull16<C>();
    // The emulation frame has no PB byte; pulling one would take a byte that belongs to the
    // interrupted code.
    if (r.p & FlagE) {
        r.p |= FlagX | FlagM;
    } else {
        r.pb = cpu_pull8<C>();
        C::flags().pb_base = static_cast<u32>(r.pb) << 16;
    }
    // No 1 is added here, because interrupt entries push the exact address to resume at.
    C::locate_pc(C::flags().pb_base + w);
    cpu_fix_index_width<C>();
    // The pulled P may have other widths than the handler used, so the table is chosen again.
    C::select_table();
    C::after_return();
}

// ---- Block moves ---------------------------------------------------------------------

template <class C, bool X16, int Step>
void cpu_op_block_move() {
    auto& r = C::regs();
    // The first operand byte is the destination bank and the second the source bank.
    u16 banks = cpu_operand16<C>();
    u8 dest = static_cast<u8>(banks);
    u8 src = static_cast<u8>(banks >> 8);
    C::cycles(12);
    // DB is left at the destination bank, also after the move has ended.
    r.db = dest;
    C::flags().db_base = static_cast<u32>(dest) << 16;
    u8 v = C::read8((static_cast<u32>(src) << 16) | r.x);
    C::write8(v, C::flags().db_base + r.y);
    // The count in A is one less than the number of bytes: A = 2 moves 3 bytes and ends with A =
    // 0xFFFF. All 16 bits of A count, whatever M says.
    u16 was = r.a;
    r.a = static_cast<u16>(was - 1);
    r.x = cpu_merge<X16>(r.x, static_cast<u16>(r.x + Step));
    r.y = cpu_merge<X16>(r.y, static_cast<u16>(r.y + Step));
    // One byte is moved per dispatch, and the PC returns to the opcode until A was 0. An interrupt
    // can thus come between two bytes and the move resumes from A, X and Y.
    if (was != 0) cpu_pc_rewind<C>(3);
}

// ---- Branches ---------------------------------------------------------------------------

// 0 BPL 1 BMI 2 BVC 3 BVS 4 BCC 5 BCS 6 BNE 7 BEQ
template <class C>
inline bool cpu_branch_condition(int kind) {
    auto& f = C::flags();
    switch (kind) {
    case 0: return !(f.flag_n & 0x80);
    case 1: return (f.flag_n & 0x80) != 0;
    case 2: return f.flag_v == 0;
    case 3: return f.flag_v != 0;
    case 4: return f.flag_c == 0;
    case 5: return f.flag_c != 0;
    // The Z byte is inverted, so a nonzero byte means BNE is taken.
    case 6: return f.flag_z != 0;
    default: return f.flag_z == 0;
    }
}

// Steps after the displacement is known: the skip flag, the test, the jump.
template <class C>
inline void cpu_branch_to(int kind, u16 target) {
    // A context with kBranchSkip false does not need a skip_flag(), since this part is then
    // discarded at compile time.
    if constexpr (C::kBranchSkip) {
        if (C::skip_flag()) {
            // The flag works once, on the next conditional branch. A backward branch is dropped
            // whatever its condition says; a forward one is still decided by its test.
            C::skip_flag() = 0;
            if (cpu_pc16<C>() > target) return;
        }
    }
    if (!cpu_branch_condition<C>(kind)) return;
    C::cycles(6);
    // The jump must precede branch_taken, because the idle check compares the new pc_ptr with the
    // armed address.
    cpu_pc_jump16<C>(target);
    C::branch_taken();
}

template <class C, int Kind>
void cpu_op_branch() {
    cpu_addr_relative<C>();
    // A branch that is not taken needs nothing more, since fetching the displacement has already
    // put the PC on the next instruction.
    cpu_branch_to<C>(Kind, static_cast<u16>(effective_address));
}

template <class C>
void cpu_op_bra() {
    cpu_addr_relative<C>();
    // BRA costs what a taken branch does, but neither looks at the skip flag nor consumes it.
    C::cycles(6);
    cpu_pc_jump16<C>(static_cast<u16>(effective_address));
    C::branch_taken();
}

// ---- The table ------------------------------------------------------------------------

// M16: 16-bit accumulator (M clear); X16: 16-bit index registers (X clear).
template <class C, bool M16, bool X16>
constexpr OpcodeTable cpu_build_table() {
    OpcodeTable t{};
    auto* h = t.handlers;
    // Both widths are compile-time constants in the handlers, so none tests M or X for its operand
    // size. Any change of E, M or X must therefore be followed by select_table().
    constexpr bool M = M16, X = X16;
// The names are pasted together: CPU_RD(direct, ora, M) becomes cpu_addr_direct, then a read of
// width M handed to cpu_alu_ora.
#define CPU_RD(mode, op, w) &cpu_op_mem<C, &cpu_addr_##mode<C>, &cpu_alu_read<C, w, &cpu_alu_##op<C, w>>>
// Here the operation gets no value and uses effective_address itself, which suits stores as well
// as TSB and TRB.
#define CPU_WR(mode, op, w) &cpu_op_mem<C, &cpu_addr_##mode<C>, &cpu_alu_##op<C, w>>
#define CPU_RMW(mode, op, cnt) \
    &cpu_op_mem<C, &cpu_addr_##mode<C>, &cpu_alu_rmw<C, M, &cpu_##op<C, M>, cnt>>
    // The accumulator families over their fifteen modes.
#define CPU_ACC_FAMILY(base, op)                            \
    h[base + 0x01] = CPU_RD(direct_indirect_x, op, M);      \
    h[base + 0x03] = CPU_RD(stack_relative, op, M);         \
    h[base + 0x05] = CPU_RD(direct, op, M);                 \
    h[base + 0x07] = CPU_RD(direct_indirect_long, op, M);   \
    h[base + 0x0D] = CPU_RD(absolute, op, M);               \
    h[base + 0x0F] = CPU_RD(absolute_long, op, M);          \
    h[base + 0x11] = CPU_RD(direct_indirect_y, op, M);      \
    h[base + 0x12] = CPU_RD(direct_indirect, op, M);        \
    h[base + 0x13] = CPU_RD(stack_relative_indirect_y, op, M); \
    h[base + 0x15] = CPU_RD(direct_x, op, M);               \
    h[base + 0x17] = CPU_RD(direct_indirect_long_y, op, M); \
    h[base + 0x19] = CPU_RD(absolute_y, op, M);             \
    h[base + 0x1D] = CPU_RD(absolute_x, op, M);             \
    h[base + 0x1F] = CPU_RD(absolute_long_x, op, M);
    // An opcode is the family's base plus the mode's offset: ADC absolute,X is 0x60 + 0x1D = 0x7D.
    CPU_ACC_FAMILY(0x00, ora)
    CPU_ACC_FAMILY(0x20, and)
    CPU_ACC_FAMILY(0x40, eor)
    CPU_ACC_FAMILY(0x60, adc)
    CPU_ACC_FAMILY(0xA0, lda)
    CPU_ACC_FAMILY(0xC0, cmp)
    CPU_ACC_FAMILY(0xE0, sbc)
#undef CPU_ACC_FAMILY
    h[0x09] = &cpu_op_imm<C, M, &cpu_alu_ora<C, M>>;
    h[0x29] = &cpu_op_imm<C, M, &cpu_alu_and<C, M>>;
    h[0x49] = &cpu_op_imm<C, M, &cpu_alu_eor<C, M>>;
    // ADC, like SBC, reads its immediate through the data bus at the operand's address, while the
    // other immediates take it from the fetch path.
    h[0x69] = &cpu_op_mem<C, &cpu_addr_immediate<C, M>, &cpu_alu_read<C, M, &cpu_alu_adc<C, M>>>;
    h[0xA9] = &cpu_op_imm<C, M, &cpu_alu_lda<C, M>>;
    h[0xC9] = &cpu_op_imm<C, M, &cpu_alu_cmp<C, M>>;
    h[0xE9] = &cpu_op_mem<C, &cpu_addr_immediate<C, M>, &cpu_alu_read<C, M, &cpu_alu_sbc<C, M>>>;
    // STA
    h[0x81] = &cpu_op_mem<C, &cpu_addr_direct_indirect_x<C>, &cpu_alu_sta_dpx<C, M>>;
    h[0x83] = CPU_WR(stack_relative, sta, M);
    h[0x85] = CPU_WR(direct, sta, M);
    h[0x87] = CPU_WR(direct_indirect_long, sta, M);
    h[0x8D] = CPU_WR(absolute, sta, M);
    h[0x8F] = CPU_WR(absolute_long, sta, M);
    h[0x91] = CPU_WR(direct_indirect_y, sta, M);
    h[0x92] = CPU_WR(direct_indirect, sta, M);
    h[0x93] = CPU_WR(stack_relative_indirect_y, sta, M);
    h[0x95] = CPU_WR(direct_x, sta, M);
    h[0x97] = CPU_WR(direct_indirect_long_y, sta, M);
    h[0x99] = CPU_WR(absolute_y, sta, M);
    h[0x9D] = CPU_WR(absolute_x, sta, M);
    h[0x9F] = CPU_WR(absolute_long_x, sta, M);
    // LDX, LDY, STX, STY, CPX, CPY
    h[0xA2] = &cpu_op_imm<C, X, &cpu_alu_ldx<C, X>>;
    // The index instructions take their width from X, not from M, so an 8-bit A can go with 16-bit
    // index registers.
    h[0xA6] = CPU_RD(direct, ldx, X);
    h[0xAE] = CPU_RD(absolute, ldx, X);
    h[0xB6] = CPU_RD(direct_y, ldx, X);
    h[0xBE] = CPU_RD(absolute_y, ldx, X);
    h[0xA0] = &cpu_op_imm<C, X, &cpu_alu_ldy<C, X>>;
    h[0xA4] = CPU_RD(direct, ldy, X);
    h[0xAC] = CPU_RD(absolute, ldy, X);
    h[0xB4] = CPU_RD(direct_x, ldy, X);
    h[0xBC] = CPU_RD(absolute_x, ldy, X);
    h[0x86] = CPU_WR(direct, stx, X);
    h[0x8E] = CPU_WR(absolute, stx, X);
    h[0x96] = CPU_WR(direct_y, stx, X);
    h[0x84] = CPU_WR(direct, sty, X);
    h[0x8C] = CPU_WR(absolute, sty, X);
    h[0x94] = CPU_WR(direct_x, sty, X);
    h[0xE0] = &cpu_op_imm<C, X, &cpu_alu_cpx<C, X>>;
    h[0xE4] = CPU_RD(direct, cpx, X);
    h[0xEC] = CPU_RD(absolute, cpx, X);
    h[0xC0] = &cpu_op_imm<C, X, &cpu_alu_cpy<C, X>>;
    h[0xC4] = CPU_RD(direct, cpy, X);
    h[0xCC] = CPU_RD(absolute, cpy, X);
    // STZ, BIT, TSB, TRB
    h[0x64] = CPU_WR(direct, stz, M);
    h[0x74] = CPU_WR(direct_x, stz, M);
    h[0x9C] = CPU_WR(absolute, stz, M);
    h[0x9E] = CPU_WR(absolute_x, stz, M);
    // The immediate form needs its own operation, because the memory form also writes N and V.
    h[0x89] = &cpu_op_imm<C, M, &cpu_alu_bit_imm<C, M>>;
    h[0x24] = CPU_RD(direct, bit, M);
    h[0x2C] = CPU_RD(absolute, bit, M);
    h[0x34] = CPU_RD(direct_x, bit, M);
    h[0x3C] = CPU_RD(absolute_x, bit, M);
    h[0x04] = CPU_WR(direct, tsb, M);
    h[0x0C] = CPU_WR(absolute, tsb, M);
    h[0x14] = CPU_WR(direct, trb, M);
    h[0x1C] = CPU_WR(absolute, trb, M);
    // Shifts, rotates, INC, DEC
#define CPU_RMW_FAMILY(base, op, cnt)         \
    h[base + 0x06] = CPU_RMW(direct, op, cnt);   \
    h[base + 0x0E] = CPU_RMW(absolute, op, cnt); \
    h[base + 0x16] = CPU_RMW(direct_x, op, cnt); \
    h[base + 0x1E] = CPU_RMW(absolute_x, op, cnt);
    // The last argument marks the counting operations: only INC and DEC disarm the idle detector.
    // INC absolute is 0xE0 + 0x0E = 0xEE.
    CPU_RMW_FAMILY(0x00, shift_asl, false)
    CPU_RMW_FAMILY(0x20, shift_rol, false)
    CPU_RMW_FAMILY(0x40, shift_lsr, false)
    CPU_RMW_FAMILY(0x60, shift_ror, false)
    CPU_RMW_FAMILY(0xC0, step_dec, true)
    CPU_RMW_FAMILY(0xE0, step_inc, true)
#undef CPU_RMW_FAMILY
    h[0x0A] = &cpu_op_acc<C, M, &cpu_shift_asl<C, M>, false>;
    h[0x2A] = &cpu_op_acc<C, M, &cpu_shift_rol<C, M>, false>;
    h[0x4A] = &cpu_op_acc<C, M, &cpu_shift_lsr<C, M>, false>;
    h[0x6A] = &cpu_op_acc<C, M, &cpu_shift_ror<C, M>, false>;
    h[0x1A] = &cpu_op_acc<C, M, &cpu_step_inc<C, M>, true>;
    h[0x3A] = &cpu_op_acc<C, M, &cpu_step_dec<C, M>, true>;
    // Transfers and register steps
    h[0xAA] = &cpu_op_transfer<C, RegA, RegX, X>;
    h[0xA8] = &cpu_op_transfer<C, RegA, RegY, X>;
    // Transfers into A use M, those into X or Y use the index width.
    h[0x8A] = &cpu_op_transfer<C, RegX, RegA, M>;
    h[0x98] = &cpu_op_transfer<C, RegY, RegA, M>;
    h[0x9B] = &cpu_op_transfer<C, RegX, RegY, X>;
    h[0xBB] = &cpu_op_transfer<C, RegY, RegX, X>;
    h[0xBA] = &cpu_op_transfer<C, RegS, RegX, X>;
    // Transfers with D, and S into A, move 16 bits whatever M says.
    h[0x5B] = &cpu_op_transfer<C, RegA, RegD, true>;
    h[0x7B] = &cpu_op_transfer<C, RegD, RegA, true>;
    h[0x3B] = &cpu_op_transfer<C, RegS, RegA, true>;
    h[0x1B] = &cpu_op_to_stack<C, RegA>;
    h[0x9A] = &cpu_op_to_stack<C, RegX>;
    h[0xEB] = &cpu_op_xba<C>;
    h[0xE8] = &cpu_op_index_step<C, RegX, X, 1>;
    h[0xC8] = &cpu_op_index_step<C, RegY, X, 1>;
    h[0xCA] = &cpu_op_index_step<C, RegX, X, -1>;
    h[0x88] = &cpu_op_index_step<C, RegY, X, -1>;
    // Stack
    h[0x48] = &cpu_op_push_reg<C, RegA, M>;
    h[0xDA] = &cpu_op_push_reg<C, RegX, X>;
    h[0x5A] = &cpu_op_push_reg<C, RegY, X>;
    h[0x0B] = &cpu_op_push_reg<C, RegD, true>;
    h[0x8B] = &cpu_op_phb<C>;
    h[0x4B] = &cpu_op_phk<C>;
    h[0x08] = &cpu_op_php<C>;
    h[0xF4] = &cpu_op_pea<C>;
    h[0xD4] = &cpu_op_pei<C>;
    h[0x62] = &cpu_op_per<C>;
    h[0x68] = &cpu_op_pull_reg<C, RegA, M>;
    h[0xFA] = &cpu_op_pull_reg<C, RegX, X>;
    h[0x7A] = &cpu_op_pull_reg<C, RegY, X>;
    // D is 16 bits wide in every mode, so its push and pull ignore M and X.
    h[0x2B] = &cpu_op_pull_reg<C, RegD, true>;
    h[0xAB] = &cpu_op_plb<C>;
    h[0x28] = &cpu_op_plp<C>;
    // Flags and mode
    h[0x18] = &cpu_op_flag<C, 0>;
    h[0x38] = &cpu_op_flag<C, 1>;
    h[0xB8] = &cpu_op_flag<C, 2>;
    h[0xD8] = &cpu_op_flag<C, 3>;
    h[0xF8] = &cpu_op_flag<C, 4>;
    h[0x58] = &cpu_op_flag<C, 5>;
    h[0x78] = &cpu_op_flag<C, 6>;
    h[0xEA] = &cpu_op_flag<C, 7>;
    h[0xC2] = &cpu_op_rep<C>;
    h[0xE2] = &cpu_op_sep<C>;
    h[0xFB] = &cpu_op_xce<C>;
    // Control flow
    h[0x4C] = &cpu_op_jmp_abs<C>;
    h[0x5C] = &cpu_op_jml_long<C>;
    h[0x6C] = &cpu_op_jmp_ind<C>;
    h[0xDC] = &cpu_op_jml_ind<C>;
    h[0x7C] = &cpu_op_jmp_ind_x<C>;
    h[0x82] = &cpu_op_brl<C>;
    h[0x20] = &cpu_op_jsr_abs<C>;
    h[0xFC] = &cpu_op_jsr_ind_x<C>;
    h[0x22] = &cpu_op_jsl<C>;
    h[0x60] = &cpu_op_rts<C>;
    h[0x6B] = &cpu_op_rtl<C>;
    h[0x40] = &cpu_op_rti<C>;
    h[0x10] = &cpu_op_branch<C, 0>;
    h[0x30] = &cpu_op_branch<C, 1>;
    h[0x50] = &cpu_op_branch<C, 2>;
    h[0x70] = &cpu_op_branch<C, 3>;
    h[0x90] = &cpu_op_branch<C, 4>;
    h[0xB0] = &cpu_op_branch<C, 5>;
    h[0xD0] = &cpu_op_branch<C, 6>;
    h[0xF0] = &cpu_op_branch<C, 7>;
    h[0x80] = &cpu_op_bra<C>;
    // 0x54 moves with rising addresses and 0x44 with falling ones, so overlapping areas can be
    // copied in either direction.
    h[0x54] = &cpu_op_block_move<C, X, 1>;
    h[0x44] = &cpu_op_block_move<C, X, -1>;
    // The handlers each CPU has its own of
    h[0x00] = &C::op_brk;
    // These entries come from the context, so each CPU supplies its own vectors and its own way of
    // waiting and stopping.
    h[0x02] = &C::op_cop;
    h[0xCB] = &C::op_wai;
    h[0x42] = &C::op_wdm;
    h[0xDB] = &C::op_stp;
#undef CPU_RD
#undef CPU_WR
#undef CPU_RMW
    return t;
}
