/*
 * Turns byte writes to the data port into bitmap and multiply commands. dsp2_write takes a command
 * byte, looks up how many parameter bytes it needs, collects them in p.input and calls run_step
 * when the last one arrives. Commands of variable length run twice: the first run stores the
 * counts in g_dsp2 and asks for a payload, the second produces the result. Results wait in
 * p.output, where dsp2_read hands them out one byte at a time.
 */
#include "chips/dsp2.h"

#include <cstdio>

#include "chips/dsp.h"

u8 g_dsp2_selected;
Dsp2State g_dsp2;

namespace {

// Counts arrive as single bytes; a restored record may hold anything.
inline u32 byte_count(u32 n) { return n > 0xFF ? 0xFF : n; }

inline bool is_data_port(u16 a16) { return (a16 >> 12) == 6 || (a16 >= 0x8000 && a16 < 0xC000); }

// After the count bytes of a two-phase command: collect its payload. With
// no payload to wait for, the port stays open for commands (waiting on zero
// bytes would never complete).
void begin_second_phase(u8* phase, u32 payload, u32 result_bytes) {
    DspPortState& p = g_dsp_port;
    *phase = 1;
    p.bytes_expected = payload;
    // The payload overwrites p.input from index 0, so the caller has to copy its count bytes into
    // g_dsp2 before this point.
    p.bytes_received = 0;
    if (payload && result_bytes) p.waiting_for_command = 0;
}

void run_step() {
    DspPortState& p = g_dsp_port;
    Dsp2State& s = g_dsp2;
    switch (p.command) {
    case 0x01:
        dsp2_cmd_convert_bitmap();
        p.bytes_to_send = 32;
        break;
    case 0x03: s.transparent = p.input[0]; break;
    case 0x05:
        if (!s.overlay_second_phase) {
            s.overlay_count = p.input[0];
            begin_second_phase(&s.overlay_second_phase, 2 * s.overlay_count, s.overlay_count);
        } else {
            s.overlay_second_phase = 0;
            p.bytes_to_send = s.overlay_count;
            dsp2_cmd_overlay();
        }
        break;
    case 0x06:
        if (!s.reverse_second_phase) {
            s.reverse_count = p.input[0];
            begin_second_phase(&s.reverse_second_phase, s.reverse_count, s.reverse_count);
        } else {
            s.reverse_second_phase = 0;
            p.bytes_to_send = s.reverse_count;
            dsp2_cmd_reverse_bitmap();
        }
        break;
    case 0x09: {
        // Both operands are little-endian words: 34 12 02 00 gives 0x1234 * 2 = 0x2468, sent as 68
        // 24 00 00. A u32 holds even 0xFFFF * 0xFFFF.
        u32 a = p.input[0] | p.input[1] << 8, b = p.input[2] | p.input[3] << 8;
        u32 product = a * b;
        for (int i = 0; i < 4; i++) p.output[i] = static_cast<u8>(product >> (8 * i));
        p.bytes_to_send = 4;
        break;
    }
    case 0x0D:
        if (!s.scale_second_phase) {
            s.scale_in_length = p.input[0];
            s.scale_out_length = p.input[1];
            begin_second_phase(&s.scale_second_phase, (s.scale_in_length + 1) >> 1, s.scale_out_length);
        } else {
            s.scale_second_phase = 0;
            p.bytes_to_send = s.scale_out_length;
            dsp2_cmd_scale_bitmap();
        }
        break;
    default: break;
    }
}

u32 first_phase_count(u8 command) {
    switch (command) {
    case 0x01: return 32;
    case 0x03: return 1;
    case 0x05: return 1;
    case 0x06: return 1;
    case 0x09: return 4;
    case 0x0D: return 2;
    case 0x0F: return 0;
    default: printf("Op%02X\n", command); return 0;
    }
}

}  // namespace

