// The sound DSP: register file effects, voices, envelopes, BRR decoding and
// the mixer that renders one emulated frame of 16-bit samples.
#pragma once
#include "core/types.h"

enum EnvelopeState : s32 {
    EnvSilent = 0,
    EnvAttack = 1,
    EnvDecay = 2,
    EnvSustain = 3,
    EnvRelease = 4,
    EnvDirect = 5,
    EnvLinearUp = 6,
    EnvBentUp = 7,
    EnvLinearDown = 8,
    EnvExpDown = 9,
};

// DSP register addresses (per voice: voice * 0x10 + one of the first ten).
enum SoundDspRegister : u32 {
    DspVolL = 0x0, DspVolR = 0x1, DspPitchL = 0x2, DspPitchH = 0x3, DspSrcn = 0x4,
    DspAdsr1 = 0x5, DspAdsr2 = 0x6, DspGain = 0x7, DspEnvx = 0x8, DspOutx = 0x9,
    DspMvolL = 0x0C, DspMvolR = 0x1C, DspEvolL = 0x2C, DspEvolR = 0x3C,
    DspKon = 0x4C, DspKof = 0x5C, DspFlg = 0x6C, DspEndx = 0x7C,
    DspEfb = 0x0D, DspPmon = 0x2D, DspNon = 0x3D, DspEon = 0x4D,
    DspDir = 0x5D, DspEsa = 0x6D, DspEdl = 0x7D,
};

// Field order is fixed (the native core reads `sample`; freeze files).
struct SoundVoice {
    s32 state;           // EnvelopeState; EnvSilent = not sounding
    s32 noise;
    s16 volume_left;
    s16 volume_right;
    s32 frequency;       // Hz
    u32 step;            // 16.16 samples per output sample
    u32 position;        // fraction of the current sample position
    u32 loop;
    s32 level;           // 0-127
    s16 out_left;
    s16 out_right;
    s16 target;
    u32 env_phase;       // 16.16
    u32 env_step;
    s32 direction;
    s32 attack_time;
    s32 decay_time;
    s32 sustain_time;
    s32 spare;
    s32 sustain_steps;
    s16 sample;
    s16 decoded[16];
    s16 saved_history[2];
    s16* decoded_ptr;
    u16 source;
    u8 block_end;
    u8 need_block;
    s32 block_address;
    s32 block_index;     // 0xFFFFFF: the sample has ended
    s32* echo_target;    // sdsp_echo_accumulator or null
    s32 mode;            // 1 ADSR, 4 release, 5-9 GAIN kinds, 0 none
    s32 level_fine;      // level << 24 with its fraction
    s16 prefetch;
    s32 history1;
    s32 history2;
    u8 attack_index;
    u8 decay_index;
    u8 sustain_index;
};

struct SoundMixerState {
    s32 output_rate;
    u8 stereo;
    u8 mute;
    u32 noise_lfsr;
    s32 rate_factor;     // 0x8000000 / output_rate
    s16 master_left;
    s16 master_right;
    s16 echo_left;
    s16 echo_right;
    s32 echo_voices;     // effective echo mask; 0 = echo off
    s32 echo_feedback;
    s32 echo_position;
    s32 echo_length;
    s32 echo_write;
    s32 eon;
    s32 pmon;
    s32 spare[3];
    SoundVoice voices[8];
};

constexpr s32 kMixMaxValues = 1764;             // 44100 Hz, 50 frames, stereo
constexpr s32 kEchoRingSlots = 96000 / 4;

extern SoundMixerState g_sound_mixer;
extern s32 sdsp_mix_accumulator[kMixMaxValues];
extern s32 sdsp_echo_accumulator[kMixMaxValues];
extern s32 sdsp_echo_ring[kEchoRingSlots];
extern s32 sdsp_fir_taps[8];
struct FirHistory {
    s32 index;
    s32 slots[16];
};
extern FirHistory sdsp_fir_history;
extern u8 sdsp_fir_bypass;
extern s32 sdsp_modulation_buffer[kMixMaxValues];
extern s32 sdsp_volume_words[4];  // master L, master R, echo L, echo R
extern s32 sdsp_noise_frequency;
extern u8 sdsp_pending_key_on;
extern u8 sdsp_deferred_key_on;
extern const s32 sdsp_noise_rates[32];

// ---- Mixer ----------------------------------------------------------------

void sdsp_init();
void sdsp_set_output_rate(s32 rate);
void sdsp_reset_voices(int clear_volumes);
void sdsp_mix_frame(s16* buffer, s32 count);
void sdsp_mix(s16* buffer, s32 count, s32 offset);
void sdsp_after_load();
void sdsp_configure_echo(u32 edl);

// ---- Registers and voice control ------------------------------------------

void sdsp_write_register(u8 value);
u8 sdsp_read_register();
void sdsp_voice_key_on(u32 x);
void sdsp_voice_key_off(u32 x);
void sdsp_voice_end(u32 x, SoundVoice* voice);
void sdsp_voice_decode_envelope(u32 x, u8 gain, u8 adsr1, u8 adsr2);
int sdsp_voice_change_mode(u32 x, s32 mode);
// Rate kinds for sdsp_voice_set_rate.
enum EnvelopeRateKind : s32 {
    RateAttack = 0, RateDecay = 1, RateSustain = 2, RateIncrease = 3,
    RateDecrease = 4, RateRelease = 5,
};
void sdsp_voice_set_rate(SoundVoice* voice, s32 time, s32 direction, s32 target, s32 kind);
void sdsp_voice_set_rate_at(u32 x, s32 time, s32 direction, s32 target, s32 kind);
void sdsp_voice_set_level(u32 x, s32 level);
void sdsp_voice_write_pitch(u32 x, s32 frequency);
void sdsp_voice_set_pitch(u32 x, s32 frequency);
void sdsp_voice_set_volume(u32 x, s32 left, s32 right);
void sdsp_set_master_volume(s32 left, s32 right);
void sdsp_set_echo_volume(s32 left, s32 right);
void sdsp_set_echo_write(s32 enable);
void sdsp_set_echo_voices(s32 mask);
void sdsp_set_fir_tap(u32 k, u8 value);
u8* sdsp_sample_directory_entry(u32 n);
void sdsp_decode_brr_block(SoundVoice* voice);
void sdsp_empty_hook(s32 a, s32 b);
