// Start-up steps of the program entry that can fail.
#pragma once

// The emulated memory, the sound RAM, the sound DSP and the renderer's
// tables, in this order. A step that fails prints "Erk!" and ends the
// start-up there: false, and the steps after it are not tried.
struct StartupAllocSteps {
    int (*cart_memory)();
    int (*sound_memory)();
    void (*sound_init)();
    int (*renderer)();
};
extern const StartupAllocSteps startup_alloc_steps;
bool startup_allocate(const StartupAllocSteps* steps);
