// The native ARM 65c816 core against the portable interpreter, in lockstep:
// a random state per E/M/X block with edge-biased registers and operands,
// one instruction through each core, then every register, flag, counter and
// written byte compared. The only differences allowed are the ones in the
// exclusion table below, each applied as a correction of the portable
// outcome, so a wrong correction shows up as a mismatch too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_interp.h"
#include "core/state.h"
#include "support/machine.h"

#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"

// Every byte the portable interpreter writes, to compare just those bytes
// after each instruction (the whole memory is compared every few hundred).
static std::vector<u32> g_written;
// These symbols pair with the linker's --wrap option: calls to bus_write_byte(u8, u32) land in the
// __wrap_ function, and the __real_ name reaches the ordinary one. The names carry the mangled
// parameter types, so a change of signature must be repeated here.
extern "C" void __real__Z14bus_write_bytehj(u8 value, u32 address);
extern "C" void __real__Z14bus_write_wordtj(u16 value, u32 address);
extern "C" void __wrap__Z14bus_write_bytehj(u8 value, u32 address) {
    g_written.push_back(address & 0xFFFFFF);
    __real__Z14bus_write_bytehj(value, address);
}
// A word logs both of its bytes. The second address wraps at 24 bits, so a word at $FFFFFF logs
// $FFFFFF and $000000.
extern "C" void __wrap__Z14bus_write_wordtj(u16 value, u32 address) {
    g_written.push_back(address & 0xFFFFFF);
    g_written.push_back((address + 1) & 0xFFFFFF);
    __real__Z14bus_write_wordtj(value, address);
}

