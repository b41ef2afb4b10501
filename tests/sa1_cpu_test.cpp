// The SA-1's processor against the main CPU's: every single-step vector case
// runs on both interpreters from the same state over separate flat memories,
// and the final registers and touched RAM must agree. The main CPU is checked
// against the vectors themselves elsewhere; here any difference is an SA-1
// fault in its context (bus, stack, program counter, flags).
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/sa1.h"
#include "core/bus.h"
#include "core/cpu_interp.h"
#include "core/state.h"
#include "cpu_vector_runner.h"
#include "json.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Final register state of either CPU in one common form, so that the two can be compared and
// printed alike. The emulation flag has its own field because it is not part of the 8-bit P.
struct Regs {
    long a, x, y, s, d, db, pb, pc, p, e;
    bool operator==(const Regs& o) const {
        return a == o.a && x == o.x && y == o.y && s == o.s && d == o.d && db == o.db && pb == o.pb &&
               pc == o.pc && p == o.p && e == o.e;
    }
};

std::string show(const Regs& r) {
    char b[160];
    snprintf(b, sizeof b, "A %04lx X %04lx Y %04lx S %04lx D %04lx DB %02lx PB %02lx PC %04lx P %02lx E %ld",
             r.a, r.x, r.y, r.s, r.d, r.db, r.pb, r.pc, r.p, r.e);
    return b;
}

// A missing key reads as 0 and raises no failure.
long num(const JsonValue& v, const char* k) {
    const JsonValue* f = v.get(k);
    return f ? static_cast<long>(f->as_int()) : 0;
}

// The SA-1's register bank from a vector state, normalised as the main CPU's.
void load_sa1_regs(const JsonValue& st) {
    CpuVectorRegs s{};
    EXPECT_TRUE(cpu_vectors_read_regs(st, &s));
    cpu_vectors_set_regs(g_sa1_regs, s);
}

// Works for both register banks. The caller passes pc separately because each interpreter runs on
// a pointer, and must have packed the status first, since P and E are read from r.p.
template <class R>
Regs save_regs(const R& r, u16 pc) {
    return {r.a, r.x, r.y, r.s, r.d, r.db, r.pb, pc, r.p & 0xFF, (r.p & FlagE) ? 1 : 0};
}

// One 16 MB flat memory per CPU, so a write by one interpreter can't hide a missing write by the
// other.
u8* g_main_ram;
u8* g_sa1_ram;

// Allocates only on the first call. Later calls just restore the block tables and keep the memory
// contents, which run_sa1 relies on when it remaps after a case's RAM has been filled in.
void map_both() {
    if (!g_main_ram) g_main_ram = static_cast<u8*>(calloc(1, 0x1000000));
    if (!g_sa1_ram) g_sa1_ram = static_cast<u8*>(calloc(1, 0x1000000));
    for (u32 b = 0; b < kBlockCount; b++) {
        // Sixteen blocks make up a bank, and each entry points at the start of its bank, not of
        // its block, because the 16-bit address is added on access. Block 0x123 lies in bank 0x12
        // and gets offset 0x120000.
        u8* m = g_main_ram + ((b >> 4) << 16);
        g_mem.read[b] = g_mem.write[b] = m;
        g_mem.cost[b] = 8;
        g_mem.is_ram[b] = g_mem.is_rom[b] = 0;
        g_sa1.read_table[b] = g_sa1.write_table[b] = g_sa1_ram + ((b >> 4) << 16);
    }
}

// Address and value pairs of a vector state. Addresses are cut to 24 bits so they stay inside the
// flat memories; a state without "ram" gives an empty list.
std::vector<std::pair<u32, u8>> ram_of(const JsonValue& st) {
    std::vector<std::pair<u32, u8>> out;
    const JsonValue* r = st.get("ram");
    if (!r) return out;
    for (const JsonValue& item : r->items)
        if (item.items.size() == 2)
            out.push_back({static_cast<u32>(item.items[0].as_int()) & 0xFFFFFF,
                           static_cast<u8>(item.items[1].as_int())});
    return out;
}

// Runs one instruction on the main CPU. Status is packed before the registers are saved, and the
// program counter is recovered as the distance of pc_ptr from its block base.
Regs run_main(const JsonValue& initial) {
    cpu_vectors_load_state(initial);
    cpu_vectors_step();
    cpu_pack_status();
    return save_regs(g_cpu, static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base));
}

