// ADC and SBC, binary and decimal, every 8-bit operand pair and carry,
// through the real handlers, against arithmetic done here a different way:
// decimal values as integers for valid digits, digit by digit otherwise.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bus.h"
#include "core/cpu_interp.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

// Runs the CPU's immediate add and subtract opcodes and checks result, carry and overflow against
// separately computed values. For each case run_imm sets up the registers, plants the instruction
// in memory and runs one handler, then compare feeds the same operands to the matching oracle and
// reports differences. Both sides hand back this struct. The CPU side works on the global g_cpu
// and g_interp records and on memory reached through g_flat, so the fixture's SetUp has to come
// before any run_imm.
struct Outcome {
    u32 result;
    bool carry, overflow;
};

// Picks the oracles' decimal path: 0x99 passes, while 0x9A fails because its low digit is 10.
bool valid_bcd(u32 v, int digits) {
    for (int i = 0; i < digits; i++)
        if (((v >> (4 * i)) & 0xF) > 9) return false;
    return true;
}

u32 bcd_value(u32 v, int digits) {
    u32 n = 0;
    // Works from the top digit down: 0x46 gives 4, then 4 * 10 + 6 = 46.
    for (int i = digits - 1; i >= 0; i--) n = n * 10 + ((v >> (4 * i)) & 0xF);
    return n;
}

u32 to_bcd(u32 n, int digits) {
    u32 v = 0;
    // Digits beyond the requested count are dropped, so callers bring n below 100 or 10000 first.
    for (int i = 0; i < digits; i++, n /= 10) v |= (n % 10) << (4 * i);
    return v;
}

// The left shift moves the operand's sign bit to bit 31 and the signed right shift copies it back
// down, so 0x80 at 8 bits becomes -128.
s32 as_signed(u32 v, int bits) { return static_cast<s32>(v << (32 - bits)) >> (32 - bits); }

// V is taken from the final (corrected) result: the sign of the result
// differs from both operands' common sign (for SBC: from A, with the
// operands' signs differing).
bool adc_v_rule(u32 a, u32 m, u32 r, int bits) {
    bool sa = as_signed(a, bits) < 0, sm = as_signed(m, bits) < 0, sr = as_signed(r, bits) < 0;
    // Decimal 0x79 + 0x01 gives 0x80: both operands have the sign bit clear and the result has it
    // set, so V is set.
    return sa == sm && sr != sm;
}
bool sbc_v_rule(u32 a, u32 m, u32 r, int bits) {
    bool sa = as_signed(a, bits) < 0, sm = as_signed(m, bits) < 0, sr = as_signed(r, bits) < 0;
    // Decimal 0x80 - 0x01 gives 0x79: the signs differ and the result has lost A's sign, so V is
    // set.
    return sa != sm && sr != sa;
}

Outcome oracle_adc(u32 a, u32 m, bool c, bool decimal, int bits) {
    int digits = bits / 4;
    u32 mask = (1u << bits) - 1;
    Outcome o;
    if (!decimal) {
        // The sum is formed at full width, so overflow is a plain range test. At 8 bits 0x7F +
        // 0x01 is 128, above 127, which sets V, while carry stays clear because 128 does not
        // exceed 255.
        s32 sum = as_signed(a, bits) + as_signed(m, bits) + c;
        o.result = (a + m + c) & mask;
        o.carry = a + m + c > mask;
        o.overflow = sum < -(1 << (bits - 1)) || sum >= (1 << (bits - 1));
        return o;
    }
    if (valid_bcd(a, digits) && valid_bcd(m, digits)) {
        u32 limit = digits == 2 ? 100 : 10000;
        // For 0x58 + 0x46 with carry in, 58 + 46 + 1 = 105, which gives C set and result 0x05.
        u32 sum = bcd_value(a, digits) + bcd_value(m, digits) + c;
        o.carry = sum >= limit;
        o.result = to_bcd(sum % limit, digits);
    } else {
        // Each digit corrected alone; an oversized digit keeps its spill
        // bits, OR-ed over the next digit's place.
        u32 carry = c, out = 0;
        for (int i = 0; i < digits; i++) {
            int d = static_cast<int>((a >> (4 * i)) & 0xF) + static_cast<int>((m >> (4 * i)) & 0xF) +
                    static_cast<int>(carry);
            // For 0x0F + 0x0F the low digits add to 30, which leaves 20 (0x14) and a carry of 1.
            // The next digit is then 1, and OR-ing 0x10 over 0x14 still gives 0x14, where adding
            // would give 0x24.
            carry = d >= 10;
            if (carry) d -= 10;
            out |= static_cast<u32>(d) << (4 * i);
        }
        o.carry = carry;
        o.result = out & mask;
    }
    o.overflow = adc_v_rule(a, m, o.result, bits);
    return o;
}

