#include "sound/spc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/port.h"
#include "core/state.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"

SoundCpuRegisters g_spc;
SoundCpuIoState g_spc_io;
s32 spc_cycle_table[256];
u8 g_spc_plain_io;

// Our own boot program, written from the upload protocol: clear $00-$EF,
// SP = $EF, show $AA/$BB on ports 0/1, wait for $CC on port 0, then serve
// commands. A command is {port 2/3 = address, port 1 = 0 to jump or
// non-zero to receive a block, port 0 = kick value}: the kick is echoed;
// a block arrives as {port 1 = data, port 0 = index} pairs, each index
// echoed, starting at 0; a port-0 value ahead of the expected index is the
// next command. The jump enters with A = X = Y = 0 and SP = $EF.
const u8 spc_boot_rom[64] = {
    0xCD, 0x00,        // FFC0 mov x,#0 (re-entering programs check this opcode)
    0x7D,              // FFC2 mov a,x
    0xAF,              // FFC3 mov (x)+,a
    0xC8, 0xF0,        // FFC4 cmp x,#$F0
    0xD0, 0xFB,        // FFC6 bne FFC3
    0x1D,              // FFC8 dec x
    0xBD,              // FFC9 mov sp,x
    0x8F, 0xAA, 0xF4,  // FFCA mov $F4,#$AA
    0x8F, 0xBB, 0xF5,  // FFCD mov $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFD0 cmp $F4,#$CC
    0xD0, 0xFB,        // FFD3 bne FFD0
    0xBA, 0xF6,        // FFD5 command: movw ya,$F6
    0xDA, 0x00,        // FFD7 movw $00,ya
    0xBA, 0xF4,        // FFD9 movw ya,$F4
    0xC4, 0xF4,        // FFDB mov $F4,a
    0xDD,              // FFDD mov a,y
    0x5D,              // FFDE mov x,a
    0xF0, 0x19,        // FFDF beq FFFA
    0x8D, 0x00,        // FFE1 mov y,#0
    0x7E, 0xF4,        // FFE3 cmp y,$F4
    0xD0, 0xFC,        // FFE5 bne FFE3
    0xE4, 0xF5,        // FFE7 byte: mov a,$F5
    0xCB, 0xF4,        // FFE9 mov $F4,y
    0xD7, 0x00,        // FFEB mov [$00]+y,a
    0xFC,              // FFED inc y
    0xD0, 0x02,        // FFEE bne FFF2
    0xAB, 0x01,        // FFF0 inc $01
    0x7E, 0xF4,        // FFF2 wait: cmp y,$F4
    0xF0, 0xF1,        // FFF4 beq FFE7
    0x10, 0xFA,        // FFF6 bpl FFF2 (port behind: keep waiting)
    0x2F, 0xDB,        // FFF8 bra FFD5 (port ahead: next command)
    0x1F, 0x00, 0x00,  // FFFA jmp [$0000+x]
    0x00,              // FFFD
    0xC0, 0xFF,        // FFFE reset vector
};

const s32 spc_base_cycles[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 4, 5, 2, 2, 6, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,
};

int spc_alloc_memory() {
    u8* ram = g_spc.ram;
    memset(&g_spc, 0, sizeof g_spc);
    g_spc.ram = ram;
    g_spc.high_page = g_spc_io.high_page_store;
    g_spc.clock_multiplier = 21;
    g_spc.native_table = nullptr;  // set by the native core when present
    if (!g_spc.ram) g_spc.ram = static_cast<u8*>(calloc(kSoundRamSize, 1));
    if (!g_spc.ram) {
        spc_free_memory();
        return 0;
    }
    g_spc.pc = g_spc.ram + 0xFFC0;
    g_spc.direct_page = g_spc.ram;
    return 1;
}

void spc_free_memory() {
    free(g_spc.ram);
    g_spc.ram = nullptr;
    g_spc.pc = nullptr;
    g_spc.direct_page = nullptr;
}

void spc_update_direct_page() {
    g_spc.direct_page = g_spc.ram + ((g_spc.psw & SpcFlagP) ? 0x100 : 0);
}

