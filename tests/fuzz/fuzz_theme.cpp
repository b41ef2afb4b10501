// A theme: part 0 is themes/fuzz.ini, parts 1-4 the bitmaps a.png, b.png,
// c.png and d.png in its folder.
#include <stdio.h>
#include <sys/stat.h>

#include "frontend/theme.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string dir = fuzz_scratch() + "/themes";
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/fuzz").c_str(), 0700);
    std::vector<Bytes> parts = fuzz_parts(data, size, 5);
    static const char* const kNames[4] = {"a.png", "b.png", "c.png", "d.png"};
    fuzz_write(dir + "/fuzz.ini", parts[0]);
    for (size_t i = 0; i < 4; i++) {
        const std::string path = dir + "/fuzz/" + kNames[i];
        if (i + 1 < parts.size()) fuzz_write(path, parts[i + 1]);
        else remove(path.c_str());
    }
    theme_load("fuzz");
    theme_reset();
    return 0;
}
