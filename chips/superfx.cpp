#include "chips/superfx.h"

SuperFxConfig g_superfx_config;
