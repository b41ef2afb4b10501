// A split set: the parts of the input become game.1, game.2, ... and are
// read as one image, each with or without its copier header.
#include <string>

#include "core/cart_load.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    fuzz_machine_init();
    const std::string dir = fuzz_scratch();
    std::vector<Bytes> parts = fuzz_parts(data, size, 9);
    for (int i = 1; i <= 9; i++) remove((dir + "/game." + std::to_string(i)).c_str());
    for (size_t i = 0; i < parts.size(); i++) fuzz_write(dir + "/game." + std::to_string(i + 1), parts[i]);
    cart_load(&g_mem, (dir + "/game.1").c_str());
    return 0;
}
