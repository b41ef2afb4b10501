// An S-DD1 graphics pack: parts 0-2 are sdd1gfx.idx, sdd1gfx.dat and
// sdd1gfx.pat; every kept entry is then read as far as one DMA reads.
#include <stdio.h>
#include <sys/stat.h>

#include "chips/sdd1.h"
#include "core/memory.h"
#include "core/state.h"
#include "frontend/sdd1pack.h"
#include "fuzz_common.h"

// Writes the three files into a pack folder, loads the pack, reads from its entries and then frees
// the pack buffers, also after a failed load.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    fuzz_machine_init();
    const std::string top = fuzz_scratch() + "/packs";
    const std::string dir = top + "/sfa2sdd1";
    mkdir(top.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    std::vector<Bytes> parts = fuzz_parts(data, size, 3);
    static const char* const kNames[3] = {"sdd1gfx.idx", "sdd1gfx.dat", "sdd1gfx.pat"};
    for (size_t i = 0; i < 3; i++) {
        const std::string path = dir + "/" + kNames[i];
        // A part the input lacks must not be served by the file of an earlier run.
        if (i < parts.size()) fuzz_write(path, parts[i]);
        else remove(path.c_str());
    }
    g_mem.title[0] = 0;
    if (sdd1_pack_load(top.c_str())) {
        volatile u32 sum = 0;
        for (s32 i = 0; i < g_mem.sdd1_pack_count && i < 16; i++) {
            const u8* at = g_mem.sdd1_pack_data + g_mem.sdd1_pack_index[i].offset;
            // Steps of 61 end at offset 65514, so the last byte of the 64 KB is read separately.
            for (u32 k = 0; k < 0x10000; k += 61) sum = sum + at[k];
            sum = sum + at[0xFFFF];
        }
    }
    cart_free_pack_buffers(&g_mem);
    return 0;
}