namespace {

constexpr u32 kBank = 0x10000;
// Four distinct banks of host memory, bank b seen through buffer b % 4, so a
// wrong bank byte reads or writes other memory.
constexpr u32 kBanks = 4;
constexpr u32 kMemory = kBanks * kBank;
// Folds a 24-bit address into the buffer: $7E1234 has bank $7E = 126, 126 % 4 = 2, so the offset
// is 0x21234.
u32 offset_of(u32 address) { return ((address >> 16) % kBanks) * kBank + (address & 0xFFFF); }

// Xorshift generator. The state must not be 0, since 0 would stay 0 for good. The seed is fixed,
// so runs repeat, and adding or removing one draw changes all the states after it.
struct Rng {
    u32 s;
    u32 next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    u32 below(u32 n) { return next() % n; }
};

// Two draws in three are plain random bytes, the third comes from the list. The bound given to
// below() must match the length of the list.
u8 edge8(Rng& r) {
    static const u8 e[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x09, 0x10};
    return r.below(3) ? static_cast<u8>(r.next()) : e[r.below(8)];
}

u16 edge16(Rng& r) {
    static const u16 e[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x0100, 0x7FFF,
                            0x8000, 0xFFFE, 0xFFFF, 0x9999, 0x0999};
    return r.below(3) ? static_cast<u16>(r.next()) : e[r.below(12)];
}

// The four blocks: E/M1X1 (emulation or native with 8-bit A and index),
// M1X0, M0X0, M0X1.
struct BlockMode {
    const char* name;
    u16 mx;  // P bits 4-5
};
// Index 0 has to stay m1x1: emulation mode forces M and X, and the test runs its emulation steps
// in block 0 only.
const BlockMode kBlocks[] = {{"m1x1", 0x30}, {"m1x0", 0x20}, {"m0x0", 0x00}, {"m0x1", 0x10}};

// In each bank: blocks 0-1 RAM that arms the idle detector, 2-7 plain RAM,
// 8-F ROM (writes ignored).
struct Memory {
    u8* buf;
    u8* read[kBlockCount];
    u8* write[kBlockCount];
};

// Each pointer is the start of the bank, not of its 4 KB block, so the 16 blocks of a bank share
// one base and are indexed by the full 16-bit address. Only the portable map goes into g_mem; the
// native one lives in its own tables, and cost has no effect on it here.
void map_memory(Memory* m, bool for_portable, u32 cost) {
    for (u32 b = 0; b < kBlockCount; b++) {
        u32 in_bank = b & 0xF;
        u8* base = m->buf + ((b >> 4) % kBanks) * kBank;
        m->read[b] = base;
        m->write[b] = in_bank >= 8 ? region_entry(RegionOpenBus) : base;
        if (for_portable) test_map_block(b, m->read[b], m->write[b], cost, in_bank < 2);
    }
}

struct Snapshot {
    MainCpuState cpu;
};

// The differences between the two cores that the design has, as
// corrections of the portable outcome before the comparison.
struct Exclusion {
    const char* name;
    const char* reason;
    // Some entries count each run of their opcode (BRK/COP, STP), others only the runs where the
    // outcome really needed the correction.
    u64 hits;
};
enum ExclusionId {
    ExTakenBranch,
    ExBrkCop,
    ExWaiRaised,
    ExIdlePending,
    ExJmpIdle,
    ExStp,
    ExPlpEmulation,
    ExStaDpxIndex,
    ExCount
};
// Indexed by ExclusionId, so the order of the rows must follow the enum.
Exclusion g_exclusions[ExCount] = {
    {"taken branch", "a taken branch (conditional, BRA, WDM kinds) costs 7 cycles, not 6", 0},
    {"BRK/COP entry", "BRK and COP cost 20 cycles in native mode and 12 in emulation mode, not 12 and 6", 0},
    {"WAI released", "WAI with an IRQ source raised costs 14 cycles, not 12", 0},
    {"idle check while pending", "a matching branch with NMI/IRQ pending leaves idle_counter 0, not 0xFFFFFFFF", 0},
    {"JMP abs idle check", "JMP absolute also ends in the idle-loop check", 0},
    {"STP", "STP does not set CpuStopped", 0},
    {"PLP in emulation", "PLP in emulation mode sets M and X again", 0},
    {"STA (dp,X)", "the native cycle table charges 6 for $81 in every block, with no extra step for X=1", 0},
};

// The mask picks the eight conditional branches $10, $30 ... $F0; $80 is BRA. $42 is handled apart
// where it matters.
bool is_branch(u8 op) { return (op & 0x1F) == 0x10 || op == 0x80; }

// Set by step() from the portable table after the instruction, because REP, SEP, XCE, PLP or RTI
// may have changed the mode that the start state had.
const void* g_native_table_want;

// The native block of a variant that stands for a portable table.
const void* native_block_for(const OpcodeTable* t, int variant) {
    // The slot is M * 2 + X: m1x1 is 3, m1x0 is 2, m0x1 is 1, m0x0 is 0. The choice of a or b must
    // agree with the entry that run_native() takes for the same variant.
    const NativeOpcodeTable* const* v = variant ? native_tables_a : native_tables_b;
    if (t == &cpu_table_8bit) return v[3];
    if (t == &cpu_table_m1x0) return v[2];
    if (t == &cpu_table_m0x1) return v[1];
    return v[0];
}

// Holds the two memories, mp for the portable core and mn for the native one. They must be equal
// before each step, or a later read would differ for a reason that is not the instruction's own.
struct Diff {
    Memory mp{}, mn{};
    Rng rng{0x2468ACE1u};
    u64 steps = 0, mismatches = 0;
    std::vector<std::string> reports;
    u64 per_block[4] = {0, 0, 0, 0};

    void init() {
        test_machine_init();
        g_settings.idle_skip = 1;
        g_settings.cycles_per_line = 0;
        g_settings.pal = 0;
        // Static, so the buffers are allocated once and live until the process ends.
        static u8* bp = static_cast<u8*>(calloc(1, kMemory + 64));
        static u8* bn = static_cast<u8*>(calloc(1, kMemory + 64));
        mp.buf = bp;
        mn.buf = bn;
        refill();
        set_cost(8);
    }

    void set_cost(u32 cost) {
        map_memory(&mp, true, cost);
        map_memory(&mn, false, cost);
    }

    void refill() {
        for (u32 i = 0; i < kMemory; i++) mp.buf[i] = edge8(rng);
        memcpy(mn.buf, mp.buf, kMemory);
    }

