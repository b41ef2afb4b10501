// Main-CPU scheduler: machine and CPU reset, the IRQ line, the line-event
// processor and the frame loops.
#include "core/cpu_sched.h"

#include <cstdint>
#include <cstring>

#include "chips/c4.h"
#include "chips/dsp1.h"
#include "chips/rtc.h"
#include "chips/sa1.h"
#include "core/flavour.h"
#include "chips/sdd1.h"
#include "chips/superfx.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_io.h"
#include "core/dma.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "sound/dsp_voices.h"
#include "sound/spc.h"

SchedulerCounters g_sched_counters;

// Reads the start address from $FFFC while the program bank is already 0, then gives the registers
// their start values. The low byte of P, 0x34, selects 8-bit accumulator and index registers with
// IRQs masked, which is why X and Y lose their high bytes. A is left as it was.
void cpu_reset() {
    MainCpuState& c = g_cpu;
    c.pb = 0;
    u16 vector = bus_read_word(0xFFFC);
    c.s = 0x01FF;
    c.pc_cost = 8;
    c.pc_cost_double = 16;
    c.fast_rom_cost = 8;
    // The native core neither sets nor reads the stopped bit (and bit 1);
    // any bit left here would send its every instruction through the checks.
    c.pending &= kFastBuild ? 0u : 0x3u;
    // Pairs with event_kind = BlankBegins below: the two fields describe one event and must change
    // together, since the loop compares cycles with next_event and then acts on event_kind.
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
    g_interp.pb_base = 0;
    g_interp.db_base = 0;
    // The frame loop fetches opcodes through pc_ptr, which was nulled above, so the position has
    // to be located again from the vector before any instruction runs.
    bus_locate_pc(vector);
    // The native core picks its own table from P at every entry.
    if (!kFastBuild) {
        g_interp.table = &cpu_table_8bit;
        cpu_unpack_status();
    }
}

void cpu_reset_superfx() {
    g_superfx_config.speed_mode = 0;
    fx_configure(&g_superfx_config);
}

void cpu_reset_machine() {
    if (g_settings.has_superfx) cpu_reset_superfx();
    // The register image is cleared before the chips are reset because dma_reset() fills the
    // channel registers in it with 0xFF; a later clear would wipe them.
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
    if (!kFastBuild) sa1_init();
    if (g_settings.has_c4) c4_reset();
    sdsp_reset_voices(1);
    // g_cpu holds its own copies of these table and memory pointers, so they must be refreshed
    // whenever g_mem's change.
    g_cpu.bw_ram = g_mem.bwram;
    g_cpu.write_table = g_mem.write;
    g_cpu.cost_table = g_mem.cost;
    g_cpu.ram_flags = g_mem.is_ram;
    g_cpu.save_ram = g_mem.sram;
    g_cpu.read_table = g_mem.read;
}

// Latches an IRQ source and delays its entry. With a countdown of 3, take_pending() counts 3, 2, 1
// on the next three checks and enters the handler on the fourth, so three more instructions run
// first. A CPU halted in WAI is released at once and the delay is dropped.
void cpu_raise_irq(u8 bits) {
    g_cpu.irq_countdown = 3;
    g_cpu.pending |= IrqPending;
    g_cpu.irq_sources |= bits;
    if (g_cpu.wai_flag) {
        g_cpu.wai_flag = 0;
        cpu_step_over_wai();
        g_cpu.irq_countdown = 0;
    }
}

// The pending bit is shared by the sources, so it falls only when the last one is released; with
// two raised, lowering one leaves the IRQ pending.
void cpu_lower_irq(u8 bits) {
    g_cpu.irq_sources &= static_cast<u8>(~bits);
    if (!g_cpu.irq_sources) g_cpu.pending &= ~static_cast<u32>(IrqPending);
}

