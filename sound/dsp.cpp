// Sound DSP registers and voice control: what each register write does to
// the mixer, key-on/key-off, ADSR/GAIN envelopes, pitch, echo set-up, FIR
// taps, the sample directory and the BRR block decoder.
#include "sound/dsp.h"

#include <cstdlib>
#include <cstring>

#include "sound/spc.h"

// Applies sound register writes to the mixer state and decodes the sample blocks that voices play.
// sdsp_write_register takes the register number from RAM at 0xF2, stores the value and passes it
// to the voice, echo, filter or key handlers, which read related registers back from the same
// array. Key-on resets a voice, finds its sample through the directory and starts its envelope;
// sdsp_decode_brr_block then turns one block at a time into 16 samples. The envelope tables must
// be built for the output rate before voices get useful envelope steps.
SoundMixerState g_sound_mixer;
s32 sdsp_mix_accumulator[kMixMaxValues];
s32 sdsp_echo_accumulator[kMixMaxValues];
s32 sdsp_echo_ring[kEchoRingSlots];
s32 sdsp_fir_taps[8];
FirHistory sdsp_fir_history;
u8 sdsp_fir_bypass;
s32 sdsp_modulation_buffer[kMixMaxValues];
// Order is master left, master right, echo left, echo right.
s32 sdsp_volume_words[4];
s32 sdsp_noise_frequency;
// Voices whose key-on waits for their key-off bit to be cleared; write_kof starts them.
u8 sdsp_pending_key_on;
// Key-ons that arrived while the voice's key-off bit was set. They reach the pending set at a
// later register write, through move_deferred_key_ons.
u8 sdsp_deferred_key_on;

// ---- Envelope tables ----------------------------------------------------------

