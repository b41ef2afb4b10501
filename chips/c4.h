// C4 coprocessor register window ($6000-$7FFF).
#pragma once
#include "core/types.h"

u8 c4_read(u16 a16);
void c4_write(u8 value, u16 a16);

void c4_reset();