namespace {

inline u8* reg(u32 address) { return g_mem.register_image + (address & 0x7FFF); }

void line_ends() {
    MainCpuState& c = g_cpu;
    const CoreSettings& s = g_settings;
    // Sound must catch up before the subtraction below rebases the cycle count to the new line.
    // With 1364 cycles per line, a count of 1370 becomes 6, so the overshoot carries over.
    if (c.apu_mode == SoundPerLine) spc_catch_up(c.cycles);
    if (s.has_superfx) fx_start_on_go();
    c.cycles -= s.cycles_per_line;
    if (c.apu_mode != SoundOff)
        c.sound_cycles -= s.cycles_per_line;
    else
        c.sound_cycles = 0;
    c.line += 1;
    // Lies below any valid position, so that schedule_next() also accepts an H-timer set to cycle
    // 0 of the new line.
    c.next_event = -1;
    g_sched_counters.lines++;
    if (c.line >= (s.pal ? 312 : 262)) {
        c.pending |= EndOfFrame;
        c.line = 0;
        c.nmi_raised = 0;
        *reg(0x213F) ^= 0x80;  // the field: games wait for it to change
        hdma_start();
    }
    PpuState& ppu = g_ppu;
    // Only the V-timer on its own fires at the start of the line. With the H-timer on as well,
    // schedule_next() places the IRQ within the matching line instead.
    if (ppu.v_timer_on && !ppu.h_timer_on && c.line == ppu.v_irq_line) cpu_raise_irq(IrqVTimer);
    const s32 height = ppu.screen_height;
    if (c.line == height + 1) {
        gfx_finish_frame();
        g_frame.hdma_channels = 0;
        ppu.forced_blank = (*reg(0x2100) >> 7) & 1;
        if (!ppu.forced_blank) {
            ppu.oam_priority_sprite = 0;
            ppu.oam_phase = 0;
            ppu.oam_addr = ppu.oam_addr_reload;
            // The OAM address counts words and a sprite takes two of them, so word address 0x10
            // gives first priority to sprite 8.
            if (ppu.oam_priority_rotation) ppu.oam_priority_sprite = static_cast<u8>(ppu.oam_addr >> 1);
        }
        *reg(0x4210) = 0x80;
        // The blank flag in $4210 is set either way; bit 7 of $4200 decides only whether an NMI
        // follows.
        if (*reg(0x4200) & 0x80) {
            c.pending |= NmiPending;
            c.nmi_countdown = c.nmi_delay;
            c.nmi_raised = 1;
        }
    }
    if (c.line == height + 3) io_joypad_autoread();
    if (c.line == 1) {
        *reg(0x4210) = 0;
        c.pending &= ~static_cast<u32>(NmiPending);
        gfx_begin_frame();
    }
    if (c.line >= 1 && c.line <= height) gfx_capture_line_state(static_cast<u32>(c.line - 1) & 0xFF);
    spc_tick_timers(c.line);
}

// The next event after `handled`: the line's next fixed point, or the H-timer
// position when it falls between the event just handled and that point.
void schedule_next(u8 handled) {
    MainCpuState& c = g_cpu;
    const CoreSettings& s = g_settings;
    u8 kind;
    s32 at;
    // A line normally runs BlankBegins, LineEnds, BlankBegins, with the H-timer slotted in. If
    // blank starts at 1096, position 500 is scheduled after LineEnds as HIrqEarly, while 1200 has
    // to wait for BlankBegins and becomes HIrqLate. Requiring h > next_event keeps the same
    // position from firing twice.
    if (handled == BlankBegins || handled == HIrqLate) {
        kind = LineEnds;
        at = s.cycles_per_line;
    } else {
        kind = BlankBegins;
        at = s.hblank_start;
    }
    const PpuState& ppu = g_ppu;
    if (ppu.h_timer_on) {
        s32 h = static_cast<s16>(ppu.h_irq_cycle);
        if (h < at && h > c.next_event && (!ppu.v_timer_on || c.line == ppu.v_irq_line)) {
            at = h;
            kind = h >= s.hblank_start ? HIrqLate : HIrqEarly;
        }
    }
    c.event_kind = kind;
    c.next_event = at;
}

// Interrupt checks before an instruction; true when the frame is over.
inline bool take_pending() {
    MainCpuState& c = g_cpu;
    if (c.pending & NmiPending) {
        // A countdown restored as 0 (or below) is still taken.
        if (--c.nmi_countdown <= 0) {
            c.pending &= ~static_cast<u32>(NmiPending);
            if (c.wai_flag) {
                c.wai_flag = 0;
                cpu_step_over_wai();
            }
            g_sched_counters.nmis_taken++;
            cpu_enter_nmi();
        }
    }
    if (c.pending & IrqPending) {
        if (c.irq_countdown > 0) {
            c.irq_countdown -= 1;
        } else {
            if (c.wai_flag) {
                c.wai_flag = 0;
                cpu_step_over_wai();
            }
            if (!c.irq_sources)
                c.pending &= ~static_cast<u32>(IrqPending);
            else if (!(c.p & FlagI)) {
                g_sched_counters.irqs_taken++;
                cpu_enter_irq();
            }
        }
    }
    return (c.pending & EndOfFrame) != 0;
}

// The parameters are compile-time constants, so a loop built without sound sync or SA-1 carries no
// test for it. At most one line event is handled per instruction; another that is already due
// waits for the next pass.
template <bool kSoundSync, bool kSa1>
void frame_loop() {
    MainCpuState& c = g_cpu;
    for (;;) {
        if (kSoundSync && c.apu_mode == SoundPerInstruction) spc_catch_up(c.cycles);
        if (c.pending && take_pending()) return;
        c.cycles += c.pc_cost;
        c.opcode_start = c.pc_ptr;
        g_interp.table->handlers[*c.pc_ptr++]();
        if (kSa1 && g_sa1.executing) sa1_run();
        if (c.cycles >= c.next_event) cpu_process_line_event();
    }
}

}  // namespace

