// Sound DSP: register effects, key-on/key-off deferral, envelopes against
// their closed forms, BRR blocks, echo impulse responses, hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "sound/dsp.h"
#include "sound/spc.h"

namespace {

// The sound state is global too, so SetUp builds it afresh for each test. Tests then work through
// registers and sound RAM, run the mixer for a chosen number of output values, and look at the
// voice and mixer records directly.
class Dsp : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&g_cpu, 0, sizeof g_cpu);
        core_settings_defaults(&g_settings);
        g_settings.core_select = 0;
        // The helpers write straight into g_spc.ram, so a failed allocation has to stop the test
        // here.
        ASSERT_EQ(spc_alloc_memory(), 1);
        sdsp_init();
        spc_reset();
        setup(32000, true);
    }
    // Stereo is set before the rate call, so what is worked out there sees the new layout.
    // RingPositionValidAfterLayoutChanges relies on this helper alone to bring the echo position
    // into line.
    static void setup(s32 rate, bool stereo) {
        g_sound_mixer.stereo = stereo ? 1 : 0;
        sdsp_set_output_rate(rate);
        g_sound_mixer.mute = 0;
    }
    // The register number is left in sound RAM at $F2, where the DSP code picks it up, and the
    // value is passed directly. r uses the same byte, so every access changes the selected
    // register.
    static void w(u32 reg, u8 value) {
        g_spc.ram[0xF2] = static_cast<u8>(reg);
        sdsp_write_register(value);
    }
    static u8 r(u32 reg) {
        g_spc.ram[0xF2] = static_cast<u8>(reg);
        return sdsp_read_register();
    }
    // Sample directory at $0200, entry n -> (start, loop).
    static void directory(u32 n, u32 start, u32 loop) {
        w(DspDir, 0x02);
        // An entry is four bytes, the start and then the loop address, each low byte first; entry
        // 1 begins at $0204.
        u8* e = g_spc.ram + 0x200 + n * 4;
        e[0] = start & 0xFF;
        e[1] = static_cast<u8>(start >> 8);
        e[2] = loop & 0xFF;
        e[3] = static_cast<u8>(loop >> 8);
    }
    // A block is one header byte and eight data bytes. Data left out is zeroed, so nothing from an
    // earlier block at the same address is decoded; more than eight bytes would run into the next
    // block.
    static void block(u32 at, u8 header, std::initializer_list<u8> data) {
        g_spc.ram[at] = header;
        int i = 1;
        for (u8 b : data) g_spc.ram[at + i++] = b;
        for (; i < 9; i++) g_spc.ram[at + i] = 0;
    }
    // A voice 0 that sounds at full volume from a silent looping sample.
    static void silent_voice(u8 adsr1, u8 adsr2, u8 gain) {
        directory(0, 0x1000, 0x1000);
        // Header 0x03 sets the end and loop flags, and the loop address is the block itself, so
        // the voice never runs out of sample and only its envelope can end it.
        block(0x1000, 0x03, {});
        w(0x00, 127);
        w(0x01, 127);
        w(0x02, 0x00);
        w(0x03, 0x10);
        w(0x04, 0);
        // Bit 7 of adsr1 chooses between the two envelope kinds: set, the ADSR values apply;
        // clear, gain does.
        w(0x05, adsr1);
        w(0x06, adsr2);
        w(0x07, gain);
        // Key-on comes last because it starts the voice from the directory, pitch and envelope
        // values already in place.
        w(DspKon, 0x01);
    }
    // values counts single outputs, so a stereo sample takes two. The work is split into calls of
    // at most 1200, each writing at its own offset: 2000 values become 1200 at offset 0 and 800 at
    // offset 1200.
    static std::vector<s16> mix(s32 values) {
        std::vector<s16> out(values);
        for (s32 at = 0; at < values; at += 1200) sdsp_mix(out.data(), std::min(1200, values - at), at);
        return out;
    }
    static SoundVoice& voice(int n) { return g_sound_mixer.voices[n]; }
};

TEST_F(Dsp, RegisterReadBack) {
    w(DspKon, 0x00);
    w(0x44, 0x12);  // SRCN of voice 4
    EXPECT_EQ(r(0x44), 0x12);
    silent_voice(0x00, 0x00, 0x7F);
    EXPECT_EQ(r(DspKon), 0x00) << "KON is not stored";
    w(DspEndx, 0xFF);
    EXPECT_EQ(r(DspEndx), 0x00);
    EXPECT_EQ(r(0x08), 0) << "ENVX reads 0";
    // The expected 0x36 equals 0x12 | 0x34, the high and low bytes of this sample ORed together.
    voice(0).sample = 0x1234;
    EXPECT_EQ(r(0x09), 0x36);
    EXPECT_EQ(r(0x19), 0) << "OUTX of a silent voice";
    // 0xC4 is 0x44 with bit 7 set, so the read returns the 0x12 stored at the start of the test,
    // not 0x55.
    w(0xC4, 0x55);
    EXPECT_EQ(r(0xC4), 0x12) << "$80-$FF read $00-$7F and store nothing";
}

