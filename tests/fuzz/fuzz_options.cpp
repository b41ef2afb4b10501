// An option file (global menu.opt, then the game's own) and what the menu
// pages make of its bytes: labels, and every value ring stepped both ways.
#include <string.h>
#include <sys/stat.h>

#include "frontend/menu.h"
#include "frontend/options.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string dir = fuzz_scratch() + "/options";
    static bool made = false;
    if (!made) {
        fuzz_remove(dir);
        made = mkdir(dir.c_str(), 0700) == 0;
    }
    snprintf(options_dir, 512, "%s", dir.c_str());
    std::vector<Bytes> parts = fuzz_parts(data, size, 2);
    fuzz_write(dir + "/menu.opt", parts[0]);
    if (parts.size() > 1) fuzz_write(dir + "/game.opt", parts[1]);
    else remove((dir + "/game.opt").c_str());
    opt_set_defaults();
    opt_read_file(options_dir, "menu", "opt", &menu_options, sizeof menu_options, 0);
    opt_read_file(options_dir, "game.sfc", "opt", &menu_options, sizeof menu_options, 0);
    menu_fill_option_labels();
    menu_fill_advanced_labels();
    for (int item = 0; item < 23; item++) {
        menu_change_option(item, 1);
        menu_fill_option_labels();
        menu_change_option(item, -1);
        menu_change_advanced(item);
    }
    menu_fill_advanced_labels();
    return 0;
}
