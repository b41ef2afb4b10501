// Sound output over the recording fake: the OSS set-up requests, the writer
// thread playing the ring slot after slot into a pipe; a device that cannot
// be set up starts nothing, and the game then runs paced by the clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frontend/menu.h"
#include "platform/audio.h"
#include "platform/pollux.h"
#include "fake/fake_sys.h"

namespace {

// Answers the waits for a button: released, then B held.
int g_polls;
void answer_waits() {
    g_polls++;
    fake_hold_buttons(g_polls % 200 >= 100 ? static_cast<u32>(ButtonB) : 0u);
}

// The messages of a refused device go to the screen and wait for a button.
class AudioWaits {
public:
    AudioWaits() {
        testing::internal::CaptureStdout();
        hw_init(16, 0, 0);
        testing::internal::GetCapturedStdout();
        menu_button_hook = answer_waits;
        g_polls = 0;
    }
    ~AudioWaits() { menu_button_hook = nullptr; }
};

TEST(Audio, WriterPlaysEachSlotInTurnAndStops) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fake_reset();
    fake.dsp_sink = p[1];
    testing::internal::CaptureStdout();
    // Mono: one s16 per sample, so a frame is 533 * 2 bytes.
    ASSERT_EQ(audio_open(32000, AFMT_S16_LE, 0, 60), 0);
    EXPECT_EQ(fake_log_take(), (std::vector<std::string>{
                                   "open /dev/dsp wo", "ioctl /dev/dsp SNDCTL_DSP_SPEED 32000",
                                   "ioctl /dev/dsp SNDCTL_DSP_SETFMT 16",
                                   "ioctl /dev/dsp SNDCTL_DSP_STEREO 0"}));
    EXPECT_EQ(g_audio.samples_per_frame, 533);
    const size_t bytes = g_audio.bytes_per_frame;
    EXPECT_EQ(bytes, 533u * 2);
    EXPECT_TRUE(g_audio.thread_started);

    // Every slot carries its own number; the sink sees whole frames, each
    // slot following the one before.
    for (int i = 0; i < kAudioSlots; i++)
        for (int s = 0; s < 533; s++) g_audio.slots[i][s] = (s16)(100 + i);
    std::vector<int> order;
    std::atomic<bool> torn{false};
    std::thread drain([&] {
        std::vector<u8> frame(bytes);
        size_t have = 0;
        ssize_t got;
        while ((got = read(p[0], frame.data() + have, bytes - have)) > 0) {
            have += (size_t)got;
            if (have < bytes) continue;
            have = 0;
            // The writer runs from the open on, while the slots are being
            // filled, and the stop clears them under it: a frame may mix its
            // slot's number with zeros, never with another slot's.
            const s16* s = reinterpret_cast<const s16*>(frame.data());
            s16 number = 0;
            for (size_t k = 0; k < bytes / 2 && !number; k++) number = s[k];
            for (size_t k = 0; k < bytes / 2; k++)
                if (s[k] != 0 && s[k] != number) torn = true;
            if (order.size() < 64) order.push_back(number);
        }
    });
    while (true) {
        usleep(20000);
        if (g_audio.audio_play_index.load() != 0) break;
    }
    usleep(50000);
    audio_stop();
    std::string out = testing::internal::GetCapturedStdout();
    close(p[1]);
    audio_close_devices();  // closes the device's own descriptor: the drain sees the end
    drain.join();
    close(p[0]);

    EXPECT_NE(out.find("Opening sound device: "), std::string::npos);
    EXPECT_NE(out.find("Killing Thread\r\nThread is dead\r\n"), std::string::npos);
    EXPECT_EQ(g_audio.audio_play_index.load(), 0);
    EXPECT_FALSE(g_audio.thread_started);
    EXPECT_EQ(g_audio.audio_stop_flag.load(), 0);
    ASSERT_GE(order.size(), 9u);
    // Slots zeroed by the stop may end the sequence; before that they go in turn.
    size_t first = 0;
    while (first < order.size() && order[first] == 0) first++;
    for (size_t i = first + 1; i < order.size() && order[i] != 0; i++)
        EXPECT_EQ(order[i], 100 + (order[i - 1] - 100 + 1) % 8) << i;
    EXPECT_FALSE(torn);
}

// Each refusal shows its message and waits for a button; no writer starts.
// A device that answers with another rate than the game mixes at refuses it.
TEST(Audio, DeviceThatCannotBeSetUpStartsNoWriter) {
    struct Case {
        bool speed_fails, format_fails;
        s32 rate_answer;
    } cases[] = {{true, false, 0}, {false, true, 0}, {false, false, 48000}};
    for (const Case& c : cases) {
        fake_reset();
        AudioWaits answering;
        g_audio.sound_device = 0;
        fake.dsp_speed_fails = c.speed_fails;
        fake.dsp_format_fails = c.format_fails;
        fake.dsp_rate_answer = c.rate_answer;
        testing::internal::CaptureStdout();
        EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
        testing::internal::GetCapturedStdout();
        EXPECT_GE(g_polls, 200);  // a release and a press
        EXPECT_FALSE(g_audio.thread_started);
        audio_close_devices();
    }
}

// No device at all: said once, no wait for a button that changes nothing,
// the failed descriptor is not retried, and the game is paced by the clock.
TEST(Audio, MissingDeviceIsSaidOnceWithoutAWait) {
    fake_reset();
    g_audio.sound_device = 0;
    fake.missing = {"/dev/dsp"};
    AudioWaits answering;
    fake_log_take();
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Opening sound device: ffffffff\r\nNo sound device: the game runs without sound\r\n"
                   "No sound device: the game runs without sound\r\n");
    EXPECT_EQ(g_polls, 0);
    EXPECT_FALSE(g_audio.thread_started);
    EXPECT_EQ(fake_log_take(), std::vector<std::string>{"open /dev/dsp wo failed"});
    g_audio.sound_device = 0;
}

TEST(Audio, PcmVolumeWord) {
    fake_reset();
    audio_set_pcm_volume(100, 40);
    audio_set_pcm_volume(0, 0);
    EXPECT_EQ(fake_log_take(), (std::vector<std::string>{
                                   "open /dev/mixer wo", "ioctl /dev/mixer SOUND_MIXER_WRITE_PCM 0x6428",
                                   "ioctl /dev/mixer SOUND_MIXER_WRITE_PCM 0x0"}));
    audio_close_devices();
    EXPECT_EQ(fake_log_take(), std::vector<std::string>{"close /dev/mixer"});

    // Without a mixer the volume buttons change nothing, quietly after one line.
    fake.missing = {"/dev/mixer"};
    testing::internal::CaptureStdout();
    audio_set_pcm_volume(10, 10);
    audio_set_pcm_volume(20, 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No mixer device: the volume stays as it is\r\n");
    EXPECT_EQ(fake_log_take(), std::vector<std::string>{"open /dev/mixer wo failed"});
    g_audio.mixer_device = 0;
}

}  // namespace
