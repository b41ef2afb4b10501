// The S-DD1 graphics pack: pre-decompressed graphics beside the games that
// the DMA looks up instead of decompressing.
#pragma once
#include "core/types.h"

struct Sdd1PackEntry;

// Loads the pack from `directory`/socnsdd1 (titles beginning "Star Ocean")
// or `directory`/sfa2sdd1 into EmulatedMemory; 1 when loaded. Without a
// pack the DMA decompresses. The port callback port_load_sdd1_pack calls
// this with browser_dir.
int sdd1_pack_load(const char* directory);
int port_compare_pack_entries(const void* a, const void* b);

// Largest data file taken whole into memory.
constexpr u32 kSdd1PackDataMax = 128u << 20;
// Zero bytes kept behind the data: a DMA reads up to 64 KB from an entry's
// offset.
constexpr u32 kSdd1PackGuard = 0x10000;