void spc_reset() {
    u8* ram = g_spc.ram;
    for (u32 i = 0; i < kSoundRamSize; i += 64) {
        memset(ram + i, 0x00, 32);
        memset(ram + i + 32, 0xFF, 32);
    }
    memset(g_spc_io.output_ports, 0, sizeof g_spc_io.output_ports);
    g_spc.direct_page = ram;
    memcpy(ram + kHighPageBase, spc_boot_rom, 64);
    memcpy(g_spc_io.high_page_store, spc_boot_rom, 64);
    g_spc.high_page = g_spc_io.high_page_store;
    g_spc.pc = ram + (ram[0xFFFE] | (ram[0xFFFF] << 8));
    g_spc.sp = 0xFF;
    g_spc.a = g_spc.y = g_spc.x = 0;
    g_spc.psw = 0;
    g_spc.nz = 1;
    g_spc.nz_both = 0;
    g_spc.carry = g_spc.overflow = 0;
    g_cpu.apu_mode = g_settings.sound_mode;
    g_cpu.sound_cycles = 0;
    g_spc_io.boot_rom_visible = 1;
    ram[0xF1] = 0x80;
    for (int n = 0; n < 3; n++) {
        g_spc_io.timer_enabled[n] = 0;
        g_spc_io.timer_ticks[n] = 0;
        g_spc_io.timer_target[n] = 0;
        g_spc_io.timer_target_set[n] = 0;
    }
    memset(g_spc_io.dsp_registers, 0, sizeof g_spc_io.dsp_registers);
    g_spc_io.dsp_registers[DspFlg] = 0x60;
    g_spc_io.keyed_voices = 0;
    // A key-on held back before the reset must not start a voice after it.
    sdsp_pending_key_on = sdsp_deferred_key_on = 0;
    spc_set_clock_multiplier(g_spc.clock_multiplier > 0 ? g_spc.clock_multiplier : 21);
    sdsp_reset_voices(1);
    sdsp_set_echo_voices(0);
}

void spc_set_clock_multiplier(s32 multiplier) {
    g_spc.clock_multiplier = multiplier;
    g_spc.branch_penalty = 2 * multiplier;
    for (int op = 0; op < 256; op++) spc_cycle_table[op] = spc_base_cycles[op] * multiplier;
    native_spc_select_table();  // the native handler set with the same costs
}

// ---- Memory -----------------------------------------------------------------

static u16 timer_divider(u8 value) { return value ? value : 256; }

void spc_write_io_register(u8 value, u32 reg) {
    reg &= 0xFF;
    u8* ram = g_spc.ram;
    if (reg >= 0xF4 && reg <= 0xF7) {
        g_spc_io.output_ports[reg - 0xF4] = value;
    } else if (reg < 0xFD) {
        ram[reg] = value;
        if (reg >= 0xFA) g_spc_io.timer_target[reg - 0xFA] = timer_divider(value);
    }
}

void spc_write_timer_target(u32 reg, u8 value) {
    reg &= 0xFF;
    if (reg < 0xFA || reg > 0xFC) return;
    g_spc.ram[reg] = value;
    g_spc_io.timer_target[reg - 0xFA] = timer_divider(value);
    g_spc_io.timer_target_set[reg - 0xFA] = 1;
}

void spc_write_control(u8 value) {
    u8* ram = g_spc.ram;
    for (int n = 0; n < 3; n++) {
        if ((value & (1 << n)) && !g_spc_io.timer_enabled[n]) {
            g_spc_io.timer_ticks[n] = 0;
            ram[0xFD + n] = 0;
            g_spc_io.timer_target[n] = timer_divider(ram[0xFA + n]);
        }
    }
    for (int n = 0; n < 3; n++) g_spc_io.timer_enabled[n] = (value >> n) & 1;
    if (value & 0x10) ram[0xF4] = ram[0xF5] = 0;
    if (value & 0x20) ram[0xF6] = ram[0xF7] = 0;
    if ((value & 0x80) && !g_spc_io.boot_rom_visible) {
        memcpy(ram + kHighPageBase, spc_boot_rom, 64);
        g_spc_io.boot_rom_visible = 1;
    } else if (!(value & 0x80) && g_spc_io.boot_rom_visible) {
        g_spc_io.boot_rom_visible = 0;
        memcpy(ram + kHighPageBase, g_spc_io.high_page_store, 64);
    }
    ram[0xF1] = value;
}

