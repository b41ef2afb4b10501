#include "core/cpu_io.h"

#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"

SerialPortState g_serial;

void io_lower_irq(u8 bits) {
    g_cpu.irq_sources = static_cast<u8>(g_cpu.irq_sources & ~bits);
    if (!g_cpu.irq_sources) g_cpu.pending &= ~static_cast<u32>(IrqPending);
}

// The CPU's own registers come with the I/O register work; until then they
// behave as the register image.
u8 io_port_read(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }
void io_port_write(u8 value, u16 a16) { g_mem.register_image[a16 & 0x7FFF] = value; }

void io_joypad_autoread() {
    u32 pad = port_read_pad(0);
    if (pad & PadLeft) pad &= ~static_cast<u32>(PadRight);
    if (pad & PadUp) pad &= ~static_cast<u32>(PadDown);
    g_serial.pad_word[0] = pad;
    u8* img = g_mem.register_image;
    if (!(img[0x4200] & 1)) return;
    g_serial.port1_pos = 16;
    img[0x4218] = static_cast<u8>(pad);
    img[0x4219] = static_cast<u8>(pad >> 8);
    if (img[0x4201] & 0x80) {
        img[0x421C] = static_cast<u8>(pad);
        img[0x421D] = static_cast<u8>(pad >> 8);
    }
}

void io_next_port2_device() {
    u32& d = g_serial.port2_device;
    if ((d == Port2Pad || d == Port2MousePort1) && g_settings.mouse) {
        d = d + 1;
    } else if (d >= Port2Pad && d <= Port2MousePort2 && g_settings.superscope) {
        d = Port2Scope;
    } else if (d >= Port2Pad && d <= Port2Scope && g_settings.multitap) {
        d = Port2Multitap;
    } else {
        d = Port2Pad;
    }
}

u8 io_read_blank_status() {
    s32 h = g_ppu.screen_height;
    s32 line = g_cpu.line;
    u8 s = (line >= h + 1 && line < h + 4) ? 1 : 0;
    if (g_cpu.cycles >= g_settings.hblank_start) s |= 0x40;
    if (line >= h + 1) s |= 0x80;
    return s;
}

namespace {

inline u32 sign_magnitude(s32 delta) {
    if (delta > 63) delta = 63;
    if (delta < -63) delta = -63;
    return delta < 0 ? 0x80u | static_cast<u32>(-delta) : static_cast<u32>(delta);
}

}  // namespace

void io_update_mouse(int n) {
    u32 device = g_serial.port2_device;
    if (device != Port2MousePort1 && device != Port2MousePort2) return;
    if (n < 0 || n > 1) return;
    int x = 0, y = 0;
    u32 buttons = 0;
    if (!port_read_mouse(n, &x, &y, &buttons)) return;
    MouseRecord& m = g_serial.mouse[n];
    u32 word = (g_serial.mouse_speed[n] * 16u + 1) | (buttons & 3) << 6 |
               sign_magnitude(x - m.prev_x) << 16 | sign_magnitude(y - m.prev_y) << 24;
    m.prev_x = x;
    m.prev_y = y;
    m.word = word;
    g_serial.pad_word[device == Port2MousePort1 ? 0 : 1] = word;
}

// No light gun reader exists on the handheld.
void io_latch_scope() {}
