/*
 * Turns the bus's reads and writes of I/O registers into changes of timer, interrupt, DMA and
 * controller state. io_port_write and io_port_read pick the register by address; plain ones just
 * live in g_mem.register_image, which the other routines consult for the last value written.
 * Changes to the H timer lead to io_update_irq_position, which rewrites the line's next event in
 * g_cpu. io_joypad_autoread and io_update_mouse fill g_serial.pad_word, and reads of $4016 and
 * $4017 then shift those words out one bit at a time.
 */
#include "core/cpu_io.h"

#include "chips/sdd1.h"
#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/flavour.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"

SerialPortState g_serial;

void io_lower_irq(u8 bits) {
    g_cpu.irq_sources = static_cast<u8>(g_cpu.irq_sources & ~bits);
    // The pending bit falls only with the last source, so a timer acknowledge does not lose an IRQ
    // that something else still holds.
    if (!g_cpu.irq_sources) g_cpu.pending &= ~static_cast<u32>(IrqPending);
}

namespace {

inline u8& image(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }

// A status read that games poll in their wait loops arms the idle detector;
// the native core takes its armed bit back through the flags shadow.
inline void arm_idle_loop() {
    // The polling instruction's own address is stored, because cpu_idle_loop_check compares it
    // with the target of the loop's closing branch.
    g_cpu.idle_loop_addr = reinterpret_cast<uintptr_t>(g_cpu.opcode_start);
    if (kFastBuild) g_cpu.native_flags_shadow |= kNativeIdleArmed;
}

// Serial bit `pos` of a pad word, counted down from bit 15 then from bit 31;
// past the 32 bits the line reads 0.
inline u32 serial_bit(u32 word, u8 pos) {
    // Position 0 gives bit 15, 15 gives bit 0, 16 gives bit 31 and 31 gives bit 16. Position 32
    // gives 47, which is out of range and reads 0.
    u32 bit = pos ^ 15u;
    return bit < 32 ? (word >> bit) & 1 : 0;
}

// With the H timer on, the IRQ belongs to a point within the line and has to be scheduled. With
// the V timer alone, it is raised at once if the chosen line is the current one.
void v_timer_armed() {
    if (g_ppu.h_timer_on)
        io_update_irq_position();
    else if (g_ppu.v_irq_line == g_cpu.line)
        cpu_raise_irq(IrqVTimer);
}

void write_nmitimen(u8 value) {
    if (!(value & 0x20)) {
        g_ppu.v_timer_on = 0;
    } else if (!g_ppu.v_timer_on) {
        g_ppu.v_timer_on = 1;
        v_timer_armed();
    }
    if (value & 0x10) {
        if (!g_ppu.h_timer_on) {
            g_ppu.h_timer_on = 1;
            io_update_irq_position();
        }
    } else {
        g_ppu.h_timer_on = 0;
        // One past the line length is a cycle the line does not reach, so it stands for no H IRQ.
        g_ppu.h_irq_cycle = static_cast<s16>(g_settings.cycles_per_line + 1);
    }
    if (!g_settings.keep_timer_irq) io_lower_irq(IrqHTimer | IrqVTimer);
    // Enabling NMIs inside V-blank after the flag was raised takes a late NMI.
    if ((value & 0x80) && !(image(0x4200) & 0x80)) {
        s32 h = g_ppu.screen_height;
        s32 last = h + 15 + (compat_options[2] ? 25 : 0);
        // Bit 7 of $4210 is still set only if nothing has read or written that register since the
        // flag was raised. nmi_raised keeps a second enable from taking the NMI twice.
        if (g_cpu.line >= h + 1 && g_cpu.line <= last && (image(0x4210) & 0x80) &&
            !g_cpu.nmi_raised) {
            g_cpu.pending |= NmiPending;
            g_cpu.nmi_countdown = g_cpu.nmi_delay;
            g_cpu.nmi_raised = 1;
        }
    }
    // Stored last, because the late-NMI test above needs the previous bit 7 to see the enable
    // change from 0 to 1.
    image(0x4200) = value;
}

void write_dma_register(u8 value, u16 a16) {
    // Bits 4-6 of the address are the channel and bits 0-3 the register: $4325 is register 5 of
    // channel 2.
    u32 n = (a16 >> 4) & 7;
    DmaChannel& c = g_dma[n];
    switch (a16 & 0xF) {
    case 0x0:
        c.reverse = value >> 7;
        c.hdma_indirect = (value >> 6) & 1;
        c.decrement = (value >> 4) & 1;
        c.fixed = (value >> 3) & 1;
        c.mode = value & 7;
        break;
    case 0x1: c.b_addr = value; break;
    case 0x2: c.a_addr = static_cast<u16>((c.a_addr & 0xFF00) | value); break;
    case 0x3: c.a_addr = static_cast<u16>((c.a_addr & 0x00FF) | value << 8); break;
    case 0x4: c.a_bank = value; break;
    case 0x5:
        // One register pair serves as the DMA byte count and as the indirect HDMA address, so both
        // fields follow each write.
        c.size = static_cast<u16>((c.size & 0xFF00) | value);
        c.hdma_data_addr = static_cast<u16>((c.hdma_data_addr & 0xFF00) | value);
        break;
    case 0x6:
        c.size = static_cast<u16>((c.size & 0x00FF) | value << 8);
        c.hdma_data_addr = static_cast<u16>((c.hdma_data_addr & 0x00FF) | value << 8);
        break;
    case 0x7: c.hdma_indirect_bank = value; break;
    case 0x8:
        c.hdma_table_addr = static_cast<u16>((c.hdma_table_addr & 0xFF00) | value);
        break;
    case 0x9:
        c.hdma_table_addr = static_cast<u16>((c.hdma_table_addr & 0x00FF) | value << 8);
        break;
    case 0xA:
        // Bit 7 is stored inverted, the low seven bits are the line count: 0x83 gives hdma_single
        // 0 and hdma_lines 3.
        c.hdma_single = (value & 0x80) ? 0 : 1;
        c.hdma_lines = value & 0x7F;
        break;
    // Register F is a second address of register B, so $432F is kept at $432B and nothing is
    // stored under F itself.
    case 0xF: image(static_cast<u16>(a16 - 4)) = value; return;
    default: break;
    }
    u32 r = a16 & 0xF;
    // Registers 4 to 9 hold HDMA's addresses and banks, so a position worked out from the old
    // values no longer counts as known.
    if (r >= 0x4 && r <= 0x9) hdma_position_known[n] = 0;
    image(a16) = value;
}

u8 read_port2() {
    SerialPortState& s = g_serial;
    // While the latch bit is high nothing is shifted out. A mouse read steps its speed 0, 1, 2, 0
    // instead, and the multitap answers with data bit 1.
    if (image(0x4016) & 1) {
        if (s.port2_device == Port2MousePort2 && ++s.mouse_speed[0] > 2) s.mouse_speed[0] = 0;
        return s.port2_device == Port2Multitap ? 2 : 0;
    }
    u8 v;
    if (s.port2_device == Port2Multitap) {
        // Bit 7 of $4201 selects which pair of multitap pads is read. Each pair has its own
        // position, so switching between them mid-read loses no bits. The two pads of a pair
        // arrive in data bits 0 and 1.
        if (image(0x4201) & 0x80) {
            v = static_cast<u8>(serial_bit(s.pad_word[0], s.port2_pos) |
                                serial_bit(s.pad_word[2], s.port2_pos) << 1);
            s.port2_pos++;
        } else {
            v = static_cast<u8>(serial_bit(s.pad_word[3], s.port2b_pos) |
                                serial_bit(s.pad_word[4], s.port2b_pos) << 1);
            s.port2b_pos++;
        }
    } else {
        v = static_cast<u8>(serial_bit(s.pad_word[0], s.port2_pos));
        s.port2_pos++;
    }
    return v;
}

u8 read_low_ports(u16 a16) {
    // Accesses to $4000-$41FF cost 6 cycles more than the caller has charged; writes add the same
    // in io_port_write.
    g_cpu.cycles += 6;
    switch (a16) {
    case 0x4000:
    case 0x4001: return 0x40;
    case 0x4016: {
        if (image(0x4016) & 1) return 0;
        u8 v = static_cast<u8>(serial_bit(g_serial.pad_word[0], g_serial.port1_pos));
        g_serial.port1_pos++;
        return v;
    }
    case 0x4017: return read_port2();
    default: return image(a16);
    }
}

}  // namespace

