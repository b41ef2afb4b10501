#include "sound/dsp.h"

#include <cstring>

#include "sound/spc.h"

SoundMixerState g_sound_mixer;
s32 sdsp_mix_accumulator[kMixMaxValues];
s32 sdsp_echo_accumulator[kMixMaxValues];
s32 sdsp_echo_ring[kEchoRingSlots];
s32 sdsp_fir_taps[8];
FirHistory sdsp_fir_history;
u8 sdsp_fir_bypass;
s32 sdsp_modulation_buffer[kMixMaxValues];
s32 sdsp_volume_words[4];
s32 sdsp_noise_frequency;
u8 sdsp_pending_key_on;
u8 sdsp_deferred_key_on;

// Placeholder bodies until the DSP lands.
void sdsp_init() {}
void sdsp_set_output_rate(s32) {}
void sdsp_reset_voices(int) {}
void sdsp_mix_frame(s16* buffer, s32 count) { sdsp_mix(buffer, count, 0); }
void sdsp_mix(s16* buffer, s32 count, s32 offset) {
    if (count > 0) memset(buffer + offset, 0, sizeof(s16) * count);
}
void sdsp_after_load() {}
void sdsp_configure_echo(u32) {}
void sdsp_write_register(u8 value) {
    u8 reg = g_spc.ram[0xF2];
    if (reg < 0x80) g_spc_io.dsp_registers[reg] = value;
}
u8 sdsp_read_register() { return g_spc_io.dsp_registers[g_spc.ram[0xF2] & 0x7F]; }
void sdsp_set_echo_voices(s32) {}