Outcome oracle_sbc(u32 a, u32 m, bool c, bool decimal, int bits) {
    int digits = bits / 4;
    u32 mask = (1u << bits) - 1;
    Outcome o;
    if (!decimal) {
        s32 diff = as_signed(a, bits) - as_signed(m, bits) - (c ? 0 : 1);
        // V needs the signed difference, C the unsigned one. 0x00 - 0x01 with C set gives raw -1:
        // result 0xFF, C clear for the borrow, and V clear since -1 is in range.
        s32 raw = static_cast<s32>(a) - static_cast<s32>(m) - (c ? 0 : 1);
        o.result = static_cast<u32>(raw) & mask;
        o.carry = raw >= 0;
        o.overflow = diff < -(1 << (bits - 1)) || diff >= (1 << (bits - 1));
        return o;
    }
    if (valid_bcd(a, digits) && valid_bcd(m, digits)) {
        s32 limit = digits == 2 ? 100 : 10000;
        s32 diff = static_cast<s32>(bcd_value(a, digits)) - static_cast<s32>(bcd_value(m, digits)) - (c ? 0 : 1);
        o.carry = diff >= 0;
        // A negative difference wraps by one limit: 0 - 1 becomes 99, stored as 0x99 with C clear.
        o.result = to_bcd(static_cast<u32>(diff < 0 ? diff + limit : diff), digits);
    } else {
        // Digit differences as bytes; a digit that went negative (or above
        // 9) borrows from the next and gains 10, all modulo 256.
        int t[4] = {0, 0, 0, 0};
        for (int i = 0; i < digits; i++)
            t[i] = static_cast<int>((a >> (4 * i)) & 0xF) - static_cast<int>((m >> (4 * i)) & 0xF);
        // The incoming borrow must be taken before the wrap to bytes, so that 0 - 0 with C clear
        // becomes 0xFF and counts as above 9.
        t[0] -= c ? 0 : 1;
        for (int i = 0; i < digits; i++) t[i] &= 0xFF;
        // Low to high, because a borrow can push the next digit from 0 to 0xFF and make it borrow
        // in turn.
        for (int i = 0; i < digits; i++) {
            if (t[i] > 9) {
                t[i] = (t[i] + 10) & 0xFF;
                if (i + 1 < digits) t[i + 1] = (t[i + 1] - 1) & 0xFF;
            }
        }
        // C comes from the top digit's test after the borrows.
        {
            // Recomputed because t already holds the added 10: a top difference of 0xFF has become
            // 9 there and would pass for a digit that needed no borrow.
            int top[4];
            for (int i = 0; i < digits; i++)
                top[i] = (static_cast<int>((a >> (4 * i)) & 0xF) - static_cast<int>((m >> (4 * i)) & 0xF)) & 0xFF;
            top[0] = (top[0] - (c ? 0 : 1)) & 0xFF;
            for (int i = 0; i + 1 < digits; i++)
                if (top[i] > 9) top[i + 1] = (top[i + 1] - 1) & 0xFF;
            o.carry = top[digits - 1] <= 9;
        }
        u32 out = 0;
        // A corrected digit may be wider than four bits, so its upper bits land on the next digit;
        // the mask then cuts what passes the operand width.
        for (int i = 0; i < digits; i++) out |= static_cast<u32>(t[i]) << (4 * i);
        o.result = out & mask;
    }
    o.overflow = sbc_v_rule(a, m, o.result, bits);
    return o;
}

u8* g_flat;

// Runs ADC/SBC #imm at $00:8000 and returns what the CPU produced.
Outcome run_imm(u8 opcode, u32 a, u32 m, bool c, bool decimal, bool wide) {
    g_cpu.p = static_cast<u16>((wide ? 0 : (FlagM | FlagX)) | (decimal ? FlagD : 0));
    // In 8-bit runs 0xAB marks the high byte of A, which the handler must leave alone; this is
    // checked after the run.
    g_cpu.a = static_cast<u16>(wide ? a : (0xAB00 | a));
    cpu_select_opcode_table();
    g_interp.flag_c = c;
    g_flat[0x8000] = opcode;
    g_flat[0x8001] = static_cast<u8>(m);
    g_flat[0x8002] = static_cast<u8>(m >> 8);
    bus_locate_pc(0x8000);
    g_cpu.opcode_start = g_cpu.pc_ptr;
    // The opcode fetch steps pc_ptr on, so the handler starts with it at the operand.
    g_interp.table->handlers[*g_cpu.pc_ptr++]();
    Outcome o;
    o.result = wide ? g_cpu.a : (g_cpu.a & 0xFF);
    o.carry = g_interp.flag_c;
    o.overflow = g_interp.flag_v;
    if (!wide) {
        EXPECT_EQ(g_cpu.a >> 8, 0xAB) << "B must stay";
    }
    return o;
}

