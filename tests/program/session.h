// A whole session of the handheld program over the recording fake of its
// devices, played by script: the menu pages take one button word per read,
// a game runs a number of reads with no button and is then left with both
// volume buttons.
#pragma once
#include <vector>

#include "core/types.h"

struct SessionScript {
    std::vector<u32> menu;  // words for the menu's reads, in order
    u32 game_reads;         // reads in a game before it is left
    bool print_devices;     // the fake's log on stdout at the launcher's exec
};

// Points g_sys at the fake (fresh) with the script's buttons on it. A menu that
// outlives its script ends the process with 3: a session that went astray
// fails instead of hanging.
void session_install(const SessionScript& script);

// The program's own entry (frontend/main.cpp).
int emulator_main(int argc, char** argv);
