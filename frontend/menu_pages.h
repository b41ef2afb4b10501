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

void menu_build_save_slots();
// Writes the game's battery RAM; the handheld port layer provides it.
void port_save_sram();
