/*
 * Loads an index and a data file of ready-made graphics, so that the DMA can look them up by key.
 * The title picks the folder, both files are read whole, and the index is checked against the data
 * and sorted before either is handed to g_mem. sdd1_decompress is 1 from the start and drops to 0
 * only at the very end, so every early return leaves the DMA decompressing.
 */
#include "frontend/sdd1pack.h"
#include "core/file_read.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "chips/sdd1.h"
#include "core/memory.h"
#include "core/state.h"
#include "frontend/options.h"

namespace {

// The bytes 78 56 34 12 give 0x12345678. The top byte is cast first because shifting a value of
// 0x80 or more into an int's sign bit would overflow.
u32 read_le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// The whole file, at most `maximum` bytes, with `guard` zero bytes behind
// it; null when it cannot be read or is larger.
u8* read_whole(const std::string& path, u32 maximum, u32 guard, u32* size) {
    FILE* f = file_open_regular(path.c_str());
    if (!f) return nullptr;
    u8* data = nullptr;
    long n = -1;
    if (fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (n >= 0 && static_cast<unsigned long>(n) <= maximum && fseek(f, 0, SEEK_SET) == 0) {
        size_t bytes = static_cast<size_t>(n);
        // Asks for at least one byte, so that an empty file does not give a null pointer that
        // looks like a failure.
        data = static_cast<u8*>(malloc((bytes + guard) ? bytes + guard : 1));
        if (data && fread(data, 1, bytes, f) != bytes) {
            free(data);
            data = nullptr;
        }
        if (data) {
            memset(data + bytes, 0, guard);
            *size = static_cast<u32>(bytes);
        }
    }
    fclose(f);
    return data;
}

void pack_missing() {
    port_loading_line("Decompressed data pack not found!");
    port_loading_line("[Press a button to continue]");
    input_wait_button();
}

}  // namespace

// Compares instead of subtracting, since the difference of two u32 keys, such as 0xF0000000 and 1,
// does not fit the int that is returned.
int port_compare_pack_entries(const void* a, const void* b) {
    u32 x = static_cast<const Sdd1PackEntry*>(a)->key;
    u32 y = static_cast<const Sdd1PackEntry*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

int sdd1_pack_load(const char* directory) {
    g_settings.sdd1_decompress = 1;
    // Drops the buffers of an earlier pack before the pointers are set again below.
    cart_free_pack_buffers(&g_mem);
    port_loading_line("Loading SDD1 pack...");

    std::string dir = directory;
    dir += strncmp(g_mem.title, "Star Ocean", 10) == 0 ? "/socnsdd1" : "/sfa2sdd1";
    bool has_idx = false, has_dat = false, has_pat = false;
    DIR* d = opendir(dir.c_str());
    if (d) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, "sdd1gfx.idx") == 0) has_idx = true;
            if (strcmp(e->d_name, "sdd1gfx.dat") == 0) has_dat = true;
            if (strcmp(e->d_name, "sdd1gfx.pat") == 0) has_pat = true;
        }
        closedir(d);
    }
    if (!has_idx || !has_dat) {
        pack_missing();
        return 0;
    }

    u32 idx_size = 0, dat_size = 0;
    u8* raw = read_whole(dir + "/sdd1gfx.idx", kSdd1PackDataMax, 0, &idx_size);
    u8* data = raw ? read_whole(dir + "/sdd1gfx.dat", kSdd1PackDataMax, kSdd1PackGuard, &dat_size) : nullptr;
    // Each record is three 32-bit words; a partial one at the end is ignored, so 30 bytes give 2
    // records.
    u32 count = idx_size / 12;
    Sdd1PackEntry* index = nullptr;
    if (data && count) index = static_cast<Sdd1PackEntry*>(malloc(count * sizeof(Sdd1PackEntry)));
    // An index with no records is accepted and leaves index null with a count of 0.
    if (!raw || !data || (count && !index)) {
        free(raw);
        free(data);
        free(index);
        return 0;
    }
    // Records whose offset lies past the data are dropped: the DMA reads
    // from the offset without knowing the data's size (the guard covers the
    // length of one transfer).
    u32 kept = 0;
    for (u32 i = 0; i < count; i++) {
        const u8* r = raw + i * 12;
        Sdd1PackEntry e = {read_le32(r), read_le32(r + 4), read_le32(r + 8)};
        // An offset equal to the size is kept, as it reads the zero guard. Packing in place works
        // because kept never runs ahead of i.
        if (e.offset <= dat_size) index[kept++] = e;
    }
    free(raw);
    if (has_pat) {
        FILE* pat = file_open_regular((dir + "/sdd1gfx.pat").c_str());
        if (pat) fclose(pat);
    }
    // Dropping records keeps the file's order, so the sort by key comes last. Records with equal
    // keys all stay, in no fixed order.
    if (kept) qsort(index, kept, sizeof(Sdd1PackEntry), port_compare_pack_entries);
    // From here g_mem owns both blocks; the next load has them released through
    // cart_free_pack_buffers.
    g_mem.sdd1_pack_index = index;
    g_mem.sdd1_pack_data = data;
    g_mem.sdd1_pack_count = static_cast<s32>(kept);
    g_settings.sdd1_decompress = 0;
    return 1;
}
