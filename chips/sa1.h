// The SA-1: the cartridge's second 65c816, its register file, its own view of
// memory, its DMA and character conversions, the arithmetic unit and the
// variable-length bit reader.
#pragma once
#include "core/cpu_interp.h"
#include "core/state.h"

struct Sa1RegisterBank {
    u8 pb;
    u8 db;
    u16 p;  // bit 8 is E
    u16 a;
    u16 d;
    u16 s;
    u16 x;
    u16 y;
    u16 pc;  // re-derived from pc_ptr on returns and freeze saves
};

struct Sa1State {
    const void* table;  // opcode table in force; null until the first reset
    u8 flag_c, flag_z, flag_n, flag_v;
    u32 pb_base, db_base;
    u32 pending;  // IrqPending: an SA-1 interrupt is outstanding
    u8 executing;
    u8 reserved;
    u8 irq_lines;  // 0x80 from the main CPU, 0x40 timer, 0x20 DMA end
    u8 wai;
    u8 halted;
    u8* pc_ptr;
    u8* pc_block_base;
    u8* bwram_window;  // what the SA-1 sees at $6000-$7FFF
    u32 idle_addr;
    u8* wait_addr[2];  // main-CPU writes here wake the SA-1
    s16 ma;
    s16 mb;
    u32 math_mode;
    s64 math_result;
    u8 math_overflow;
    u8 bitmap_depth;  // 2 or 4 bits per pixel
    u8 conv_state;
    u8 bit_offset;
    u8* read_table[kBlockCount];
    u8* write_table[kBlockCount];
};

extern Sa1State g_sa1;
extern Sa1RegisterBank g_sa1_regs;

// Where both character conversions stage their tiles (ROM buffer offset).
constexpr u32 kSa1StagingOffset = 0x5F0000;

void sa1_init();

// What comes before the instructions when something is out of the ordinary
// (a processor never reset, an interrupt request); false when nothing runs.
bool sa1_run_prologue();

// Once after each main-CPU instruction while executing: three instructions,
// any of which may stop the processor.
inline void sa1_run() {
    if (__builtin_expect(!g_sa1.table || g_sa1.pending, 0) && !sa1_run_prologue()) return;
    static_cast<const OpcodeTable*>(g_sa1.table)->handlers[*g_sa1.pc_ptr++]();
    if (!g_sa1.executing) return;
    static_cast<const OpcodeTable*>(g_sa1.table)->handlers[*g_sa1.pc_ptr++]();
    if (!g_sa1.executing) return;
    static_cast<const OpcodeTable*>(g_sa1.table)->handlers[*g_sa1.pc_ptr++]();
}

void sa1_register_write(u8 value, u16 a16);
u8 sa1_register_read(u16 a16);

// The SA-1's data bus: no costs, no idle arming, no save-RAM flag.
u8 sa1_read_byte(u32 address);
void sa1_write_byte(u8 value, u32 address);
void sa1_locate_pc(u32 address);
// Whether a program counter at `address` would run from the machine's own
// memory once a load has set the BW-RAM window from `window` ($2225).
bool sa1_pc_in_memory(u32 address, u8 window);

void sa1_map_bwram_window(u8 value);
void sa1_map_rom_bank(u32 index, u8 value);
void sa1_run_dma();
void sa1_read_varlen_bits(int advance, int reload);

void sa1_reset_cpu();
void sa1_after_load();
void sa1_idle_hook(u8 value);

// The processor.
void sa1_unpack_status();
void sa1_pack_status();
void sa1_select_opcode_table();
void sa1_set_nz16(u16 value);
void sa1_enter_irq();
void sa1_enter_nmi();
