// options/romdir.opt, the default ROM directory, as the start-up reads it.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "frontend/browser.h"
#include "frontend/options.h"
#include "fuzz_common.h"

// Stores the input as the option file, reads it back as a path, checks that the directory opens,
// and takes the parent of the result.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string dir = fuzz_scratch() + "/options";
    mkdir(dir.c_str(), 0700);
    snprintf(options_dir, 512, "%s", dir.c_str());
    fuzz_write(dir + "/romdir.opt", data, size);
    char rom_dir[256];
    memset(rom_dir, 0, sizeof rom_dir);
    // One byte less than the cleared buffer is read, so the path stays terminated even when the
    // file fills it.
    if (opt_read_file(options_dir, "romdir", "opt", rom_dir, sizeof rom_dir - 1, 0) != 0)
        snprintf(rom_dir, sizeof rom_dir, "%s", fuzz_scratch().c_str());
    if (DIR* d = opendir(rom_dir)) closedir(d);
    else snprintf(rom_dir, sizeof rom_dir, "%s", fuzz_scratch().c_str());
    snprintf(browser_dir, 512, "%s", rom_dir);
    menu_parent_directory(browser_dir);
    return 0;
}
