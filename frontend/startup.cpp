/*
 * Runs the start-up steps through a table of function pointers, so that startup_allocate fixes
 * their order and stops at the first failure while the caller supplies the steps. The sound step
 * returns nothing and so cannot stop the start-up.
 */
#include "frontend/startup.h"

#include "core/memory.h"
#include "frontend/port_layer.h"
#include "render/gfx.h"
#include "sound/dsp.h"
#include "sound/spc.h"

namespace {
int cart_memory() { return cart_alloc_memory(&g_mem); }
void sound_init() {
    sdsp_init();
    g_sound_mixer.mute = 1;
}
}  // namespace

const StartupAllocSteps startup_alloc_steps = {cart_memory, spc_alloc_memory, sound_init, gfx_init};

bool startup_allocate(const StartupAllocSteps* steps) {
    // Nothing later checks for missing memory: going on would crash.
    if (!steps->cart_memory() || !steps->sound_memory()) {
        port_init_failed();
        return false;
    }
    steps->sound_init();
    if (!steps->renderer()) {
        port_init_failed();
        return false;
    }
    return true;
}