    // Moves a host pointer from the portable buffer to the same offset in the native one. Null
    // stays null, and in the integer form 0 stays 0, which means "idle detector not armed".
    u8* to_native(u8* p) { return p ? mn.buf + (p - mp.buf) : nullptr; }
    uintptr_t to_native(uintptr_t p) {
        return p ? reinterpret_cast<uintptr_t>(mn.buf) + (p - reinterpret_cast<uintptr_t>(mp.buf)) : 0;
    }

    // A random start state for one opcode in one block, in portable form.
    void make_state(u8 op, int block, bool emulation, MainCpuState* out) {
        MainCpuState c{};
        c.pb = edge8(rng);
        c.db = edge8(rng);
        // The mask 0xCF clears bits 4-5 before the block's own M and X go in: a random 0xFF in
        // m1x0 gives 0xCF | 0x20 = 0xEF.
        u16 p = static_cast<u16>((rng.next() & 0xCF) | kBlocks[block].mx);
        if (rng.below(4) == 0) p &= ~FlagD;
        if (emulation) p |= FlagE | 0x30;
        c.p = p;
        c.a = edge16(rng);
        // Mostly a page-aligned direct page, otherwise any value, since a nonzero low byte of D
        // costs the 65c816 an extra cycle in direct addressing.
        c.d = rng.below(3) ? static_cast<u16>(edge8(rng) << 8) : edge16(rng);
        c.x = edge16(rng);
        c.y = edge16(rng);
        // With X set the index registers are 8 bits wide and their high bytes are 0; a start state
        // without this could not occur on the CPU.
        if (p & FlagX) {
            c.x &= 0xFF;
            c.y &= 0xFF;
        }
        c.s = emulation ? static_cast<u16>(0x100 | edge8(rng)) : edge16(rng);
        // At most 0xFFF7, so the four instruction bytes end at 0xFFFA and never cross the bank.
        u16 pc = static_cast<u16>(rng.next() % (kBank - 8));
        u8* bank = mp.buf + (c.pb % kBanks) * kBank;
        c.pc_block_base = bank;
        c.pc_ptr = bank + pc;
        c.pc_cost = static_cast<s32>(g_mem.cost[block_of((static_cast<u32>(c.pb) << 16) | pc)]);
        c.pc_cost_double = 2 * c.pc_cost;
        c.cycles = static_cast<s32>(rng.below(1200));
        c.next_event = c.cycles + 1;
        c.event_kind = LineEnds;
        c.line = 261;
        c.skip_next_branch = rng.below(6) == 0;
        c.irq_sources = rng.below(4) == 0 ? static_cast<u8>(1 + rng.below(3)) : 0;
        // One state in eight has an NMI pending, one in eight an IRQ, never both.
        u32 pend = rng.below(8);
        c.pending = pend == 0 ? static_cast<u32>(NmiPending) : pend == 1 ? static_cast<u32>(IrqPending) : 0u;
        // The countdowns start at 3 to 6 because the native dispatch takes 2 off a pending one: 3
        // leaves 1, so no interrupt is entered during the step.
        c.nmi_countdown = 3 + static_cast<s32>(rng.below(4));
        c.irq_countdown = 3 + static_cast<s32>(rng.below(4));
        c.idle_counter = static_cast<s32>(rng.below(3));
        c.wai_flag = 0;
        // The instruction and its operands.
        u8 bytes[4] = {op, edge8(rng), edge8(rng), edge8(rng)};
        // The instruction goes into both buffers, as each core fetches from its own.
        for (int i = 0; i < 4; i++) bank[pc + i] = mn.buf[(bank - mp.buf) + pc + i] = bytes[i];
        // Arm the idle detector on the branch or jump target now and then.
        if (rng.below(2)) {
            // For opcodes that do not jump, the armed address is the instruction itself. The casts
            // to u16 wrap the target within the bank: BRA with operand $FE gives pc + 2 - 2 = pc.
            u16 target = pc;
            if (is_branch(op)) target = static_cast<u16>(pc + 2 + static_cast<s8>(bytes[1]));
            if (op == 0x4C) target = static_cast<u16>(bytes[1] | bytes[2] << 8);
            // The low four bits of the operand give a distance of 16 to 1 bytes back from the next
            // instruction: 5 gives pc + 2 - 11.
            if (op == 0x42) target = static_cast<u16>(pc + 2 + (bytes[1] & 0xF) - 16);
            c.idle_loop_addr = reinterpret_cast<uintptr_t>(bank + target);
        }
        // run_native() later replaces the read and write tables; the cost and RAM tables stay
        // shared by both cores.
        c.read_table = g_mem.read;
        c.write_table = g_mem.write;
        c.cost_table = g_mem.cost;
        c.ram_flags = g_mem.is_ram;
        c.apu_mode = SoundOff;
        *out = c;
    }

