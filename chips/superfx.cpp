/*
 * Drives the Super FX from the main CPU's side: it builds bank tables from the cartridge
 * configuration, moves registers between the register space and g_fx, and steps opcodes through
 * the handler table. fx_configure has to run first, because it sets the pointers the rest follows.
 * An execution loads the registers, checks that the program address may be fetched, runs one of
 * the three loops and stores the registers back. The pipe, the cache flags and the plot option
 * live in g_fx alone and carry over from one execution to the next.
 */
#include "chips/superfx.h"

#include <cstring>

#include "core/cpu_sched.h"
#include "core/state.h"

SuperFxConfig g_superfx_config;
SuperFxState g_fx;

const FxRunLoop fx_run_table[3] = {fx_run_slice, fx_run_slice_break, fx_run_slice_over};

namespace {

inline u8* space() { return g_fx.register_space; }

// The Super FX view of banks $00-$3F: 64 KB banks holding each 32 KB block of
// the first 2 MB of the image twice, kept past the image at offset 2 MB.
constexpr u32 kDoubledOffset = 0x200000;
constexpr u32 kDoubledBanks = 64;

void fill_doubled_banks(const SuperFxConfig* c) {
    // A larger image occupies that room itself; leave it alone.
    if (!c->rom || c->rom_banks > kDoubledBanks) return;
    // Bank n gets block n in both halves, so bit 15 of an address makes no difference there. Block
    // 3, at image offset 0x18000, goes to 0x230000 and 0x238000. The writes end at 0x600000, so
    // the ROM buffer must reach that far.
    for (u32 n = 0; n < kDoubledBanks; n++) {
        u8* dst = c->rom + kDoubledOffset + (n << 16);
        const u8* block = c->rom + n * 0x8000;
        memcpy(dst, block, 0x8000);
        memcpy(dst + 0x8000, block, 0x8000);
    }
}

void build_bank_table() {
    SuperFxState& f = g_fx;
    // An image under 32 KB counts as one bank so the modulo stays defined.
    u32 banks = f.rom_banks ? f.rom_banks : 1;
    // Missing RAM banks mirror the present ones: with two banks, entry 3 is bank 1 again. The
    // modulo needs ram_banks to be at least 1, which the clamp in fx_configure ensures.
    for (u32 i = 0; i < 4; i++) f.ram_bank[i] = f.ram + ((i % f.ram_banks) << 16);
    for (u32 b = 0; b < 256; b++) {
        u32 k = b & 0x7F;
        if (k < 0x40) {
            f.bank_table[b] = f.rom + kDoubledOffset + ((k % (2 * banks)) << 16);
        } else {
            u32 j = banks > 1 ? k % banks : (b & 1);
            f.bank_table[b] = f.rom + (j << 16);
        }
    }
    // Has to follow the loop above, which put ROM pointers in these four entries.
    for (u32 i = 0; i < 4; i++) f.bank_table[0x70 + i] = f.ram_bank[i];
}

void setup_screen() {
    SuperFxState& f = g_fx;
    u8* s = space();
    u32 scmr = s[0x3A];
    u32 h = ((scmr & 0x20) ? 2 : 0) | ((scmr >> 2) & 1);
    static const u32 kHeights[4] = {128, 160, 192, 256};
    static const u32 kTileBytes[4] = {16, 32, 32, 64};
    f.screen_height = f.scmr_height = kHeights[h];
    f.colour_depth = scmr & 3;
    // A size is tile bytes times 32 tiles per row of 8 lines: depth 1 at 160 lines gives 32 * (20
    // * 32) = 20480 bytes. It is taken before the plot option can raise screen_height to 256, so
    // that option doesn't change it.
    f.screen_size = h == 3 ? 0x8000 : kTileBytes[f.colour_depth] * ((f.screen_height >> 3) << 5);
    if (f.plot_option & 0x10) f.screen_height = 256;
    u32 ram_end = f.ram_banks << 16;
    u32 base = s[0x38] * 1024u;
    // The largest size is 64 * 768 = 49152 bytes, below a single 64 KB bank, so this subtraction
    // can't wrap.
    if (base + f.screen_size > ram_end) base = ram_end - f.screen_size;
    // A moved screen (double buffering through SCBR) needs new row tables
    // even when depth and height stay.
    if (f.screen_base != f.ram + base) f.rows_stale = 1;
    f.screen_base = f.ram + base;

    f.plot_fn = fx_plot_table[f.colour_depth];
    f.rpix_fn = fx_rpix_table[f.colour_depth];
    FxHandler* t = f.opcode_table->h;
    // PLOT sits in the ALT0 and ALT2 blocks, RPIX in ALT1 and ALT3. The table is patched in place,
    // so a new depth reaches the running program through this function.
    t[0x000 | 0x4C] = f.plot_fn;
    t[0x200 | 0x4C] = f.plot_fn;
    t[0x100 | 0x4C] = f.rpix_fn;
    t[0x300 | 0x4C] = f.rpix_fn;
    fx_build_row_pointers();
}

inline void step() {
    SuperFxState& f = g_fx;
    u32 op = f.pipe;
    // The next byte is fetched before the current opcode runs, so a handler sees R15 at the byte
    // now in the pipe. A jump therefore still executes that byte first, as its delay slot.
    f.pipe = f.prog_bank_ptr[f.r[15] & 0xFFFF];
    f.opcode_table->h[(f.sfr & 0x300) | op]();
}

}  // namespace

