// headless wram IMAGE FRAMES ADDR COUNT: runs the frames, then prints COUNT
// bytes of work RAM from ADDR (hex), where self-checking programs leave their
// verdict.
#include <climits>
#include <cstdio>

#include "commands.h"
#include "core/state.h"
#include "session.h"

int cmd_wram(int argc, char** argv) {
    const char* usage = "wram IMAGE FRAMES ADDR COUNT";
    RunOptions o;
    long frames, addr, count;
    if (!parse_run_options(argc, argv, &o) || o.positional.size() != 4 ||
        !headless_number("FRAMES", o.positional[1], 0, LONG_MAX, &frames) ||
        !headless_number("ADDR", o.positional[2], 0, LONG_MAX, &addr, 16) ||
        !headless_number("COUNT", o.positional[3], 0, LONG_MAX, &count)) {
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
