// The shared music demos through the whole machine: their mixed output at
// each rate, mono and stereo, must be audible music (level, no clipping, a
// plausible pitch range) and match the accepted golden hashes, which are the
// same on the host and the handheld builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "audio_out.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "session.h"
#include "support/paths.h"

namespace {

// Only the frames after the quiet start are measured, so kFrames must stay above kQuietFrames: 240
// - 150 leaves 90 frames, about a second and a half of music.
const long kFrames = 240;
const long kQuietFrames = 150;  // the demos start their music within this

struct Demo {
    const char* name;
    const char* path;
};
const Demo kDemos[] = {
    {"SNES_10", "testroms/demos/SNES_10/SNES_10.sfc"},
    {"SNES_13", "testroms/demos/SNES_13/SNES_13.sfc"},
    {"SNES_14", "testroms/demos/SNES_14_SNESMOD/SNES_14.sfc"},
};

// Maps "name rate mode" to the hash text, the same key the test builds. A missing file gives an
// empty map, so each lookup then fails with the line to add. If a key appears twice, the later
// line wins.
std::map<std::string, std::string> read_goldens() {
    std::map<std::string, std::string> out;
    FILE* f = fopen(AUDIO_GOLDEN_FILE, "r");
    if (!f) return out;
    char name[64], mode[16], hash[32];
    long rate;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        // The widths are one less than the buffers, leaving room for the terminator; a line
        // without four fields is passed over.
        if (sscanf(line, "%63s %ld %15s %31s", name, &rate, mode, hash) == 4)
            out[std::string(name) + " " + std::to_string(rate) + " " + mode] = hash;
    }
    fclose(f);
    return out;
}

struct Level {
    double rms;
    double crossings_per_second;
    long clipped;
};

// Over the samples after the quiet start, one channel.
Level measure(const std::vector<s16>& s, s32 rate, int channels, int channel) {
    // The division comes first and truncates, as in the test's size check: 22050 / 60 gives 367
    // samples a frame, not 367.5.
    size_t per_frame = static_cast<size_t>(rate / 60) * channels;
    size_t from = per_frame * kQuietFrames + channel;
    double sum = 0;
    long n = 0, crossings = 0, clipped = 0;
    s16 prev = 0;
    for (size_t i = from; i < s.size(); i += channels, n++) {
        sum += static_cast<double>(s[i]) * s[i];
        // The first sample has no predecessor, so it cannot count as a crossing.
        if (n && ((prev < 0) != (s[i] < 0))) crossings++;
        if (s[i] == 32767 || s[i] == -32768) clipped++;
        prev = s[i];
    }
    Level l{};
    // A recording no longer than the quiet start returns zeros, which avoids dividing by n and
    // fails the loudness check.
    if (n == 0) return l;
    l.rms = std::sqrt(sum / n);
    // A wave crosses zero twice per cycle, so 880 crossings in one second count as 440.
    l.crossings_per_second = crossings / 2.0 / (static_cast<double>(n) / rate);
    l.clipped = clipped;
    return l;
}

TEST(AudioDemos, AudibleAndMatchingTheGoldens) {
    auto goldens = read_goldens();
    const s32 rates[] = {22050, 32000, 44100};
    int ran = 0;
    for (const Demo& d : kDemos) {
        std::string path = shared_path(d.path);
        if (!file_exists(path)) continue;
        for (s32 rate : rates) {
            for (int stereo = 0; stereo < 2; stereo++) {
                std::string key = std::string(d.name) + " " + std::to_string(rate) + " " + (stereo ? "stereo" : "mono");
                SCOPED_TRACE(key);
                g_headless_sound_mode = SoundPerInstruction;
                ASSERT_TRUE(headless_load(path.c_str()));
                headless_audio_begin(rate, stereo != 0);
                g_headless_after_frame = headless_audio_frame;
                headless_run_frames(kFrames, {}, false);
                // The hook is a global; clearing it keeps later runs in this process from
                // recording frames through it.
                g_headless_after_frame = nullptr;
                const std::vector<s16>& s = g_headless_audio.samples;
                ASSERT_EQ(s.size(), static_cast<size_t>(rate / 60) * (stereo + 1) * kFrames);
                for (int ch = 0; ch <= stereo; ch++) {
                    Level l = measure(s, rate, stereo + 1, ch);
                    EXPECT_GT(l.rms, 300.0) << "channel " << ch << ": silent";
                    EXPECT_LT(l.rms, 16000.0) << "channel " << ch << ": implausibly loud";
                    // The limit comes from the whole recording, both channels and quiet start
                    // included: at 32000 mono, 533 * 240 / 200 = 639 samples.
                    EXPECT_LT(l.clipped, static_cast<long>(s.size() / 200)) << "channel " << ch << ": clipping";
                    EXPECT_GT(l.crossings_per_second, 40.0) << "channel " << ch;
                    EXPECT_LT(l.crossings_per_second, 6000.0) << "channel " << ch;
                }
                char hash[32];
                // Goldens are compared as text, so they must be sixteen lowercase digits with
                // leading zeros.
                snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(headless_audio_hash()));
                auto it = goldens.find(key);
                if (it == goldens.end())
                    ADD_FAILURE() << "no golden hash; after listening, add: " << key << " " << hash;
                else
                    EXPECT_EQ(it->second, hash) << "after listening, update: " << key << " " << hash;
                ran++;
            }
        }
    }
    if (ran == 0) GTEST_SKIP() << "the shared music demos are absent";
}

}  // namespace