void spc_write_high_page(u8 value, u32 address) {
    address &= 0xFFFF;
    if (address < kHighPageBase) return;
    g_spc_io.high_page_store[address - kHighPageBase] = value;
    if (!g_spc_io.boot_rom_visible) g_spc.ram[address] = value;
}

static void io_write(u8 value, u32 reg) {
    if (g_spc_plain_io)
        g_spc.ram[reg] = value;
    else if (reg == 0xF1)
        spc_write_control(value);
    else if (reg == 0xF3)
        sdsp_write_register(value);
    else
        spc_write_io_register(value, reg);
}

static u8 io_read(u32 reg) {
    u8* ram = g_spc.ram;
    if (g_spc_plain_io) return ram[reg];
    if (reg == 0xF3) return sdsp_read_register();
    u8 v = ram[reg];
    if (reg >= 0xFD) ram[reg] = 0;
    return v;
}

void spc_write_byte(u8 value, u32 address) {
    address &= 0xFFFF;
    if (address >= 0xF0 && address <= 0xFF)
        io_write(value, address);
    else if (address >= kHighPageBase)
        spc_write_high_page(value, address);
    else
        g_spc.ram[address] = value;
}

u8 spc_read_byte(u32 address) {
    address &= 0xFFFF;
    if (address >= 0xF0 && address <= 0xFF) return io_read(address);
    return g_spc.ram[address];
}

u8 spc_read_direct_page(u32 offset) {
    offset &= 0xFF;
    if (offset >= 0xF0 && g_spc.direct_page == g_spc.ram) return io_read(offset);
    return g_spc.direct_page[offset];
}

void spc_write_direct_page(u8 value, u32 offset) {
    offset &= 0xFF;
    if (offset >= 0xF0 && g_spc.direct_page == g_spc.ram)
        io_write(value, offset);
    else
        g_spc.direct_page[offset] = value;
}

#if defined(EMU_NATIVE_SPC)
static constexpr bool kNativeSpcCore = true;
#else
static constexpr bool kNativeSpcCore = false;
#endif
// The native layout is in force only where the hand-written core exists.
static bool native_layout() { return kNativeSpcCore && g_settings.core_select; }

// ---- Status word --------------------------------------------------------------

void spc_unpack_status() {
    u8 p = g_spc.psw;
    g_spc.nz = static_cast<u8>((p & 0x80) | ((p & SpcFlagZ) ? 0 : 1));
    g_spc.nz_both = (p & 0x82) == 0x82;  // both cores keep N and Z both set
    if (!native_layout()) {
        g_spc.carry = p & 1;
        g_spc.overflow = p & 0x40;
    }
}

void spc_pack_status() {
    u8 nzf = static_cast<u8>((g_spc.nz == 0 || g_spc.nz_both ? SpcFlagZ : 0) | (g_spc.nz & 0x80));
    if (!native_layout()) {
        g_spc.psw = static_cast<u8>((g_spc.psw & 0x3C) | (g_spc.carry ? SpcFlagC : 0) |
                                    (g_spc.overflow ? SpcFlagV : 0) | nzf);
    } else {
        g_spc.psw = static_cast<u8>((g_spc.psw & 0x7D) | nzf);
    }
}

// ---- Catch-up, timers, ports ------------------------------------------------

static void spc_step() {
    u8 op = *g_spc.pc;
    g_cpu.sound_cycles += spc_cycle_table[op];
    spc_opcode_table[op]();
}

// Both want the sound CPU behind `target` (the native core a budget above 0).
static void run_native_to(s32 target) {
    s32 budget = target - g_cpu.sound_cycles;
    s32 left = native_spc_run(budget);
    g_cpu.sound_cycles += budget - left;
}

static void run_portable_to(s32 target) {
    while (g_cpu.sound_cycles < target) spc_step();
}

static bool is_port(u8 offset) { return offset >= 0xF4 && offset <= 0xF7; }

// The flags a compare of a with b leaves, in the layout of the core in use.
static void set_compare_flags(u8 a, u8 b) {
    g_spc.nz = static_cast<u8>(a - b);
    g_spc.nz_both = 0;
    if (native_layout()) {
        g_spc.psw = static_cast<u8>((g_spc.psw & 0x7C) | (a >= b ? SpcFlagC : 0));
        g_spc.psw_pad[0] = g_spc.psw_pad[1] = 0;
    } else {
        g_spc.carry = a >= b;
    }
}