void fx_configure(SuperFxConfig* config) {
    SuperFxState& f = g_fx;
    memset(&f, 0, sizeof f);
    // The table must be built before fx_load_registers, whose setup_screen overwrites its pixel
    // slots.
    fx_build_opcode_table();
    f.opcode_table = &g_fx_opcodes;
    f.plot_table = fx_plot_table;
    f.run_table = fx_run_table;

    f.register_space = config->register_space;
    f.ram = config->ram;
    // The RAM buffer is 128 KB: more than two banks would index past it.
    f.ram_banks = config->ram_banks < 1 ? 1 : (config->ram_banks > 2 ? 2 : config->ram_banks);
    f.rom = config->rom;
    f.rom_banks = config->rom_banks < 32 ? config->rom_banks : 32;
    f.built_depth = f.built_height = -1;
    f.dest = f.src = &f.r[0];

    memset(f.register_space, 0, 0x300);
    fill_doubled_banks(config);
    build_bank_table();
    f.cache_ram = f.register_space + 0x100;
    // A NOP in the pipe lets the first step do nothing but fetch the opcode at R15.
    f.pipe = 0x01;
    fx_load_registers();
}

void fx_load_registers() {
    SuperFxState& f = g_fx;
    u8* s = space();
    f.stop_code = 0;
    for (u32 n = 0; n < 16; n++) f.r[n] = s[2 * n] | (s[2 * n + 1] << 8);
    f.sfr = s[0x30] | (s[0x31] << 8);
    f.pbr = s[0x34];
    f.rombr = s[0x36];
    f.rambr = s[0x3C] & 3;
    f.cbr = s[0x3E] | (s[0x3F] << 8);
    f.ram_bank_ptr = f.ram_bank[f.rambr];
    f.rom_bank_ptr = f.bank_table[f.rombr & 0xFF];
    f.prog_bank_ptr = f.bank_table[f.pbr & 0xFF];
    // Flags are unpacked into the form the handlers test: S moves from bit 3 to bit 15, Z becomes
    // a value that is zero when set, and OV becomes 0x100000, outside the signed 16-bit range.
    f.sign_value = static_cast<s32>((f.sfr & FxSfrS) << 12);
    f.zero_value = (f.sfr & FxSfrZ) ? 0 : 1;
    f.carry = (f.sfr >> 2) & 1;
    f.overflow_value = static_cast<s32>((f.sfr & FxSfrOv) << 16);
    setup_screen();
}

