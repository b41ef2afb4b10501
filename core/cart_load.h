// Cartridge images: loading (plain files, split sets, zip archives, copier
// headers, interleaved images, IPS patches), header scoring, configuration
// and the memory-map layouts.
#pragma once
#include <cstdio>

#include "core/state.h"

// ---- Loading --------------------------------------------------------------

// 1 when an image was loaded. 0 when nothing usable was read; the core is then
// left without a game (cart_image_loaded() is false).
int cart_load(EmulatedMemory* mem, const char* path);
// Opens a zip archive for reading (an unzFile; null when it cannot): the
// archive's directory is read through a window of the file kept in memory.
void* cart_zip_open(const char* path);
int cart_load_zip(const char* path, s32* total_out, s32* header_count_out);
bool cart_is_zip_name(const char* name);
// Why the last cart_load refused the image, as a sentence for the player's
// message ("" after a load that worked).
const char* cart_load_failure();
// Late reorder of a Super FX image, started once by the frame entry on BRK.
void cart_retry_deinterleave();
// True while a game is loaded (a failed load clears it).
bool cart_image_loaded();

// Next name of a split set ("game.1" -> "game.2", "sf1234a" -> "sf1234b"):
// false when the name has no successor. `base` and `ext` are changed in place.
bool cart_next_part_name(char* base, char* ext);

// Reorders 32 KB blocks in place: destination block j takes source block
// table[j]. `table` must be a permutation of 0..count-1 (it is consumed).
void cart_permute_blocks(u8* image, u8* table, u32 count);
// Builds the permutation that exchanges bits 1/3 and 2/4 of each block
// number, within whole groups of 32 blocks; blocks past the last whole group
// stay where they are.
void cart_bit_swap_table(u8* table, u32 count);

// ---- IPS patches ----------------------------------------------------------

void cart_apply_ips(EmulatedMemory* mem, const char* path, bool had_header, s32* total);
int cart_ips_read_number(FILE* file, int n);
// The patching itself, for a patch that is already open; `name` is the
// patch's name in the message about a patch that was cut. 1 when the whole
// patch applied, 0 when a record was left out (it is never half applied).
int cart_apply_ips_file(EmulatedMemory* mem, FILE* file, const char* name, bool had_header, s32* total);

// port_message codes of the loader's own refusals and warnings.
constexpr int kCartImageTooLarge = 21;
constexpr int kCartPatchCut = 22;

// ---- Header scoring and configuration -------------------------------------

bool cart_is_printable(const u8* p, int n);
int cart_rate_hirom_header(EmulatedMemory* mem, bool shifted);
int cart_rate_lorom_header(EmulatedMemory* mem, bool shifted);
void cart_configure(EmulatedMemory* mem, bool mode25);
u32 cart_crc32(EmulatedMemory* mem, const u8* data, u32 length, u32 init);
const char* cart_printable_copy(EmulatedMemory* mem, const char* text);
const char* cart_info_map_mode();
const char* cart_info_contents();
const char* cart_info_rom_size();
const char* cart_info_sram_size();
const char* cart_tv_standard_name();
const char* cart_rom_speed_name();
const char* cart_mapping_name();
const char* cart_game_code();
// The last information line cart_configure reported.
const char* cart_info_line();
// Save-RAM mask for a header size code, never larger than the save RAM.
u32 cart_sram_mask_for(u8 size_code);

// ---- Per-title fixes -------------------------------------------------------

void cart_apply_title_fixes(EmulatedMemory* mem);

// ---- Memory-map layouts ---------------------------------------------------

// The 8 KB of plain RAM that the LoROM layout maps at $6000-$7FFF, in its
// own padded allocation (cart_alloc_memory).
constexpr u32 kScratchSize = 0x2000;
extern u8* g_cart_scratch;

void cart_map_lorom(EmulatedMemory* mem);
void cart_map_hirom(EmulatedMemory* mem);
void cart_map_mode22(EmulatedMemory* mem);
void cart_map_mode25(EmulatedMemory* mem, bool swapped);
void cart_map_superfx(EmulatedMemory* mem);
void cart_map_sa1(EmulatedMemory* mem);
void cart_map_lorom_24mbit(EmulatedMemory* mem);
void cart_map_lorom_sram512k(EmulatedMemory* mem);
void cart_map_lorom_sram1m(EmulatedMemory* mem);
void cart_map_addon_base(EmulatedMemory* mem);
void cart_map_hirom_alt(EmulatedMemory* mem);
void cart_map_work_ram(EmulatedMemory* mem);
void cart_map_work_ram_and_sram(EmulatedMemory* mem);
void cart_protect_rom_blocks(EmulatedMemory* mem);
void cart_update_rom_speed(EmulatedMemory* mem);

// A builder by index, for tests and tools that walk every layout.
enum CartLayout {
    LayoutLoRom, LayoutHiRom, LayoutMode22, LayoutMode25, LayoutMode25Swapped,
    LayoutSuperFx, LayoutSa1, LayoutLoRom24Mbit, LayoutLoRomSram512k,
    LayoutLoRomSram1m, LayoutAddonBase, LayoutHiRomAlt, LayoutCount
};
extern const char* const kCartLayoutNames[LayoutCount];
void cart_map_layout(EmulatedMemory* mem, int layout);
// The layout cart_configure chose last.
extern int g_cart_layout;