// A loop that compares an input port and branches back while they differ:
// the ports stand still during a catch-up, so its passes repeat exactly and
// where the instructions would stop can be worked out instead of run. Runs
// the catch-up to `target` that way when the PC is on the compare or on the
// branch of such a loop and the loop is not left before the target; false
// leaves everything as it was.
static bool __attribute__((noinline)) wait_on_port(s32 target) {
    u32 pc = spc_pc16();
    if (pc < 3 || pc > 0xFFFB || g_spc.direct_page != g_spc.ram) return false;
    const u8* p = g_spc.ram + pc;
    bool on_branch = p[0] == 0xD0;
    u32 start = pc;
    if (on_branch && p[1] == 0xFB) start = pc - 3;
    else if (on_branch && p[1] == 0xFC) start = pc - 2;
    else if (on_branch) return false;
    const u8* q = g_spc.ram + start;
    u8 op = q[0], a, b;
    u32 branch;
    if (op == 0x78 && is_port(q[2]) && q[3] == 0xD0 && q[4] == 0xFB) {
        a = g_spc.ram[q[2]];
        b = q[1];
        branch = start + 3;
    } else if (op == 0x7E && is_port(q[1]) && q[2] == 0xD0 && q[3] == 0xFC) {
        a = g_spc.y;
        b = g_spc.ram[q[1]];
        branch = start + 2;
    } else {
        return false;
    }
    s32 compare = spc_cycle_table[op], taken = spc_cycle_table[0xD0] + g_spc.branch_penalty;
    s32 pass = compare + taken;
    s32 t = g_cpu.sound_cycles;
    // Short catch-ups run the instructions themselves.
    if (a == b || target - t <= pass) return false;
    u32 stop = start;
    if (on_branch) {
        if (g_spc.nz == 0 || g_spc.nz_both) return false;  // Z: the branch falls through
        t += taken;
    }
    if (t < target) {
        while (t < target - pass) t += pass;
        t += compare;
        set_compare_flags(a, b);
        if (t < target) t += taken;
        else stop = branch;
    }
    spc_set_pc(stop);
    g_cpu.sound_cycles = t;
    return true;
}

// True when the sound CPU is level with `target` or a port-wait loop was
// worked out to it; the opcode is looked at first, most catch-ups start on
// no such loop.
static inline bool level_or_waited(s32 target) {
    if (g_cpu.sound_cycles >= target) return true;
    u8 op = *g_spc.pc;
    return (op == 0x78 || op == 0x7E || op == 0xD0) && wait_on_port(target);
}

void spc_catch_up(s32 target) {
    if (g_cpu.apu_mode == SoundOff || level_or_waited(target)) return;
    if (g_settings.core_select) run_native_to(target);
    else run_portable_to(target);
}

void spc_skip_catch_up_native(s32 target) {
    if (!level_or_waited(target)) run_native_to(target);
}

void spc_skip_catch_up_portable(s32 target) {
    if (!level_or_waited(target)) run_portable_to(target);
}

#if !defined(EMU_NATIVE_SPC)
// Stand-in for the hand-written ARM core: the portable handlers under the
// native budget contract. The status word stays in the portable layout;
// core_select only picks the entry point here.
s32 native_spc_run(s32 budget) {
    s32 start = g_cpu.sound_cycles;
    s32 end = start + budget;
    while (g_cpu.sound_cycles < end) spc_step();
    s32 used = g_cpu.sound_cycles - start;
    g_cpu.sound_cycles = start;
    return budget - used;
}
#endif

void spc_tick_timers(s32 line) {
    u8* ram = g_spc.ram;
    if (!ram) return;
    if (g_spc_io.timer_enabled[2]) {
        u32 target = g_spc_io.timer_target[2] ? g_spc_io.timer_target[2] : 256;
        u32 ticks = g_spc_io.timer_ticks[2] + 4u;
        while (ticks >= target) {
            ram[0xFF] = (ram[0xFF] + 1) & 0x0F;
            ticks -= target;
        }
        g_spc_io.timer_ticks[2] = static_cast<u16>(ticks);
    }
    if (line & 1) {
        for (int n = 0; n < 2; n++) {
            if (!g_spc_io.timer_enabled[n]) continue;
            u32 target = g_spc_io.timer_target[n] ? g_spc_io.timer_target[n] : 256;
            u32 ticks = g_spc_io.timer_ticks[n] + 1u;
            if (ticks >= target) {
                ram[0xFD + n] = (ram[0xFD + n] + 1) & 0x0F;
                ticks = 0;
            }
            g_spc_io.timer_ticks[n] = static_cast<u16>(ticks);
        }
    }
}

