#include "chips/superfx.h"

SuperFxConfig g_superfx_config;

// The Super FX comes with the coprocessor work.
void fx_configure(SuperFxConfig*) {}
void fx_start_on_go() {}
void fx_reset_cache() {}
void fx_cache_line_written(u16) {}
