// The sound CPU (SPC700): its registers, I/O state, sound RAM and the entry
// points used by the main CPU's scheduler and registers.
#pragma once
#include "core/types.h"

// ---- Records --------------------------------------------------------------

// Field order and widths are fixed: the native core loads the six 32-bit
// words native_table..ram in one block and stores pc..x/sp back in one block
// (ARM layout checked in spc.cpp). A and Y are bytes 0 and 1 of one word,
// psw byte 0 and nz byte 3 of another, X and SP bytes 0 and 1 of a third.
struct SoundCpuRegisters {
    u8* direct_page;          // ram (page 0) or ram + 256 (page 1), by PSW.P
    u32 operand_address;      // last absolute/computed operand address
    u8 carry;                 // C of the portable core (0/1)
    u8 overflow;              // V of the portable core (0 or non-zero)
    u8 bit_number;            // bit of the current mem.bit operand
    u8 nz_both;               // portable core: N and Z both set (nz = 0x80);
                              // a loaded status word can hold both, one
                              // result byte cannot. Cleared by every N/Z result.
    s32 clock_multiplier;     // master cycles per sound-CPU cycle (21, 13, 15)
    s32 branch_penalty;       // 2 * clock_multiplier, for a taken branch
    const void* native_table; // NativeSpcOpcodeTable in use
    u8* pc;                   // host pointer to the next opcode byte
    u8 a;
    u8 y;
    u8 ya_pad[2];
    u8 psw;                   // NVPBHIZC
    u8 psw_pad[2];
    u8 nz;                    // N = bit 7, Z when 0
    u8 x;
    u8 sp;
    u8 xsp_pad[2];
    u8* ram;                  // the 64 KB sound RAM
    u8* high_page;            // SoundCpuIoState.high_page_store
};

// PSW bits.
enum SpcFlag : u8 {
    SpcFlagC = 0x01,
    SpcFlagZ = 0x02,
    SpcFlagI = 0x04,
    SpcFlagH = 0x08,
    SpcFlagB = 0x10,
    SpcFlagP = 0x20,
    SpcFlagV = 0x40,
    SpcFlagN = 0x80,
};

constexpr u32 kSoundDspRegisterCount = 128;
typedef u8 SoundDspRegisters[kSoundDspRegisterCount];

// Saved whole in freeze files.
struct SoundCpuIoState {
    u32 spare_word;
    u8 boot_rom_visible;      // 1 while the boot ROM is mapped at $FFC0-$FFFF
    u8 spare_byte;
    u8 keyed_voices;          // bit n: voice n keyed on, not yet keyed off
    u8 output_ports[4];       // what the sound CPU last wrote to $F4-$F7
    SoundDspRegisters dsp_registers;
    u8 high_page_store[64];   // the RAM under the boot ROM
    u16 timer_ticks[3];
    u16 timer_target[3];      // 1-256 (a written 0 means 256)
    u8 timer_enabled[3];
    u8 timer_target_set[3];
};

constexpr u32 kSoundRamSize = 0x10000;
constexpr u32 kHighPageBase = 0xFFC0;

extern SoundCpuRegisters g_spc;
extern SoundCpuIoState g_spc_io;

extern const u8 spc_boot_rom[64];
extern const s32 spc_base_cycles[256];
extern s32 spc_cycle_table[256];  // spc_base_cycles * clock_multiplier

typedef void (*SpcOpHandler)();
typedef SpcOpHandler SoundCpuOpcodeTable[256];
extern const SoundCpuOpcodeTable spc_opcode_table;

// ---- Entry points ---------------------------------------------------------

int spc_alloc_memory();
void spc_free_memory();
void spc_reset();

// Runs the sound CPU while its position (MainCpuState.sound_cycles) is
// behind `target`, possibly not at all; the same rule for both cores, so
// both execute the same instructions for the same targets. Does nothing
// while the sound CPU is off (MainCpuState.apu_mode 0).
void spc_catch_up(s32 target);
// The catch-up of the native main-CPU core's skips to the next event (idle
// loop, WAI, WDM) in its two variants: while behind `target`, the native
// sound core with the budget (variant A) or the portable handlers (variant
// B), a port-wait loop worked out as in spc_catch_up. Nothing when level.
void spc_skip_catch_up_native(s32 target);
void spc_skip_catch_up_portable(s32 target);
// End-of-line timer ticks: timer 2 every line, timers 0 and 1 on odd lines.
void spc_tick_timers(s32 line);
// The main CPU's view of the four ports ($2140-$2143).
u8 spc_output_port(u32 n);
void spc_input_port_write(u32 n, u8 value);

// Native core: runs instructions while `budget` (> 0) is positive and
// returns what is left, zero or negative (the overshoot of the last
// instruction). Builds without the hand-written ARM core get a portable
// stand-in with the same contract.
s32 native_spc_run(s32 budget);

// ---- Sound-CPU memory -----------------------------------------------------

u8 spc_read_byte(u32 address);
void spc_write_byte(u8 value, u32 address);
u8 spc_read_direct_page(u32 offset);
void spc_write_direct_page(u8 value, u32 offset);
void spc_write_control(u8 value);
// $F0-$FD other than $F1 and $F3 (the native core's entry).
void spc_write_io_register(u8 value, u32 reg);
// $FFC0-$FFFF (the native core's entry).
void spc_write_high_page(u8 value, u32 address);
void spc_write_timer_target(u32 reg, u8 value);

// Status word between psw and the working flags of the core in use.
void spc_unpack_status();
void spc_pack_status();
// Sets direct_page from PSW.P.
void spc_update_direct_page();

void spc_report_unknown_state(const char* name);

// Sets clock_multiplier, branch_penalty and spc_cycle_table together.
void spc_set_clock_multiplier(s32 multiplier);

// Test hook for single-instruction vectors: $F0-$FF behave as plain RAM.
extern u8 g_spc_plain_io;

// Sound PC as a 16-bit address.
inline u32 spc_pc16() { return static_cast<u32>(g_spc.pc - g_spc.ram) & 0xFFFF; }
inline void spc_set_pc(u32 address) { g_spc.pc = g_spc.ram + (address & 0xFFFF); }
