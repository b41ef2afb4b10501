// A battery save file: the first byte gives the header's save-RAM size code
// and whether the cartridge has the clock chip.
#include "core/memory.h"
#include "core/state.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    fuzz_machine_init();
    g_mem.sram_size_code = data[0] & 0x0F;
    g_settings.has_rtc = data[0] >> 7;
    const std::string path = fuzz_scratch() + "/game.srm";
    fuzz_write(path, data + 1, size - 1);
    cart_load_sram(&g_mem, path.c_str());
    return 0;
}
