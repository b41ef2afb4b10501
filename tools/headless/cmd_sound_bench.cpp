// headless sound-bench [FRAMES]: throughput of the sound CPU cores and the
// mixer, in emulated frames per host second (60 Hz frames: 1368 x 262
// master cycles of sound CPU, and 32000/60 stereo samples of mixing with
// eight voices and echo).
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "sound/dsp.h"
#include "sound/spc.h"
#include "session.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A busy sound program: a mix of ALU, direct-page, 16-bit and branch work.
const u8 kProgram[] = {
    0xE8, 0x00,        // mov a,#0
    0xCD, 0x00,        // mov x,#0
    0x8D, 0x40,        // mov y,#$40
    0x84, 0x10,        // loop: adc a,$10
    0xC4, 0x11,        // mov $11,a
    0x3A, 0x12,        // incw $12
    0x7D,              // mov a,x
    0x9F,              // xcn a
    0x3D,              // inc x
    0xFE, 0xF6,        // dbnz y,loop
    0x2F, 0xF2,        // bra loop-2 (mov y,#$40)
};

double bench_spc(int core, long frames) {
    g_settings.core_select = static_cast<u8>(core);
    g_settings.sound_mode = SoundPerInstruction;
    spc_reset();
    spc_write_control(0x00);
    memcpy(g_spc.ram + 0x0200, kProgram, sizeof kProgram);
    spc_set_pc(0x0200);
    const s32 line = 1368;
    auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++)
        for (int l = 0; l < 262; l++) {
            // Per-instruction catch-up granularity: about 6 master cycles.
            for (s32 t = 6; t <= line; t += 6) spc_catch_up(t);
            g_cpu.sound_cycles -= line;
        }
    return frames / seconds_since(t0);
}

double bench_mixer(long frames) {
    spc_reset();
    g_sound_mixer.stereo = 1;
    sdsp_set_output_rate(32000);
    g_sound_mixer.mute = 0;
    u8* ram = g_spc.ram;
    // Directory at $0200; one looping BRR block per voice with filter 2.
    for (u32 x = 0; x < 8; x++) {
        u32 at = 0x1000 + 9 * x;
        ram[0x200 + 4 * x] = at & 0xFF;
        ram[0x201 + 4 * x] = static_cast<u8>(at >> 8);
        ram[0x202 + 4 * x] = at & 0xFF;
        ram[0x203 + 4 * x] = static_cast<u8>(at >> 8);
        ram[at] = 0xB3 | (2 << 2);
        for (int i = 1; i < 9; i++) ram[at + i] = static_cast<u8>(0x17 * (i + x));
    }
    auto w = [ram](u8 reg, u8 v) {
        ram[0xF2] = reg;
        sdsp_write_register(v);
    };
    w(DspDir, 0x02);
    for (u32 x = 0; x < 8; x++) {
        w(static_cast<u8>(x << 4 | 0), 40);
        w(static_cast<u8>(x << 4 | 1), 40);
        w(static_cast<u8>(x << 4 | 2), 0x00);
        w(static_cast<u8>(x << 4 | 3), static_cast<u8>(0x08 + x));
        w(static_cast<u8>(x << 4 | 4), static_cast<u8>(x));
        w(static_cast<u8>(x << 4 | 5), 0x8F);
        w(static_cast<u8>(x << 4 | 6), 0xE0);
        w(static_cast<u8>(x << 4 | 0xF), static_cast<u8>(x ? 8 : 64));
    }
    w(DspMvolL, 100);
    w(DspMvolR, 100);
    w(DspEvolL, 40);
    w(DspEvolR, 40);
    w(DspEfb, 50);
    w(DspEdl, 5);
    w(DspEon, 0xFF);
    w(DspFlg, 0x00);
    w(DspKon, 0xFF);
    std::vector<s16> out(kMixMaxValues);
    const s32 count = 32000 / 60 * 2;
    auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) sdsp_mix_frame(out.data(), count);
    return frames / seconds_since(t0);
}

}  // namespace

int cmd_sound_bench(int argc, char** argv) {
    long frames = 600;
    if (argc > 2 || (argc > 1 && !headless_number("FRAMES", argv[1], 1, LONG_MAX, &frames))) {
        fprintf(stderr, "usage: headless sound-bench [FRAMES]\n");
        return 2;
    }
    if (!spc_alloc_memory()) return 1;
    printf("sound CPU, portable loop: %.0f frames/s\n", bench_spc(0, frames));
    printf("sound CPU, native entry:  %.0f frames/s\n", bench_spc(1, frames));
    printf("mixer, 8 voices + echo, 32000 Hz stereo: %.0f frames/s\n", bench_mixer(frames));
    return 0;
}
