// The instruction set instantiated a second time, over a context of its own
// (own registers, flags and program counter, a byte-only bus, no cycle
// accounting), as the SA-1 reuses it. The shared single-step vectors must
// pass through it as through the main CPU, and the main CPU's records must
// not move while it runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_ops.h"
#include "cpu_vector_runner.h"
#include "json.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Builds the CPU instruction set over a separate set of registers, flags, program counter and
// memory, and runs JSON test vectors through it. SecondCpu gives the shared handlers static access
// to that state, and cpu_build_table turns it into four opcode tables, one for each register width
// pair. For each vector run_case loads the state, runs a single handler and compares what is left
// with the expected state, minus the fields named in a skip list. The test fills the main CPU's
// records with patterns beforehand and checks afterwards that no byte changed.
struct SecondRegs {
    u8 pb, db;
    u16 p, a, d, x, s, y, pc;
};
// Flags stay unpacked here while a handler runs, and are folded back into p only by
// cpu_pack_status_of. The two bases hold a bank number shifted left by 16, so bank 0x12 is
// 0x120000.
struct SecondFlags {
    u8 flag_c, flag_z, flag_n, flag_v;
    u32 pb_base, db_base;
};
// The 16-bit program counter is not stored: it is pc_ptr minus pc_block_base.
struct SecondPc {
    u8* pc_ptr;
    u8* pc_block_base;
};

SecondRegs s_regs;
SecondFlags s_flags;
SecondPc s_pc;
// A flat 16 MB address space, allocated zeroed on first use and cleaned by run_case after each
// vector.
u8* s_mem;
const OpcodeTable* s_table;
long s_stray;  // handlers this context does not expect to run

struct SecondCpu {
    static SecondRegs& regs() { return s_regs; }
    static SecondFlags& flags() { return s_flags; }
    static SecondPc& pcrec() { return s_pc; }
    static void cycles(s32) {}
    static s32 pc_cost() { return 0; }
    static u8 read8(u32 a) { return s_mem[a & 0xFFFFFF]; }
    // Each byte is masked separately, so a word at 0xFFFFFF takes its high byte from address 0.
    static u16 read16(u32 a) { return static_cast<u16>(read8(a) | read8(a + 1) << 8); }
    static void write8(u8 v, u32 a) { s_mem[a & 0xFFFFFF] = v; }
    static void write16(u16 v, u32 a) {
        write8(static_cast<u8>(v), a);
        write8(static_cast<u8>(v >> 8), a + 1);
    }
    static void locate_pc(u32 a) {
        // The block is the whole 64 KB bank, so the pointer difference is the offset within the
        // bank.
        s_pc.pc_block_base = s_mem + (a & 0xFF0000);
        s_pc.pc_ptr = s_pc.pc_block_base + (a & 0xFFFF);
    }
    // Defined below the tables, since it refers to them and they need the complete class.
    static void select_table();
    static void clear_idle() {}
    static void branch_taken() {}
    static constexpr bool kBranchSkip = false;
    static void after_jmp_abs() {}
    static void after_return() {}
    // WDM as the published two-byte no-op; the others are not in the vectors.
    static void op_wdm() { cpu_pc_skip<SecondCpu>(1); }
    static void op_brk() { s_stray++; }
    static void op_cop() { s_stray++; }
    static void op_wai() { s_stray++; }
    static void op_stp() { s_stray++; }
};

// The first flag is true for a 16-bit accumulator (M clear), the second for 16-bit index registers
// (X clear).
const OpcodeTable s_8bit = cpu_build_table<SecondCpu, false, false>();
const OpcodeTable s_m1x0 = cpu_build_table<SecondCpu, false, true>();
const OpcodeTable s_m0x0 = cpu_build_table<SecondCpu, true, true>();
const OpcodeTable s_m0x1 = cpu_build_table<SecondCpu, true, false>();

void SecondCpu::select_table() {
    u16 p = s_regs.p;
    // Emulation mode takes the 8-bit table whatever M and X say.
    if ((p & FlagE) || (p & (FlagM | FlagX)) == (FlagM | FlagX))
        s_table = &s_8bit;
    else if (p & FlagM)
        s_table = &s_m1x0;
    else
        s_table = (p & FlagX) ? &s_m0x1 : &s_m0x0;
}

long field(const JsonValue& state, const char* name) {
    const JsonValue* v = state.get(name);
    // No register value is -1, so a field absent from the expected state shows up as a difference.
    return v ? static_cast<long>(v->as_int()) : -1;
}

