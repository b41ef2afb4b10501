// LCD timings, display clock divider, memory timings and CPU PLL from a text
// of name=value entries; 0, or -1 when the text does not parse.
#pragma once
#include "core/types.h"

int pollux_set(volatile u8* registers, const char* text);
