// CPU I/O registers ($4000-$5FFF) as seen from the bus.
#pragma once
#include "core/types.h"

u8 io_port_read(u16 a16);
void io_port_write(u8 value, u16 a16);

// Controller auto-read, three lines after the picture.
void io_joypad_autoread();
