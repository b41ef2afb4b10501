// A zip archive as the image: entry choice, split sets inside the archive,
// damaged entries.
#include "core/cart_load.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    fuzz_machine_init();
    const std::string path = fuzz_scratch() + "/game.zip";
    fuzz_write(path, data, size);
    cart_load(&g_mem, path.c_str());
    return 0;
}
