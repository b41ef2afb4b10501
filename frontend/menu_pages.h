// State of the menu pages shared with start-up and the tests.
#pragma once
#include "core/types.h"

struct SaveSlot {
    char file_name[256];
    char path[256];
    s32 exists;
};
extern SaveSlot save_slots[10];
// The rom_file_name the slot table was built for.
extern char save_slot_owner[256];

// Sets every slot's name and path; 0 (and no slot usable) when a name does
// not fit: a cut name could make several slots share one file.
int menu_build_save_slots();
extern int save_slots_usable;
// Writes the game's battery RAM; the handheld port layer provides it.
// 1 when written (or nothing to write); 0 when the write failed.
int port_save_sram();
// Set by a failed battery-save write (also the one when a game is left), so
// the menu says so once; the write is tried again at the next save.
extern int sram_failure_unshown;
