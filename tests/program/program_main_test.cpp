// The handheld program's entry over the recording fake of its devices: every
// way out after start-up hands the device back to the launcher, whichever
// device failed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "fake/fake_sys.h"
#include "platform/pollux.h"
#include "program/session.h"
#include "support/paths.h"

namespace {

typedef std::vector<std::string> Log;

// The main menu: up from its first item to "Exit Application", then B.
const std::vector<u32> kExitFromMenu = {0, 0, ButtonUp, 0, ButtonB, 0};

struct ProgramRun {
    int result;
    Log log;
    std::string out;
};

ProgramRun run_program(const std::string& dir, void (*steer)()) {
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    session_install({kExitFromMenu, 100000, false});
    steer();
    char name[] = "emulator-compatible";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ProgramRun r;
    r.result = emulator_main(1, argv);
    r.out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    r.log = fake_log_take();
    EXPECT_EQ(chdir(here), 0);
    return r;
}

}  // namespace

TEST(ProgramMain, EveryDeviceFailureEndsInTheLaunchersExec) {
    struct Case {
        const char* what;
        void (*steer)();
        int result;
        const char* said;
    } cases[] = {
        {"/dev/mem missing", [] { fake.missing = {"/dev/mem"}; }, 1, "Could not mmap hardware registers"},
        {"register window", [] { fake.registers_map_fails = true; }, 1, "Could not mmap hardware registers"},
        {"/dev/fb0 missing", [] { fake.missing = {"/dev/fb0"}; }, 1, "Could not open /dev/fb0"},
        {"frame buffer information", [] { fake.fb_info_fails = true; }, 1,
         "Could not read the frame buffer information"},
        {"frame buffer too small", [] { fake.fb_smem_len = 0x1000; }, 1, "Frame buffer too small"},
        {"frame buffer pages", [] { fake.pages_map_fails = true; }, 1, "Could not mmap the frame buffer pages"},
        // Start-up goes on without the cache module; the menu's exit leaves.
        {"/proc/warm missing", [] { fake.missing = {"/proc/warm"}; }, 1, "wARM: can't init"},
    };
    for (const Case& c : cases) {
        std::string dir = make_scratch_dir(std::string("program_main_") + std::to_string(&c - cases));
        ProgramRun r = run_program(dir, c.steer);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.what << ": " << r.out;
        if (r.log.size() < 2) {
            ADD_FAILURE() << c.what << ": the devices' log ends with " << (r.log.empty() ? "nothing" : r.log.back());
            continue;
        }
        EXPECT_EQ(r.log[r.log.size() - 2], "close_all_files") << c.what;
        EXPECT_EQ(r.log.back(), "exec /usr/gp2x gp2xmenu") << c.what;
        // Nothing stays mapped or open for the launcher.
        EXPECT_EQ(hw_registers(), nullptr) << c.what;
        EXPECT_EQ(frame_buffer_pages.page_pointers[0], nullptr) << c.what;
    }
}