void io_port_write(u8 value, u16 a16) {
    if (a16 >= 0x4000 && a16 <= 0x41FF) {
        g_cpu.cycles += 6;
        // Only the rising edge of the latch restarts the serial positions, so the old image value
        // must be tested before the new one is stored.
        if (a16 == 0x4016 && (value & 1) && !(image(0x4016) & 1))
            g_serial.port1_pos = g_serial.port2_pos = g_serial.port2b_pos = 0;
        image(a16) = value;
        return;
    }
    if (a16 >= 0x4300 && a16 <= 0x437F) {
        write_dma_register(value, a16);
        return;
    }
    switch (a16) {
    case 0x4200: write_nmitimen(value); return;
    case 0x4203: {
        u32 p = image(0x4202) * static_cast<u32>(value);
        // The product shares $4216/$4217 with the division remainder, so each operation overwrites
        // the other's result. 0xFF times 0xFF is 0xFE01, stored as 0x01 and 0xFE.
        image(0x4216) = static_cast<u8>(p);
        image(0x4217) = static_cast<u8>(p >> 8);
        break;
    }
    case 0x4206: {
        u32 dividend = image(0x4204) | image(0x4205) << 8;
        // Division by zero yields quotient 0xFFFF and the dividend as remainder. Otherwise 1000 /
        // 7 stores 142 and 6.
        u32 q = value ? dividend / value : 0xFFFF;
        u32 rem = value ? dividend % value : dividend;
        image(0x4214) = static_cast<u8>(q);
        image(0x4215) = static_cast<u8>(q >> 8);
        image(0x4216) = static_cast<u8>(rem);
        image(0x4217) = static_cast<u8>(rem >> 8);
        break;
    }
    case 0x4207:
    case 0x4208: {
        u16 old = g_ppu.h_irq_dot;
        // The position has 9 bits over two registers, so each write replaces its own part and
        // keeps the other.
        g_ppu.h_irq_dot = a16 == 0x4207 ? static_cast<u16>((old & 0x100) | value)
                                        : static_cast<u16>((old & 0xFF) | (value & 1) << 8);
        if (g_ppu.h_timer_on && g_ppu.h_irq_dot != old) io_update_irq_position();
        break;
    }
    case 0x4209:
    case 0x420A: {
        u16 old = g_ppu.v_irq_line;
        g_ppu.v_irq_line = a16 == 0x4209 ? static_cast<u16>((old & 0x100) | value)
                                         : static_cast<u16>((old & 0xFF) | (value & 1) << 8);
        // Only a real change re-arms the timer; rewriting the same line must not raise a second
        // IRQ on it.
        if (g_ppu.v_timer_on && g_ppu.v_irq_line != old) v_timer_armed();
        break;
    }
    case 0x420B: dma_start_channels(value); break;
    case 0x420C: g_frame.hdma_channels = value; break;
    case 0x420D:
        // The ROM mapping is touched only when bit 0 flips. Bit 0 set makes fast ROM cost 6
        // cycles, clear 8.
        if ((value ^ image(0x420D)) & 1) {
            g_cpu.fast_rom_cost = (value & 1) ? 6 : 8;
            cart_update_rom_speed(&g_mem);
        }
        break;
    // Any write drops the NMI flag and the value is ignored, so the store at the end is skipped.
    case 0x4210: image(a16) = 0; return;
    case 0x4211: io_lower_irq(IrqHTimer | IrqVTimer); break;
    case 0x4804:
    case 0x4805:
    case 0x4806:
    case 0x4807: sdd1_map_bank_set(a16 - 0x4804u, value & 7); break;
    default:
        // $4212-$421F hold status and results, so writes must not disturb them.
        if (a16 >= 0x4212 && a16 <= 0x421F) return;
        break;
    }
    image(a16) = value;
}