// The step is the number of source samples per output sample in 16.16 fixed point. At 44100 Hz,
// 47546 / 65536 is about 0.7255, just under 32000 / 44100. Pitch is written again after each rate
// change, so the step checked belongs to that rate.
TEST_F(Dsp, PitchSteps) {
    const struct {
        s32 rate;
        u32 step;
    } cases[] = {{32000, 0xFFFB}, {44100, 47546}, {22050, 95093}};
    for (const auto& c : cases) {
        setup(c.rate, true);
        w(0x02, 0x00);
        w(0x03, 0x10);
        EXPECT_EQ(voice(0).frequency, 32000);
        EXPECT_EQ(voice(0).step, c.step) << c.rate;
    }
}

TEST_F(Dsp, KeyOnHeldBackByKeyOff) {
    directory(0, 0x1000, 0x1000);
    block(0x1000, 0x03, {});
    // Direct gain makes a successful start visible as EnvDirect.
    w(0x07, 0x7F);
    w(DspKof, 0x01);
    w(DspKon, 0x01);
    EXPECT_EQ(voice(0).state, EnvSilent) << "KOF set: deferred";
    w(DspKof, 0x00);
    EXPECT_EQ(voice(0).state, EnvSilent) << "needs one more register write first";
    w(DspKon, 0x01);  // deferred again: KOF is now clear, so this one starts
    EXPECT_EQ(voice(0).state, EnvDirect);

    // The documented sequence: KON with KOF set, another write, KOF clear.
    spc_reset();
    setup(32000, true);
    directory(0, 0x1000, 0x1000);
    block(0x1000, 0x03, {});
    w(0x07, 0x7F);
    w(DspKof, 0x02);
    w(DspKon, 0x02);
    w(0x10, 0x40);  // any other register
    EXPECT_EQ(voice(1).state, EnvSilent);
    w(DspKof, 0x00);
    // No envelope register of voice 1 has been written since the reset, so the check asks only
    // that it has started, not in which state.
    EXPECT_NE(voice(1).state, EnvSilent);
    EXPECT_EQ(g_spc_io.keyed_voices, 0x02);
    // Key-off takes the voice out of keyed_voices at once, although it goes on sounding while the
    // release fades.
    w(DspKof, 0x02);
    EXPECT_EQ(voice(1).state, EnvRelease);
    EXPECT_EQ(g_spc_io.keyed_voices, 0x00);
}

TEST_F(Dsp, EnvelopeWritesDuringRelease) {
    silent_voice(0x8F, 0xE0, 0x00);
    w(DspKof, 0x01);
    ASSERT_EQ(voice(0).state, EnvRelease);
    // 0xDF asks for a linear increase and the next write switches ADSR off. Either would revive a
    // fading voice if it were applied, so both state and mode must stay in release.
    w(0x07, 0xDF);
    w(0x05, 0x00);
    EXPECT_EQ(voice(0).state, EnvRelease);
    EXPECT_EQ(voice(0).mode, EnvRelease);
}

TEST_F(Dsp, SameAdsrValueTwiceChangesNothing) {
    silent_voice(0x85, 0xE0, 0x00);
    ASSERT_EQ(voice(0).state, EnvAttack);
    // 12345 is a marker that the rate calculation would overwrite. It survives a repeated value
    // and disappears when the attack rate really changes.
    voice(0).env_step = 12345;
    w(0x05, 0x85);
    EXPECT_EQ(voice(0).env_step, 12345u);
    w(0x05, 0x86);
    EXPECT_NE(voice(0).env_step, 12345u);
}

TEST_F(Dsp, GainDirectAndLinearDecreaseAtKeyOn) {
    silent_voice(0x00, 0x00, 0x00);  // GAIN direct 0
    EXPECT_EQ(voice(0).state, EnvDirect);
    mix(64);
    EXPECT_EQ(voice(0).state, EnvDirect) << "direct 0 keeps sounding at level 0";
    EXPECT_EQ(voice(0).level, 0);

    spc_reset();
    setup(32000, true);
    // A voice starts at level 0, so a decrease has nowhere to go: its first step ends the voice,
    // and ENDX is set as it would be at the end of a sample.
    silent_voice(0x00, 0x00, 0x9F);  // linear decrease, fastest
    EXPECT_EQ(voice(0).level, 0);
    mix(2);
    EXPECT_EQ(voice(0).state, EnvSilent) << "ends at its first step";
    EXPECT_TRUE(r(DspEndx) & 1);
}

