// Picture-processor register ports ($2100-$21FF) as seen from the bus.
#pragma once
#include "core/types.h"

u8 ppu_port_read(u16 a16);
void ppu_port_write(u8 value, u16 a16);
