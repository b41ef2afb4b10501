// Random reads and writes over the picture and CPU registers, interleaved
// with whole frames of line events; run under the sanitizers this catches
// any handler that indexes outside its tables or buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bus.h"
#include "core/cpu_io.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "support/machine.h"

namespace {

struct Lcg {
    u32 s;
    u32 next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

void map_machine() {
    test_machine_init();
    for (u32 bank = 0; bank < 0x100; bank++) {
        if (bank >= 0x40 && bank < 0x80) continue;
        if (bank >= 0xC0) continue;
        u32 b = bank << 4;
        for (u32 k = 0; k < 2; k++) test_map_block(b + k, g_mem.work_ram, g_mem.work_ram, 8, 1);
        for (u32 k = 2; k < 4; k++)
            test_map_block(b + k, region_entry(RegionPpuIo), region_entry(RegionPpuIo), 6, 0);
        for (u32 k = 4; k < 6; k++)
            test_map_block(b + k, region_entry(RegionCpuIo), region_entry(RegionCpuIo), 6, 0);
        for (u32 k = 8; k < 16; k++)
            test_map_block(b + k, g_mem.rom + (bank & 0x3F) * 0x8000 - 0x8000,
                           region_entry(RegionOpenBus), 8, 0);
    }
    for (u32 b = 0; b < 32; b++) {
        u8* base = g_mem.work_ram + (b >> 4) * 0x10000;
        test_map_block(0x7E0 + b, base, base, 8, 1);
    }
}

// Runs line events until the frame wraps (bounded, in case no wrap comes).
void run_frame_events() {
    for (int i = 0; i < 2000 && !(g_cpu.pending & EndOfFrame); i++) {
        if (g_cpu.cycles < g_cpu.next_event) g_cpu.cycles = g_cpu.next_event;
        cpu_process_line_event();
    }
    g_cpu.pending &= ~static_cast<u32>(EndOfFrame);
}

u32 pick_address(Lcg& rng) {
    u32 r = rng.next();
    switch (r & 3) {
    case 0:
    case 1: return 0x2100 + (rng.next() & 0xFF);
    case 2: return 0x4200 + (rng.next() & 0x1F);
    default: return 0x4300 + (rng.next() & 0xFF);
    }
}

TEST(RegisterFuzz, RandomAccessesAndFramesStayInBounds) {
    map_machine();
    host_port_reset();
    for (u32 i = 0; i < 0x200000; i++) g_mem.rom[i] = static_cast<u8>(i * 31 + (i >> 9));
    ppu_reset();
    dma_reset();
    g_cpu.next_event = g_settings.hblank_start;
    g_cpu.event_kind = BlankBegins;
    Lcg rng{20261226};
    for (int frame = 0; frame < 60; frame++) {
        for (int n = 0; n < 3000; n++) {
            u32 a = pick_address(rng);
            u32 op = rng.next() % 10;
            u8 v = static_cast<u8>(rng.next());
            // Keep general DMA sizes small so the run stays quick.
            if ((a & 0xFF0F) == 0x4306) v &= 0x01;
            if (a == 0x420B && (rng.next() & 3)) continue;
            if (op < 6)
                bus_write_byte(v, a);
            else if (op < 9)
                bus_read_byte(a);
            else
                bus_read_word(a);
            // Out-of-range state as a damaged save state could hold.
            if (rng.next() % 4096 == 0) {
                g_ppu.oam_addr = static_cast<u16>(rng.next());
                g_ppu.wram_addr = rng.next();
                g_ppu.h_irq_dot = static_cast<u16>(rng.next());
                g_dma[rng.next() & 7].mode = static_cast<u8>(rng.next());
            }
            if (g_cpu.cycles >= g_cpu.next_event) {
                cpu_process_line_event();
                g_cpu.pending &= ~static_cast<u32>(EndOfFrame);
            }
        }
        run_frame_events();
        ASSERT_LE(g_deferred.count, kDeferredQueueSize);
    }
}

}  // namespace
