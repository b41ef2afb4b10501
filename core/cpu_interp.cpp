#include "core/cpu_interp.h"

InterpreterState g_interp;
u32 effective_address;

namespace {
void cpu_op_pending() {}

constexpr OpcodeTable pending_table() {
    OpcodeTable t{};
    for (auto& h : t.handlers) h = cpu_op_pending;
    return t;
}
}  // namespace

const OpcodeTable cpu_table_8bit = pending_table();
const OpcodeTable cpu_table_m1x0 = pending_table();
const OpcodeTable cpu_table_m0x0 = pending_table();
const OpcodeTable cpu_table_m0x1 = pending_table();

void cpu_unpack_status() {
    u8 p = static_cast<u8>(g_cpu.p);
    g_interp.flag_c = p & 1;
    g_interp.flag_z = (p & FlagZ) ? 0 : 1;
    g_interp.flag_n = p & 0x80;
    g_interp.flag_v = (p >> 6) & 1;
}

void cpu_pack_status() {
    u16 low = static_cast<u16>(g_interp.flag_c | (g_interp.flag_z == 0 ? FlagZ : 0) |
                               (g_interp.flag_v << 6) | (g_interp.flag_n & 0x80) | (g_cpu.p & 0x3C));
    g_cpu.p = static_cast<u16>((g_cpu.p & 0xFF00) | low);
}

void cpu_select_opcode_table() {
    u16 p = g_cpu.p;
    if ((p & FlagE) || (p & (FlagM | FlagX)) == (FlagM | FlagX)) g_interp.table = &cpu_table_8bit;
    else if (p & FlagM) g_interp.table = &cpu_table_m1x0;
    else if (p & FlagX) g_interp.table = &cpu_table_m0x1;
    else g_interp.table = &cpu_table_m0x0;
}

void cpu_set_nz16(u16 value) {
    g_interp.flag_n = static_cast<u8>(value >> 8);
    g_interp.flag_z = value != 0;
}

void cpu_enter_nmi() {}
void cpu_enter_irq() {}
void cpu_idle_loop_check() {}
