// CPU I/O registers ($4000-$5FFF) as seen from the bus: controller ports,
// interrupt and timer control, multiplier and divider, DMA channel registers.
#pragma once
#include "core/types.h"

enum Port2Device : u32 {
    Port2Multitap = 0,
    Port2Pad = 1,
    Port2MousePort1 = 2,
    Port2MousePort2 = 3,
    Port2Scope = 4,
};

struct MouseRecord {
    u32 word;
    s32 prev_x;
    s32 prev_y;
};

struct SerialPortState {
    u32 port2_device;
    u32 pad_word[5];
    MouseRecord mouse[2];
    u8 port1_pos;
    u8 port2_pos;
    u8 port2b_pos;
    u8 mouse_speed[2];
};

extern SerialPortState g_serial;

u8 io_port_read(u16 a16);
void io_port_write(u8 value, u16 a16);

// Re-arms the next line event around the H-timer position.
void io_update_irq_position();
// Controller auto-read, three lines after the picture.
void io_joypad_autoread();
void io_next_port2_device();
u8 io_read_blank_status();
void io_update_mouse(int n);
void io_latch_scope();
// Clears interrupt sources; the register handlers' own copy of the line logic.
void io_lower_irq(u8 bits);
