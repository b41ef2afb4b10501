// A save-state slot as the handheld writes it (a zip archive holding the
// freeze data) read through the archive stream, then one frame.
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "frontend/savestate.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    if (!fuzz_load_cart(data[0] % CartKinds)) return 0;
    g_freeze_stream = port_zip_freeze_stream;
    const std::string path = fuzz_scratch() + "/slot.zip";
    fuzz_write(path, data + 1, size - 1);
    if (freeze_load(path.c_str()) == 1) {
        fuzz_resume();
        cpu_run_frame();
    }
    return 0;
}
