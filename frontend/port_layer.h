// The port callbacks of the handheld that the core's own header leaves out,
// and the globals they share with the game loop.
#pragma once
#include "core/types.h"

extern char sram_dir[];
extern u16* scale_buffer;
extern u16* loading_page;
extern int loading_line_y;

u32 port_pad_from_buttons(u32 buttons, int swap);
const u16* port_sram_indicator();
const char* port_snapshot_dir();
// 1 when written (or nothing to write); 0 when the write failed.
int port_save_sram();
void port_load_sram();
void port_loading_line(const char* text);
// After a failed load: no game is selected and the core holds none, so no
// page saves a state for, resets or writes battery RAM of the failed game.
void port_forget_game();
int port_read_scope(int* x, int* y, u32* buttons);
void port_init_failed();
int port_get_filename_inc(int value);
const char* port_pack_dir();
void port_generate_sound();
