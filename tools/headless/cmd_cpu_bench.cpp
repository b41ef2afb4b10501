// headless cpu-bench [--native-cpu] CYCLES: a loop of ordinary instructions
// (loads, stores, arithmetic, a call and a branch) run for CYCLES master
// cycles over plain RAM, through the portable interpreter or the native
// core. Prints the instructions run, so that counts of ARM instructions of
// two runs give the cost of one emulated instruction.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/cpu_interp.h"
#include "core/memory.h"
#include "core/state.h"
#include "cpu_vector_runner.h"
#include "session.h"

namespace {

// Native mode, 16-bit A; the loop counts its passes in $00:0010.
const u8 kStart[] = {0x18, 0xFB, 0xC2, 0x20};
const u8 kLoop[] = {
    0x18,              // CLC
    0xA5, 0x10,        // LDA $10
    0x69, 0x01, 0x00,  // ADC #$0001
    0x85, 0x10,        // STA $10
    0xB5, 0x20,        // LDA $20,X
    0x95, 0x30,        // STA $30,X
    0xE8,              // INX
    0xAD, 0x00, 0x02,  // LDA $0200
    0x29, 0x0F, 0x00,  // AND #$000F
    0x0A,              // ASL A
    0x20, 0x00, 0x90,  // JSR $9000
    0x80, 0xE7,        // BRA to the CLC
};
const u8 kCallee[] = {0xEA, 0x60};  // NOP, RTS
constexpr int kPerPass = 14;

}  // namespace

int cmd_cpu_bench(int argc, char** argv) {
    bool native = false, ok = true;
    long cycles = -1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--native-cpu") == 0)
            native = true;
        else if (cycles >= 0 || !headless_number("CYCLES", argv[i], 1, 0x3FFFFFFF, &cycles))
            ok = false;
    }
    if (!ok || cycles <= 0) {
        fprintf(stderr, "usage: headless cpu-bench [--native-cpu] CYCLES\n");
        return 2;
    }
    if (native && !cpu_vectors_native_available()) {
        fprintf(stderr, "cpu-bench: --native-cpu: this program has no native 65c816 core (the ARM build's headless-fast has)\n");
        return 2;
    }
    if (cart_alloc_memory(&g_mem) != 1) return 1;
    static u8* flat = static_cast<u8*>(calloc(1, 0x1000000));
    if (!flat) return 1;
    for (u32 b = 0; b < kBlockCount; b++) {
        g_mem.read[b] = g_mem.write[b] = flat + ((b >> 4) << 16);
        g_mem.cost[b] = 8;
        g_mem.is_ram[b] = g_mem.is_rom[b] = 0;
    }
    memcpy(flat + 0x8000, kStart, sizeof kStart);
    memcpy(flat + 0x8004, kLoop, sizeof kLoop);
    memcpy(flat + 0x9000, kCallee, sizeof kCallee);
    memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.p = FlagE | FlagM | FlagX | FlagI;
    g_cpu.s = 0x1FF;
    g_interp.pb_base = g_interp.db_base = 0;
    cpu_unpack_status();
    cpu_select_opcode_table();
    bus_locate_pc(0x8000);
    if (native) {
        g_cpu.cycles = 0;
        cpu_vectors_native_step(CpuVectorNativeStepped, static_cast<s32>(cycles));
    } else {
        while (g_cpu.cycles < cycles) cpu_vectors_step();
    }
    long passes = flat[0x10] | flat[0x11] << 8;
    printf("passes: %ld (%ld instructions)\n", passes, 3 + kPerPass * passes);
    return 0;
}
