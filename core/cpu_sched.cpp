// Main-CPU scheduler: machine and CPU reset and the IRQ line.
#include "core/cpu_sched.h"

#include <cstring>

#include "chips/c4.h"
#include "chips/dsp1.h"
#include "chips/rtc.h"
#include "chips/sa1.h"
#include "chips/sdd1.h"
#include "chips/superfx.h"
#include "core/bus.h"
#include "core/dma.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "sound/dsp_voices.h"
#include "sound/spc.h"

void cpu_reset() {
    MainCpuState& c = g_cpu;
    c.pb = 0;
    u16 vector = bus_read_word(0xFFFC);
    c.s = 0x01FF;
    c.pc_cost = 8;
    c.pc_cost_double = 16;
    c.fast_rom_cost = 8;
    c.pending &= 0x3;
    c.next_event = g_settings.hblank_start;
    c.p = 0x134;
    c.d = 0;
    c.db = 0;
    c.x &= 0xFF;
    c.y &= 0xFF;
    c.skip_next_branch = c.nmi_raised = c.irq_sources = c.wai_flag = 0;
    c.in_dma = 0;
    c.event_kind = BlankBegins;
    c.save_ram_written = c.brk_seen = 0;
    c.pc = vector;
    c.pc_ptr = nullptr;
    c.pc_block_base = nullptr;
    c.opcode_start = nullptr;
    c.idle_loop_addr = 0;
    c.idle_counter = 0;
    c.cycles = 0;
    c.line = 0;
    c.nmi_countdown = 0;
    c.irq_countdown = 0;
    bus_locate_pc(vector);
}

void cpu_reset_superfx() {
    g_superfx_config.speed_mode = 0;
    fx_configure(&g_superfx_config);
}

void cpu_reset_machine() {
    if (g_settings.has_superfx) cpu_reset_superfx();
    memset(g_mem.register_image, 0, kRegisterImageSize);
    memset(g_mem.vram, 0, kVramSize);
    memset(g_mem.work_ram, 0x55, kWorkRamSize);
    cpu_reset();
    ppu_reset();
    rtc_reset_port();
    if (g_settings.has_sdd1) sdd1_reset();
    dma_reset();
    spc_reset();
    dsp1_reset();
    sa1_init();
    if (g_settings.has_c4) c4_reset();
    sdsp_reset_voices(1);
    g_cpu.bw_ram = g_mem.bwram;
    g_cpu.write_table = g_mem.write;
    g_cpu.cost_table = g_mem.cost;
    g_cpu.ram_flags = g_mem.is_ram;
    g_cpu.save_ram = g_mem.sram;
    g_cpu.read_table = g_mem.read;
}

void cpu_raise_irq(u8 bits) {
    g_cpu.irq_countdown = 3;
    g_cpu.pending |= IrqPending;
    g_cpu.irq_sources |= bits;
    if (g_cpu.wai_flag) {
        g_cpu.wai_flag = 0;
        g_cpu.pc_ptr += 1;
        g_cpu.irq_countdown = 0;
    }
}

void cpu_lower_irq(u8 bits) {
    g_cpu.irq_sources &= static_cast<u8>(~bits);
    if (!g_cpu.irq_sources) g_cpu.pending &= ~static_cast<u32>(IrqPending);
}
