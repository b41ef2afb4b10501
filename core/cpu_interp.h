// Portable 65c816 interpreter: working record, opcode tables and the entry
// points the frame loops and the freeze loader call.
//
// Dispatch, as the frame loops do it:
//   g_cpu.cycles += g_cpu.pc_cost;
//   g_cpu.opcode_start = g_cpu.pc_ptr;
//   g_interp.table->handlers[*g_cpu.pc_ptr++]();
// A handler may be entered with pc_ptr at the end of its 4 KB block (the
// opcode was the block's last byte); it re-locates before it reads on, and
// every handler leaves pc_ptr on a readable byte for the next fetch.
#pragma once
#include "core/state.h"

typedef void (*OpcodeHandler)();

struct OpcodeTable {
    OpcodeHandler handlers[256];
};

struct InterpreterState {
    const OpcodeTable* table;  // the table in force
    u8 flag_c;                 // 0 or 1
    u8 flag_z;                 // 0 means Z set
    u8 flag_n;                 // bit 7 is N
    u8 flag_v;                 // 0 or 1
    u32 pb_base;               // pb << 16
    u32 db_base;               // db << 16
};

extern InterpreterState g_interp;

// The address the last addressing-mode routine computed; shared with the
// SA-1's instance of the interpreter.
extern u32 effective_address;

// The four tables: E = 1 or M = X = 1; then by M and X with E = 0.
extern const OpcodeTable cpu_table_8bit;
extern const OpcodeTable cpu_table_m1x0;
extern const OpcodeTable cpu_table_m0x0;
extern const OpcodeTable cpu_table_m0x1;

// Flag bytes <-> low byte of g_cpu.p (bits 2-5 and E are left alone).
void cpu_unpack_status();
void cpu_pack_status();
// g_interp.table from E, M and X of g_cpu.p.
void cpu_select_opcode_table();
// The interpreter's bank bases, flag bytes and table from g_cpu's PB, DB and
// P, for running it on registers set elsewhere (the fast build's reset, a
// test's state).
void cpu_ready_interpreter();
// N byte = value >> 8, Z byte = value != 0.
void cpu_set_nz16(u16 value);

// Interrupt entries; the frame loop decides when and clears its own flags.
void cpu_enter_nmi();
void cpu_enter_irq();

// Moves pc_ptr past a WAI that an interrupt releases (re-locating when the
// WAI was its block's last byte).
void cpu_step_over_wai();

// Called by every taken branch (main CPU and SA-1) with pc_ptr on the target.
void cpu_idle_loop_check();
