#include "core/cheat.h"

#include "core/state.h"

// The cheat list comes with its own work; the front end leaves cheats off,
// so an empty list behaves the same meanwhile.
int cheat_file_load(const char*) { return 0; }
u8* cheat_init() { return g_mem.register_image; }
void cheat_apply_all() {}