// Envelope trajectories against closed forms at 32000 Hz, one sample per
// mono value.
TEST_F(Dsp, EnvelopeClosedForms) {
    setup(32000, false);
    {
        SCOPED_TRACE("attack 40 ms: +2 per step, 64 steps");
        silent_voice(0x8A, 0xE0, 0x00);  // attack index 10 = 40 ms, sustain level 8
        // The step is in 16.16 envelope steps per sample, and the constant is 65536 times 1000 for
        // the milliseconds. 64 * 65536000 / 1280000 gives 3276, about one step in 20 samples. The
        // product is too big for a signed 32-bit integer, hence the LL.
        u32 step = static_cast<u32>(64 * 65536000LL / (40 * 32000));
        EXPECT_EQ(voice(0).env_step, step);
        for (s32 n = 1; n <= 1400; n++) {
            mix(1);
            // The expected level comes from the total n * step, not from adding up rounded steps,
            // so a fraction lost by the mixer between samples would show.
            s32 want = static_cast<s32>(2 * ((static_cast<u64>(n) * step) >> 16));
            // The 63rd step would give 126, but the attack finishes there and the level goes from
            // 124 straight to 127.
            if (want > 125) want = 127;
            ASSERT_EQ(voice(0).level, want) << n;
        }
        EXPECT_EQ(voice(0).state, EnvSustain) << "sustain level 8 skips decay";
    }
    {
        SCOPED_TRACE("release: steps of 0x7F0000 on the 8.24 level, 128 steps per 8 ms");
        // The voice is still at 127 from the attack above. The step is 128 * 65536000 / 256000 =
        // 32768, half an envelope step per sample, so the level moves on every second sample.
        w(DspKof, 0x01);
        u32 step = static_cast<u32>(128 * 65536000LL / (8 * 32000));
        ASSERT_EQ(voice(0).env_step, step);
        for (s32 n = 1; voice(0).state != EnvSilent; n++) {
            // The loop ends on the voice's own state, so this bound stops it if the release never
            // finishes.
            ASSERT_LE(n, 2 * 254);
            mix(1);
            s64 fine = 0x7F000000LL - static_cast<s64>((static_cast<u64>(n) * step) >> 16) * 0x7F0000;
            if (voice(0).state != EnvSilent) {
                ASSERT_EQ(voice(0).level, static_cast<s32>(fine >> 24)) << n;
            } else {
                // The voice ends when the whole part of the level is 0, before the fine level runs
                // out. After 253 steps 0x17D0000 is left, level 1; after 254 it is 0xFE0000, level
                // 0, and at two samples a step that is sample 508.
                EXPECT_EQ(n, 2 * 254) << "level 0 after 254 steps";
            }
        }
    }
    {
        SCOPED_TRACE("exponential decrease: level ~ 127 * (255/256)^k");
        spc_reset();
        setup(32000, false);
        silent_voice(0x00, 0x00, 0x7F);  // direct 127 first
        w(0x07, 0xBF);                    // exponential decrease, fastest (18 ms / 2)
        // This gives 140857, a little over two envelope steps per sample, so the mixer has to
        // apply several steps at once. By n = 200, k is 429 and the level has fallen to about 24.
        u32 step = static_cast<u32>(619 * 65536000LL / (9 * 32000));
        ASSERT_EQ(voice(0).env_step, step);
        for (s32 n = 1; n <= 200; n++) {
            mix(1);
            double k = static_cast<double>((static_cast<u64>(n) * step) >> 16);
            double want = 127.0 * std::pow(255.0 / 256.0, k);
            // The level is a whole number and loses fractions on the way, so it follows the curve
            // only to within 1.5.
            ASSERT_NEAR(voice(0).level, want, 1.5) << n;
        }
    }
    {
        SCOPED_TRACE("linear increase ends in direct mode at 127");
        spc_reset();
        setup(32000, false);
        silent_voice(0x00, 0x00, 0xDF);  // linear increase, 2 ms
        // 200 samples are 6.25 ms, well past the 2 ms rise, so this also shows that the level
        // stays at the top.
        mix(200);
        EXPECT_EQ(voice(0).level, 127);
        EXPECT_EQ(voice(0).state, EnvDirect);
    }
}

