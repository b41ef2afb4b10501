// The ROM browser: directories first, then game images, each sorted; walks
// the tree, chooses or deletes a game, shows a PNG preview of the focused one.
#pragma once
#include "core/types.h"

struct RomListEntry {
    char name[256];
    u8 is_directory;
};

constexpr int kRomListMax = 3000;
constexpr int kRomListFixed = 4;
extern RomListEntry rom_list[kRomListMax];
extern int rom_list_count;
extern int rom_initial_focus;

int menu_compare_names(const char* a, const char* b);
// 1 for a name ending in zip, smc or sfc (any case).
int menu_is_game_file(const char* name);
int menu_scan_directory();
// browser_dir cut at its last separator (never its first character).
void menu_parent_directory(char* dir);
// Removes entry index from the table.
void menu_remove_entry(int index);
int menu_rom_browser(int title_mode);

// The size a screenshot preview is drawn at: kPreviewHeight lines, its
// width in proportion but at most the screen's; 0 x 0 for an empty picture.
constexpr u32 kPreviewHeight = 176;
void menu_preview_size(u32 width, u32 height, u32* w, u32* h);