class CpuAdcSbc : public ::testing::Test {
  protected:
    void SetUp() override {
        test_machine_init();
        g_flat = test_flat_map();
        g_interp.pb_base = 0;
        g_interp.db_base = 0;
        g_cpu.pb = 0;
    }
};

// Reads the live flags, so it must follow run_imm directly. flag_z is zero when the result is
// zero, and flag_n holds the sign in bit 7 at both widths.
void check_nz(u32 result, bool wide) {
    bool n = wide ? (result & 0x8000) : (result & 0x80);
    EXPECT_EQ((g_interp.flag_n & 0x80) != 0, n);
    EXPECT_EQ(g_interp.flag_z == 0, result == 0);
}

// What the CPU produced for ADC (op 0) or SBC (op 1) against the oracle;
// counts a mismatch and reports the first few.
void compare(int op, int decimal, u32 a, u32 m, int c, int bits, const Outcome& got, long* mismatches) {
    Outcome want = op ? oracle_sbc(a, m, c, decimal, bits) : oracle_adc(a, m, c, decimal, bits);
    if (want.result == got.result && want.carry == got.carry && want.overflow == got.overflow) return;
    // Every mismatch is counted but only the first nine are printed.
    if (++*mismatches < 10)
        ADD_FAILURE() << (op ? "SBC" : "ADC") << " D=" << decimal << std::hex << " A=" << a << " m=" << m
                      << " C=" << c << ": want " << want.result << "/" << want.carry << "/" << want.overflow
                      << " got " << got.result << "/" << got.carry << "/" << got.overflow;
}

TEST_F(CpuAdcSbc, EveryEightBitPairBinaryAndDecimal) {
    long mismatches = 0;
    for (int op = 0; op < 2; op++) {
        u8 opcode = op ? 0xE9 : 0x69;
        for (int decimal = 0; decimal < 2; decimal++)
            for (u32 a = 0; a < 256; a++)
                for (u32 m = 0; m < 256; m++)
                    for (int c = 0; c < 2; c++) {
                        Outcome got = run_imm(opcode, a, m, c, decimal, false);
                        compare(op, decimal, a, m, c, 8, got, &mismatches);
                        // check_nz has no report limit of its own, so it stops once a mismatch has
                        // been seen.
                        if (!mismatches) check_nz(got.result, false);
                    }
    }
    EXPECT_EQ(mismatches, 0);
}

// Sixteen bits: a sweep of operand pairs (every pair of a spread of values
// plus the carry and digit boundaries).
TEST_F(CpuAdcSbc, SixteenBitSweepBinaryAndDecimal) {
    // Neighbours such as 0x4999 and 0x5000 sit on a decimal edge: they add to 9999 without carry
    // in, and to 0 with C set when there is one.
    std::vector<u32> values = {0x0000, 0x0001, 0x0009, 0x0010, 0x0099, 0x0100, 0x0999, 0x1000,
                               0x4999, 0x5000, 0x7FFF, 0x8000, 0x8001, 0x9998, 0x9999, 0xFFFF};
    // Brings the list to 64 values, hence 64 * 64 pairs for each operation, mode and carry.
    for (u32 i = 0; i < 48; i++) values.push_back((i * 0x2F1B + 0x0357) & 0xFFFF);
    long mismatches = 0;
    for (int op = 0; op < 2; op++)
        for (int decimal = 0; decimal < 2; decimal++)
            for (u32 a : values)
                for (u32 m : values)
                    for (int c = 0; c < 2; c++) {
                        Outcome got = run_imm(op ? 0xE9 : 0x69, a, m, c, decimal, true);
                        compare(op, decimal, a, m, c, 16, got, &mismatches);
                    }
    EXPECT_EQ(mismatches, 0);
}

// Expected values are literals, so these cases do not depend on the oracles. All run in decimal
// mode, and V is not compared.
TEST_F(CpuAdcSbc, WorkedExamples) {
    struct Case {
        u8 opcode;
        bool wide;
        u32 a, m;
        bool c;
        u32 result;
        bool carry;
    } cases[] = {
        {0x69, false, 0x58, 0x46, 1, 0x05, 1},  {0x69, false, 0x99, 0x01, 0, 0x00, 1},
        {0xE9, false, 0x00, 0x01, 1, 0x99, 0},  {0xE9, false, 0x46, 0x12, 1, 0x34, 1},
        {0x69, true, 0x9999, 0x0001, 0, 0x0000, 1}, {0x69, false, 0x0F, 0x0F, 0, 0x14, 0},
    };
    for (const Case& k : cases) {
        Outcome got = run_imm(k.opcode, k.a, k.m, k.c, true, k.wide);
        EXPECT_EQ(got.result, k.result) << std::hex << k.a << " " << k.m;
        EXPECT_EQ(got.carry, k.carry) << std::hex << k.a << " " << k.m;
    }
}

}  // namespace
