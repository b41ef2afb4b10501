// headless dsp1-bench [FRAMES]: DSP-1 command throughput in frames of work
// per host second, one frame being what a mode 7 racing game asks for: a
// projection-parameter command, 224 streamed raster lines, and 32 objects
// each projected and turned with the attitude matrix.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "session.h"

namespace {

void command(u8 c, std::initializer_list<s32> params) {
    dsp1_write(c, 0x6000);
    for (s32 p : params) {
        dsp1_write(static_cast<u8>(p), 0x6000);
        dsp1_write(static_cast<u8>(p >> 8), 0x6000);
    }
}

// FNV-1a over every result byte: equal on every build when the float
// commands compute alike.
u32 g_hash = 2166136261u;

void drain(u32 bytes) {
    for (u32 i = 0; i < bytes; i++) g_hash = (g_hash ^ dsp1_read(0x6000)) * 16777619u;
}

}  // namespace

int cmd_dsp1_bench(int argc, char** argv) {
    long frames = 600;
    if (argc > 2 || (argc > 1 && !headless_number("FRAMES", argv[1], 1, LONG_MAX, &frames))) {
        fprintf(stderr, "usage: headless dsp1-bench [FRAMES]\n");
        return 2;
    }
    dsp1_reset();
    auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
        s32 turn = static_cast<s32>(f * 64);
        command(0x02, {1000, 2000, 100, 0, 256, turn & 0xFFFF, 0x3000});
        drain(8);
        command(0x0A, {0});
        for (int line = 0; line < 224; line++) drain(8);
        dsp1_reset();
        command(0x01, {0x7FFF, turn, turn >> 1, 0x0400});
        for (int o = 0; o < 32; o++) {
            command(0x06, {1000 + o * 8, 1900 - o * 4, 0});
            drain(6);
            command(0x09, {o * 100, -o * 50, 3000});
            drain(6);
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("frames: %ld\nseconds: %.3f\nframes per second: %.1f\nresult hash: %08x\n", frames, secs,
           secs > 0 ? frames / secs : 0.0, g_hash);
    return 0;
}
