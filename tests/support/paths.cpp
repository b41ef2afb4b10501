/*
 * Finds the shared material, with a non-empty environment variable going before the built-in path,
 * and empties and remakes a scratch directory for each caller.
 */
#include "support/paths.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

const std::string& shared_dir() {
    static const std::string dir = [] {
        const char* env = getenv("EMU_SHARED_DIR");
        return std::string(env && *env ? env : EMU_SHARED_DIR);
    }();
    return dir;
}

std::string shared_path(const std::string& relative) { return shared_dir() + "/" + relative; }

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    chmod(path, 0700);  // tests make read-only directories
    return remove(path);
}

static void make_dirs(const std::string& path) {
    // Makes each parent in turn; mkdir simply fails on those that exist.
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

std::string make_scratch_dir(const std::string& name) {
    std::string dir = std::string(EMU_BUILD_DIR) + "/test-scratch/" + name;
    chmod(dir.c_str(), 0700);
    // FTW_DEPTH visits contents before their directory, which must be empty to be removed, and
    // FTW_PHYS keeps the walk from following links.
    nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    make_dirs(dir);
    return dir;
}