    // Does one turn of the interpreter by hand: charge the opcode fetch, note where the opcode
    // starts, then dispatch. No line event is handled here, which is why compare() has to allow
    // for the one the native run meets.
    void run_portable(u8 op) {
        cpu_ready_interpreter();
        g_cpu.cycles += g_cpu.pc_cost;
        g_cpu.opcode_start = g_cpu.pc_ptr;
        g_interp.table->handlers[*g_cpu.pc_ptr++]();
        if (op == 0x4C) {  // the native JMP abs ends in the idle check
            // The copy serves only to count the exclusion when the added check really changed
            // something.
            MainCpuState before = g_cpu;
            cpu_idle_loop_check();
            if (memcmp(&before, &g_cpu, sizeof before) != 0) g_exclusions[ExJmpIdle].hits++;
        }
        // correct() and compare() read P, so the flags must be packed into it first.
        cpu_pack_status();
    }

    // Expects g_cpu to hold program pointers already moved to the native buffer; only the data
    // tables are switched here.
    void run_native(int variant) {
        g_cpu.read_table = mn.read;
        g_cpu.write_table = mn.write;
        if (variant)
            native_run_frame_batched_apu(&g_cpu);
        else
            native_run_frame_stepped_apu(&g_cpu);
    }

    void correct(u8 op, const MainCpuState& start, MainCpuState* want) {
        bool e = start.p & FlagE;
        // Taken: the portable charged its 6 for the jump (and did not skip).
        s32 fall = (op == 0x42 ? start.next_event : start.cycles + start.pc_cost) + start.pc_cost;
        // With 100 cycles at the start and a cost of 8, falling through ends at 116 and a taken
        // branch at 122, which becomes 123. A branch not taken or skipped stays at 116 and is left
        // alone.
        if ((is_branch(op) || op == 0x42) && want->cycles == fall + 6) {
            want->cycles += 1;
            g_exclusions[ExTakenBranch].hits++;
        }
        if (op == 0x00 || op == 0x02) {
            // Native mode goes from 12 to 20, emulation mode from 6 to 12. The mode is that of the
            // start state, since the instruction may alter P.
            want->cycles += e ? 6 : 8;
            g_exclusions[ExBrkCop].hits++;
        }
        if (op == 0xCB && start.irq_sources) {
            want->cycles += 2;
            g_exclusions[ExWaiRaised].hits++;
        }
        // -1 is the 0xFFFFFFFF of the table above, seen as a signed value.
        if (want->idle_counter == -1 && start.idle_counter == 0) {
            want->idle_counter = 0;
            g_exclusions[ExIdlePending].hits++;
        }
        if (op == 0xDB) {
            want->pending &= ~static_cast<u32>(CpuStopped);
            g_exclusions[ExStp].hits++;
        }
        if (op == 0x28 && e && (want->p & 0x30) != 0x30) {
            want->p |= 0x30;
            g_exclusions[ExPlpEmulation].hits++;
        }
        if (op == 0x81 && (start.p & FlagX)) {
            want->cycles -= 6;
            g_exclusions[ExStaDpxIndex].hits++;
        }
    }

    // Counts one mismatch per differing item, so one instruction can add several. Only the first
    // 40 are kept as text; the count goes on.
    void report(const char* what, u8 op, int block, bool e, u32 want, u32 got) {
        mismatches++;
        if (reports.size() < 40) {
            char line[160];
            snprintf(line, sizeof line, "op %02X %s%s %s: portable %X native %X", op, kBlocks[block].name,
                     e ? "(E)" : "", what, want, got);
            reports.push_back(line);
        }
    }