// Runs one case; returns the first differing field (empty when equal).
std::string run_case(const JsonValue& c, const std::vector<CpuVectorSkip>& skips) {
    const JsonValue& in = *c.get("initial");
    const JsonValue& out = *c.get("final");
    unsigned opcode = 0;
    char mode = 0;
    // A case name starts with the opcode in hex and a mode letter, which the skip rules are
    // matched against.
    sscanf(c.get("name")->text.c_str(), "%x %c", &opcode, &mode);
    for (const JsonValue& r : in.get("ram")->items) s_mem[r.items[0].as_int() & 0xFFFFFF] = static_cast<u8>(r.items[1].as_int());
    CpuVectorRegs regs{};
    EXPECT_TRUE(cpu_vectors_read_regs(in, &regs));
    cpu_vectors_set_regs(s_regs, regs);
    s_flags.pb_base = static_cast<u32>(s_regs.pb) << 16;
    s_flags.db_base = static_cast<u32>(s_regs.db) << 16;
    // The order matters: the registers come first, because the flags and the table are both
    // derived from p, and the program counter needs pb_base.
    cpu_unpack_status_of<SecondCpu>();
    SecondCpu::select_table();
    SecondCpu::locate_pc(s_flags.pb_base | static_cast<u16>(regs.pc));
    s_table->handlers[*s_pc.pc_ptr++]();
    // Without this, p would still hold the flags from before the instruction when it is compared.
    cpu_pack_status_of<SecondCpu>();

    std::vector<std::string> masked;
    long p_mask = 0;
    // Looks at the stack pointer after the instruction: in emulation mode it belongs in page 0x01.
    bool left_stack_page = (s_regs.p & FlagE) && (s_regs.s & 0xFF00) != 0x0100;
    for (const CpuVectorSkip& k : skips) {
        if (!cpu_vectors_skip_applies(k, static_cast<int>(opcode), mode, field(in, "p") & FlagD, left_stack_page))
            continue;
        for (const std::string& f : k.fields) {
            if (f.size() == 3 && f[0] == 'p' && f[1] == '.')
                p_mask |= 1L << (strchr("czidxmvn", f[2]) - "czidxmvn");
            else
                masked.push_back(f);
        }
    }
    auto is_masked = [&](const char* f) {
        // A skip on "all" covers every register and also the memory comparison.
        for (const std::string& m : masked)
            if (m == f || m == "all") return true;
        return false;
    };

    struct {
        const char* name;
        long got;
    } got[] = {
        {"a", s_regs.a},   {"x", s_regs.x},   {"y", s_regs.y},     {"s", s_regs.s},
        {"d", s_regs.d},   {"dbr", s_regs.db}, {"pbr", s_regs.pb},
        {"pc", static_cast<u16>(s_pc.pc_ptr - s_pc.pc_block_base)},
        {"p", s_regs.p & 0xFF}, {"e", (s_regs.p & FlagE) ? 1 : 0},
    };
    std::string diff;
    for (const auto& g : got) {
        if (!diff.empty() || is_masked(g.name)) continue;
        long ignore = std::string(g.name) == "p" ? p_mask : 0;
        // XOR leaves the bits that differ, and for p the skipped ones are then removed.
        if ((g.got ^ field(out, g.name)) & ~ignore) diff = g.name;
    }
    if (diff.empty() && !is_masked("ram"))
        for (const JsonValue& r : out.get("ram")->items)
            if (s_mem[r.items[0].as_int() & 0xFFFFFF] != r.items[1].as_int()) diff = "ram";
    // Clears the cells of both lists, since the final one may name addresses the instruction
    // wrote, so the next vector starts from zeroed memory.
    for (const JsonValue& r : in.get("ram")->items) s_mem[r.items[0].as_int() & 0xFFFFFF] = 0;
    for (const JsonValue& r : out.get("ram")->items) s_mem[r.items[0].as_int() & 0xFFFFFF] = 0;
    return diff;
}

TEST(CpuSecondContext, SharedVectorsPassAndTheMainRecordsStayUntouched) {
    std::string dir = shared_path("testroms/vectors-65816");
    if (!file_exists(dir)) GTEST_SKIP() << dir << " is absent";
    std::vector<CpuVectorSkip> skips;
    std::string error;
    ASSERT_TRUE(cpu_vectors_read_skips(CPU_VECTORS_SKIP_FILE, &skips, &error)) << error;
    if (!s_mem) s_mem = static_cast<u8*>(calloc(1, 0x1000000));

    test_machine_init();
    // Non-zero patterns make even a stray write of zero visible to the later memcmp.
    memset(&g_cpu, 0x5A, sizeof g_cpu);
    memset(&g_interp, 0xA5, sizeof g_interp);
    MainCpuState cpu_before = g_cpu;
    InterpreterState interp_before = g_interp;

    long cases = 0, failed = 0;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n);
        }
        closedir(d);
    }
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        JsonValue doc;
        ASSERT_TRUE(json_parse_file(path.c_str(), &doc, &error)) << error;
        for (const JsonValue& c : doc.items) {
            cases++;
            std::string diff = run_case(c, skips);
            if (!diff.empty() && ++failed < 10) ADD_FAILURE() << c.get("name")->text << ": " << diff;
        }
    }
    // Keeps a directory without vectors from counting as a pass.
    EXPECT_GT(cases, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(s_stray, 0);
    EXPECT_EQ(memcmp(&g_cpu, &cpu_before, sizeof g_cpu), 0) << "the main CPU record moved";
    EXPECT_EQ(memcmp(&g_interp, &interp_before, sizeof g_interp), 0) << "the main flags moved";
    // Later tests in the same process should not start from the 0x5A pattern.
    memset(&g_cpu, 0, sizeof g_cpu);
}

}  // namespace
