// A cheat file read with the game, then applied as at the end of a frame.
// The machine is not reset between inputs: what a cheat writes to the
// registers (a DMA set-up, a started transfer and the lines it runs) stays for
// the next input, as it does in a game from frame to frame, so a finding may
// need the inputs before it to show again. The lines a transfer runs are
// not drawn: the pictures are the freeze target's, and drawing them cost
// this one a third of its time.
#include "core/cheat.h"
#include "core/state.h"
#include "fuzz_common.h"
#include "render/frame_state.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (!fuzz_load_cart(CartSa1)) return 0;
    const std::string path = fuzz_scratch() + "/game.cht";
    fuzz_write(path, data, size);
    cheat_file_load(path.c_str());
    cheat_init();
    g_settings.cheats_on = 1;
    g_frame.render_frame = 0;
    cheat_apply_all();
    cheat_remove_all();
    return 0;
}
