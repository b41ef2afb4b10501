// Kernel-module loaders over the recording fake (commands recorded, never
// run) and the joystick reader over a pipe of Linux joystick events.
#include <gtest/gtest.h>

#include <linux/joystick.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/pollux.h"
#include "fake/fake_sys.h"

namespace {

// The module is looked for beside the program, never in the working
// directory; loaded, it is opened again.
TEST(Warm, MissingModuleIsLoadedFromTheProgramsDirectory) {
    // The directory is the program path up to its last slash. In both cases the device is tried,
    // the module loaded and the device tried once more; only the second try decides the result.
    struct Case {
        const char* program;
        bool loads;
        std::vector<std::string> log;
        const char* err;
    } cases[] = {
        {"/mnt/sd/snes/emulator-compatible", false,
         {"open /proc/warm rw failed", "run /sbin/insmod /mnt/sd/snes/warm_2.6.24-fake.ko",
          "open /proc/warm rw failed"},
         "wARM: can't init, acting as sys_cacheflush wrapper\n"},
        {"/opt/emu/emulator-fast", true,
         {"open /proc/warm rw failed", "run /sbin/insmod /opt/emu/warm_2.6.24-fake.ko",
          "open /proc/warm rw"},
         ""},
    };
    for (const Case& c : cases) {
        fake_reset();
        hw_warm_forget();
        hw_set_program_path(c.program);
        fake.missing = {"/proc/warm"};
        // The device turns up only once a command has been run, as it would after a module is
        // really loaded.
        if (c.loads) fake.appears_after_run = {"/proc/warm"};
        testing::internal::CaptureStderr();
        EXPECT_EQ(hw_warm_open(), c.loads ? 0 : -1) << c.program;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.program;
        EXPECT_EQ(fake_log_take(), c.log) << c.program;
        if (!c.loads) {
            // Without an open device the cache request reports failure and sends nothing.
            EXPECT_EQ(hw_warm_cache_upper(3, 1), -1);
        }
        hw_warm_close();
    }
    // The program path is kept between tests, so it is put back here.
    hw_set_program_path("");
}

TEST(Warm, CacheRequestWordsAndClose) {
    fake_reset();
    ASSERT_EQ(hw_warm_open(), 0);
    EXPECT_EQ(hw_warm_cache_upper(3, 1), 0);
    // The two arguments travel as the third and fourth words of the request, after two zero words.
    const u32 expect[4] = {0, 0, 3, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(fake.warm_last[i], expect[i]);
    hw_warm_close();
    // Closing also unloads the module, in that order: the device is closed before rmmod runs.
    EXPECT_EQ(fake_log_take(), (std::vector<std::string>{
                                   "open /proc/warm rw", "ioctl /proc/warm 0x40104101 0,0,3,1",
                                   "close /proc/warm", "run /sbin/rmmod warm"}));
    // After the close the request must fail, not use the old descriptor.
    EXPECT_EQ(hw_warm_cache_upper(3, 1), -1);
}

TEST(MmuHack, ModulePathBesideTheProgram) {
    fake_reset();
    // Nothing makes the device appear after the command, so the second open fails as well and the
    // install returns 0.
    fake.missing = {"/dev/mmuhack"};
    hw_set_program_path("/mnt/sd/snes/emulator-compatible");
    testing::internal::CaptureStdout();
    EXPECT_EQ(hw_mmuhack_install(), 0);
    EXPECT_EQ(hw_mmuhack_remove(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("(/sbin/insmod /mnt/sd/snes/mmuhack.o)..."), std::string::npos);
    EXPECT_NE(out.find("done (1)\n"), std::string::npos);
    EXPECT_EQ(fake_log_take(), (std::vector<std::string>{
                                   "open /dev/mmuhack rw failed", "run /sbin/insmod /mnt/sd/snes/mmuhack.o",
                                   "open /dev/mmuhack rw failed", "run /sbin/rmmod mmuhack"}));
    hw_set_program_path("");
}

// Writes one whole event, as the joystick driver delivers them. The time field stays zero because
// the structure is cleared first.
void send(int fd, u8 type, u8 number, s16 value) {
    js_event e = {};
    e.type = type, e.number = number, e.value = value;
    ASSERT_EQ(write(fd, &e, sizeof e), (ssize_t)sizeof e);
}

TEST(Joystick, EventsUpdateButtonAndDirectionStates) {
    // With no joystick adopted, each call reports -1 and no state is read.
    EXPECT_EQ(input_js_poll(), -1);
    EXPECT_EQ(input_js_button(0), -1);
    EXPECT_EQ(input_js_direction(0), -1);
    EXPECT_EQ(input_js_close(), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_js_adopt(-1, "none"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: No Joystick found\n");

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(input_js_adopt(p[0], "/dev/input/js0"), 0);
    EXPECT_STREQ(input_js_path(), "/dev/input/js0");
    EXPECT_EQ(input_js_poll(), 0);  // nothing pending, no blocking
    // The driver marks the events that describe the starting state with JS_EVENT_INIT. They must
    // count like later ones, or a stick already held would go unnoticed.
    send(p[1], JS_EVENT_AXIS | JS_EVENT_INIT, 1, -32767);
    send(p[1], JS_EVENT_AXIS, 0, 12000);
    // One poll reads both waiting events. A negative value on axis 1 is up and a positive one on
    // axis 0 is right.
    EXPECT_EQ(input_js_poll(), 1);
    EXPECT_EQ(input_js_direction(0), 1);  // up
    EXPECT_EQ(input_js_direction(1), 0);
    EXPECT_EQ(input_js_direction(2), 0);
    EXPECT_EQ(input_js_direction(3), 1);  // right
    // There are four directions, 0 to 3, so 4 is out of range and reads as not held.
    EXPECT_EQ(input_js_direction(4), 0);
    send(p[1], JS_EVENT_AXIS, 1, 0);
    send(p[1], JS_EVENT_AXIS, 3, -5);  // another axis: not a direction
    // The result is 1 because of axis 1, whose return to 0 also releases up. The event of axis 3
    // alone gives 0, as the next poll shows.
    EXPECT_EQ(input_js_poll(), 1);
    EXPECT_EQ(input_js_direction(0), 0);
    send(p[1], JS_EVENT_AXIS, 3, -5);
    EXPECT_EQ(input_js_poll(), 0);
    // A pipe reports no counts: every button index is out of range.
    send(p[1], JS_EVENT_BUTTON, 2, 1);
    send(p[1], JS_EVENT_BUTTON, 200, 1);
    // A button event counts as news even when its index is out of range, but it must not change
    // any state: 200 would lie far outside the joystick's buttons.
    EXPECT_EQ(input_js_poll(), 1);
    EXPECT_EQ(input_js_button(2), 0);
    EXPECT_EQ(input_js_close(), 0);
    // Only the write end is closed here; the read end was handed over by the adopt and goes with
    // input_js_close.
    close(p[1]);
}

}  // namespace