// Runs one instruction on the SA-1 from the same state. There is no single-step call here, so the
// opcode is fetched and dispatched by hand.
Regs run_sa1(const JsonValue& initial) {
    load_sa1_regs(initial);
    g_sa1_regs.pc = static_cast<u16>(num(initial, "pc"));
    // The processor's own entry from a restored register bank.
    sa1_after_load();
    map_both();  // after_load remaps the BW-RAM window; the vectors want plain RAM
    // Has to follow map_both: the code pointer must be derived from the flat memory, not from the
    // mapping that sa1_after_load left behind.
    sa1_locate_pc(g_sa1.pb_base + g_sa1_regs.pc);
    // With nothing pending and no interrupt line raised, the step is the bare instruction.
    g_sa1.pending = 0;
    g_sa1.irq_lines = 0;
    g_sa1.executing = 1;
    // The pointer moves past the opcode before the handler is called, so the handler starts at the
    // first operand byte.
    u8 op = *g_sa1.pc_ptr++;
    static_cast<const OpcodeTable*>(g_sa1.table)->handlers[op]();
    sa1_pack_status();
    return save_regs(g_sa1_regs, static_cast<u16>(g_sa1.pc_ptr - g_sa1.pc_block_base));
}

// WAI, WDM and STP are the handlers that differ between the CPUs by design.
bool differs_by_design(int opcode) { return opcode == 0xCB || opcode == 0x42 || opcode == 0xDB; }

