// A freeze file over a cartridge of each kind (the first byte picks it),
// then one frame of the machine it left. The file is read through a stream
// over the input itself: the loader sees the same bytes without a file.
#include <string.h>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "fuzz_common.h"

namespace {

const u8* g_input;
size_t g_input_size, g_input_at;

int input_open(const char*, const char* mode) {
    g_input_at = 0;
    return mode[0] == 'r';
}

s32 input_read(void* buffer, s32 length) {
    if (length < 0) return 0;
    size_t n = g_input_size - g_input_at;
    if (static_cast<size_t>(length) < n) n = static_cast<size_t>(length);
    if (n) memcpy(buffer, g_input + g_input_at, n);
    g_input_at += n;
    return static_cast<s32>(n);
}

s32 input_write(const void*, s32) { return 0; }
int input_close() { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    if (!fuzz_load_cart(data[0] % CartKinds)) return 0;
    g_freeze_stream = FreezeStream{input_open, input_read, input_write, input_close};
    g_input = data + 1;
    g_input_size = size - 1;
    if (freeze_load("state.frz") == 1) {
        fuzz_resume();
        cpu_run_frame();
    }
    return 0;
}
