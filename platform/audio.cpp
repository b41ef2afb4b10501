#include "platform/audio.h"

#include <fcntl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/pollux.h"
#include "platform/sys.h"

AudioRing g_audio;

namespace {
// One static block for the eight slots.
s16 g_slot_storage[kAudioSlots][kAudioSlotSamples];

void clear_slots() { memset(g_slot_storage, 0, sizeof g_slot_storage); }
}  // namespace

int audio_open(int rate, int format, int stereo, int frames_per_second) {
    if (g_audio.sound_device == 0) {
        g_audio.sound_device = g_sys->open("/dev/dsp", O_WRONLY);
        printf("Opening sound device: %x\r\n", g_audio.sound_device);
    }
    int fd = g_audio.sound_device;
    if (fd < 0) {
        // No device at all: nothing a button press could change.
        printf("No sound device: the game runs without sound\r\n");
        return -1;
    }
    s32 value = rate;
    // A device that plays at another rate than the game mixes at would play
    // it at the wrong pitch and speed: that is a refusal too.
    if (g_sys->ioctl(fd, SNDCTL_DSP_SPEED, &value) < 0 || value != rate) {
        hw_show_message("Error setting DSP Speed", 1);
        return -1;
    }
    s32 device_rate = value;
    value = format;
    bool failed = g_sys->ioctl(fd, SNDCTL_DSP_SETFMT, &value) < 0 || value != format;
    s32 device_format = value;
    value = stereo;
    failed = failed || g_sys->ioctl(fd, SNDCTL_DSP_STEREO, &value) < 0 || value != stereo;
    s32 device_stereo = value;
    if (failed) {
        hw_show_message("Error setting DSP format", 1);
        return -1;
    }
    if (frames_per_second <= 0) return -1;
    u32 samples = (u32)device_rate / (u32)frames_per_second;
    u32 channels = device_stereo ? 2 : 1;
    // A rate beyond the slots gets clipped slots, never writes past them.
    if (samples * channels > kAudioSlotSamples) samples = kAudioSlotSamples / channels;
    g_audio.samples_per_frame = (u16)samples;
    g_audio.bytes_per_frame =
        (u16)(device_format == 16 ? samples << (device_stereo + 1) : samples << device_stereo);
    for (int i = 0; i < kAudioSlots; i++) g_audio.slots[i] = g_slot_storage[i];
    clear_slots();
    if (!g_audio.thread_started) {
        g_audio.audio_stop_flag.store(0);
        if (pthread_create(&g_audio.thread, nullptr, audio_writer_thread, nullptr) == 0)
            g_audio.thread_started = true;
    }
    return 0;
}

void* audio_writer_thread(void*) {
    // The main thread may refill the slot being played as soon as it is
    // taken: hand the device a copy.
    static s16 playing[kAudioSlotSamples];
    while (g_audio.audio_stop_flag.load() == 0) {
        s32 index = g_audio.audio_play_index.load();
        memcpy(playing, g_audio.slots[index], g_audio.bytes_per_frame);
        // Short or failed writes are not retried: the next slot follows.
        ssize_t written = g_sys->write(g_audio.sound_device, playing, g_audio.bytes_per_frame);
        (void)written;
        g_audio.audio_play_index.store((index + 1) & 7);
        g_sys->ioctl(g_audio.sound_device, SNDCTL_DSP_SYNC, nullptr);
    }
    return nullptr;
}

void audio_stop() {
    g_audio.audio_stop_flag.store(1);
    printf("Killing Thread\r\n");
    clear_slots();
    g_sys->sleep_us(100000);
    if (g_audio.thread_started) pthread_join(g_audio.thread, nullptr);
    printf("Thread is dead\r\n");
    g_audio.audio_play_index.store(0);
    g_audio.thread_started = false;
    g_audio.audio_stop_flag.store(0);
}

void audio_set_pcm_volume(int left, int right) {
    if (g_audio.mixer_device == 0) {
        g_audio.mixer_device = g_sys->open("/dev/mixer", O_WRONLY);
        if (g_audio.mixer_device < 0) printf("No mixer device: the volume stays as it is\r\n");
    }
    if (g_audio.mixer_device < 0) return;
    s32 value = left << 8 | right;
    g_sys->ioctl(g_audio.mixer_device, SOUND_MIXER_WRITE_PCM, &value);
}

void audio_close_devices() {
    if (g_audio.thread_started) {
        g_audio.audio_stop_flag.store(1);
        pthread_join(g_audio.thread, nullptr);
        g_audio.thread_started = false;
    }
    if (g_audio.sound_device > 0) g_sys->close(g_audio.sound_device);
    if (g_audio.mixer_device > 0) g_sys->close(g_audio.mixer_device);
    g_audio.sound_device = 0;
    g_audio.mixer_device = 0;
}