void fx_store_registers() {
    SuperFxState& f = g_fx;
    u8* s = space();
    for (u32 n = 0; n < 16; n++) {
        s[2 * n] = static_cast<u8>(f.r[n]);
        s[2 * n + 1] = static_cast<u8>(f.r[n] >> 8);
    }
    u32 sfr = f.sfr & ~static_cast<u32>(FxSfrZ | FxSfrOv | FxSfrS | FxSfrCy);
    if ((f.zero_value & 0xFFFF) == 0) sfr |= FxSfrZ;
    if (static_cast<u32>(f.overflow_value) + 0x8000u >= 0x10000u) sfr |= FxSfrOv;
    if (f.sign_value & 0x8000) sfr |= FxSfrS;
    if (f.carry) sfr |= FxSfrCy;
    f.sfr = sfr;
    s[0x30] = static_cast<u8>(sfr);
    s[0x31] = static_cast<u8>(sfr >> 8);
    s[0x34] = static_cast<u8>(f.pbr);
    s[0x36] = static_cast<u8>(f.rombr);
    s[0x3C] = static_cast<u8>(f.rambr);
    s[0x3E] = static_cast<u8>(f.cbr);
    s[0x3F] = static_cast<u8>(f.cbr >> 8);
}

int fx_can_execute() {
    const SuperFxState& f = g_fx;
    u32 pc = f.r[15] & 0xFFFF;
    // Code inside the 512-byte cache window may run whatever SCMR says about ROM and RAM access.
    if (f.cache_valid && pc >= f.cbr && pc < f.cbr + 0x200) return 1;
    if (f.pbr <= 0x3F && pc < 0x8000) return 0;
    if (f.pbr >= 0x60 && f.pbr <= 0x6F) return 0;
    if (f.pbr > 0x73) return 0;
    u8 scmr = f.register_space[0x3A];
    if (f.pbr >= 0x70 && !(scmr & 0x08)) return 0;
    return (scmr & 0x10) ? 1 : 0;
}

u32 fx_run_slice(u32 n) {
    SuperFxState& f = g_fx;
    f.budget = n;
    f.rom_buffer = f.rom_bank_ptr[f.r[14] & 0xFFFF];
    f.span_ok = 1;
    for (;;) {
        if (!(f.sfr & FxSfrGo)) break;
        // The test sees the count before the decrement, so n = 0 runs nothing.
        if (f.budget-- == 0) break;
        step();
    }
    f.span_ok = 0;
    return n - f.inst_count;
}

u32 fx_run_slice_break(u32 n) {
    SuperFxState& f = g_fx;
    u32 count = 0;
    while (count < n && (f.sfr & FxSfrGo)) {
        step();
        count++;
        // Compared after the step, so a run resumed at the breakpoint address can move off it.
        if ((f.r[15] & 0xFFFF) == f.break_addr) {
            f.stop_code = -1;
            break;
        }
    }
    return count;
}

u32 fx_run_slice_over(u32 n) {
    SuperFxState& f = g_fx;
    u32 count = 0;
    while (count < n && (f.sfr & FxSfrGo)) {
        step();
        count++;
        u32 pc = f.r[15] & 0xFFFF;
        if (pc == f.break_addr) {
            f.stop_code = -1;
            break;
        }
        if (pc == f.over_addr) break;
    }
    return count;
}

s32 fx_execute(u32 n) {
    SuperFxState& f = g_fx;
    fx_load_registers();
    if (!fx_can_execute()) {
        f.sfr &= ~static_cast<u32>(FxSfrGo);
        fx_store_registers();
        return 0;
    }
    // Cleared first, so the flag found set afterwards comes from a STOP in this run.
    f.sfr &= ~static_cast<u32>(FxSfrIrq);
    u32 result = f.break_armed ? f.run_table[1](n) : f.run_table[0](n);
    fx_store_registers();
    return f.stop_code ? f.stop_code : static_cast<s32>(result);
}

