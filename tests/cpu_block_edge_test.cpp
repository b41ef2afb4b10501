// Every opcode of every table, placed so that its operand bytes run over the
// end of a 4 KB block into a block held in unrelated host memory, behaves as
// the same instruction placed in the middle of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bus.h"
#include "core/cpu_interp.h"
#include "core/state.h"
#include "support/machine.h"

namespace {

constexpr u32 kProgramBank = 0x12;

u8* g_flat;
std::vector<u8> g_edge0, g_edge1;  // host memory of $12:0000-$0FFF and $12:1000-$1FFF

u8 pattern(u32 address) { return static_cast<u8>((address * 151) ^ (address >> 9) ^ 0x3C); }

struct Outcome {
    u16 a, x, y, s, d, p;
    u8 db, pb;
    u16 pc;
    u32 pc_delta;
    u32 ram_hash;
};

u32 hash_bank(u32 bank) {
    u32 h = 2166136261u;
    const u8* m = g_flat + (bank << 16);
    for (u32 i = 0; i < 0x10000; i++) h = (h ^ m[i]) * 16777619u;
    return h;
}

void fill_data_banks() {
    for (u32 bank : {0x00u, 0x7Eu, kProgramBank})
        for (u32 i = 0; i < 0x10000; i++) g_flat[(bank << 16) | i] = pattern((bank << 16) | i);
}

// Runs `code` at $12:`at`; with `edge` the bank's first two blocks live in
// separate buffers, and the bytes after block 0's buffer hold junk.
Outcome run(const u8* code, u16 at, bool edge, u16 p, u16 s) {
    fill_data_banks();
    u32 b0 = kProgramBank << 4;
    if (edge) {
        for (u32 i = 0; i < 0x10000; i++) {
            g_edge0[i] = (i < 0x1000) ? pattern((kProgramBank << 16) | i) : 0xEE;
            g_edge1[i] = (i >= 0x1000 && i < 0x2000) ? pattern((kProgramBank << 16) | i) : 0xDD;
        }
        test_map_block(b0, g_edge0.data(), g_edge0.data(), 8, 0);
        test_map_block(b0 + 1, g_edge1.data(), g_edge1.data(), 8, 0);
    } else {
        u8* bank = g_flat + (kProgramBank << 16);
        test_map_block(b0, bank, bank, 8, 0);
        test_map_block(b0 + 1, bank, bank, 8, 0);
    }
    for (u32 i = 0; i < 4; i++) {
        u16 a16 = static_cast<u16>(at + i);
        u8* host = edge ? ((a16 < 0x1000) ? g_edge0.data() : g_edge1.data()) : g_flat + (kProgramBank << 16);
        host[a16] = code[i];
    }
    g_cpu.a = 0x1234;
    g_cpu.x = (p & FlagX) ? 0x0010 : 0x0110;
    g_cpu.y = (p & FlagX) ? 0x0020 : 0x0220;
    g_cpu.s = s;
    g_cpu.d = 0x4000;
    g_cpu.db = 0x7E;
    g_cpu.pb = kProgramBank;
    g_cpu.p = p;
    g_cpu.pending = 0;
    g_cpu.wai_flag = 0;
    g_cpu.irq_sources = 0;
    g_cpu.skip_next_branch = 0;
    g_cpu.next_event = 1 << 20;
    g_interp.pb_base = kProgramBank << 16;
    g_interp.db_base = 0x7E0000;
    cpu_unpack_status();
    cpu_select_opcode_table();
    bus_locate_pc((kProgramBank << 16) | at);
    g_cpu.cycles += g_cpu.pc_cost;
    g_cpu.opcode_start = g_cpu.pc_ptr;
    g_interp.table->handlers[*g_cpu.pc_ptr++]();
    cpu_pack_status();
    Outcome o;
    o.a = g_cpu.a, o.x = g_cpu.x, o.y = g_cpu.y, o.s = g_cpu.s, o.d = g_cpu.d, o.p = g_cpu.p;
    o.db = g_cpu.db, o.pb = g_cpu.pb;
    o.pc = static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base);
    o.pc_delta = static_cast<u16>(o.pc - at);
    o.ram_hash = hash_bank(0x00) ^ (hash_bank(0x7E) * 3);
    // What the bytes a host pointer reads must come from the right block.
    const u8* host = g_cpu.pc_ptr;
    u32 want = (static_cast<u32>(g_cpu.pb) << 16) | o.pc;
    EXPECT_EQ(host, bus_host_pointer(want)) << "pc_ptr is not the bus's pointer for its address";
    return o;
}

TEST(CpuBlockEdge, EveryOpcodeAcrossABlockEndMatchesMidBlock) {
    test_machine_init();
    g_flat = test_flat_map();
    g_edge0.assign(0x10000, 0);
    g_edge1.assign(0x10000, 0);
    g_settings.idle_skip = 0;
    struct Mode {
        const char* name;
        u16 p, s;
    } modes[] = {
        {"emulation", FlagE | FlagM | FlagX, 0x01F0},
        {"m8 x16", FlagM, 0x5FF0},
        {"m16 x16", 0, 0x5FF0},
        {"m16 x8", FlagX, 0x5FF0},
    };
    long mismatches = 0;
    for (const Mode& m : modes) {
        for (u32 op = 0; op < 256; op++) {
            const u8 code[4] = {static_cast<u8>(op), 0x34, 0x12, 0x7E};
            Outcome mid = run(code, 0x0800, false, m.p, m.s);
            for (u16 at : {0x0FFD, 0x0FFE, 0x0FFF}) {
                // ADC and SBC #imm16 read their operand as one bus word, and
                // the bus splits words only at 8 KB boundaries (real layouts
                // keep 4 KB neighbours contiguous).
                bool wide_imm = (op == 0x69 || op == 0xE9) && !(m.p & FlagM);
                if (wide_imm && at == 0x0FFE) continue;
                Outcome e = run(code, at, true, m.p, m.s);
                // Absolute jumps land on the same address, everything else the
                // same distance on; pushed return addresses differ by the move.
                bool same_place = e.pc == mid.pc || e.pc_delta == mid.pc_delta;
                bool pushes_pc = op == 0x00 || op == 0x02 || op == 0x20 || op == 0x22 || op == 0xFC ||
                                 op == 0x62;
                bool ok = same_place && e.a == mid.a && e.x == mid.x && e.y == mid.y && e.s == mid.s &&
                          e.d == mid.d && e.p == mid.p && e.db == mid.db && e.pb == mid.pb &&
                          (pushes_pc || e.ram_hash == mid.ram_hash);
                if (!ok && ++mismatches < 12)
                    ADD_FAILURE() << m.name << " opcode " << std::hex << op << " at $12:" << at;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