u8 io_port_read(u16 a16) {
    if (a16 >= 0x4000 && a16 <= 0x41FF) return read_low_ports(a16);
    if (a16 >= 0x4300 && a16 <= 0x437F) {
        u32 n = (a16 >> 4) & 7;
        switch (a16 & 0xF) {
        case 0x7: return g_dma[n].hdma_indirect_bank;
        case 0xA:
            // While HDMA runs on the channel the live line counter is returned, otherwise the last
            // value written.
            return (g_frame.hdma_channels & (1u << n)) ? g_dma[n].hdma_lines : image(a16);
        case 0xF: return image(static_cast<u16>(a16 - 4));
        default: return image(a16);
        }
    }
    switch (a16) {
    case 0x4200:
        // With this option $4200 reads as the blanking status, just as $4212 does.
        if (compat_options[4]) {
            arm_idle_loop();
            return io_read_blank_status();
        }
        return image(a16);
    case 0x4207: return static_cast<u8>(g_ppu.h_irq_dot);
    case 0x4208: return static_cast<u8>(g_ppu.h_irq_dot >> 8);
    case 0x4209: return static_cast<u8>(g_ppu.v_irq_line);
    case 0x420A: return static_cast<u8>(g_ppu.v_irq_line >> 8);
    case 0x420B: {
        u8& b = image(a16);
        // Successive reads alternate between 1 and 0, and a stored value above 1 restarts at 0.
        b = b <= 1 ? static_cast<u8>(1 - b) : 0;
        return b;
    }
    case 0x420C: return g_frame.hdma_channels;
    case 0x4210: {
        arm_idle_loop();
        u8 v = image(a16);
        // Reading acknowledges the flag, so a second read sees 0 and a late NMI enable no longer
        // fires.
        image(a16) = 0;
        return v;
    }
    case 0x4211: {
        u8 v = (g_cpu.irq_sources & (IrqHTimer | IrqVTimer)) ? 0x80 : 0;
        if (g_cpu.cycles >= g_settings.hblank_start) v |= 0x40;
        // The read acknowledges the timer IRQs, so bit 7 has to be taken before they are lowered.
        io_lower_irq(IrqHTimer | IrqVTimer);
        return v;
    }
    case 0x4212: arm_idle_loop(); return io_read_blank_status();
    default: return image(a16);
    }
}

