// Super FX memory configuration filled by the core.
#pragma once
#include "core/types.h"

struct SuperFxConfig {
    u32 speed_mode;
    u8* register_space;
    u32 ram_banks;
    u8* ram;
    u32 rom_banks;
    u8* rom;
};

extern SuperFxConfig g_superfx_config;

void fx_configure(SuperFxConfig* config);
void fx_start_on_go();
void fx_reset_cache();
void fx_cache_line_written(u16 a16);