// For each case both memories get the same initial bytes, each CPU runs one instruction, and the
// registers and listed RAM are compared with each other. The vector's expected values aren't used;
// its final list only says which addresses to look at.
TEST(Sa1Processor, MatchesTheMainInterpreterOnEveryVector) {
    std::string dir = shared_path("testroms/vectors-65816");
    DIR* d = opendir(dir.c_str());
    if (!d) GTEST_SKIP() << "no single-step vectors at " << dir;
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.substr(n.size() - 5) == ".json") files.push_back(n);
    }
    closedir(d);
    // readdir returns names in no fixed order; sorting makes the ten reported failures the same on
    // each run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    test_machine_init();
    g_settings.has_sa1 = 0;  // the main CPU's own vectors
    g_settings.idle_skip = 0;
    memset(g_mem.register_image, 0, kRegisterImageSize);
    map_both();
    long cases = 0, failures = 0;
    for (const std::string& name : files) {
        // The first two characters of the file name are the opcode in hex, so a name starting with
        // "a9" gives 0xA9.
        int opcode = static_cast<int>(strtol(name.substr(0, 2).c_str(), nullptr, 16));
        if (differs_by_design(opcode)) continue;
        JsonValue doc;
        std::string error;
        ASSERT_TRUE(json_parse_file((dir + "/" + name).c_str(), &doc, &error)) << name << ": " << error;
        for (const JsonValue& c : doc.items) {
            const JsonValue* initial = c.get("initial");
            const JsonValue* final_state = c.get("final");
            ASSERT_TRUE(initial && final_state) << name;
            auto start = ram_of(*initial);
            auto end = ram_of(*final_state);
            for (auto& [a, v] : start) g_main_ram[a] = g_sa1_ram[a] = v;
            Regs main = run_main(*initial);
            Regs sa1 = run_sa1(*initial);
            cases++;
            bool same = main == sa1;
            // Both sides are read from memory; the vector's own value v is left out on purpose, as
            // the main CPU is the reference.
            for (auto& [a, v] : end) same = same && g_main_ram[a] == g_sa1_ram[a];
            // The counter goes up for every mismatch, but only the first ten are printed.
            if (!same && ++failures <= 10) {
                ADD_FAILURE() << name << " " << (c.get("name") ? c.get("name")->text : "") << "\n main "
                              << show(main) << "\n sa1  " << show(sa1);
            }
            // Clears just the addresses this case listed, which avoids wiping two 16 MB memories
            // for every case.
            for (auto& [a, v] : start) g_main_ram[a] = g_sa1_ram[a] = 0;
            for (auto& [a, v] : end) g_main_ram[a] = g_sa1_ram[a] = 0;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
    // Keeps the test from passing on a directory whose files hold few or no cases.
    EXPECT_GT(cases, 1000);
}

// Random single instructions from random states over one 64 KB world that
// every block of both CPUs mirrors, so whole memories can be compared after
// each step: loads, stores, 16-bit accesses, pushes, pulls, jumps, returns
// and block moves in every addressing mode and width.
TEST(Sa1Processor, MatchesTheMainInterpreterOnRandomInstructions) {
    test_machine_init();
    g_settings.has_sa1 = 0;
    g_settings.idle_skip = 0;
    memset(g_mem.register_image, 0, kRegisterImageSize);
    // pc can be 0xFFFF, and the code pointer then runs past the 64 KB; the 16 spare bytes keep
    // operand reads inside the array.
    static u8 main_world[0x10000 + 16], sa1_world[0x10000 + 16];
    // A fixed seed makes every run produce the same cases, so a reported case number can be
    // reproduced.
    u32 seed = 0x5A15EED;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest eight
        // are dropped.
        return seed >> 8;
    };
    for (u32 i = 0; i < 0x10000; i++) main_world[i] = static_cast<u8>(rnd());
    memcpy(sa1_world, main_world, sizeof main_world);
    for (u32 b = 0; b < kBlockCount; b++) {
        // Every block points at the same array, so the bank has no effect on where an access lands
        // and a single 64 KB compare covers all of memory.
        g_mem.read[b] = g_mem.write[b] = main_world;
        g_mem.cost[b] = 8;
        g_mem.is_ram[b] = g_mem.is_rom[b] = 0;
        g_sa1.read_table[b] = g_sa1.write_table[b] = sa1_world;
    }
    long failures = 0;
    const long kCases = 20000;
    for (long n = 0; n < kCases; n++) {
        u8 op;
        do op = static_cast<u8>(rnd()); while (differs_by_design(op));
        u32 pc = rnd() & 0xFFFF;
        // Only the opcode is planted; its operands are whatever bytes already follow it in the
        // world.
        main_world[pc] = sa1_world[pc] = op;
        JsonValue st;
        st.kind = JsonValue::Object;
        const char* names[] = {"a", "x", "y", "s", "d", "dbr", "pbr", "pc", "p", "e"};
        // Braced initialisers are evaluated left to right, so the sequence of random values is
        // well defined. P and E are random too, which varies the register widths.
        const u32 values[] = {rnd() & 0xFFFF, rnd() & 0xFFFF, rnd() & 0xFFFF, rnd() & 0xFFFF, rnd() & 0xFFFF,
                         rnd() & 0xFF, rnd() & 0xFF, pc, rnd() & 0xFF, rnd() & 1};
        // The state is built as a JSON object so that it passes through the same loading code as
        // the vector files.
        for (int i = 0; i < 10; i++) {
            JsonValue v;
            v.kind = JsonValue::Number;
            v.number = static_cast<double>(values[i]);
            st.members.push_back({names[i], v});
        }
        Regs main = run_main(st);
        load_sa1_regs(st);
        // Done by hand in place of sa1_after_load, which remaps memory. Repairing that with
        // map_both would point the tables at the flat memories and lose the mirrored world.
        g_sa1.pb_base = static_cast<u32>(g_sa1_regs.pb) << 16;
        g_sa1.db_base = static_cast<u32>(g_sa1_regs.db) << 16;
        sa1_unpack_status();
        // Comes after the unpacking because the handler table has to suit the register widths of
        // the new status.
        sa1_select_opcode_table();
        sa1_locate_pc(g_sa1.pb_base + static_cast<u16>(pc));
        g_sa1.pending = 0;
        g_sa1.irq_lines = 0;
        u8 fetched = *g_sa1.pc_ptr++;
        static_cast<const OpcodeTable*>(g_sa1.table)->handlers[fetched]();
        sa1_pack_status();
        Regs sa1 = save_regs(g_sa1_regs, static_cast<u16>(g_sa1.pc_ptr - g_sa1.pc_block_base));
        // The worlds are never refilled between cases, so writes build up and later instructions
        // run on changed memory. The spare bytes are not compared.
        bool same = main == sa1 && memcmp(main_world, sa1_world, 0x10000) == 0;
        if (!same) {
            if (++failures <= 10) {
                char b[64];
                snprintf(b, sizeof b, "case %ld opcode %02x at %04x", n, op, pc);
                ADD_FAILURE() << b << "\n main " << show(main) << "\n sa1  " << show(sa1);
            }
            // Brings the SA-1's world back in line with the main one; otherwise one wrong byte
            // would make all the following cases fail as well.
            memcpy(sa1_world, main_world, sizeof main_world);
        }
    }
    EXPECT_EQ(failures, 0) << "of " << kCases << " cases";
}

}  // namespace