// BRR blocks decoded two in a row (history carried), for every filter at
// shifts 0, 12 and 15; values worked out independently from the decoding
// rules, with 32-bit wrap and 16-bit stores.
TEST_F(Dsp, BrrBlocks) {
    struct Case {
        int filter, shift;
        s16 first[16], second[16];
    };
    // Both blocks hold the same data, so the second row differs only through carried history;
    // filter 0 uses none and repeats itself. At shift 12 nibble 7 gives 7 << 12 = 28672. Filter 1
    // then makes the next sample -4096 + 28672 - (28672 >> 4) = 22784. At shift 15, 7 << 15 keeps
    // only its low 16 bits and becomes -32768.
    const Case cases[] = {
        {0, 0, {7, -1, 1, -7, -8, 0, 0, 0, 1, 1, 7, 7, -8, -8, -1, 0}, {7, -1, 1, -7, -8, 0, 0, 0, 1, 1, 7, 7, -8, -8, -1, 0}},
        {0, 12, {28672, -4096, 4096, -28672, -32768, 0, 0, 0, 4096, 4096, 28672, 28672, -32768, -32768, -4096, 0}, {28672, -4096, 4096, -28672, -32768, 0, 0, 0, 4096, 4096, 28672, 28672, -32768, -32768, -4096, 0}},
        {0, 15, {-32768, -32768, -32768, -32768, 0, 0, 0, 0, -32768, -32768, -32768, -32768, 0, 0, -32768, 0}, {-32768, -32768, -32768, -32768, 0, 0, 0, 0, -32768, -32768, -32768, -32768, 0, 0, -32768, 0}},
        {1, 0, {7, 6, 7, 0, -8, -7, -6, -5, -3, -1, 7, 14, 6, -2, -2, -1}, {7, 6, 7, 0, -8, -7, -6, -5, -3, -1, 7, 14, 6, -2, -2, -1}},
        {1, 12, {28672, 22784, 25456, -4807, 28262, 26496, 24840, 23288, 25929, 28405, -10234, 19078, -14882, 18817, 13545, 12699}, {-24958, -27494, -21679, 16540, -17261, -16182, -15170, -14221, -9236, -4562, 24396, -13992, 19651, -14345, -17544, -16447}},
        {1, 15, {-32768, 2048, -30848, 3848, 3608, 3383, 3172, 2974, -29979, 4663, -28396, 6147, 5763, 5403, -27702, -25970}, {8422, -24872, 9451, -23907, -22412, -21011, -19697, -18465, 15458, -18276, 15635, -18110, -16978, -15916, 17847, 16732}},
        {2, 0, {7, 7, 2, -14, -40, -62, -85, -109, -133, -155, -166, -167, -172, -179, -182, -183}, {-173, -165, -156, -150, -151, -149, -148, -142, -135, -124, -103, -74, -56, -45, -40, -33}},
        {2, 12, {28672, -14976, 8060, -5410, 2608, -8389, 10231, 25314, -20733, 16612, -96, 21107, -21120, 9584, -31562, -9761}, {-21790, 12665, -20966, 28029, -19075, 9040, 20779, -18022, 9650, 2519, 20326, -8675, 19703, 21110, -13050, 10625}},
        {2, 15, {-32768, 11264, -17440, -25373, -29975, 7606, 18021, 14932, 27954, -16011, -1433, 4081, -19551, -16521, -29553, -8084}, {-10232, -18070, 9959, 15439, -29063, -6389, -25898, 32394, 14347, 29742, 8426, 25039, -29806, -12712, -29056, 9777}},
        {3, 0, {7, 7, 2, -14, -38, -60, -77, -95, -109, -123, -127, -124, -127, -138, -148, -153}, {-153, -157, -163, -173, -193, -210, -224, -233, -240, -242, -235, -221, -220, -223, -225, -227}},
        {3, 12, {28672, -18112, 1503, -23547, 30193, -16729, 15036, 7843, 18254, 26425, -16503, -14262, -16318, -5450, -8825, 21333}, {16829, -7574, -6807, -22463, -22547, -9975, -3703, -19031, -31189, -28297, -5030, 5757, -10145, -22912, 24415, 25619}},
        {3, 15, {-32768, -9728, -31816, 32656, 6705, -30870, -32248, 16288, 14509, 4645, -19828, -2538, -13030, 15509, 17973, 23789}, {15854, 964, -23438, 22634, -30401, -7485, -17428, 11631, -22289, 3742, 28926, -16603, -8282, 27277, 2493, -13588}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " shift " << c.shift);
        // The shift sits in the high four bits and the filter in bits 2 and 3. The end and loop
        // bits stay clear, so filter 2 at shift 12 is 0xC8.
        u8 header = static_cast<u8>((c.shift << 4) | (c.filter << 2));
        block(0x3000, header, {0x7F, 0x19, 0x80, 0x00, 0x11, 0x77, 0x88, 0xF0});
        block(0x3009, header, {0x7F, 0x19, 0x80, 0x00, 0x11, 0x77, 0x88, 0xF0});
        // A zeroed voice gives the first block an empty history. The same record must serve for
        // the second call, which needs the samples and address the first one left.
        SoundVoice v{};
        v.block_address = 0x3000;
        sdsp_decode_brr_block(&v);
        for (int i = 0; i < 16; i++) EXPECT_EQ(v.decoded[i], c.first[i]) << i;
        EXPECT_EQ(v.block_address, 0x3009);
        sdsp_decode_brr_block(&v);
        for (int i = 0; i < 16; i++) EXPECT_EQ(v.decoded[i], c.second[i]) << i;
    }
    // Flags, and a block that would pass the end of RAM.
    SoundVoice v{};
    block(0x3000, 0x03, {});
    v.block_address = 0x3000;
    sdsp_decode_brr_block(&v);
    EXPECT_EQ(v.block_end, 1);
    EXPECT_EQ(v.loop, 1u);
    // A block here would take $FFF7 to $FFFF and move the address on to $10000. The decoder does
    // not play it: it reports an end without a loop, gives silence and leaves the address alone.
    v.block_address = 0xFFF7;
    // A leftover value shows that the output is really cleared, not just left at zero.
    v.decoded[3] = 99;
    sdsp_decode_brr_block(&v);
    EXPECT_EQ(v.block_end, 1);
    EXPECT_EQ(v.loop, 0u);
    EXPECT_EQ(v.decoded[3], 0);
    EXPECT_EQ(v.block_address, 0xFFF7);
}

