// headless: drives the emulation core without a screen or a sound device.
#include <cstdio>
#include <cstring>

#include "commands.h"

// These subcommands are declared here rather than in commands.h, with the signature the table's
// run pointer needs.
int cmd_cpu_vectors(int argc, char** argv);
int cmd_spc_vectors(int argc, char** argv);
int cmd_sound_bench(int argc, char** argv);
int cmd_render_bench(int argc, char** argv);
int cmd_dsp1_bench(int argc, char** argv);
int cmd_wram(int argc, char** argv);
int cmd_fx_bench(int argc, char** argv);
int cmd_cpu_bench(int argc, char** argv);

// The null row ends the table, since both loops below stop at a null name. The extern declaration
// in commands.h gives this const array external linkage.
const HeadlessCommand kHeadlessCommands[] = {
    {"info", "IMAGE", cmd_info},
    {"run", "IMAGE FRAMES [--input SCRIPT] [--png OUT] [--png-every N DIR] [--frame-hash] [--wav OUT] [--state-hash] [--native-spc|--portable-spc] [--native-cpu] [--freeze-at FRAME FILE] [--thaw FILE]", cmd_run},
    {"vram", "IMAGE FRAMES ADDR COUNT [--input SCRIPT]", cmd_vram},
    {"wram", "IMAGE FRAMES ADDR COUNT", cmd_wram},
    {"cpu-vectors", "[--skip FILE] [--native-cpu] PATH...", cmd_cpu_vectors},
    {"spc-vectors", "[--skip FILE] [--native-spc] PATH...", cmd_spc_vectors},
    {"sound-bench", "[FRAMES]", cmd_sound_bench},
    {"render-bench", "FRAMES [1|7] [PNG]", cmd_render_bench},
    {"dsp1-bench", "[FRAMES]", cmd_dsp1_bench},
    {"fx-bench", "[PASSES]", cmd_fx_bench},
    {"cpu-bench", "[--native-cpu] CYCLES", cmd_cpu_bench},
    {nullptr, nullptr, nullptr},
};

static void usage() {
    fprintf(stderr, "usage: headless COMMAND ...\n");
    for (const HeadlessCommand* c = kHeadlessCommands; c->name; c++)
        fprintf(stderr, "  headless %s %s\n", c->name, c->usage);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        // Status 2 marks a command line that cannot be used, here and for an unknown command
        // below.
        return 2;
    }
    // Shifts the arguments by one so that the subcommand sees its own name as argv[0]: "headless
    // wram IMAGE 60 0 16" calls cmd_wram with argc 5.
    for (const HeadlessCommand* c = kHeadlessCommands; c->name; c++)
        if (strcmp(c->name, argv[1]) == 0) return c->run(argc - 1, argv + 1);
    fprintf(stderr, "headless: unknown command '%s'\n", argv[1]);
    usage();
    return 2;
}
