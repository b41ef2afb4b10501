#include "core/memory.h"
#include "core/file_read.h"
#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/rtc.h"
#include "chips/superfx.h"
#include "core/cart_load.h"
#include "render/frame_state.h"

namespace {

// Region bases on the bus are formed below their buffers (register image
// - 0x6000, save RAM - 0x6000) and host accesses may run a little past a
// block; the padding keeps every such access inside the allocation.
constexpr size_t kFrontPad = 0x8000;
constexpr size_t kTailPad = 0x40;
// Save RAM carries the clock block after a full 128 KB and BW-RAM windows
// up to the top of the buffer.
constexpr size_t kSramTailPad = 0x10000;
// The native core runs code anywhere in the 64 KB window of a block base
// (scratch - 0x6000), and a little past it.
constexpr size_t kScratchTailPad = 0x10000 - 0x6000 - kScratchSize + kTailPad;

struct Allocation {
    u8* block;
    size_t front;
    size_t size;
    size_t total;  // with both paddings
};

enum AllocSlot {
    SlotWorkRam, SlotSram, SlotVram, SlotRomBuffer, SlotScratch,
    SlotTiles2, SlotTiles4, SlotTiles8, SlotState2, SlotState4, SlotState8,
    SlotCount
};

Allocation g_allocs[SlotCount];

u8* alloc_slot(AllocSlot slot, size_t front, size_t size, size_t tail) {
    u8* block = static_cast<u8*>(calloc(1, front + size + tail));
    g_allocs[slot] = {block, front, size, front + size + tail};
    return block ? block + front : nullptr;
}

void free_slots() {
    for (Allocation& a : g_allocs) {
        free(a.block);
        a = {nullptr, 0, 0, 0};
    }
}

}  // namespace

u32 cart_sram_length() {
    u8 code = g_mem.sram_size_code;
    if (code == 0) return 0;
    if (code >= 8) return kSramSize;
    return 128u << (code + 3);
}

int cart_alloc_memory(EmulatedMemory* mem) {
    u8* work = alloc_slot(SlotWorkRam, 0, kWorkRamSize, kTailPad);
    u8* sram = alloc_slot(SlotSram, kFrontPad, kSramSize, kSramTailPad);
    u8* vram = alloc_slot(SlotVram, 0, kVramSize, kTailPad);
    u8* buffer = alloc_slot(SlotRomBuffer, kFrontPad, kRomBufferSize, kTailPad);
    u8* scratch = alloc_slot(SlotScratch, kFrontPad, kScratchSize, kScratchTailPad);
    u8* pixels[3], *state[3];
    for (int d = 0; d < 3; d++) {
        pixels[d] = alloc_slot(static_cast<AllocSlot>(SlotTiles2 + d), 0, kTileCachePixels[d], 0);
        state[d] = alloc_slot(static_cast<AllocSlot>(SlotState2 + d), 0, kTileCacheTiles[d], 0);
    }
    bool ok = work && sram && vram && buffer && scratch;
    for (int d = 0; d < 3; d++) ok = ok && pixels[d] && state[d];
    if (!ok) {
        free_slots();
        return 0;
    }
    mem->work_ram = work;
    mem->sram = sram;
    mem->bwram = sram;
    mem->vram = vram;
    mem->register_image = buffer;
    mem->rom = buffer + kRegisterImageSize;
    mem->c4_ram = mem->rom + kC4RamOffset;
    g_cart_scratch = scratch;
    g_sram_ptr = mem->sram;
    g_rom_ptr = mem->rom;
    g_rom_buffer = buffer;
    for (int d = 0; d < 3; d++) {
        g_frame.tile_pixels[d] = pixels[d];
        g_frame.tile_state[d] = state[d];
        memset(state[d], 0, kTileCacheTiles[d]);
    }
    g_superfx_config.register_space = mem->register_image + 0x3000;
    g_superfx_config.ram = mem->sram;
    g_superfx_config.ram_banks = 1;
    g_superfx_config.rom = mem->rom;
    g_superfx_config.rom_banks = 64;
    mem->sdd1_pack_index = nullptr;
    mem->sdd1_pack_data = nullptr;
    mem->sdd1_pack_count = 0;
    return 1;
}

bool mem_owns_range(const void* p, size_t n) {
    const u8* q = static_cast<const u8*>(p);
    for (const Allocation& a : g_allocs)
        if (a.block && q >= a.block && n <= a.total && q - a.block <= static_cast<ptrdiff_t>(a.total - n))
            return true;
    return false;
}

void cart_free_pack_buffers(EmulatedMemory* mem) {
    free(mem->sdd1_pack_index);
    free(mem->sdd1_pack_data);
    mem->sdd1_pack_index = nullptr;
    mem->sdd1_pack_data = nullptr;
    mem->sdd1_pack_count = 0;
}

void cart_free_memory(EmulatedMemory* mem) {
    cart_free_pack_buffers(mem);
    free_slots();
    mem->work_ram = mem->sram = mem->bwram = mem->vram = nullptr;
    mem->register_image = mem->rom = mem->c4_ram = nullptr;
    g_sram_ptr = g_rom_ptr = g_rom_buffer = nullptr;
    g_cart_scratch = nullptr;
    for (int d = 0; d < 3; d++) g_frame.tile_pixels[d] = g_frame.tile_state[d] = nullptr;
}


// Writes a temporary file beside the old one and renames it over only once
// the data is on disk, so a failed save never costs the previous one.
int cart_save_sram(EmulatedMemory* mem, const char* path) {
    u32 length = cart_sram_length();
    if (g_settings.has_rtc) {
        rtc_store_to_sram();
        length += kClockBlockSize;
    }
    if (length > kSramSize) length = kSramSize;
    if (length == 0 || mem->rom_path[0] == 0 || !mem->sram) return 0;

    return file_write_replace(path, mem->sram, length);
}

int cart_load_sram(EmulatedMemory* mem, const char* path) {
    memset(mem->sram, compat_options[CompatSramFill], kSramSize);
    u32 length = cart_sram_length();
    if (length == 0 && !g_settings.has_rtc) return 1;

    FILE* f = file_open_regular(path);
    if (!f) {
        rtc_reset();
        return 0;
    }
    // Room for a full save RAM behind a 512-byte header.
    static u8 staging[kSramSize + 512];
    size_t n = fread(staging, 1, sizeof staging, f);
    fclose(f);
    if (n == length + 512) {
        memcpy(mem->sram, staging + 512, length);
    } else {
        memcpy(mem->sram, staging, n < kSramSize ? n : kSramSize);
    }
    if (n == length + kClockBlockSize) {
        rtc_load_from_sram();
        rtc_reset_port();
    } else {
        rtc_reset();
    }
    return 1;
}
