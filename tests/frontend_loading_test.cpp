// The loading page's reports: a refused image with the loader's reason, and
// warnings of a load that goes on, which wait for a button so they are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_port.h"
#include "fake/fake_sys.h"
#include "frontend/loading.h"
#include "frontend/menu.h"
#include "platform/pollux.h"

namespace {

// Every wait for a button: released for 100 reads, then A held for 100.
int g_button_reads;
void answer_waits() { fake_hold_buttons(g_button_reads++ % 200 >= 100 ? ButtonA : 0u); }

class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        testing::internal::CaptureStdout();
        hw_init(16, 0, 0);
        testing::internal::GetCapturedStdout();
        fake_port_reset();
        menu_button_hook = answer_waits;
        g_button_reads = 0;
        loading_begin();
    }
    void TearDown() override { menu_button_hook = nullptr; }
    static const std::vector<std::string>& lines() { return g_fake_port.loading_lines; }
};

TEST_F(Loading, RefusedImageShowsTheReasonAndWaits) {
    loading_report_failure("ROM image too large: not loaded.\nThe file holds more than 6 MB + 512\nbytes, the largest memory map.");
    const std::vector<std::string> expect = {"Loading ROM...Failed", "ROM image too large: not loaded.",
                                             "The file holds more than 6 MB + 512", "bytes, the largest memory map.",
                                             "[Press a button to continue]"};
    EXPECT_EQ(lines(), expect);
    EXPECT_EQ(g_button_reads, 200);
    // A long reason is cut at the blanks into lines of the page's width.
    fake_port_reset();
    loading_report_failure("The zip entry a-rather-long-name-of-a-game.sfc is damaged (bad CRC)");
    const std::vector<std::string> cut = {"Loading ROM...Failed", "The zip entry",
                                          "a-rather-long-name-of-a-game.sfc is", "damaged (bad CRC)",
                                          "[Press a button to continue]"};
    EXPECT_EQ(lines(), cut);
    for (const std::string& l : lines()) EXPECT_LE(l.size(), 35u) << l;
}

TEST_F(Loading, WarningsWaitForAButtonBeforeTheGame) {
    EXPECT_EQ(loading_wait_if_warned(), 0);
    EXPECT_EQ(g_button_reads, 0);
    EXPECT_TRUE(lines().empty());
    loading_warn("IPS patch game.ips was cut\nat byte 11 (image offset 0x000030):\nthe file ends inside a record");
    EXPECT_EQ(loading_wait_if_warned(), 1);
    EXPECT_EQ(g_button_reads, 200);
    ASSERT_EQ(lines().size(), 4u);
    EXPECT_EQ(lines()[0], "IPS patch game.ips was cut");
    EXPECT_EQ(lines()[3], "[Press a button to continue]");
    // The next load starts without the warning.
    loading_begin();
    EXPECT_EQ(loading_wait_if_warned(), 0);
}

}  // namespace
