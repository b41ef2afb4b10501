// Sound output over the stand-in devices: the writer thread plays the ring
// slot after slot into a pipe; a device that cannot be set up starts nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/sys.h"

static int g_waits;
void input_wait_button() { g_waits++; }

namespace {

TEST(Audio, WriterPlaysEachSlotInTurnAndStops) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    standin_reset();
    g_standin.sound_sink = p[1];
    testing::internal::CaptureStdout();
    // Mono: one s16 per sample, so a frame is 533 * 2 bytes.
    ASSERT_EQ(audio_open(32000, AFMT_S16_LE, 0, 60), 0);
    EXPECT_EQ(g_standin.sound_rate, 32000);
    EXPECT_EQ(g_standin.sound_format, AFMT_S16_LE);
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
            const s16* s = reinterpret_cast<const s16*>(frame.data());
            for (size_t k = 1; k < bytes / 2; k++)
                if (s[k] != s[0]) torn = true;
            if (order.size() < 64) order.push_back(s[0]);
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

TEST(Audio, DeviceThatCannotBeSetUpStartsNoWriter) {
    standin_reset();
    g_audio.sound_device = 0;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    g_standin.sound_sink = p[1];
    g_standin.sound_speed_fails = 1;
    int waits = g_waits;
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_waits, waits + 1);
    EXPECT_FALSE(g_audio.thread_started);
    g_standin.sound_speed_fails = 0;
    g_standin.sound_format_fails = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_waits, waits + 2);
    EXPECT_FALSE(g_audio.thread_started);
    audio_close_devices();

    // No device at all: the failed descriptor stays and is not retried.
    standin_reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    EXPECT_EQ(audio_open(22050, AFMT_S16_LE, 1, 50), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Opening sound device: ffffffff\r\n");
    EXPECT_FALSE(g_audio.thread_started);
    g_audio.sound_device = 0;
    close(p[0]);
    close(p[1]);
}

TEST(Audio, PcmVolumeWord) {
    standin_reset();
    audio_set_pcm_volume(100, 40);
    EXPECT_EQ(g_standin.mixer_pcm, 100 << 8 | 40);
    audio_close_devices();
}

}  // namespace
