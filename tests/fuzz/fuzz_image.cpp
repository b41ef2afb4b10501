// A cartridge image as one plain file: copier headers, header scoring,
// interleaved layouts and the load-time overrides chosen by the first byte.
#include "core/cart_load.h"
#include "core/state.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    fuzz_machine_init();
    const u8 flags = data[0];
    CoreSettings& s = g_settings;
    s.force_interleaved = flags & 0x01;
    s.force_interleaved_gd24 = (flags >> 1) & 1;
    s.force_not_interleaved = (flags >> 2) & 1;
    s.force_header = (flags >> 3) & 1;
    s.force_no_header = (flags >> 4) & 1;
    s.force_lorom = (flags >> 5) & 1;
    s.force_hirom = (flags >> 6) & 1;
    s.force_pal = flags >> 7;
    const std::string path = fuzz_scratch() + "/game.smc";
    fuzz_write(path, data + 1, size - 1);
    cart_load(&g_mem, path.c_str());
    // The late reorder a Super FX image may ask for on BRK.
    if (cart_image_loaded() && g_settings.has_superfx && !g_cpu.deinterleave_tried) cart_retry_deinterleave();
    return 0;
}
