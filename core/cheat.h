// Cheat list: byte patches read with each game from ./<base>.cht.
#pragma once
#include "core/types.h"

// 1 when the file was opened; the list then holds its records.
int cheat_file_load(const char* path);
// Remembers the memories the search looks at; returns the register image.
u8* cheat_init();
// Applies every enabled entry while CoreSettings.cheats_on is set.
void cheat_apply_all();
