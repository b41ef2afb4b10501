// The self-checking CPU ROM through the whole machine: every case it reports
// as failed must be a reviewed deviation of tests/data/cputest.skip, and every
// reviewed case it reaches must still fail (the list stays honest).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/cpu_sched.h"
#include "core/port.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Where the ROM waits for button A after showing a failure (bank 0), and
// the work-RAM word holding the current case number.
constexpr u16 kWaitForA_First = 0x8242;
constexpr u16 kWaitForA_Last = 0x8259;
constexpr u32 kCaseWord = 0x10;

struct Reviewed {
    std::map<int, std::string> cases;  // case -> code
    int last_reachable = 0x7FFFFFFF;  // the "derails" case
};

bool read_reviewed(const char* path, Reviewed* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string number, code;
        words >> number >> code;
        int n = static_cast<int>(strtol(number.c_str(), nullptr, 16));
        if (code == "derails")
            out->last_reachable = n;
        else
            out->cases[n] = code;
    }
    return true;
}

int case_number() { return g_mem.work_ram[kCaseWord] | g_mem.work_ram[kCaseWord + 1] << 8; }

TEST(CpuSelfCheck, EveryFailureReachedIsAReviewedDeviation) {
    std::string rom = shared_path("testroms/cpu-selfcheck/cputest-v1.2-full.sfc");
    if (!file_exists(rom)) GTEST_SKIP() << "test ROM not present: " << rom;
    Reviewed reviewed;
    ASSERT_TRUE(read_reviewed(CPUTEST_SKIP_FILE, &reviewed));
    ASSERT_LT(reviewed.last_reachable, 0x7FFFFFFF);

    ASSERT_TRUE(test_start_rom(rom, false));

    std::set<int> failed;
    int release_at = -1;
    int frame = 0;
    for (; frame < 8000 && case_number() != reviewed.last_reachable; frame++) {
        cpu_run_frame();
        if (release_at >= 0) {
            if (frame >= release_at) {
                g_host.pad = 0;
                release_at = -1;
            }
            continue;
        }
        if (g_cpu.pb == 0 && g_cpu.pc >= kWaitForA_First && g_cpu.pc <= kWaitForA_Last) {
            failed.insert(case_number());
            g_host.pad = PadA;
            release_at = frame + 4;
        }
    }
    EXPECT_EQ(case_number(), reviewed.last_reachable) << "stopped after " << frame << " frames";
    for (int c : failed)
        EXPECT_TRUE(reviewed.cases.count(c)) << "case " << std::hex << c << " failed and is not reviewed";
    for (const auto& r : reviewed.cases) {
        if (r.first < reviewed.last_reachable) {
            EXPECT_TRUE(failed.count(r.first)) << "reviewed case " << std::hex << r.first << " now passes";
        }
    }
    printf("%zu cases failed before case %04X\n", failed.size(), reviewed.last_reachable);
}

}  // namespace
