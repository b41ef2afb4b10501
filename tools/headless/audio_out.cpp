/*
 * Collects the mixer's output in one growing global buffer, frame by frame, and turns it into a
 * WAV file or a hash. headless_audio_begin has to come first: until then a frame adds nothing, and
 * each new call empties the buffer.
 */
#include "audio_out.h"

#include <cstdio>

#include "core/state.h"
#include "sound/dsp.h"

HeadlessAudio g_headless_audio;

void headless_audio_begin(s32 rate, bool stereo) {
    g_headless_audio.active = true;
    g_headless_audio.rate = rate;
    g_headless_audio.stereo = stereo;
    g_headless_audio.samples.clear();
    g_sound_mixer.stereo = stereo ? 1 : 0;
    sdsp_set_output_rate(rate);
    g_sound_mixer.mute = 0;
}

void headless_audio_frame() {
    if (!g_headless_audio.active) return;
    // Whole samples only: 32000 Hz gives 533 at 60 frames a second and 640 at 50, and stereo
    // doubles that for two interleaved channels.
    s32 count = g_headless_audio.rate / (g_settings.pal ? 50 : 60);
    if (g_headless_audio.stereo) count *= 2;
    std::vector<s16>& s = g_headless_audio.samples;
    size_t at = s.size();
    // Growing may move the buffer, so the write pointer is taken only afterwards.
    s.resize(at + count);
    sdsp_mix_frame(s.data() + at, count);
}

static void put16(FILE* f, u32 v) {
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
}
static void put32(FILE* f, u32 v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

bool headless_audio_write_wav(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "headless: cannot write %s\n", path);
        return false;
    }
    const HeadlessAudio& a = g_headless_audio;
    u32 channels = a.stereo ? 2 : 1;
    u32 bytes = static_cast<u32>(a.samples.size() * 2);
    fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    put32(f, 36 + bytes);
    fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, channels);
    put32(f, static_cast<u32>(a.rate));
    put32(f, static_cast<u32>(a.rate) * channels * 2);
    put16(f, channels * 2);
    put16(f, 16);
    fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (s16 v : a.samples) put16(f, static_cast<u16>(v));
    // Buffered output may fail only when flushed, so the close decides success.
    bool ok = fclose(f) == 0;
    if (!ok) fprintf(stderr, "headless: cannot write %s\n", path);
    return ok;
}

u64 headless_audio_hash() {
    u64 h = 0xCBF29CE484222325ull;
    for (s16 v : g_headless_audio.samples) {
        u16 u = static_cast<u16>(v);
        h = (h ^ (u & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (u >> 8)) * 0x100000001B3ull;
    }
    return h;
}
