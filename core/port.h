// Callbacks through which the core reaches its host (the handheld front end,
// or the headless driver and the tests, which provide their own).
#pragma once
#include "core/types.h"

// SnesPadWord bits.
enum SnesPadBit : u32 {
    PadR = 0x10, PadL = 0x20, PadX = 0x40, PadA = 0x80,
    PadRight = 0x100, PadLeft = 0x200, PadDown = 0x400, PadUp = 0x800,
    PadStart = 0x1000, PadSelect = 0x2000, PadY = 0x4000, PadB = 0x8000,
    PadPresent = 0x80000000u,
};

void port_message(int kind, int code, const char* text);
u32 port_read_pad(int index);
int port_begin_frame();
void port_end_frame(int width, int height);
void port_split_path(const char* path, char* drive, char* dir, char* base, char* ext);
char* port_make_path(char* out, const char* drive, const char* dir, const char* base,
                     const char* ext);
const char* port_base_name(const char* path);
const char* port_rom_file_name(const char* ext);
int port_load_sdd1_pack();
int port_read_mouse(int index, int* x, int* y, u32* buttons);
void port_sound_cpu_fault_hook(int value);
