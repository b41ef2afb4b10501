// snesadvance.dat: the first four bytes are the loaded image's CRC-32 and
// the next three its size, the rest is the file.
#include <stdio.h>
#include <string.h>

#include "core/state.h"
#include "frontend/options.h"
#include "frontend/speedhack.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 7) return 0;
    fuzz_machine_init();
    snprintf(start_dir, 256, "%s", fuzz_scratch().c_str());
    speedhack_pause_ms = 0;
    u32 crc = data[0] | data[1] << 8 | data[2] << 16 | static_cast<u32>(data[3]) << 24;
    u32 loaded = (data[4] | data[5] << 8 | data[6] << 16) % (kRomRoom + 1);
    g_mem.loaded_size = static_cast<s32>(loaded);
    fuzz_write(fuzz_scratch() + "/snesadvance.dat", data + 7, size - 7);
    port_load_speed_hacks(crc);
    g_mem.loaded_size = 0;
    return 0;
}