// Each row of eight pixels becomes four bitplane bytes, with the left pixel in bit 7. Planes 0 and
// 1 alternate in bytes 0 to 15, planes 2 and 3 in bytes 16 to 31. A first pixel of 1 puts 0x80
// into output byte 0.
void dsp2_cmd_convert_bitmap() {
    DspPortState& p = g_dsp_port;
    for (u32 r = 0; r < 8; r++) {
        u8 planes[4] = {0, 0, 0, 0};
        for (u32 x = 0; x < 8; x++) {
            u8 byte = p.input[4 * r + (x >> 1)];
            u8 pixel = (x & 1) ? byte & 0x0F : byte >> 4;
            for (u32 b = 0; b < 4; b++) planes[b] |= static_cast<u8>(((pixel >> b) & 1) << (7 - x));
        }
        p.output[2 * r] = planes[0];
        p.output[2 * r + 1] = planes[1];
        p.output[16 + 2 * r] = planes[2];
        p.output[17 + 2 * r] = planes[3];
    }
}

// The payload is n background bytes followed by n foreground bytes, and each nibble is decided by
// itself: with transparent colour 0, foreground 0x30 over background 0x12 gives 0x32.
void dsp2_cmd_overlay() {
    DspPortState& p = g_dsp_port;
    u32 n = byte_count(g_dsp2.overlay_count);
    u8 t = g_dsp2.transparent & 0x0F;
    for (u32 i = 0; i < n; i++) {
        u8 bg = p.input[i], fg = p.input[n + i];
        u8 hi = (fg >> 4) == t ? bg & 0xF0 : fg & 0xF0;
        u8 lo = (fg & 0x0F) == t ? bg & 0x0F : fg & 0x0F;
        p.output[i] = hi | lo;
    }
}

void dsp2_cmd_reverse_bitmap() {
    DspPortState& p = g_dsp_port;
    u32 n = byte_count(g_dsp2.reverse_count);
    for (u32 i = 0; i < n; i++) {
        u8 b = p.input[i];
        // Mirroring a row swaps the byte order and also the two pixels in each byte: 12 34 becomes
        // 43 21.
        p.output[n - 1 - i] = static_cast<u8>(b << 4 | b >> 4);
    }
}

void dsp2_cmd_scale_bitmap() {
    DspPortState& p = g_dsp_port;
    u32 l = byte_count(g_dsp2.scale_in_length), n = byte_count(g_dsp2.scale_out_length);
    auto pixel = [&](u32 k) -> u8 {
        // The loop below makes no call when n is 0, so the divisor is nonzero here.
        u32 q = (k * l) / n;
        u8 byte = p.input[(q >> 1) % kDspBufferSize];
        return (q & 1) ? byte & 0x0F : byte >> 4;
    };
    for (u32 j = 0; j < n; j++) p.output[j] = static_cast<u8>(pixel(2 * j) << 4 | pixel(2 * j + 1));
}

void dsp2_write(u8 value, u16 a16) {
    if (!is_data_port(a16)) return;
    DspPortState& p = g_dsp_port;
    if (p.waiting_for_command) {
        p.waiting_for_command = 0;
        p.command = value;
        p.bytes_received = 0;
        p.bytes_expected = first_phase_count(value);
    } else {
        // Phases take at most 510 bytes; a restored record may claim more.
        if (p.bytes_received < kDspBufferSize) p.input[p.bytes_received] = value;
        p.bytes_received++;
    }
    // A command without parameters meets this test in the same write that delivered it. The port
    // returns to command mode before run_step, because begin_second_phase may have to switch it
    // back to data.
    if (p.bytes_received == p.bytes_expected) {
        p.waiting_for_command = 1;
        p.send_index = 0;
        run_step();
    }
}

u8 dsp2_read(u16 a16) {
    if (!is_data_port(a16)) return 0x80;
    DspPortState& p = g_dsp_port;
    if (p.bytes_to_send == 0) return 0xFF;
    u8 byte = p.output[p.send_index % kDspBufferSize];
    p.send_index++;
    // Once the last result byte is taken, further reads give 0xFF until another command produces
    // output.
    if (p.send_index >= p.bytes_to_send) p.bytes_to_send = 0;
    return byte;
}
