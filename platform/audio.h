// OSS sound output: the ring of eight frame-long slots, its writer thread,
// and the PCM volume.
#pragma once
#include <atomic>
#include <pthread.h>

#include "core/types.h"

const int kAudioSlots = 8;
// Eight frames of 44100 Hz stereo at 50 frames per second.
const u32 kAudioSlotSamples = 44100 / 50 * 2;

struct AudioRing {
    s16* slots[kAudioSlots];
    u16 samples_per_frame;  // per channel
    u16 bytes_per_frame;
    std::atomic<s32> audio_play_index;  // only the writer thread advances it
    std::atomic<s32> audio_stop_flag;   // the writer runs while it is 0
    pthread_t thread;
    bool thread_started;
    int sound_device;  // 0 = not opened yet
    int mixer_device;  // 0 = not opened yet
};
extern AudioRing g_audio;

int audio_open(int rate, int format, int stereo, int frames_per_second);
void* audio_writer_thread(void*);
void audio_stop();
void audio_set_pcm_volume(int left, int right);
// Used at exit: closes the devices that were opened.
void audio_close_devices();
