// The mixer's output as the headless driver keeps it: one emulated frame of
// samples after each frame, written as a WAV file or hashed.
#pragma once
#include <vector>

#include "core/types.h"

struct HeadlessAudio {
    bool active;
    s32 rate;
    bool stereo;
    std::vector<s16> samples;
};
extern HeadlessAudio g_headless_audio;

// Sets up the mixer as the front end does when a game resumes with sound.
void headless_audio_begin(s32 rate, bool stereo);
// Mixes one frame (rate / frames per second, doubled in stereo).
void headless_audio_frame();
bool headless_audio_write_wav(const char* path);
// FNV-1a over the samples as little-endian bytes: the same on every host.
u64 headless_audio_hash();
