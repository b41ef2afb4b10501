// A freeze file over a cartridge of each kind (the first byte picks it),
// then one frame of the machine it left.
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "fuzz_common.h"
#include "host_port.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    if (!fuzz_load_cart(data[0] % CartKinds)) return 0;
    host_freeze_install();
    const std::string path = fuzz_scratch() + "/state.frz";
    fuzz_write(path, data + 1, size - 1);
    if (freeze_load(path.c_str()) == 1) {
        fuzz_resume();
        cpu_run_frame();
    }
    return 0;
}