    // w is the corrected portable outcome and n the raw native one. The remaining differences,
    // which come from how the native step is run, are allowed for here and not in correct().
    void compare(u8 op, int block, const MainCpuState& start, const MainCpuState& w,
                 const MainCpuState& n) {
        bool e = start.p & FlagE;
        u64 before = mismatches;
#define CMP(field) \
    if (static_cast<u32>(w.field) != static_cast<u32>(n.field)) report(#field, op, block, e, w.field, n.field)
        CMP(pb);
        CMP(db);
        CMP(p);
        CMP(a);
        CMP(d);
        CMP(x);
        CMP(s);
        CMP(y);
        CMP(cycles);
        CMP(pc_cost);
        CMP(skip_next_branch);
        CMP(wai_flag);
        CMP(brk_seen);
        CMP(irq_sources);
#undef CMP
        // The table in force: the native block of the portable table's E/M/X.
        const void* table = g_native_table_want;
        if (table != n.native_table) report("native_table", op, block, e, 0, 1);
        // The cores run from different buffers, so the program counters are compared as offsets
        // from their bank.
        u32 wpc = static_cast<u32>(w.pc_ptr - w.pc_block_base);
        u32 npc = static_cast<u32>(n.pc_ptr - n.pc_block_base);
        if (wpc != npc) report("pc", op, block, e, wpc, npc);
        if (to_native(w.pc_block_base) != n.pc_block_base)
            report("pc_block_base", op, block, e, static_cast<u32>(w.pc_block_base - mp.buf),
                   static_cast<u32>(n.pc_block_base - mn.buf));
        // The native idle_loop_addr is used only as armed or not; the address itself comes from
        // native_core_checks, which step() clears before the run.
        u32 warmed = w.idle_loop_addr != 0, narmed = n.idle_loop_addr != 0;
        if (warmed != narmed) report("idle armed", op, block, e, warmed, narmed);
        // Armed on both sides: the same instruction start recorded.
        if (warmed && narmed && to_native(w.idle_loop_addr) != native_core_checks.idle_addr)
            report("idle address", op, block, e, static_cast<u32>(w.idle_loop_addr - reinterpret_cast<uintptr_t>(mp.buf)),
                   static_cast<u32>(native_core_checks.idle_addr - reinterpret_cast<uintptr_t>(mn.buf)));
        // The line event that ends the native step adds one to the counter.
        if (static_cast<u32>(w.idle_counter) + 1 != static_cast<u32>(n.idle_counter))
            report("idle_counter", op, block, e, w.idle_counter, n.idle_counter - 1);
        // EndOfFrame comes from the event that stops the native step, not from the instruction.
        u32 wpend = w.pending, npend = n.pending & ~static_cast<u32>(EndOfFrame);
        if (wpend != npend) report("pending", op, block, e, wpend, npend);
        // The native dispatch counts pending interrupts down twice (before
        // and after the instruction).
        s32 nmi_want = w.nmi_countdown - ((start.pending & NmiPending) ? 2 : 0);
        s32 irq_want = w.irq_countdown - ((start.pending & IrqPending) ? 2 : 0);
        if (nmi_want != n.nmi_countdown) report("nmi_countdown", op, block, e, nmi_want, n.nmi_countdown);
        if (irq_want != n.irq_countdown) report("irq_countdown", op, block, e, irq_want, n.irq_countdown);
        // Covers the addresses that were logged through the wrappers. A native write to some other
        // place shows up only in full_memory_check().
        for (u32 address : g_written) {
            u32 a = offset_of(address);
            if (mp.buf[a] != mn.buf[a]) {
                char what[48];
                snprintf(what, sizeof what, "memory at %06X (S %04X)", address, start.s);
                report(what, op, block, e, mp.buf[a], mn.buf[a]);
            }
        }
        // The portable memory is the reference, so copying it over keeps one wrong byte from being
        // reported again by later instructions.
        if (mismatches != before) sync_memory();
    }

    void sync_memory() { memcpy(mn.buf, mp.buf, kMemory); }

    // Reports the first differing byte only. In that message the "portable" value is the offset in
    // the buffer, and the opcode and block are mere labels, as any instruction since the last
    // check may be the cause.
    void full_memory_check(u8 last_op) {
        for (u32 i = 0; i < kMemory; i++)
            if (mp.buf[i] != mn.buf[i]) {
                report("memory (window)", last_op, 0, false, i, mn.buf[i]);
                sync_memory();
                return;
            }
    }

    // Both cores work on the one global g_cpu, so the portable outcome is copied out before the
    // start state is loaded again. The table wanted must also be read while g_interp still
    // reflects the portable run.
    void step(u8 op, int block, bool emulation, int variant) {
        MainCpuState start;
        make_state(op, block, emulation, &start);
        g_written.clear();
        g_cpu = start;
        run_portable(op);
        MainCpuState want = g_cpu;
        g_native_table_want = native_block_for(g_interp.table, variant);
        correct(op, start, &want);
        g_cpu = start;
        g_cpu.pc_ptr = to_native(start.pc_ptr);
        g_cpu.pc_block_base = to_native(start.pc_block_base);
        g_cpu.idle_loop_addr = to_native(start.idle_loop_addr);
        native_core_checks.idle_addr = 0;
        run_native(variant);
        MainCpuState got = g_cpu;
        got.pc_block_base = got.pc_block_base;
        compare(op, block, start, want, got);
        steps++;
        per_block[block]++;
    }
};

}  // namespace

TEST(NativeCpuDiff, LockstepAgainstThePortableInterpreter) {
    Diff d;
    d.init();
    // 256 opcodes x 5 states (four blocks, emulation mode) per round.
    u32 kRounds = 1600;
    // Overrides the number of rounds and drops the minimum checked at the end; text that is not a
    // number gives 0 rounds.
    if (const char* r = getenv("NATIVE_DIFF_ROUNDS")) kRounds = static_cast<u32>(atoi(r));
    static const u32 kCosts[] = {8, 6, 12};
    for (u32 round = 0; round < kRounds; round++) {
        // Every 64 rounds the memory is filled afresh and the access cost moves on through 8, 6
        // and 12, coming back to 8 after 192 rounds.
        if (round % 64 == 0) {
            d.set_cost(kCosts[(round / 64) % 3]);
            d.refill();
        }
        for (int block = 0; block < 4; block++) {
            for (u32 op = 0; op < 256; op++) {
                // The variant alternates with opcode and round, so two successive rounds take an
                // opcode through both native entries. Emulation steps use the opposite variant in
                // the same round.
                d.step(static_cast<u8>(op), block, false, static_cast<int>((op + round) & 1));
                if (block == 0) d.step(static_cast<u8>(op), block, true, static_cast<int>((op + round + 1) & 1));
            }
            d.full_memory_check(0xFF);
        }
    }
    printf("native vs portable: %llu instructions (m1x1 %llu incl. emulation, m1x0 %llu, m0x0 %llu, m0x1 %llu), "
           "%llu mismatches\n",
           static_cast<unsigned long long>(d.steps), static_cast<unsigned long long>(d.per_block[0]),
           static_cast<unsigned long long>(d.per_block[1]), static_cast<unsigned long long>(d.per_block[2]),
           static_cast<unsigned long long>(d.per_block[3]), static_cast<unsigned long long>(d.mismatches));
    for (const Exclusion& x : g_exclusions)
        printf("  excluded %-26s %8llu  (%s)\n", x.name, static_cast<unsigned long long>(x.hits), x.reason);
    for (const std::string& r : d.reports) ADD_FAILURE() << r;
    if (!getenv("NATIVE_DIFF_ROUNDS")) {
        // The default gives 1600 x 256 x 5 = 2,048,000 steps, so lowering the rounds or dropping a
        // state trips this.
        EXPECT_GE(d.steps, 2000000u);
    }
    // Needed beside the reports, which stop at 40.
    EXPECT_EQ(d.mismatches, 0u);
    EXPECT_EQ(native_core_checks.misaligned, 0u);
}

#else

// Has the same name as the real test, so the suite lists it as skipped on builds without the
// native core.
TEST(NativeCpuDiff, LockstepAgainstThePortableInterpreter) {
    GTEST_SKIP() << "this build has no native 65c816 core (ARM builds only)";
}

#endif
