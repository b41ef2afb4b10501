// The sound DSP mixer: one emulated frame of 16-bit samples per call, all
// integer arithmetic (16.16 positions and envelope phases).
#include <cstring>

#include "sound/dsp.h"
#include "sound/spc.h"

void sdsp_build_envelope_tables(s32 rate);

static inline s32 clamp16(s32 v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
// Takes the 64-bit sum of dry and echo signals, so the limit is applied before the value is
// narrowed to 32 bits.
static inline s32 clamp16_64(s64 v) {
    return static_cast<s32>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The clear_volumes block runs before the last lines, so the master volumes end at 127 with either
// argument. Mute stays on afterwards, and sdsp_mix writes zeros until something clears it.
void sdsp_reset_voices(int clear_volumes) {
    SoundMixerState& m = g_sound_mixer;
    for (SoundVoice& v : m.voices) {
        v.state = v.mode = v.noise = v.frequency = 0;
        v.position = v.loop = 0;
        v.level = v.level_fine = v.direction = 0;
        v.attack_index = v.decay_index = v.sustain_index = 0;
        v.volume_left = v.volume_right = v.target = 0;
        v.env_phase = v.env_step = 0;
        v.out_left = v.out_right = 0;
        v.attack_time = v.decay_time = v.sustain_time = v.spare = v.sustain_steps = 0;
        v.decoded_ptr = v.decoded;
    }
    m.echo_position = 0;
    m.echo_feedback = 0;
    // In stereo sdsp_mix rounds this length down to an even 0 and takes the path without echo.
    m.echo_length = 1;
    sdsp_fir_taps[0] = 127;
    for (int k = 1; k < 8; k++) sdsp_fir_taps[k] = 0;
    // The noise generator only shifts and XORs on a set top bit, so a seed of 0 would stay 0 for
    // good.
    m.noise_lfsr = 1;
    m.mute = 1;
    if (clear_volumes) {
        sdsp_noise_frequency = 0;
        m.master_left = m.master_right = m.echo_left = m.echo_right = 0;
        for (s32& w : sdsp_volume_words) w = 0;
        m.echo_voices = m.echo_write = m.eon = m.pmon = 0;
        m.spare[0] = m.spare[1] = m.spare[2] = 0;
        for (SoundVoice& v : m.voices) v.echo_target = nullptr;
    }
    // Bypass passes echo through unscaled; tap 0 at 127 with the rest 0 would give 127/128 of it.
    sdsp_fir_bypass = 1;
    m.master_left = m.master_right = 127;
    sdsp_volume_words[0] = sdsp_volume_words[1] = 127;
}

void sdsp_init() {
    g_sound_mixer.output_rate = 0;
    g_sound_mixer.stereo = 0;
    sdsp_reset_voices(1);
    g_sound_mixer.mute = 1;
}

// A rate of 0 or below is stored as 0 and skips the division and the tables, but echo and pitches
// are still set up again. At 44100 Hz rate_factor is 134217728 / 44100 = 3043.
void sdsp_set_output_rate(s32 rate) {
    SoundMixerState& m = g_sound_mixer;
    m.output_rate = rate > 0 ? rate : 0;
    if (m.output_rate) {
        m.rate_factor = 0x8000000 / m.output_rate;
        sdsp_build_envelope_tables(m.output_rate);
    }
    sdsp_configure_echo(g_spc_io.dsp_registers[DspEdl] & 0x0F);
    for (u32 x = 0; x < 8; x++) sdsp_voice_set_pitch(x, m.voices[x].frequency);
}

// Rebuilds what the mixer derives from the DSP registers and the loaded voice fields. The flag
// register's bit 5 disables echo writes, hence the inversion, and the feedback byte is signed:
// 0xFF becomes -1.
void sdsp_after_load() {
    SoundMixerState& m = g_sound_mixer;
    const u8* r = g_spc_io.dsp_registers;
    m.echo_write = !(r[DspFlg] & 0x20);
    m.eon = r[DspEon];
    sdsp_configure_echo(r[DspEdl] & 0x0F);
    m.echo_feedback = static_cast<s8>(r[DspEfb]);
    for (u32 k = 0; k < 8; k++) sdsp_set_fir_tap(k, r[(k << 4) | 0x0F]);
    for (u32 x = 0; x < 8; x++) {
        SoundVoice& v = m.voices[x];
        // Loaded values are untrusted: keep the level in its range.
        if (v.level < 0) v.level = 0;
        if (v.level > 127) v.level = 127;
        // Makes mix_voice decode a block before the first sample, which also replaces the zero
        // prefetch set below.
        v.need_block = 1;
        sdsp_voice_set_pitch(x, v.frequency);
        // Needs the clamped level: 127 << 24 is 0x7F000000, while 128 would reach the sign bit.
        v.level_fine = v.level << 24;
        v.history1 = v.saved_history[0];
        v.history2 = v.saved_history[1];
        v.prefetch = 0;
        v.decoded_ptr = v.decoded;
    }
    // sdsp_mix reads these words, not the 16-bit fields, so they must be refreshed together.
    sdsp_volume_words[0] = m.master_left;
    sdsp_volume_words[1] = m.master_right;
    sdsp_volume_words[2] = m.echo_left;
    sdsp_volume_words[3] = m.echo_right;
}

void sdsp_mix_frame(s16* buffer, s32 count) { sdsp_mix(buffer, count, 0); }

// One ×255/256 step of the exponential kinds.
static inline void exp_step(SoundVoice* v, u32 k) {
    // Shifting before multiplying keeps the product within 32 bits. From full level, 0x7F000000
    // becomes 0x7F0000 * 255 = 0x7E810000, which reads as level 126.
    for (u32 i = 0; i < k && v->level_fine > 0; i++) v->level_fine = (v->level_fine >> 8) * 255;
    v->level = v->level_fine >> 24;
}

// Advances the envelope by one output sample; returns false when the voice
// has ended.
static bool step_envelope(u32 n, SoundVoice* v) {
    // The whole part of the phase is the number of envelope steps due. Phase 0xC000 plus step
    // 0x8000 gives 0x14000: one step now, 0x4000 carried over. With no step due, out_left and
    // out_right keep their last values.
    v->env_phase += v->env_step;
    if (v->env_phase < 0x10000) return true;
    u32 k = v->env_phase >> 16;
    v->env_phase &= 0xFFFF;
    bool linear = false;
    switch (v->state) {
    case EnvAttack:
        // Two levels per step; 64 steps already exceed the full range, so the cap loses nothing
        // and keeps the sum small. From 0, step 63 reaches 126, which is snapped to 127.
        v->level += static_cast<s32>(2 * (k > 64 ? 64 : k));
        linear = true;
        if (v->level > 125) {
            v->level = 127;
            // With 8 steps the sustain level would be (8 * 127) >> 3 = 127, already reached, so
            // decay is skipped. With 4 steps decay aims at 508 >> 3 = 63.
            if (v->sustain_steps == 8) {
                v->state = EnvSustain;
                sdsp_voice_set_rate(v, v->sustain_time, -1, 0, RateSustain);
            } else {
                v->state = EnvDecay;
                sdsp_voice_set_rate(v, v->decay_time, -1, (v->sustain_steps * 127) >> 3, RateDecay);
            }
        }
        break;
    case EnvDecay:
        exp_step(v, k);
        if (v->level <= v->target) {
            if (v->level <= 0) {
                sdsp_voice_end(n, v);
                return false;
            }
            v->state = EnvSustain;
            sdsp_voice_set_rate(v, v->sustain_time, -1, 0, RateSustain);
        }
        break;
    case EnvSustain:
    case EnvExpDown:
        exp_step(v, k);
        if (v->level <= 0) {
            sdsp_voice_end(n, v);
            return false;
        }
        break;
    case EnvRelease: {
        // Linear fall of 0x7F0000, just under half a level, per step; from full the whole level
        // reads 0 after 254 steps. The product is 64-bit because a large k would overflow 32 bits.
        s64 fine = static_cast<s64>(v->level_fine) - static_cast<s64>(k) * 0x7F0000;
        v->level_fine = fine < 0 ? 0 : static_cast<s32>(fine);
        v->level = v->level_fine >> 24;
        if (v->level <= 0) {
            sdsp_voice_end(n, v);
            return false;
        }
        break;
    }
    case EnvDirect: sdsp_voice_set_rate(v, 0, 0, 0, RateIncrease); break;
    case EnvLinearUp:
    case EnvBentUp:
        // Above 94 the bent rise slows from 2 levels to about half a level per step, which needs
        // the fraction in level_fine.
        if (v->state == EnvBentUp && v->level > 94) {
            s64 fine = static_cast<s64>(v->level_fine) + static_cast<s64>(k) * 0x7F0000;
            v->level_fine = fine > 0x7F000000 ? 0x7F000000 : static_cast<s32>(fine);
            v->level = v->level_fine >> 24;
        } else {
            v->level += static_cast<s32>(2 * (k > 64 ? 64 : k));
            linear = true;
        }
        if (v->level > 125) {
            v->level = 127;
            v->level_fine = 0x7F000000;
            // With env_step at 0 the phase never reaches another whole step, so the level holds at
            // 127 while the voice remains in this state.
            v->mode = v->state = EnvDirect;
            v->env_step = 0;
            linear = false;
        }
        break;
    case EnvLinearDown:
        v->level -= static_cast<s32>(2 * (k > 64 ? 64 : k));
        if (v->level <= 0) {
            sdsp_voice_end(n, v);
            return false;
        }
        linear = true;
        break;
    default: break;
    }
    // States that moved the whole level reload level_fine here; otherwise a following decay or
    // release would continue from an outdated value.
    if (linear) v->level_fine = v->level << 24;
    v->out_left = static_cast<s16>(v->level * v->volume_left / 128);
    v->out_right = static_cast<s16>(v->level * v->volume_right / 128);
    return true;
}

// Moves the voice `k` whole samples on; returns false when the sample is over.
static bool advance_samples(u32 n, SoundVoice* v, u32 k) {
    // Output runs one fetch behind: the sample fetched by the previous move is played now, and the
    // one at the new index is kept for the next move.
    v->sample = v->prefetch;
    s64 index = static_cast<s64>(v->block_index) + k;
    // Catches the 0xFFFFFF end marker set below, so the last sample is held until the next move
    // and only then does the voice end. The 64-bit sum cannot wrap.
    if (index > 0xFFFFFE) {
        sdsp_voice_end(n, v);
        return false;
    }
    v->block_index = static_cast<s32>(index);
    bool stopped = false;
    // A block holds 16 samples, and a large step may cross several. Index 14 plus 5 gives 19: one
    // more block is decoded and index 3 is used.
    while (v->block_index > 15) {
        v->block_index -= 16;
        if (v->block_end) {
            if (v->loop) {
                v->block_end = 0;
                g_spc_io.dsp_registers[DspEndx] |= 1u << n;
                const u8* entry = sdsp_sample_directory_entry(v->source);
                // Bytes 2 and 3 of the directory entry hold the loop start, low byte first. It
                // must be set before the decode below.
                v->block_address = entry[2] | (entry[3] << 8);
            } else {
                v->block_index = 0xFFFFFF;
                v->prefetch = v->sample;
                stopped = true;
                break;
            }
        }
        sdsp_decode_brr_block(v);
    }
    if (!stopped) v->prefetch = v->decoded[v->block_index];
    // Noise replaces the sample only after the normal move, so a noise voice still walks its
    // blocks and ends with its sample. The generator is shared, so each noise voice advances it.
    if (v->noise) {
        SoundMixerState& m = g_sound_mixer;
        for (u32 i = 0; i < k && i < 64; i++) {
            m.noise_lfsr <<= 1;
            if (m.noise_lfsr & 0x80000000u) m.noise_lfsr ^= 0x40001;
        }
        s32 s = m.noise_lfsr & 0x7FFF;
        // Sign-extends 15 bits: 0x4000 becomes -16384 and 0x3FFF stays 16383.
        v->sample = static_cast<s16>((s & 0x4000) ? s - 0x8000 : s);
    }
    return true;
}

// Adds one voice into accumulators that sdsp_mix has cleared. Voices must be mixed in ascending
// order, because a modulated voice reads the buffer that the voice before it filled.
static void mix_voice(u32 n, s32 count, s32 stride, u32 modulated) {
    SoundVoice* v = &g_sound_mixer.voices[n];
    if (v->need_block) {
        sdsp_decode_brr_block(v);
        v->need_block = 0;
        v->sample = v->decoded[0];
        s32 index = static_cast<s32>(v->step >> 16);
        // Sample 0 plays first, so the next fetch must lie within 1 to 15 of this block. Step
        // 0x28000 gives 2; step 0x8000 gives 0, raised to 1.
        v->block_index = index < 1 ? 1 : (index > 15 ? 15 : index);
        v->prefetch = v->decoded[v->block_index];
    }
    s32 c_left = v->out_left * v->sample / 128;
    s32 c_right = v->out_right * v->sample / 128;
    bool is_modulated = (modulated >> n) & 1;
    bool modulates_next = (modulated >> (n + 1)) & 1;
    s32 frame = 0;
    for (s32 i = 0; i < count; i += stride, frame++) {
        u32 e = v->step;
        if (is_modulated) {
            u32 w = static_cast<u32>(sdsp_modulation_buffer[frame]);
            // Scales the step by the previous voice's level times sample. A value of 0 gives
            // factor 128, and 128 >> 7 leaves the step unchanged; 0x3F0000 gives 191, about 1.49
            // times the step.
            e = (v->step * (((w + 0x800000u) >> 16) & 0xFFFF)) >> 7;
        }
        bool alive = step_envelope(n, v);
        if (alive) {
            v->position += e;
            if (v->position >= 0x10000) {
                u32 k = v->position >> 16;
                v->position &= 0xFFFF;
                alive = advance_samples(n, v, k);
            }
        }
        if (!alive) {
            // A silent modulator leaves the next voice unmodulated.
            if (modulates_next)
                for (s32 f = frame; f < count / stride; f++) sdsp_modulation_buffer[f] = 0;
            return;
        }
        c_left = v->out_left * v->sample / 128;
        c_right = v->out_right * v->sample / 128;
        if (modulates_next) sdsp_modulation_buffer[frame] = v->level * v->sample;
        sdsp_mix_accumulator[i] += c_left;
        if (stride == 2) sdsp_mix_accumulator[i + 1] += c_right;
        if (v->echo_target) {
            v->echo_target[i] += c_left;
            if (stride == 2) v->echo_target[i + 1] += c_right;
        }
    }
}

// Stereo history interleaves left and right, so a stride of 2 stays on one channel and eight taps
// span all 16 slots. For h = 0, tap 1 reads slot 14.
static s32 fir(s32 h, s32 stride) {
    s64 sum = 0;
    for (s32 k = 0; k < 8; k++)
        sum += static_cast<s64>(sdsp_fir_taps[k]) * sdsp_fir_history.slots[(h - stride * k) & 15];
    return static_cast<s32>(sum / 128);
}

// Sums the voices into the accumulators, then applies master volume and echo. Here count and
// offset are in 16-bit values, not frames, so a stereo frame takes two.
void sdsp_mix(s16* buffer, s32 count, s32 offset) {
    SoundMixerState& m = g_sound_mixer;
    if (count <= 0) return;
    s16* out = buffer + offset;
    // The accumulators hold one frame at most; anything beyond is silence.
    s32 total = count;
    if (count > kMixMaxValues) count = kMixMaxValues;
    s32 stride = m.stereo ? 2 : 1;
    // An odd stereo count would make the i + 1 accesses run past the end; the dropped value is
    // zeroed by the last loop.
    if (stride == 2) count &= ~1;
    if (m.mute || count == 0) {
        memset(out, 0, sizeof(s16) * total);
        return;
    }
    memset(sdsp_mix_accumulator, 0, sizeof(s32) * count);
    if (m.echo_voices) memset(sdsp_echo_accumulator, 0, sizeof(s32) * count);
    // Noise voices are not modulated, and 0xFE drops voice 0, which has no predecessor. Bit 8 is
    // clear too, so voice 7 never fills the buffer.
    u32 modulated = static_cast<u32>(m.pmon) & ~static_cast<u32>(g_spc_io.dsp_registers[DspNon]) & 0xFE;
    for (u32 n = 0; n < 8; n++) {
        if (m.voices[n].state != EnvSilent) {
            mix_voice(n, count, stride, modulated);
        } else if ((modulated >> (n + 1)) & 1) {
            memset(sdsp_modulation_buffer, 0, sizeof(s32) * (count / stride));
        }
    }

    const s32 mvl = sdsp_volume_words[0], mvr = sdsp_volume_words[1];
    const s32 evl = sdsp_volume_words[2], evr = sdsp_volume_words[3];
    s32 length = m.echo_length;
    if (length > kEchoRingSlots) length = kEchoRingSlots;
    if (stride == 2) length &= ~1;
    if (m.echo_voices == 0 || length <= 0) {
        for (s32 i = 0; i < count; i += stride) {
            out[i] = static_cast<s16>(clamp16(mvl * sdsp_mix_accumulator[i] / 128));
            if (stride == 2) out[i + 1] = static_cast<s16>(clamp16(mvr * sdsp_mix_accumulator[i + 1] / 128));
        }
    } else {
        // The position is made valid for the current layout before use.
        s32 p = m.echo_position;
        if (p < 0 || p >= length) p = 0;
        if (stride == 2) p &= ~1;
        s32 h = sdsp_fir_history.index & 15;
        const s32 fb = m.echo_feedback;
        for (s32 i = 0; i < count; i += stride) {
            // The slot is read before it is overwritten, so a value returns after the whole ring:
            // length 4 in stereo delays by two frames.
            s32 in_l = sdsp_echo_ring[p];
            s32 f_l, f_r = 0;
            if (stride == 2) {
                s32 in_r = sdsp_echo_ring[p + 1];
                if (sdsp_fir_bypass) {
                    f_l = in_l;
                    f_r = in_r;
                } else {
                    sdsp_fir_history.slots[h & 15] = in_l;
                    sdsp_fir_history.slots[(h + 1) & 15] = in_r;
                    f_l = fir(h, 2);
                    f_r = fir(h + 1, 2);
                    h = (h + 2) & 15;
                }
                // The limit keeps the feedback loop from growing beyond 16 bits on repeated
                // passes.
                sdsp_echo_ring[p] = clamp16(sdsp_echo_accumulator[i] + fb * f_l / 128);
                sdsp_echo_ring[p + 1] = clamp16(sdsp_echo_accumulator[i + 1] + fb * f_r / 128);
                p += 2;
            } else {
                if (sdsp_fir_bypass) {
                    f_l = in_l;
                } else {
                    // Mono uses only slots 0 to 7 of the history, one per tap.
                    sdsp_fir_history.slots[h & 7] = in_l;
                    s64 sum = 0;
                    for (s32 k = 0; k < 8; k++)
                        sum += static_cast<s64>(sdsp_fir_taps[k]) * sdsp_fir_history.slots[(h - k) & 7];
                    f_l = static_cast<s32>(sum / 128);
                    h = (h + 1) & 7;
                }
                sdsp_echo_ring[p] = clamp16(sdsp_echo_accumulator[i] + fb * f_l / 128);
                p += 1;
            }
            if (p >= length) p = 0;
            // Dry and echo are summed before the limit, so opposite signs can cancel instead of
            // clipping separately.
            out[i] = static_cast<s16>(clamp16_64((static_cast<s64>(mvl) * sdsp_mix_accumulator[i] +
                                                  static_cast<s64>(evl) * f_l) / 128));
            if (stride == 2)
                out[i + 1] = static_cast<s16>(clamp16_64((static_cast<s64>(mvr) * sdsp_mix_accumulator[i + 1] +
                                                          static_cast<s64>(evr) * f_r) / 128));
        }
        // Saved so that the next call continues the delay and filter without a break.
        m.echo_position = p;
        sdsp_fir_history.index = h;
    }
    for (s32 i = count; i < total; i++) out[i] = 0;
}
