// SA-1 run record: the wake and wait words the main bus touches.
#pragma once
#include "core/state.h"

struct Sa1RegisterBank {
    u8 pb;
    u8 db;
    u16 p;
    u16 a;
    u16 d;
    u16 s;
    u16 x;
    u16 y;
    u16 pc;
};

struct Sa1State {
    const void* table;  // opcode table in force; null until the first reset
    u8 flag_c, flag_z, flag_n, flag_v;
    u32 pb_base, db_base;
    u32 pending;
    u8 executing;
    u8 reserved;
    u8 irq_lines;
    u8 wai;
    u8 halted;
    u8* pc_ptr;
    u8* pc_block_base;
    u8* bwram_window;
    u32 idle_addr;
    u8* wait_addr[2];
    s16 ma;
    s16 mb;
    u32 math_mode;
    s64 math_result;
    u8 math_overflow;
    u8 bitmap_depth;
    u8 conv_state;
    u8 bit_offset;
    u8* read_table[kBlockCount];
    u8* write_table[kBlockCount];
};

extern Sa1State g_sa1;
extern Sa1RegisterBank g_sa1_regs;

void sa1_init();
void sa1_run();
void sa1_register_write(u8 value, u16 a16);
u8 sa1_register_read(u16 a16);
// Re-derives the run record from the registers a freeze file restored.
void sa1_after_load();