void io_update_irq_position() {
    if (!g_ppu.h_timer_on) return;
    s32 per_line = g_settings.cycles_per_line;
    // The dot is scaled to master cycles: with 1364 cycles per line, dot 171 gives 682 and dot 511
    // gives 2038, which is past the end.
    s32 h = static_cast<s32>(static_cast<s64>(per_line) * g_ppu.h_irq_dot / 342);
    // A position at or past the end of the line is never reached: it must
    // neither raise an IRQ nor stretch the line.
    bool never = h >= per_line;
    if (never)
        h = per_line + 1;
    else if (h == g_settings.hblank_start)
        h -= 1;
    g_ppu.h_irq_cycle = static_cast<s16>(h);
    // With the V timer on, other lines only remember the position; their event stays as scheduled.
    if (g_ppu.v_timer_on && g_cpu.line != g_ppu.v_irq_line) return;
    // These two kinds mean that H-blank has already begun, so BlankBegins must not be scheduled
    // again.
    bool late_pending = g_cpu.event_kind == HIrqLate || g_cpu.event_kind == LineEnds;
    // The position is unreachable or already behind, so the line goes on to its ordinary next
    // event.
    if (never || h < g_cpu.cycles) {
        if (late_pending) {
            g_cpu.next_event = per_line;
            g_cpu.event_kind = LineEnds;
        } else {
            g_cpu.next_event = g_settings.hblank_start;
            g_cpu.event_kind = BlankBegins;
        }
    } else if (late_pending) {
        g_cpu.next_event = h;
        g_cpu.event_kind = HIrqLate;
    } else if (h > g_settings.hblank_start) {
        // The IRQ lies behind the start of H-blank, so that event has to come first.
        g_cpu.next_event = g_settings.hblank_start;
        g_cpu.event_kind = BlankBegins;
    } else {
        g_cpu.next_event = h;
        g_cpu.event_kind = HIrqEarly;
    }
}

void io_joypad_autoread() {
    u32 pad = port_read_pad(0);
    // Opposite directions cannot be held on a real pad. Left wins over right and up over down.
    if (pad & PadLeft) pad &= ~static_cast<u32>(PadRight);
    if (pad & PadUp) pad &= ~static_cast<u32>(PadDown);
    g_serial.pad_word[0] = pad;
    u8* img = g_mem.register_image;
    // Without auto-read the result registers and the serial position stay untouched; only the pad
    // word is refreshed.
    if (!(img[0x4200] & 1)) return;
    // Auto-read has already consumed the first 16 bits, so a manual read of $4016 goes on with bit
    // 31 of the pad word.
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
    // Each test also accepts the devices before its own, so disabled ones are passed over: with
    // the mouse off and the scope on, the pad is followed by the scope. The multitap matches none
    // and returns to the pad.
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
    // The mouse sends a direction bit and a size, not two's complement: -5 becomes 0x85, and -200
    // is clamped to -63 and becomes 0xBF.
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
    // The low byte holds the mouse's identifying 1, the speed in bits 4-5 and the buttons in bits
    // 6-7. The Y movement sits above X because serial_bit sends bits 31-24 before 23-16. Speed 2
    // with no button gives a low byte of 0x21.
    u32 word = (g_serial.mouse_speed[n] * 16u + 1) | (buttons & 3) << 6 |
               sign_magnitude(x - m.prev_x) << 16 | sign_magnitude(y - m.prev_y) << 24;
    // The position is remembered only after a successful read, so movement during a failed one
    // shows up in the next delta.
    m.prev_x = x;
    m.prev_y = y;
    m.word = word;
    g_serial.pad_word[device == Port2MousePort1 ? 0 : 1] = word;
}

// No light gun reader exists on the handheld.
void io_latch_scope() {}
