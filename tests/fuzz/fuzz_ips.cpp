// An IPS patch beside an image: part 0 is the image, part 1 the patch.
#include "core/cart_load.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    fuzz_machine_init();
    std::vector<Bytes> parts = fuzz_parts(data, size, 2);
    if (parts.size() < 2) return 0;
    const std::string dir = fuzz_scratch();
    fuzz_write(dir + "/game.sfc", parts[0]);
    fuzz_write(dir + "/game.ips", parts[1]);
    cart_load(&g_mem, (dir + "/game.sfc").c_str());
    return 0;
}
