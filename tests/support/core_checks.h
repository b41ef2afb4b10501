// Checks that every CPU core must pass, run over the core's own frame.
#pragma once

// A Super FX game (cartridge type $13) whose code reaches BRK is reloaded
// once as an interleaved image, however many BRKs follow; any other game
// is not. `frame` runs one frame of the core under test; the check marks a
// BRK seen before each. `scratch` names the scratch directory.
void expect_brk_retries_deinterleave_once(const char* scratch, void (*frame)());
