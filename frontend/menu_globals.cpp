// Globals shared by start-up, the menu pages and the browser, apart from the
// menu code so that linking one of them does not pull in the other.
#include "frontend/menu.h"

// Shared front-end globals; start-up fills them.
char start_dir[kDirLength] = ".";
char options_dir[kWideDirLength] = "./options";
char sram_dir[kWideDirLength] = "./sram";
char savestate_dir[kWideDirLength] = "./savestate";
char default_rom_dir[kDirLength] = ".";
char browser_dir[kWideDirLength] = ".";
char rom_file_name[kDirLength] = "";

const u16 cpu_clock_table[46] = {200, 250, 300, 350, 400, 450, 500, 520, 540, 560, 580, 590,
                                 600, 610, 620, 630, 640, 650, 660, 670, 680, 690, 700, 710,
                                 720, 730, 740, 750, 760, 770, 780, 790, 800, 810, 820, 830,
                                 840, 850, 860, 870, 875, 880, 885, 890, 895, 900};
const int sound_rate_table[3] = {22050, 32000, 44100};

int sram_failure_unshown;