void cpu_process_line_event() {
    MainCpuState& c = g_cpu;
    // Events since the idle loop was armed; a game that never arms it again
    // would count past the largest value after about 19 hours.
    if (c.idle_counter != INT32_MAX) c.idle_counter += 1;
    const u8 kind = c.event_kind;
    switch (kind) {
    case BlankBegins:
        if (g_frame.hdma_channels && c.line <= g_ppu.screen_height)
            g_frame.hdma_channels = hdma_line(g_frame.hdma_channels);
        break;
    case LineEnds:
        line_ends();
        break;
    default:
        // The timers are tested again because the program may have changed them after this event
        // was scheduled.
        if (g_ppu.h_timer_on && (!g_ppu.v_timer_on || c.line == g_ppu.v_irq_line)) cpu_raise_irq(IrqHTimer);
        break;
    }
    schedule_next(kind);
}

void cpu_frame_loop() { frame_loop<false, false>(); }
void cpu_frame_loop_sound_sync() { frame_loop<true, false>(); }
void cpu_frame_loop_sa1() { frame_loop<false, true>(); }
void cpu_frame_loop_sound_sync_sa1() { frame_loop<true, true>(); }

void cpu_run_frame() {
    const CoreSettings& s = g_settings;
    if (s.sound_mode == SoundPerInstruction && s.has_sa1)
        cpu_frame_loop_sound_sync_sa1();
    else if (s.sound_mode == SoundPerInstruction)
        cpu_frame_loop_sound_sync();
    else if (s.has_sa1)
        cpu_frame_loop_sa1();
    else
        cpu_frame_loop();
    cpu_pack_status();
    cpu_finish_frame();
}

// EndOfFrame must be cleared here, or the next frame loop would return before its first
// instruction. The de-interleave retry runs at most once, as deinterleave_tried stays set.
void cpu_finish_frame() {
    MainCpuState& c = g_cpu;
    c.pc = static_cast<u16>(c.pc_ptr - c.pc_block_base);
    spc_pack_status();
    c.pending &= ~static_cast<u32>(EndOfFrame);
    if (c.brk_seen && g_settings.has_superfx && !c.deinterleave_tried) {
        c.brk_seen = 0;
        c.deinterleave_tried = 1;
        cart_retry_deinterleave();
    }
}
