// VRAM port test ROMs: each draws one picture through different VRAM
// increment and address-remapping set-ups, so every ROM of a group must end
// on the very same frame, and that frame must show something.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/cpu_sched.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// Returns false, with both results untouched, where the machine or image cannot be started.
// Otherwise it runs the given number of frames and reports on the last: its hash, and how many
// different pixel values it holds.
bool run_rom(const std::string& path, int frames, u64* hash, size_t* colours) {
    if (!test_start_rom(path, true)) return false;
    for (int f = 0; f < frames; f++) cpu_run_frame();
    *hash = host_frame_hash();
    *colours = std::set<u16>(g_host.frame.begin(), g_host.frame.end()).size();
    return true;
}

TEST(VramRoms, RemappedAndPlainWritesDrawTheSamePicture) {
    const std::vector<std::vector<const char*>> groups = {
        {"vmain-1bpp-no-remapping", "vmain-1bpp-with-remapping"},
        {"vmain-2bpp-no-remapping", "vmain-2bpp-with-remapping", "vmain-2bpp-split-with-remapping"},
        {"vmain-4bpp-no-remapping", "vmain-4bpp-with-remapping", "vmain-4bpp-no-remapping-word",
         "vmain-4bpp-with-remapping-word"},
        {"vmain-8bpp-no-remapping", "vmain-8bpp-with-remapping"},
    };
    std::set<u64> group_hashes;
    for (const auto& group : groups) {
        u64 first = 0;
        for (const char* name : group) {
            SCOPED_TRACE(name);
            std::string path = shared_path(std::string("testroms/ppu/undisbeliever-ppu-bg/") + name + ".sfc");
            // The skip leaves the whole test, so one absent ROM also ends the groups after it.
            if (!file_exists(path)) GTEST_SKIP() << "test ROM not present: " << path;
            u64 hash = 0;
            size_t colours = 0;
            ASSERT_TRUE(run_rom(path, 120, &hash, &colours));
            EXPECT_GE(colours, 2u) << "blank picture";
            // This compares pointers, not text, which works because name is copied from the
            // group's own elements; the first ROM sets the hash that the others must match.
            if (name == group[0])
                first = hash;
            else
                EXPECT_EQ(hash, first) << "differs from " << group[0];
        }
        group_hashes.insert(first);
    }
    // The set merges equal hashes, so a full count means that no two groups drew the same picture.
    EXPECT_EQ(group_hashes.size(), groups.size());
}

}  // namespace