static const s32 kAttackTimes[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                                     96,   64,   40,   24,   16,  10,  6,   1};
static const s32 kDecayTimes[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
// The -1 in row 0 means the level holds: its table row stays 0 and sdsp_voice_set_rate sets the
// direction to 0.
static const s32 kSustainTimes[32] = {-1,   38000, 28000, 24000, 19000, 14000, 12000, 9400,
                                      7100, 5900,  4700,  3500,  2900,  2400,  1800,  1500,
                                      1200, 880,   740,   590,   440,   370,   290,   220,
                                      180,  150,   110,   92,    74,    55,    37,    18};
static const s32 kIncreaseTimes[32] = {-1,  4100, 3100, 2600, 2000, 1500, 1300, 1000,
                                       770, 640,  510,  380,  320,  260,  190,  160,
                                       130, 96,   80,   64,   48,   40,   32,   24,
                                       20,  16,   12,   10,   8,    6,    4,    2};
// Indexed by the low five bits of the FLG register; a noise voice uses the entry as its frequency
// in place of its own pitch.
const s32 sdsp_noise_rates[32] = {0,    16,   21,   25,   31,   42,   50,    63,
                                  84,   100,  125,  167,  200,  250,  333,   400,
                                  500,  667,  800,  1000, 1300, 1600, 2000,  2700,
                                  3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};
// One numerator per envelope state. State 0 has 0, so its column in the step tables is 0 whatever
// the row.
static const s32 kStateSteps[10] = {0, 64, 619, 619, 128, 1, 64, 55, 64, 619};

// Per output rate: 16.16 envelope phase per output sample, [row][state].
static u32 g_attack_steps[16][10];
static u32 g_decay_steps[8][10];
static u32 g_sustain_steps[32][10];
static u32 g_increase_steps[32][10];
static u32 g_decrease_steps[32][10];
static u32 g_release_steps[1][10];

// Rows with a negative or zero period ("never") stay 0 instead of dividing.
static void build_rows(u32 (*table)[10], const s32* times, int rows, bool halve, s32 rate) {
    for (int r = 0; r < rows; r++) {
        s64 t = times[r];
        // Halving -1 truncates to 0, which the divisor test below still treats as never.
        if (halve) t /= 2;
        for (int s = 0; s < 10; s++) {
            s64 divisor = t * rate;
            // The constant is 65536 * 1000, so times count as milliseconds. With time 8, rate
            // 32000 and a numerator of 64 the result is 64 * 65536000 / 256000 = 16384, a quarter
            // in 16.16. The 64-bit arithmetic is needed because the product exceeds 32 bits.
            table[r][s] = divisor > 0 ? static_cast<u32>(kStateSteps[s] * 65536000LL / divisor) : 0;
        }
    }
}

void sdsp_build_envelope_tables(s32 rate) {
    static const s32 kRelease[1] = {8};
    build_rows(g_attack_steps, kAttackTimes, 16, false, rate);
    build_rows(g_decay_steps, kDecayTimes, 8, false, rate);
    build_rows(g_sustain_steps, kSustainTimes, 32, false, rate);
    build_rows(g_increase_steps, kIncreaseTimes, 32, false, rate);
    // Built from halved sustain times, matching the halved time that the exponential decrease
    // passes to sdsp_voice_set_rate.
    build_rows(g_decrease_steps, kSustainTimes, 32, true, rate);
    build_rows(g_release_steps, kRelease, 1, false, rate);
}

// ---- Helpers ------------------------------------------------------------------

static inline u8* regs() { return g_spc_io.dsp_registers; }
// The voice number is the high nibble of the address, so register 5 of voice 3 is 0x35.
static inline u8 voice_reg(u32 x, u32 r) { return regs()[(x << 4) | r]; }
static inline SoundVoice* voice_at(u32 x) { return &g_sound_mixer.voices[x & 7]; }
static inline u32 voice_index(const SoundVoice* v) {
    return static_cast<u32>(v - g_sound_mixer.voices) & 7;
}
static inline s32 signed_byte(u8 v) { return static_cast<s8>(v); }

// Caches level times volume and has to be called again after either changes. Level 127 with volume
// 127 gives 16129 / 128 = 126; negative volumes truncate towards zero as well.
static void update_outputs(SoundVoice* v) {
    v->out_left = static_cast<s16>(v->level * v->volume_left / 128);
    v->out_right = static_cast<s16>(v->level * v->volume_right / 128);
}

// ---- Voice control --------------------------------------------------------------

void sdsp_voice_set_rate(SoundVoice* v, s32 time, s32 direction, s32 target, s32 kind) {
    v->target = static_cast<s16>(target);
    if (time == -1 || time == 0) {
        v->env_step = 0;
        // A time of -1 also drops the direction, while a time of 0 keeps the one passed in.
        v->direction = time == -1 ? 0 : direction;
        return;
    }
    v->direction = direction;
    if (!g_sound_mixer.output_rate) return;
    u32 state = static_cast<u32>(v->state);
    if (state > 9) state = 0;
    // The gain row is read from the register, not passed in, so a new GAIN value must be stored
    // before this is called.
    u32 gain_row = voice_reg(voice_index(v), DspGain) & 0x1F;
    switch (kind) {
    case RateAttack: v->env_step = g_attack_steps[v->attack_index & 15][state]; break;
    case RateDecay: v->env_step = g_decay_steps[v->decay_index & 7][state]; break;
    case RateSustain: v->env_step = g_sustain_steps[v->sustain_index & 31][state]; break;
    case RateIncrease: v->env_step = g_increase_steps[gain_row][state]; break;
    case RateDecrease: v->env_step = g_decrease_steps[gain_row][state]; break;
    default: v->env_step = g_release_steps[0][state]; break;
    }
}

void sdsp_voice_set_rate_at(u32 x, s32 time, s32 direction, s32 target, s32 kind) {
    sdsp_voice_set_rate(voice_at(x), time, direction, target, kind);
}

// Ends a voice at once, with no release: both key bits are cleared and the voice's ENDX bit is
// raised.
void sdsp_voice_end(u32 x, SoundVoice* v) {
    x &= 7;
    v->mode = v->state = EnvSilent;
    g_spc_io.keyed_voices &= ~(1u << x);
    regs()[DspKon] &= ~(1u << x);
    regs()[DspKof] &= ~(1u << x);
    regs()[DspEndx] |= 1u << x;
}

void sdsp_voice_set_level(u32 x, s32 level) {
    SoundVoice* v = voice_at(x);
    // The level sits in the top byte of the fine value, so it must stay within 0 to 127 to keep
    // that value positive.
    v->level_fine = level << 24;
    v->level = level;
    update_outputs(v);
    // Reaching 0 ends a sounding voice. Direct gain is exempt, since there 0 is just a level that
    // a later GAIN write may raise.
    if (level == 0 && v->state != EnvSilent && v->state != EnvDirect) sdsp_voice_end(x, v);
}

// Mode 1 (ADSR) is accepted only from mode 0 or 1, and a releasing voice refuses the gain modes,
// so a register write cannot revive it. Key-on sets the mode to 0 first to get past these checks.
// Returns 0 and changes nothing when refused.
int sdsp_voice_change_mode(u32 x, s32 mode) {
    SoundVoice* v = voice_at(x);
    bool allowed = false;
    if (mode == 1)
        allowed = v->mode <= 1;
    else if (mode == EnvRelease)
        allowed = v->mode != 0;
    else if (mode >= EnvDirect && mode <= EnvExpDown)
        allowed = v->mode != EnvRelease;
    if (!allowed) return 0;
    v->mode = mode;
    // A silent voice records the mode but stays silent; key-on moves its state on afterwards.
    if (mode >= EnvDirect && v->state != EnvSilent) v->state = mode;
    return 1;
}

// Bit 7 of adsr1 selects ADSR and makes gain irrelevant. Otherwise a clear bit 7 of gain sets a
// fixed level, and bits 6 and 5 choose the kind of ramp. A refused mode change leaves the voice's
// settings as they were.
void sdsp_voice_decode_envelope(u32 x, u8 gain, u8 adsr1, u8 adsr2) {
    SoundVoice* v = voice_at(x);
    if (adsr1 & 0x80) {
        if (!sdsp_voice_change_mode(x, 1)) return;
        v->attack_index = adsr1 & 0x0F;
        v->decay_index = (adsr1 >> 4) & 7;
        v->sustain_index = adsr2 & 0x1F;
        s32 attack = kAttackTimes[v->attack_index];
        // The fastest attack, index 15, becomes 0, which key-on takes as no attack phase at all.
        v->attack_time = attack == 1 ? 0 : attack;
        v->decay_time = kDecayTimes[v->decay_index];
        v->sustain_time = kSustainTimes[v->sustain_index];
        v->spare = 8;
        // Ranges from 1 to 8 eighths of full level; 8 means there is nothing to decay.
        v->sustain_steps = (adsr2 >> 5) + 1;
        // Only the phase now running gets a new rate; the stored times serve the phases still to
        // come.
        switch (v->state) {
        case EnvAttack: sdsp_voice_set_rate(v, v->attack_time, 1, 127, RateAttack); break;
        case EnvDecay:
            // Same target as key-on computes from sustain_steps: a field of 3 gives (381 + 127) >>
            // 3 = 63.
            sdsp_voice_set_rate(v, v->decay_time, -1, ((adsr2 >> 5) * 127 + 127) >> 3, RateDecay);
            break;
        case EnvSustain: sdsp_voice_set_rate(v, v->sustain_time, -1, 0, RateSustain); break;
        default: break;
        }
    } else if (!(gain & 0x80)) {
        if (!sdsp_voice_change_mode(x, EnvDirect)) return;
        sdsp_voice_set_rate(v, 0, 0, 0, RateIncrease);
        // The mode change above has already put a sounding voice into the direct state, so a level
        // of 0 does not end it.
        sdsp_voice_set_level(x, gain & 0x7F);
    } else if (gain & 0x40) {
        if (!sdsp_voice_change_mode(x, (gain & 0x20) ? EnvBentUp : EnvLinearUp)) return;
        sdsp_voice_set_rate(v, kIncreaseTimes[gain & 0x1F], 1, 127, RateIncrease);
    } else if (gain & 0x20) {
        if (!sdsp_voice_change_mode(x, EnvExpDown)) return;
        sdsp_voice_set_rate(v, kSustainTimes[gain & 0x1F] / 2, -1, 0, RateDecrease);
    } else {
        if (!sdsp_voice_change_mode(x, EnvLinearDown)) return;
        sdsp_voice_set_rate(v, kIncreaseTimes[gain & 0x1F], -1, 0, RateIncrease);
    }
}

u8* sdsp_sample_directory_entry(u32 n) {
    // Entries are four bytes long, starting at page DIR: DIR 0x40 with sample 5 gives 0x4014. The
    // mask wraps the address within 64 KB and keeps it aligned to an entry.
    return g_spc.ram + ((n * 4 + regs()[DspDir] * 256) & 0xFFFC);
}

// Derives the step without touching the stored frequency, so a voice that leaves noise can get its
// own pitch back at key-on. With no output rate the old step stays.
void sdsp_voice_set_pitch(u32 x, s32 frequency) {
    SoundVoice* v = voice_at(x);
    if (!g_sound_mixer.output_rate) return;
    if (v->noise) frequency = sdsp_noise_rates[regs()[DspFlg] & 0x1F];
    if (frequency < 0) frequency = 0;
    // The product is unsigned and wraps at 32 bits, so frequency and rate factor must be small
    // enough together.
    v->step = (static_cast<u32>(frequency) * static_cast<u32>(g_sound_mixer.rate_factor)) >> 11;
}

void sdsp_voice_write_pitch(u32 x, s32 frequency) {
    voice_at(x)->frequency = frequency;
    sdsp_voice_set_pitch(x, frequency);
}

// Restarts a voice from its registers. The envelope is decoded twice: first to fill in mode and
// times while the voice is still silent, then again once the state is set, because the step
// depends on the state.
void sdsp_voice_key_on(u32 x) {
    x &= 7;
    SoundVoice* v = voice_at(x);
    v->prefetch = 0;
    v->mode = 0;
    v->level = 0;
    v->level_fine = 0;
    v->state = EnvSilent;
    sdsp_voice_decode_envelope(x, voice_reg(x, DspGain), voice_reg(x, DspAdsr1), voice_reg(x, DspAdsr2));
    v->source = voice_reg(x, DspSrcn);
    // Must precede the pitch call, which picks the noise rate or the voice's own frequency by this
    // flag.
    v->noise = (regs()[DspNon] >> x) & 1;
    sdsp_voice_set_pitch(x, v->frequency);
    const u8* entry = sdsp_sample_directory_entry(v->source);
    // The first two bytes of the entry are the start address, low byte first.
    v->block_address = entry[0] | (entry[1] << 8);
    v->decoded_ptr = v->decoded;
    v->need_block = 1;
    v->block_end = 0;
    v->loop = 0;
    // The block filters predict from the last two samples, so leftovers of the previous sound
    // would colour the new one.
    v->history1 = v->history2 = 0;
    v->block_index = 0;
    v->env_phase = 0;
    if (v->mode == 1) {
        if (v->attack_time != 0) {
            v->state = EnvAttack;
            v->level = 0;
            v->out_left = v->out_right = 0;
            sdsp_voice_set_rate(v, v->attack_time, 1, 127, RateAttack);
        } else {
            // A sustain of 8 eighths equals the starting level of 127, so the decay phase is
            // skipped.
            if (v->decay_time != 0 && v->sustain_steps != 8) {
                v->state = EnvDecay;
                v->level = 127;
                sdsp_voice_set_rate(v, v->decay_time, -1, (v->sustain_steps * 127) >> 3, RateDecay);
            } else {
                v->state = EnvSustain;
                v->level = (v->sustain_steps * 127) >> 3;
                sdsp_voice_set_rate(v, v->sustain_time, -1, 0, RateSustain);
            }
            update_outputs(v);
        }
    } else if (v->mode >= EnvDirect && v->mode <= EnvExpDown) {
        v->state = v->mode;
    }
    v->level_fine = v->level << 24;
    // Now that the state is set, this picks the step for that state and, for direct gain, applies
    // the level again.
    sdsp_voice_decode_envelope(x, voice_reg(x, DspGain), voice_reg(x, DspAdsr1), voice_reg(x, DspAdsr2));
}

void sdsp_voice_key_off(u32 x) {
    SoundVoice* v = voice_at(x);
    if (v->state == EnvSilent) return;
    // The release state has to be in place before the rate is set, as it selects the column. The 8
    // passed next only has to be a running time; it matches the period the release table was built
    // with.
    v->mode = v->state = EnvRelease;
    sdsp_voice_set_rate(v, 8, -1, 0, RateRelease);
}

// In mono the left value carries both channels as the mean of their magnitudes, so opposite signs
// do not cancel: -64 and 32 give 48.
static s32 mono_or_left(s32 left, s32 right) {
    return g_sound_mixer.stereo ? left : (abs(left) + abs(right)) / 2;
}

void sdsp_voice_set_volume(u32 x, s32 left, s32 right) {
    SoundVoice* v = voice_at(x);
    v->volume_left = static_cast<s16>(mono_or_left(left, right));
    v->volume_right = static_cast<s16>(right);
    update_outputs(v);
}

void sdsp_set_master_volume(s32 left, s32 right) {
    left = mono_or_left(left, right);
    g_sound_mixer.master_left = static_cast<s16>(left);
    g_sound_mixer.master_right = static_cast<s16>(right);
    sdsp_volume_words[0] = left;
    sdsp_volume_words[1] = right;
}

void sdsp_set_echo_volume(s32 left, s32 right) {
    left = mono_or_left(left, right);
    g_sound_mixer.echo_left = static_cast<s16>(left);
    g_sound_mixer.echo_right = static_cast<s16>(right);
    sdsp_volume_words[2] = left;
    sdsp_volume_words[3] = right;
}

// The second half of the echo configuration: the effective voice mask.
static void apply_echo_mask(s32 mask) {
    SoundMixerState& m = g_sound_mixer;
    s32 voices = m.echo_write ? (mask & 0xFF) : 0;
    // Going from no echo voices to some clears the ring and the filter history, so an old echo is
    // not heard again.
    if (voices && !m.echo_voices) {
        memset(sdsp_echo_ring, 0, sizeof sdsp_echo_ring);
        memset(&sdsp_fir_history, 0, sizeof sdsp_fir_history);
    }
    m.echo_voices = voices;
    for (u32 x = 0; x < 8; x++)
        m.voices[x].echo_target = (voices >> x) & 1 ? sdsp_echo_accumulator : nullptr;
}

// Sets the ring length from the delay and then reapplies the voice mask. Each delay unit is 1/64
// second: at rate 32000 a delay of 4 gives 2000 slots, or 4000 in stereo, if the ring is that
// large.
void sdsp_configure_echo(u32 edl) {
    SoundMixerState& m = g_sound_mixer;
    s64 length = (static_cast<s64>(m.output_rate > 0 ? m.output_rate : 0) * 512 * (edl & 0x0F)) >> 15;
    if (m.stereo) length *= 2;
    // The ring is fixed storage: a length past it is cut, kept even in stereo.
    if (length > kEchoRingSlots) length = m.stereo ? (kEchoRingSlots & ~1) : kEchoRingSlots;
    m.echo_length = static_cast<s32>(length);
    if (m.echo_length > 0) {
        if (m.echo_position < 0) m.echo_position = 0;
        // A shorter ring may leave the position past its end; in stereo it must also stay even so
        // that left and right keep their places.
        m.echo_position %= m.echo_length;
        if (m.stereo) m.echo_position &= ~1;
    } else {
        m.echo_position = 0;
    }
    // Taken from the register, so turning echo writes back on restores the voices that
    // apply_echo_mask had dropped.
    m.eon = regs()[DspEon];
    apply_echo_mask(m.eon);
}

void sdsp_set_echo_voices(s32 mask) {
    g_sound_mixer.eon = mask;
    apply_echo_mask(mask);
}

void sdsp_set_echo_write(s32 enable) {
    g_sound_mixer.echo_write = enable ? 1 : 0;
    sdsp_configure_echo(regs()[DspEdl] & 0x0F);
}

void sdsp_set_fir_tap(u32 k, u8 value) {
    sdsp_fir_taps[k & 7] = signed_byte(value);
    bool rest_zero = true;
    for (int i = 1; i < 8; i++) rest_zero = rest_zero && sdsp_fir_taps[i] == 0;
    // Holds when taps 1 to 7 are zero and tap 0 is 0 or 127. It is worked out over all taps again
    // after each change.
    sdsp_fir_bypass = rest_zero && (sdsp_fir_taps[0] == 0 || sdsp_fir_taps[0] == 127);
}

void sdsp_empty_hook(s32, s32) {}

// ---- BRR ------------------------------------------------------------------------

// Filter arithmetic wraps at 32 bits (unsigned), so hostile sample data
// cannot overflow a signed integer; stored samples keep the low 16 bits.
void sdsp_decode_brr_block(SoundVoice* v) {
    u32 a = static_cast<u32>(v->block_address);
    // A block is a header and eight data bytes, so the highest start accepted, 0xFFF6, reads up to
    // 0xFFFE. A later start yields silence and an end without loop.
    if (a > 0xFFF6) {
        v->block_end = 1;
        v->loop = 0;
        memset(v->decoded, 0, sizeof v->decoded);
        return;
    }
    const u8* block = g_spc.ram + a;
    u8 h = block[0];
    v->block_end = h & 1;
    // The loop flag counts only in an end block; other blocks leave the earlier value alone.
    if (v->block_end) v->loop = (h >> 1) & 1;
    u32 filter = (h >> 2) & 3;
    u32 shift = h >> 4;
    s32 prev1 = v->history1, prev2 = v->history2;
    for (int i = 0; i < 16; i++) {
        u8 byte = block[1 + (i >> 1)];
        // The high nibble comes first, and values from 8 to 15 stand for -8 to -1.
        s32 n = (i & 1) ? (byte & 0x0F) : (byte >> 4);
        if (n & 8) n -= 16;
        u32 s = static_cast<u32>(n * (1 << shift));
        s32 p1 = static_cast<s16>(prev1);
        s32 p2 = static_cast<s16>(prev2);
        // The history may be wider than 16 bits. p1 and p2 are cut to 16, while q keeps the full
        // value with its two low bits cleared; the filters depend on which one they use.
        s32 q = prev1 & ~3;
        switch (filter) {
        // Adds 15/16 of the previous sample: 1600 contributes 1600 - 100 = 1500.
        case 1: s += static_cast<u32>(p1) - static_cast<u32>(p1 >> 4); break;
        case 2:
            // Roughly 61/32 of the previous sample minus 15/16 of the one before.
            s += 2u * static_cast<u32>(q) - static_cast<u32>(q >> 5) - static_cast<u32>(q >> 4) -
                 static_cast<u32>(p2) + static_cast<u32>(p2 >> 4);
            break;
        case 3:
            // Roughly 115/64 of the previous sample minus 13/16 of the one before.
            s += 2u * static_cast<u32>(q) - static_cast<u32>(q >> 3) - static_cast<u32>(q >> 4) -
                 static_cast<u32>(p1 >> 6) - static_cast<u32>(p2) + static_cast<u32>(p2 >> 3) +
                 static_cast<u32>(p2 >> 4);
            break;
        default: break;
        }
        s32 r = static_cast<s32>(s);
        v->decoded[i] = static_cast<s16>(r);
        prev2 = prev1;
        // Filters 1 to 3 carry the uncut result forward, so later samples can differ from what the
        // stored 16-bit values alone would predict.
        prev1 = filter == 0 ? static_cast<s16>(r) : r;
    }
    v->history1 = prev1;
    v->history2 = prev2;
    v->block_address = static_cast<s32>(a + 9);
}

// ---- Registers ------------------------------------------------------------------

static void move_deferred_key_ons() {
    sdsp_pending_key_on |= sdsp_deferred_key_on;
    sdsp_deferred_key_on = 0;
}

static void write_kon(u8 value) {
    u8* r = regs();
    for (u32 x = 0; x < 8; x++) {
        u8 bit = static_cast<u8>(1u << x);
        if (!(value & bit)) continue;
        if (r[DspKof] & bit) {
            sdsp_deferred_key_on |= bit;
        } else {
            // Starting now cancels any waiting key-on, so a later KOF write does not start the
            // voice a second time.
            sdsp_pending_key_on &= ~bit;
            r[DspEndx] &= ~bit;
            g_spc_io.keyed_voices |= bit;
            sdsp_voice_key_on(x);
        }
    }
}

// A set bit releases a keyed voice; a clear bit starts a pending one. For example, KON 1 while KOF
// is 1 is deferred, the next ordinary write makes it pending, and KOF 0 then starts voice 0.
static void write_kof(u8 value) {
    u8* r = regs();
    for (u32 x = 0; x < 8; x++) {
        u8 bit = static_cast<u8>(1u << x);
        if ((value & bit) && (g_spc_io.keyed_voices & bit)) {
            g_spc_io.keyed_voices &= ~bit;
            r[DspKon] &= ~bit;
            sdsp_pending_key_on &= ~bit;
            sdsp_voice_key_off(x);
        } else if (!(value & bit) && (sdsp_pending_key_on & bit)) {
            sdsp_pending_key_on &= ~bit;
            g_spc_io.keyed_voices |= bit;
            r[DspEndx] &= ~bit;
            r[DspKof] &= ~bit;
            sdsp_voice_key_on(x);
        }
    }
    r[DspKof] = value;
}

static void write_flg(u8 value) {
    u8* r = regs();
    // Bit 7 resets and returns, so the mute and noise bits of the same value are not applied.
    if (value & 0x80) {
        r[DspKon] = r[DspKof] = r[DspEndx] = 0;
        sdsp_set_echo_write(0);
        sdsp_reset_voices(0);
        return;
    }
    sdsp_set_echo_write(!(value & 0x20));
    g_sound_mixer.mute = (value >> 6) & 1;
    sdsp_noise_frequency = sdsp_noise_rates[value & 0x1F];
    // Noise voices take their rate from the FLG register, which the caller has already stored.
    for (u32 x = 0; x < 8; x++)
        if (g_sound_mixer.voices[x].noise) sdsp_voice_set_pitch(x, sdsp_noise_frequency);
}

void sdsp_write_register(u8 value) {
    u32 reg = g_spc.ram[0xF2];
    // A register number of 0x80 or more stores nothing but still moves the deferred key-ons.
    if (reg & 0x80) {
        move_deferred_key_ons();
        return;
    }
    u8* r = regs();
    if (reg == DspKon) {
        if (value) write_kon(value);
        return;
    }
    if (reg == DspKof) {
        write_kof(value);
        return;
    }
    // Kept so that rewriting the same value can skip work in the cases that compare it.
    u8 old = r[reg];
    r[reg] = value;
    u32 x = reg >> 4;
    switch (reg & 0x0F) {
    case DspVolL:
    case DspVolR:
        sdsp_voice_set_volume(x, signed_byte(voice_reg(x, DspVolL)), signed_byte(voice_reg(x, DspVolR)));
        break;
    case DspPitchL:
    case DspPitchH: {
        u32 p = ((voice_reg(x, DspPitchH) << 8) | voice_reg(x, DspPitchL)) & 0x3FFF;
        // The 14-bit pitch is a ratio with 0x1000 as one: 0x1000 gives 32000 and 0x0800 gives
        // 16000. The largest product still fits in 32 bits.
        sdsp_voice_write_pitch(x, static_cast<s32>((p * 32000) >> 12));
        break;
    }
    case DspAdsr1:
    case DspAdsr2:
    case DspGain:
        if (old != value)
            sdsp_voice_decode_envelope(x, voice_reg(x, DspGain), voice_reg(x, DspAdsr1), voice_reg(x, DspAdsr2));
        break;
    // The high nibble is the tap number here, so 0x3F sets tap 3.
    case 0x0F: sdsp_set_fir_tap(x, value); break;
    default:
        switch (reg) {
        case DspMvolL:
        case DspMvolR:
            if (old != value) sdsp_set_master_volume(signed_byte(r[DspMvolL]), signed_byte(r[DspMvolR]));
            break;
        case DspEvolL:
        case DspEvolR:
            if (old != value) sdsp_set_echo_volume(signed_byte(r[DspEvolL]), signed_byte(r[DspEvolR]));
            break;
        case DspEfb: g_sound_mixer.echo_feedback = signed_byte(value); break;
        case DspPmon:
            // Bit 0 is dropped because voice 0 has no voice before it to modulate it.
            if (old != value) g_sound_mixer.pmon = value & 0xFE;
            break;
        case DspNon:
            // Changes the flags only; a voice's step follows at its next pitch write or key-on, or
            // at an FLG write if it is now noise.
            if (old != value)
                for (u32 v = 0; v < 8; v++) g_sound_mixer.voices[v].noise = (value >> v) & 1;
            break;
        case DspEon:
            if (old != value) sdsp_set_echo_voices(value);
            break;
        case DspEdl: sdsp_configure_echo(value & 0x0F); break;
        case DspFlg: write_flg(value); break;
        // Writing any value clears all the end flags.
        case DspEndx: r[DspEndx] = 0; break;
        default: break;
        }
        break;
    }
    move_deferred_key_ons();
}

u8 sdsp_read_register() {
    // Bit 7 is ignored for reads, so 0x80 to 0xFF mirror the lower half and the voice number stays
    // below 8.
    u32 reg = g_spc.ram[0xF2] & 0x7F;
    switch (reg & 0x0F) {
    case DspEnvx: return 0;
    case DspOutx: {
        const SoundVoice& v = g_sound_mixer.voices[reg >> 4];
        if (v.state == EnvSilent) return 0;
        u16 s = static_cast<u16>(v.sample);
        return static_cast<u8>((s & 0xFF) | (s >> 8));
    }
    default: return regs()[reg];
    }
}
