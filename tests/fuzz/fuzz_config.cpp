// options/config.ini: both keys read, the last-loaded path written back and
// read again, the configured theme looked up.
#include <stdio.h>
#include <sys/stat.h>

#include "frontend/options.h"
#include "frontend/theme.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string dir = fuzz_scratch() + "/options";
    mkdir(dir.c_str(), 0700);
    snprintf(options_dir, 512, "%s", dir.c_str());
    fuzz_write(dir + "/config.ini", data, size);
    char last[1024], theme[257];
    opt_config_get(ConfigLastLoaded, last, sizeof last);
    opt_config_get(ConfigTheme, theme, sizeof theme);
    opt_config_put(ConfigLastLoaded, last);
    opt_config_get(ConfigLastLoaded, last, sizeof last);
    theme_load_configured();
    theme_reset();
    return 0;
}
