#include "chips/sa1.h"

Sa1State g_sa1;
Sa1RegisterBank g_sa1_regs;

// The SA-1 comes with the coprocessor work.
void sa1_init() {}
void sa1_run() {}
void sa1_register_write(u8, u16) {}
u8 sa1_register_read(u16) { return 0; }

// Until the processor core lands, only the record's derived words.
void sa1_after_load() {
    g_sa1.pb_base = static_cast<u32>(g_sa1_regs.pb) << 16;
    g_sa1.db_base = static_cast<u32>(g_sa1_regs.db) << 16;
    const u16 p = g_sa1_regs.p;
    g_sa1.flag_c = p & 1;
    g_sa1.flag_z = (p & 2) ? 0 : 1;
    g_sa1.flag_n = p & 0x80;
    g_sa1.flag_v = (p >> 6) & 1;
    g_sa1.halted = g_mem.register_image && (g_mem.register_image[0x2200] & 0x60) != 0;
    g_sa1.executing = g_sa1.halted ? 0 : 1;
}