u8 spc_output_port(u32 n) { return g_spc_io.output_ports[n & 3]; }

void spc_input_port_write(u32 n, u8 value) {
    if (g_spc.ram) g_spc.ram[0xF4 + (n & 3)] = value;
}

void spc_report_unknown_state(const char* name) {
    char text[256];
    snprintf(text, sizeof text, "Sound CPU in unknown state executing %s at %04lX\n%s\n",
             name ? name : "", static_cast<unsigned long>(g_spc.ram ? spc_pc16() : 0), "");
    port_message(4, 5, text);
    g_cpu.apu_mode = 0;
    for (int n = 0; n < 3; n++) g_spc_io.timer_enabled[n] = 0;
    port_sound_cpu_fault_hook(0);
}

#if defined(__arm__)
// The native core moves these as whole words at fixed offsets.
static_assert(offsetof(SoundCpuRegisters, direct_page) == 0, "direct_page");
static_assert(offsetof(SoundCpuRegisters, operand_address) == 4, "operand_address");
static_assert(offsetof(SoundCpuRegisters, carry) == 8, "carry");
static_assert(offsetof(SoundCpuRegisters, overflow) == 9, "overflow");
static_assert(offsetof(SoundCpuRegisters, bit_number) == 10, "bit_number");
static_assert(offsetof(SoundCpuRegisters, clock_multiplier) == 12, "clock_multiplier");
static_assert(offsetof(SoundCpuRegisters, branch_penalty) == 16, "branch_penalty");
static_assert(offsetof(SoundCpuRegisters, native_table) == 20, "native_table");
static_assert(offsetof(SoundCpuRegisters, pc) == 24, "pc");
static_assert(offsetof(SoundCpuRegisters, a) == 28, "a");
static_assert(offsetof(SoundCpuRegisters, y) == 29, "y");
static_assert(offsetof(SoundCpuRegisters, psw) == 32, "psw");
static_assert(offsetof(SoundCpuRegisters, nz) == 35, "nz");
static_assert(offsetof(SoundCpuRegisters, x) == 36, "x");
static_assert(offsetof(SoundCpuRegisters, sp) == 37, "sp");
static_assert(offsetof(SoundCpuRegisters, ram) == 40, "ram");
static_assert(offsetof(SoundCpuRegisters, high_page) == 44, "high_page");
static_assert(sizeof(SoundCpuRegisters) == 48, "SoundCpuRegisters size");
static_assert(offsetof(SoundCpuIoState, boot_rom_visible) == 4, "boot_rom_visible");
static_assert(offsetof(SoundCpuIoState, keyed_voices) == 6, "keyed_voices");
static_assert(offsetof(SoundCpuIoState, output_ports) == 7, "output_ports");
static_assert(offsetof(SoundCpuIoState, dsp_registers) == 11, "dsp_registers");
static_assert(offsetof(SoundCpuIoState, high_page_store) == 139, "high_page_store");
static_assert(offsetof(SoundCpuIoState, timer_ticks) == 204, "timer_ticks");
static_assert(offsetof(SoundCpuIoState, timer_target) == 210, "timer_target");
static_assert(offsetof(SoundCpuIoState, timer_enabled) == 216, "timer_enabled");
static_assert(offsetof(SoundCpuIoState, timer_target_set) == 219, "timer_target_set");
static_assert(offsetof(SoundVoice, state) == 0, "voice state");
static_assert(offsetof(SoundVoice, sample) == 72, "voice sample");
static_assert(offsetof(SoundVoice, block_address) == 120, "voice block_address");
static_assert(sizeof(SoundVoice) == 156, "SoundVoice size");
static_assert(offsetof(SoundMixerState, voices) == 64, "mixer voices");
#endif
