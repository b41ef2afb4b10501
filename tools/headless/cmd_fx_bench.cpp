// headless fx-bench [MILLIONS]: Super FX interpreter throughput in millions
// of instructions per host second, for an ALU loop and a plotting loop.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/superfx.h"
#include "core/memory.h"
#include "core/state.h"
#include "session.h"

namespace {

// 65536 passes of a body of arithmetic, selection and multiplies.
const u8 kAluLoop[] = {
    0xFC, 0x00, 0x00,  // IWT R12,#0 (65536 passes)
    0xFD, 0x06, 0x80,  // IWT R13,#$8006
    0x53,              // ADD R3
    0x04,              // ROL
    0xB4, 0x15, 0x9F,  // FROM R4; TO R5; FMULT
    0x3D, 0x83,        // UMULT R3
    0xD3,              // INC R3
    0x3C,              // LOOP
    0x01,              // NOP (delay)
    0x00, 0x01,        // STOP
};

// Plots along row 0 at 4 bpp with a colour that changes every pixel.
const u8 kPlotLoop[] = {
    0xFC, 0x00, 0x00,  // IWT R12,#0
    0xFD, 0x06, 0x80,  // IWT R13,#$8006
    0xD0,              // INC R0
    0x4E,              // COLOR
    0x4C,              // PLOT (R1 moves on)
    0x3C,              // LOOP
    0x01,              // NOP (delay)
    0x00, 0x01,        // STOP
};

double run_program(const u8* code, size_t length, u32 body, u8 scmr, u32 passes) {
    fx_configure(&g_superfx_config);
    u8* space = g_superfx_config.register_space;
    memcpy(g_superfx_config.rom + 0x8000, code, length);
    space[0x34] = 0x40;
    space[0x3A] = scmr;
    u64 executed = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (u32 p = 0; p < passes; p++) {
        space[0x1E] = 0x00;
        space[0x1F] = 0x80;
        space[0x30] |= 0x20;
        fx_execute(0xFFFFFFFFu);
        executed += u64(body) * 65536 + 4;  // NOP, two IWT, the body, STOP
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return executed / s / 1e6;
}

}  // namespace

int cmd_fx_bench(int argc, char** argv) {
    long passes = 20;
    if (argc > 2 || (argc > 1 && !headless_number("PASSES", argv[1], 1, LONG_MAX, &passes))) {
        fprintf(stderr, "usage: headless fx-bench [PASSES]\n");
        return 2;
    }
    if (!cart_alloc_memory(&g_mem)) return 1;
    g_superfx_config.rom_banks = 32;
    printf("Super FX ALU loop:  %.1f M instructions/s\n",
           run_program(kAluLoop, sizeof kAluLoop, 10, 0x18, static_cast<u32>(passes)));
    printf("Super FX plot loop: %.1f M instructions/s\n",
           run_program(kPlotLoop, sizeof kPlotLoop, 5, 0x19, static_cast<u32>(passes)));
    return 0;
}
