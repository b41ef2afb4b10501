// Super FX (GSU) graphics coprocessor: state, register space and interpreter.
#pragma once
#include <cstdint>

#include "core/types.h"

// Memory configuration filled by the core when it allocates memory and
// configures a cartridge.
struct SuperFxConfig {
    u32 speed_mode;
    u8* register_space;  // RegisterImage + 0x3000
    u32 ram_banks;       // 64 KB RAM banks
    u8* ram;             // the save-RAM buffer (128 KB)
    u32 rom_banks;       // image size >> 15
    u8* rom;             // byte 0 of the image
};

extern SuperFxConfig g_superfx_config;

typedef void (*FxHandler)();
typedef u32 (*FxRunLoop)(u32 n);

// Four blocks of 256 handlers: ALT0, ALT1, ALT2, ALT3.
struct SuperFxOpcodeTable {
    FxHandler h[1024];
};

// SFR bits.
enum : u32 {
    FxSfrZ = 0x0002,
    FxSfrCy = 0x0004,
    FxSfrS = 0x0008,
    FxSfrOv = 0x0010,
    FxSfrGo = 0x0020,
    FxSfrAlt1 = 0x0100,
    FxSfrAlt2 = 0x0200,
    FxSfrB = 0x1000,
    FxSfrIrq = 0x8000,
};

struct SuperFxState {
    u32 r[16];
    u32 colour;
    u32 plot_option;
    u32 sfr;
    u32 pbr;
    u32 rombr;
    u32 rambr;
    u32 cbr;
    u32 cache_line_mask;
    u32 last_ram_addr;
    u32* dest;
    u32* src;
    u8 rom_buffer;
    u8 pipe;
    s32 sign_value;
    s32 zero_value;
    u32 carry;
    s32 overflow_value;
    s32 stop_code;
    s32 aux_code;
    u8 break_armed;
    u32 break_addr;
    u32 over_addr;
    u8* register_space;
    u32 ram_banks;
    u8* ram;
    u32 rom_banks;
    u8* rom;
    u32 colour_depth;
    s32 built_depth;
    s32 built_height;
    u8* screen_base;
    u8* row_ptr[32];
    u32 col_offset[32];
    u32 screen_height;
    u32 scmr_height;
    u32 screen_size;
    FxHandler plot_fn;
    FxHandler rpix_fn;
    u8* ram_bank_ptr;
    u8* rom_bank_ptr;
    u8* prog_bank_ptr;
    u8* ram_bank[4];
    u8* bank_table[256];
    u8 cache_valid;
    u8* cache_ram;
    u32 budget;
    u32 inst_count;
    // The current program used a whole start without STOP: it goes on in
    // slices until it stops or the main CPU clears GO.
    u8 over_budget;
    u32 rows_stale;
    // Set while the plain run loop runs: PLOT may then finish a span of
    // PLOT/LOOP/NOP rounds itself out of the same budget.
    u8 span_ok;
    const FxRunLoop* run_table;
    const FxHandler* plot_table;
    SuperFxOpcodeTable* opcode_table;
};

extern SuperFxState g_fx;
extern SuperFxOpcodeTable g_fx_opcodes;
extern const FxRunLoop fx_run_table[3];
extern const FxHandler fx_plot_table[5];
extern const FxHandler fx_rpix_table[5];

// Instructions one start may run before the program goes on in line slices
// (far beyond any program that stops; bounds one that never does).
constexpr u32 kFxStartBudget = 1u << 22;

// Bytes of the RAM the chip may touch: the whole save-RAM buffer.
constexpr u32 kFxRamBytes = 0x20000;

void fx_configure(SuperFxConfig* config);
void fx_start_on_go();
s32 fx_execute(u32 n);
s32 fx_execute_over_call(u32 n);
void fx_load_registers();
void fx_store_registers();
int fx_can_execute();
u32 fx_run_slice(u32 n);
u32 fx_run_slice_break(u32 n);
u32 fx_run_slice_over(u32 n);
void fx_cache_line_written(u16 a16);
void fx_reset_cache();
void fx_clear_cache_lines();
void fx_select_ram_bank(u32 bank);
void fx_mark_row_pointers_stale();
void fx_arm_breakpoint(u32 address);
void fx_disarm_breakpoint();
s32 fx_last_stop_code();
s32 fx_get_aux_code();
u32 fx_get_colour();
u32 fx_get_plot_option();
u32 fx_get_source_register();
u32 fx_get_dest_register();
u32 fx_get_pipe_opcode();

// Opcode table construction (superfx_ops.cpp) and pixel routines
// (superfx_plot.cpp).
void fx_build_opcode_table();
void fx_build_row_pointers();
void fx_plot_2bpp();
void fx_plot_4bpp();
void fx_plot_8bpp();
void fx_plot_obj();
void fx_rpix_2bpp();
void fx_rpix_4bpp();
void fx_rpix_8bpp();
void fx_rpix_obj();
void fx_set_colour(u32 s);