TEST_F(Dsp, FilterRunsManyBlocksWithoutOverflow) {
    // A long filter-3 sample at shift 15 keeps growing its 32-bit history;
    // under the sanitizers this shows any signed overflow.
    for (u32 b = 0; b < 64; b++) block(0x4000 + 9 * b, 0xFC, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    SoundVoice v{};
    v.block_address = 0x4000;
    // One voice runs through all the blocks, so the history is never cleared and can build up;
    // only the final address is compared.
    for (int b = 0; b < 64; b++) sdsp_decode_brr_block(&v);
    EXPECT_EQ(v.block_address, 0x4000 + 9 * 64);
}

TEST_F(Dsp, SampleEndAndLoop) {
    // Non-looping: one block then the end; looping: ENDX at every jump.
    directory(0, 0x1000, 0x1000);
    directory(1, 0x1100, 0x1100);
    // The two headers differ only in the loop bit: 0xC1 ends the voice after this block, 0xC3
    // sends it back to the start.
    block(0x1000, 0xC1, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    block(0x1100, 0xC3, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    for (u32 x = 0; x < 2; x++) {
        w(x << 4 | 0, 64);
        w(x << 4 | 1, 64);
        w(x << 4 | 2, 0x00);
        w(x << 4 | 3, 0x10);
        w(x << 4 | 4, static_cast<u8>(x));
        w(x << 4 | 7, 0x7F);
    }
    w(DspKon, 0x03);
    w(DspEndx, 0);
    // At almost one source sample per output sample, block ends fall near samples 16, 32 and 48.
    // The three mixes stop at samples 14, 34 and 50, so each check has a clear margin around the
    // end it is about.
    mix(2 * 14);
    EXPECT_EQ(r(DspEndx), 0) << "still inside the first block";
    mix(2 * 20);
    EXPECT_EQ(voice(0).state, EnvSilent);
    EXPECT_NE(voice(1).state, EnvSilent);
    EXPECT_EQ(r(DspEndx), 0x03);
    w(DspEndx, 0);
    mix(2 * 16);
    EXPECT_EQ(r(DspEndx), 0x02) << "the loop sets ENDX again";
    EXPECT_NE(voice(1).state, EnvSilent);
}

TEST_F(Dsp, MonoVolumeIsTheAverageMagnitude) {
    setup(32000, false);
    w(0x00, 64);
    // The magnitudes average to (64 + 64) / 2 = 64, while a signed average would be 0 and silence
    // the voice in mono. The mono volume is kept in volume_left.
    w(0x01, static_cast<u8>(-64));
    EXPECT_EQ(voice(0).volume_left, 64);
}

TEST_F(Dsp, MuteAndOversizedCalls) {
    silent_voice(0x00, 0x00, 0x7F);
    // The filler 123 tells values the mixer wrote as silence from those it never touched, such as
    // out[100].
    std::vector<s16> out(2000, 123);
    g_sound_mixer.mute = 1;
    sdsp_mix(out.data(), 100, 0);
    for (int i = 0; i < 100; i++) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(out[100], 123);
    g_sound_mixer.mute = 0;
    sdsp_mix(out.data(), 2000, 0);  // more than one frame holds: the rest is silence
    for (int i = kMixMaxValues; i < 2000; i++) ASSERT_EQ(out[i], 0);
}

// Echo: one impulse through the ring, checked for its delay and taps.
class Echo : public Dsp {
protected:
    // The non-zero taps all differ, so an echo in the wrong place or order is noticed, and the
    // last one shows that the filter reaches its full length.
    static constexpr s32 kTaps[8] = {64, -32, 16, 0, 0, 0, 0, 8};
    // Rate and channel layout come first because the ring length depends on them. Key-on comes
    // last, so that the single loud sample meets a finished echo setup and is output value 0.
    void impulse(bool stereo, u8 feedback) {
        setup(32000, stereo);
        directory(0, 0x1000, 0x1000);
        block(0x1000, 0xC1, {0x70});  // 28672, then zeros, end
        w(0x00, 127);
        w(0x01, 64);
        w(0x02, 0x00);
        w(0x03, 0x10);  // 32000 Hz: one decoded sample per output sample
        w(0x07, 0x7F);
        w(DspMvolL, 127);
        w(DspMvolR, 127);
        w(DspEvolL, 100);
        w(DspEvolR, 100);
        for (u32 k = 0; k < 8; k++) w(k << 4 | 0x0F, static_cast<u8>(kTaps[k]));
        w(DspEfb, feedback);
        w(DspEdl, 1);
        w(DspEon, 0x01);
        w(DspFlg, 0x00);  // echo writes on, unmuted
        w(DspKon, 0x01);
    }
};
// Indexing the array odr-uses it, which requires this definition under C++ standards before C++17.
constexpr s32 Echo::kTaps[8];

TEST_F(Echo, MonoImpulseResponse) {
    impulse(false, 0);
    // 32000 * 512 >> 15 = 500 samples, and in mono each takes one ring slot.
    const s32 delay = (32000 * 512) >> 15;  // EDL 1: 16 ms
    ASSERT_EQ(g_sound_mixer.echo_length, delay);
    std::vector<s16> out = mix(delay + 16);
    const s32 vol = (127 + 64) / 2;
    // The divisions repeat the mixer's order, since each one drops a fraction. With vol = 95, 127
    // * 95 / 128 = 94 and c = 94 * 28672 / 128 = 21056; the direct output is then 20891 and the
    // first echo, through tap 64, is 8225.
    const s32 c = (127 * vol / 128) * 28672 / 128;
    EXPECT_EQ(out[0], 127 * c / 128);
    for (s32 i = 1; i < delay; i++) ASSERT_EQ(out[i], 0) << i;
    for (s32 k = 0; k < 8; k++) EXPECT_EQ(out[delay + k], 100 * (kTaps[k] * c / 128) / 128) << k;
    for (s32 k = 8; k < 16; k++) EXPECT_EQ(out[delay + k], 0) << k;
}

TEST_F(Echo, StereoImpulseResponse) {
    impulse(true, 0);
    const s32 delay = (32000 * 512) >> 15;
    // Left and right alternate in the ring, so the same 500 samples of delay take 1000 slots.
    ASSERT_EQ(g_sound_mixer.echo_length, 2 * delay);
    std::vector<s16> out = mix(2 * (delay + 16));
    // Each side keeps its own volume: cl = 126 * 224 = 28224 and cr = 63 * 224 = 14112. An echo
    // that mixed up the sides would be off by a factor of two.
    const s32 cl = (127 * 127 / 128) * 28672 / 128;
    const s32 cr = (127 * 64 / 128) * 28672 / 128;
    EXPECT_EQ(out[0], 127 * cl / 128);
    EXPECT_EQ(out[1], 127 * cr / 128);
    // Values 0 and 1 are the direct sound on the left and right, so silence is expected from 2 on.
    for (s32 i = 2; i < 2 * delay; i++) ASSERT_EQ(out[i], 0) << i;
    for (s32 k = 0; k < 8; k++) {
        EXPECT_EQ(out[2 * (delay + k)], 100 * (kTaps[k] * cl / 128) / 128) << k;
        EXPECT_EQ(out[2 * (delay + k) + 1], 100 * (kTaps[k] * cr / 128) / 128) << k;
    }
}

TEST_F(Echo, FeedbackGivesASecondEcho) {
    impulse(false, 64);
    const s32 delay = (32000 * 512) >> 15;
    std::vector<s16> out = mix(2 * delay + 2);
    const s32 vol = (127 + 64) / 2;
    const s32 c = (127 * vol / 128) * 28672 / 128;
    // The ring holds fb * f / 128 one delay later; tap 0 filters it again.
    const s32 f0 = kTaps[0] * c / 128;
    // Feedback 64 halves the filtered sample: f0 = 10528 goes back as 5264, and the second echo
    // comes out as 2056. The first echo ended at sample 507, so nothing else sounds at sample
    // 1000.
    const s32 in2 = 64 * f0 / 128;
    EXPECT_EQ(out[2 * delay], 100 * (kTaps[0] * in2 / 128) / 128);
}

TEST_F(Echo, BypassAndOff) {
    impulse(false, 0);
    for (u32 k = 0; k < 8; k++) w(k << 4 | 0x0F, 0);
    EXPECT_EQ(sdsp_fir_bypass, 1) << "all taps 0 bypass the filter";
    // A lone first tap of 127 counts as passing the sound through, so the bypass stays on. The
    // smallest value in a second tap needs the real filter.
    w(0x0F, 127);
    EXPECT_EQ(sdsp_fir_bypass, 1);
    w(0x1F, 1);
    EXPECT_EQ(sdsp_fir_bypass, 0);
    w(DspEdl, 0);
    EXPECT_EQ(g_sound_mixer.echo_length, 0);
    std::vector<s16> out = mix(600);
    // Value 0 is the direct impulse, which is still heard with the echo off.
    for (s32 i = 1; i < 600; i++) ASSERT_EQ(out[i], 0) << "EDL 0: no echo";
}

TEST_F(Echo, RingPositionValidAfterLayoutChanges) {
    impulse(true, 100);
    w(DspEdl, 15);
    mix(1001);
    setup(32000, false);  // mono: any position below the new length
    // An odd number of mono values can leave the position on an odd slot. Back in stereo that
    // would swap left and right, so the position has to be made even as well as kept inside the
    // ring.
    mix(333);
    EXPECT_LT(g_sound_mixer.echo_position, g_sound_mixer.echo_length);
    setup(44100, true);
    EXPECT_EQ(g_sound_mixer.echo_position & 1, 0);
    EXPECT_LT(g_sound_mixer.echo_position, g_sound_mixer.echo_length);
    // The shorter delay shrinks the ring to 2 * 689 slots at 44100 Hz, and the position must end
    // up inside the new length at once.
    w(DspEdl, 1);
    EXPECT_EQ(g_sound_mixer.echo_position & 1, 0);
    EXPECT_LT(g_sound_mixer.echo_position, g_sound_mixer.echo_length);
    // Flipping to stereo without a new configuration must still stay inside.
    g_sound_mixer.stereo = 0;
    sdsp_configure_echo(15);
    // Length and position are set by hand to the last slot of the ring. A stereo pair starting
    // there would need one slot more than exists, so the mixer has to cope without help from a new
    // configuration.
    g_sound_mixer.echo_length = kEchoRingSlots;
    g_sound_mixer.echo_position = kEchoRingSlots - 1;
    g_sound_mixer.stereo = 1;
    mix(200);
    EXPECT_LT(g_sound_mixer.echo_position, kEchoRingSlots);
}

// Random register writes, RAM, rates and record damage (as a bad freeze
// file would bring): the sanitizers report anything out of bounds.
TEST_F(Dsp, HostileValues) {
    u32 seed = 12345;
    auto rnd = [&seed] {
        // The fixed seed lets a failure be repeated. The low 8 bits are dropped because in this
        // kind of generator they repeat after very short periods; bit 0 merely alternates.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (u32 i = 0; i < kSoundRamSize; i++) g_spc.ram[i] = static_cast<u8>(rnd());
    const s32 rates[] = {22050, 32000, 44100};
    std::vector<s16> out(kMixMaxValues);
    for (int round = 0; round < 300; round++) {
        if (round % 50 == 0) setup(rates[rnd() % 3], rnd() & 1);
        for (int k = 0; k < 40; k++) w(rnd() & 0xFF, static_cast<u8>(rnd()));
        // Bits 6 and 7 of this register are mute and reset. Masking them keeps the random writes
        // from silencing the round and skipping the code under test.
        w(DspFlg, static_cast<u8>(rnd() & 0x3F));
        if (round % 7 == 0) {
            SoundVoice& v = voice(rnd() & 7);
            // rnd gives 24 bits, so the address falls anywhere from far below zero to far past the
            // end of sound RAM.
            v.block_address = static_cast<s32>(rnd()) - 0x400000;
            v.level = static_cast<s32>(rnd() % 100000) - 50000;
            v.state = static_cast<s32>(rnd() % 12);
            v.frequency = static_cast<s32>(rnd());
            g_sound_mixer.echo_position = static_cast<s32>(rnd());
            g_sound_mixer.echo_length = static_cast<s32>(rnd());
            // The damaged fields pass through this call before the next mix uses them, as they
            // would when a saved state is loaded.
            sdsp_after_load();
        }
        // Lengths from 0 to one below the maximum are tried, including odd ones in stereo.
        sdsp_mix(out.data(), static_cast<s32>(rnd() % kMixMaxValues), 0);
    }
    SUCCEED();
}

}  // namespace

namespace {

// Voice 0 plays a constant 16384 at level 127 and modulates voice 1:
// factor ((127 * 16384 + 0x800000) >> 16) = 159, so voice 1 steps
// 65531 * 159 >> 7 per sample instead of 65531.
TEST_F(Dsp, PitchModulation) {
    setup(32000, false);
    directory(0, 0x1000, 0x1000);
    // Filter 0 at shift 12 turns each nibble 4 into 4 << 12 = 16384, and the block loops to
    // itself, so the modulator's output never changes.
    block(0x1000, 0xC3, {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44});
    for (u32 x = 0; x < 2; x++) {
        w(x << 4 | 0, 127);
        w(x << 4 | 1, 127);
        w(x << 4 | 2, 0x00);
        w(x << 4 | 3, 0x10);
        w(x << 4 | 4, 0);
        w(x << 4 | 7, 0x7F);
    }
    w(DspPmon, 0x03);  // bit 0 is ignored: voice 0 is never modulated
    EXPECT_EQ(g_sound_mixer.pmon, 0x02);
    w(DspKon, 0x03);
    // A factor of 128 would leave the step as it is; 159 raises it to 81401. Position keeps only
    // the fraction below 65536, so voice 1 stands at 15865 after one sample and at 31730 after
    // two.
    const u32 e = (65531u * 159u) >> 7;
    mix(1);
    EXPECT_EQ(voice(0).position, 65531u);
    EXPECT_EQ(voice(1).position, e & 0xFFFF);
    mix(1);
    EXPECT_EQ(voice(1).position, (2 * e) & 0xFFFF);
    // A silent modulator leaves the step alone.
    w(DspKof, 0x01);
    while (voice(0).state != EnvSilent) mix(1);
    // Voice 0 is silent from here on, so the next sample must add the plain 65531.
    u32 before = voice(1).position;
    mix(1);
    EXPECT_EQ(voice(1).position, (before + 65531u) & 0xFFFF);
}

// Pitch $1000 at 32000 Hz: step $FFFB, one sample held twice in ~13000.
TEST_F(Dsp, StepJustBelowOneHoldsASampleRarely) {
    setup(32000, false);
    directory(0, 0x1000, 0x1000);
    // A looping ramp: 16 distinct samples per block.
    block(0x1000, 0xC3, {0x01, 0x23, 0x45, 0x67, 0x01, 0x23, 0x45, 0x67});
    w(0x00, 127);
    w(0x01, 127);
    w(0x02, 0x00);
    w(0x03, 0x10);
    w(0x07, 0x7F);
    w(DspKon, 0x01);
    // The buffer is filled in 25 calls, so a position not carried from one call to the next would
    // show up as extra or misplaced holds.
    std::vector<s16> out = mix(30000);
    // Neighbouring samples of the ramp differ, even where it drops from 7 back to 0, so two equal
    // outputs in a row mean that a sample was held. A third hold would come near 39322, beyond the
    // 30000 mixed.
    std::vector<size_t> holds;
    for (size_t i = 1; i < out.size(); i++)
        if (out[i] == out[i - 1]) holds.push_back(i);
    // The deficit of 5/65536 per sample reaches a whole sample every 13107.2.
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_NEAR(static_cast<double>(holds[0]), 13107, 2);
    EXPECT_NEAR(static_cast<double>(holds[1]), 26214, 2);
}

}  // namespace
