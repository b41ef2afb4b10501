// headless wram IMAGE FRAMES ADDR COUNT: runs the frames, then prints COUNT
// bytes of work RAM from ADDR (hex), where self-checking programs leave their
// verdict.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "core/state.h"
#include "session.h"

namespace {

bool parse_number(const char* text, long* out, int base) {
    char* end;
    long v = strtol(text, &end, base);
    if (*text == 0 || *end != 0 || v < 0) return false;
    *out = v;
    return true;
}

}  // namespace

int cmd_wram(int argc, char** argv) {
    const char* usage = "wram IMAGE FRAMES ADDR COUNT";
    RunOptions o;
    long frames, addr, count;
    if (!parse_run_options(argc, argv, &o) || o.positional.size() != 4 ||
        !parse_number(o.positional[1], &frames, 10) || !parse_number(o.positional[2], &addr, 16) ||
        !parse_number(o.positional[3], &count, 10)) {
        fprintf(stderr, "usage: headless %s\n", usage);
        return 2;
    }
    if (!headless_load(o.positional[0])) return 1;
    headless_run_frames(frames, {}, false);
    for (long i = 0; i < count; i++) {
        u8 v = g_mem.work_ram[static_cast<u32>(addr + i) & (kWorkRamSize - 1)];
        printf("%02x%c", v, (i % 16 == 15 || i + 1 == count) ? '\n' : ' ');
    }
    return 0;
}
