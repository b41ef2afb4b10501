// Cheat list: byte patches read with each game from ./<base>.cht, applied
// after loading and at the end of every frame while cheats are on; the
// cheat-device code decoders and a memory search.
#pragma once
#include <cstdio>

#include "core/types.h"

constexpr u32 kCheatMax = 75;
constexpr u32 kCheatRecordBytes = 28;
constexpr u32 kCheatNameChars = 20;

struct CheatEntry {
    u32 address;  // 24-bit bus address
    u8 value;
    u8 saved_byte;  // the byte found before the first write
    u8 enabled;
    u8 saved_valid;
    char name[kCheatNameChars + 1];
};

struct CheatList {
    CheatEntry entries[kCheatMax];
    u32 count;
};

extern CheatList g_cheats;

// Cheat-file record flags.
enum CheatFileFlag : u8 {
    CheatFileDisabled = 0x04,
    CheatFileSavedValid = 0x08,
};

// 1 when the file was opened (the list then holds its whole records, at
// most 75), 0 when it cannot be (the list is empty).
int cheat_file_load(const char* path);
// 1 on success; an empty list removes the file.
int cheat_file_save(const char* path);
// Remembers the memories the search looks at; returns the register image.
u8* cheat_init();
// Applies every enabled entry while CoreSettings.cheats_on is set.
void cheat_apply_all();
// Indices outside the list are ignored.
void cheat_apply(u32 index);
void cheat_remove(u32 index);
void cheat_remove_all();
// 0 when the list is full.
int cheat_add(u32 address, u8 value, bool save_now);
void cheat_enable(u32 index);
void cheat_disable(u32 index);
void cheat_delete(u32 index);
void cheat_delete_all();

// Code decoders: null on success, else the error text.
const char* cheat_decode_game_genie(const char* code, u32* address, u8* value);
const char* cheat_decode_action_replay(const char* code, u32* address, u8* value);
const char* cheat_decode_gold_finger(const char* code, u32* address, bool* sram, u8* count, u8 bytes[3]);
// 1 when the first n characters are all hex digits.
int cheat_is_hex(const char* text, u32 n);

// Memory search over work RAM, save RAM and the SA-1's internal RAM.
enum CheatCompare : u8 {
    CheatLess = 0,
    CheatGreater = 1,
    CheatLessOrEqual = 2,
    CheatGreaterOrEqual = 3,
    CheatEqual = 4,
    CheatNotEqual = 5,
};
// Snapshots the memories; every address is a candidate again.
void cheat_search_start();
// Keeps the candidates whose current value compares with the snapshot's
// (current `kind` snapshot), values of `size` bytes (1-4, little-endian).
void cheat_search_compare(u8 kind, u32 size, bool is_signed);
// The same against a fixed value.
void cheat_search_compare_value(u8 kind, u32 size, bool is_signed, u32 value);
// Prints the candidates with their current bytes; returns their number.
u32 cheat_search_print(FILE* out);
