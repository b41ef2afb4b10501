// The single-step vectors over a map whose 4 KB blocks are separate host
// allocations: a fetch or a branch that leaves its block through the old
// base would read outside any allocation (and the sanitizers would say so).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpu_vector_runner.h"
#include "support/files.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

TEST(CpuVectors, ScatteredBlocksGiveNoFailuresOutsideTheSkipFile) {
    std::string dir = shared_path("testroms/vectors-65816");
    if (!file_exists(dir)) GTEST_SKIP() << dir << " is absent";
    test_machine_init();
    std::vector<CpuVectorSkip> skips;
    std::string error;
    ASSERT_TRUE(cpu_vectors_read_skips(CPU_VECTORS_SKIP_FILE, &skips, &error)) << error;
    CpuVectorTotals totals;
    EXPECT_TRUE(cpu_vectors_run_path(dir.c_str(), skips, CpuVectorScattered, &totals, stdout));
    EXPECT_GT(totals.files, 0);
    EXPECT_GT(totals.passed, 0);
    EXPECT_EQ(totals.failed, 0);
}

// Emulation-mode pushes and pulls do not wrap within page 1 here. The skip
// file states that once, for every push and pull: a case whose stack leaves
// page 1 is not compared; every other case of the same opcodes still is.
// The expectations below are the hardware's (S and the accesses wrap in
// page 1).
std::string stack_case(const char* name, u8 opcode, u16 s, bool pull, u8 byte, int* crossing) {
    const u32 pc = 0x8000, stack_page = 0x100;
    u16 at = pull ? static_cast<u16>(stack_page | ((s + 1) & 0xFF)) : s;
    u16 s_after = static_cast<u16>(stack_page | ((pull ? s + 1 : s - 1) & 0xFF));
    bool crosses = pull ? (s & 0xFF) == 0xFF : (s & 0xFF) == 0x00;
    if (crosses) ++*crossing;
    // Registers before: A $12, X $34, Y $56, DB $78, PB 0, P $30 (M, X set).
    long a = 0x12, x = 0x34, y = 0x56, dbr = 0x78, p = 0x30;
    long fa = a, fx = x, fy = y, fdbr = dbr, fp = p;
    u8 pushed = 0;
    u8 nz = static_cast<u8>((byte & 0x80) | (byte == 0 ? 0x02 : 0));
    switch (opcode) {
    case 0x08: pushed = static_cast<u8>(p); break;
    case 0x48: pushed = static_cast<u8>(a); break;
    case 0x4B: pushed = 0; break;
    case 0x8B: pushed = static_cast<u8>(dbr); break;
    case 0xDA: pushed = static_cast<u8>(x); break;
    case 0x5A: pushed = static_cast<u8>(y); break;
    case 0x68: fa = byte; fp = p | nz; break;
    case 0xFA: fx = byte; fp = p | nz; break;
    case 0x7A: fy = byte; fp = p | nz; break;
    case 0xAB: fdbr = byte; fp = p | nz; break;
    case 0x28: fp = byte | 0x30; break;
    }
    char buf[768];
    // The byte the hardware pulls sits at `at`; at the edge the byte this
    // interpreter pulls (one page on) holds something else.
    std::string ram_before;
    if (pull) ram_before = "[" + std::to_string(at) + "," + std::to_string(byte) + "],";
    if (pull && crosses) ram_before += "[" + std::to_string((s + 1) & 0xFFFF) + ",153],";
    std::string ram_after = pull ? ram_before : "[" + std::to_string(at) + "," + std::to_string(pushed) + "],";
    snprintf(buf, sizeof buf,
             "{\"name\":\"%02x e %s\",\"initial\":{\"pc\":%u,\"s\":%u,\"p\":%ld,\"a\":%ld,\"x\":%ld,\"y\":%ld,"
             "\"dbr\":%ld,\"d\":0,\"pbr\":0,\"e\":1,\"ram\":[%s[%u,%u]]},"
             "\"final\":{\"pc\":%u,\"s\":%u,\"p\":%ld,\"a\":%ld,\"x\":%ld,\"y\":%ld,"
             "\"dbr\":%ld,\"d\":0,\"pbr\":0,\"e\":1,\"ram\":[%s[%u,%u]]}}",
             opcode, name, pc, s, p, a, x, y, dbr, ram_before.c_str(), pc, opcode, pc + 1, s_after, fp, fa, fx,
             fy, fdbr, ram_after.c_str(), pc, opcode);
    return buf;
}

TEST(CpuVectors, StackPageRuleCoversEveryPushAndPullAtThePageEdge) {
    const u8 kPushes[] = {0x08, 0x48, 0x4B, 0xDA, 0x5A};
    const u8 kPulls[] = {0x28, 0x68, 0xFA, 0x7A};
    int crossing = 0, cases = 0;
    std::string json = "[";
    auto add = [&](const std::string& c) { json += (cases++ ? "," : "") + c; };
    for (u8 op : kPushes) {
        add(stack_case("edge", op, 0x0100, false, 0, &crossing));
        add(stack_case("inside", op, 0x0180, false, 0, &crossing));
    }
    for (u8 op : kPulls) {
        add(stack_case("edge", op, 0x01FF, true, 0x81, &crossing));
        add(stack_case("inside", op, 0x0180, true, 0x30, &crossing));
    }
    json += "]";
    std::string path = make_scratch_dir("cpu_vectors_stack") + "/stack.json";
    ASSERT_TRUE(write_text(path, json));
    test_machine_init();
    std::vector<CpuVectorSkip> skips;
    std::string error;
    ASSERT_TRUE(cpu_vectors_read_skips(CPU_VECTORS_SKIP_FILE, &skips, &error)) << error;
    CpuVectorTotals totals;
    EXPECT_TRUE(cpu_vectors_run_path(path.c_str(), skips, CpuVectorFlat, &totals, stdout));
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.passed, cases);
    EXPECT_EQ(totals.masked, crossing);  // only the cases at the page edge
    // Without the skip file the edge cases are the ones that differ.
    CpuVectorTotals bare;
    EXPECT_TRUE(cpu_vectors_run_path(path.c_str(), {}, CpuVectorFlat, &bare, nullptr));
    EXPECT_EQ(bare.failed, crossing);
}

// Malformed entries are refused rather than silently masking nothing (or
// everything).
TEST(CpuVectors, SkipFileEntriesAreValidated) {
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"42 pc speedhack WDM branches", true},
        {"69.e+d a,p decimal V from the result", true},
        {"48.n s,p.v stackpage reason words", true},
        {"stack.e all stackpage every push and pull", true},
        {"stack.q all stackpage reason", false},  // unknown mode
        {"4 pc code reason", false},          // opcode needs two digits
        {"42 pc speedhack", false},           // no reason
        {"42.q pc code reason", false},       // unknown mode
        {"42 pcx code reason", false},        // unknown field
        {"42 p.q code reason", false},        // unknown status bit
        {"1ff pc code reason", false},        // not an opcode
    };
    std::string path = make_scratch_dir("cpu_vectors_skip") + "/skip";
    for (const Case& c : cases) {
        ASSERT_TRUE(write_text(path, std::string("# comment\n\n") + c.line + "\n"));
        std::vector<CpuVectorSkip> skips;
        std::string error;
        EXPECT_EQ(cpu_vectors_read_skips(path.c_str(), &skips, &error), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(skips.size(), 1u) << c.line;
        }
    }
}

}  // namespace