s32 fx_execute_over_call(u32 n) {
    SuperFxState& f = g_fx;
    fx_load_registers();
    if (!fx_can_execute()) {
        f.sfr &= ~static_cast<u32>(FxSfrGo);
        return 0;
    }
    u32 len = 1;
    if (f.pipe > 0xEF)
        len = 3;
    else if ((f.pipe >= 0xA0 && f.pipe <= 0xAF) || (f.pipe >= 0x05 && f.pipe <= 0x0F))
        len = 2;
    // R15 is already one past the opcode in the pipe. With a three-byte opcode at 0x8000, R15 is
    // 0x8001 and the run ends when it reaches 0x8004.
    f.over_addr = (f.r[15] + len) & 0xFFFF;
    u32 result = f.run_table[2](n);
    fx_store_registers();
    return f.stop_code ? f.stop_code : static_cast<s32>(result);
}

void fx_start_on_go() {
    const u8* s = g_fx.register_space;
    if (!s) return;
    if (!(s[0x30] & FxSfrGo) || (s[0x3A] & 0x18) != 0x18) return;
    const u32 slice = (s[0x39] & 1) ? 700 : 350;
    const bool sliced = (g_settings.fx_sliced && !g_settings.fx_slice_exempt) || g_fx.over_budget;
    const u32 n = sliced ? slice : kFxStartBudget;
    fx_execute(n);
    if (!(s[0x30] & FxSfrGo))
        g_fx.over_budget = 0;
    else if (!sliced && g_fx.stop_code == 0)  // the budget ran out, no breakpoint
        g_fx.over_budget = 1;
    // Needs the IRQ flag set and GO clear, both read from the bytes fx_execute has just stored.
    if (((s[0x30] | (s[0x31] << 8)) & 0x8020) == 0x8000) cpu_raise_irq(IrqSuperFx);
}

void fx_cache_line_written(u16 a16) {
    // A line counts as loaded once its sixteenth byte is written: 0x312F marks bit 18.
    if ((a16 & 0xF) == 0xF) g_fx.cache_line_mask |= 1u << ((a16 >> 4) & 31);
}

void fx_reset_cache() {
    g_fx.over_budget = 0;  // GO cleared by the main CPU: that program is over
    g_fx.cache_valid = 0;
    g_fx.cache_line_mask = 0;
    g_fx.cbr = 0;
}

void fx_clear_cache_lines() {
    // Leaves cbr and over_budget alone, since CACHE and LJMP call this in the middle of a run.
    g_fx.cache_valid = 0;
    g_fx.cache_line_mask = 0;
}

void fx_select_ram_bank(u32 bank) {
    g_fx.rambr = bank & 3;
    // ram_byte goes through this pointer, so it must change together with rambr.
    g_fx.ram_bank_ptr = g_fx.ram_bank[g_fx.rambr];
}

void fx_mark_row_pointers_stale() { g_fx.rows_stale = 1; }

void fx_arm_breakpoint(u32 address) {
    g_fx.break_addr = address & 0xFFFF;
    g_fx.break_armed = 1;
}

void fx_disarm_breakpoint() { g_fx.break_armed = 0; }

s32 fx_last_stop_code() { return g_fx.stop_code; }
s32 fx_get_aux_code() { return g_fx.aux_code; }
u32 fx_get_colour() { return g_fx.colour & 0xFF; }
u32 fx_get_plot_option() { return g_fx.plot_option & 0x1F; }
u32 fx_get_source_register() { return static_cast<u32>(g_fx.src - g_fx.r); }
u32 fx_get_dest_register() { return static_cast<u32>(g_fx.dest - g_fx.r); }
u32 fx_get_pipe_opcode() { return g_fx.pipe; }
