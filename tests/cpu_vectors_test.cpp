// The single-step vectors over a map whose 4 KB blocks are separate host
// allocations: a fetch or a branch that leaves its block through the old
// base would read outside any allocation (and the sanitizers would say so).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpu_vector_runner.h"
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
        {"4 pc code reason", false},          // opcode needs two digits
        {"42 pc speedhack", false},           // no reason
        {"42.q pc code reason", false},       // unknown mode
        {"42 pcx code reason", false},        // unknown field
        {"42 p.q code reason", false},        // unknown status bit
        {"1ff pc code reason", false},        // not an opcode
    };
    std::string path = make_scratch_dir("cpu_vectors_skip") + "/skip";
    for (const Case& c : cases) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fprintf(f, "# comment\n\n%s\n", c.line);
        fclose(f);
        std::vector<CpuVectorSkip> skips;
        std::string error;
        EXPECT_EQ(cpu_vectors_read_skips(path.c_str(), &skips, &error), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(skips.size(), 1u) << c.line;
        }
    }
}

}  // namespace
