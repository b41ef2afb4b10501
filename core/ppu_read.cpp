/*
 * Answers reads of the picture-processor ports and the addresses above them. ppu_port_read sends
 * 0x2100 to 0x2190 through a handler table built at compile time and tests the coprocessor and
 * clock ranges after it. Handlers draw on g_ppu, VRAM, work RAM and the register image, which
 * holds one byte per address. Many reads have side effects: they step an address, flip a byte
 * phase, latch counters or lower an interrupt, so a repeated or skipped read changes what later
 * ones return.
 */
#include <cstdlib>

#include "chips/rtc.h"
#include "chips/sa1.h"
#include "core/flavour.h"
#include "core/cpu_io.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "render/frame_state.h"
#include "sound/spc.h"

namespace {

typedef u8 (*PpuReadHandler)(u16 a16);

inline u8& image(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }

u8 r_image(u16 a16) { return image(a16); }
u8 r_zero(u16) { return 0; }
u8 r_one(u16) { return 1; }

u8 r_oamaddl(u16) { return static_cast<u8>(g_ppu.oam_addr); }
u8 r_oamaddh(u16) {
    return static_cast<u8>((g_ppu.oam_priority_rotation ? 0x80 : 0) | ((g_ppu.oam_addr >> 8) & 1));
}
u8 r_vmaddl(u16) { return static_cast<u8>(g_ppu.vram_addr); }
u8 r_vmaddh(u16) { return static_cast<u8>(g_ppu.vram_addr >> 8); }
u8 r_cgadd(u16) { return g_ppu.cgram_addr; }

// The product is worked out on the first read after w_m7 marks it stale, then kept in the image
// for the other bytes. It is signed, 16 by 8 bits: m7[0] = 0x0100 with a high byte of 0xFE in
// m7[1] gives -512, read as 0x00, 0xFE, 0xFF.
u8 r_mpy(u16 a16) {
    if (g_ppu.m7_product_dirty) {
        s32 p = static_cast<s32>(g_ppu.m7[0]) * static_cast<s8>(static_cast<u16>(g_ppu.m7[1]) >> 8);
        u32 u = static_cast<u32>(p);
        image(0x2134) = static_cast<u8>(u);
        image(0x2135) = static_cast<u8>(u >> 8);
        image(0x2136) = static_cast<u8>(u >> 16);
        g_ppu.m7_product_dirty = 0;
    }
    return image(a16);
}

u8 r_slhv(u16) {
    g_ppu.latched_v = static_cast<s16>(g_cpu.line);
    s32 per_line = g_settings.cycles_per_line > 0 ? g_settings.cycles_per_line : 1;
    // Scales the cycle count to 342 dots per line, so the middle of a line latches 171. The
    // product is formed in 64 bits to avoid overflow.
    g_ppu.latched_h = static_cast<s16>(static_cast<s64>(g_cpu.cycles) * 342 / per_line);
    if (compat_options[0]) g_ppu.v_read_phase = 0;
    return 0;
}

u8 r_oamdata(u16) {
    u32 a = g_ppu.oam_addr & 0x1FF;
    u32 p = g_ppu.oam_phase & 1;
    u8 v;
    if (a & 0x100) {
        // The mask repeats the 32 high-table bytes through the whole upper half: addresses 0x100
        // and 0x110 both reach bytes 512 and 513.
        v = g_ppu.oam[(a & 0x10F) * 2 + p];
        if (p) g_ppu.oam_addr = static_cast<u16>((a + 1) & 0x1FF);
    } else {
        v = g_ppu.oam[a * 2 + p];
        if (p) g_ppu.oam_addr = static_cast<u16>(a + 1);
    }
    g_ppu.oam_phase ^= 1;
    return v;
}

// The read port shows the word before the address, except right after the
// address was set.
u8 vram_read(u32 high) {
    u32 offset;
    if (g_frame.vram_read_latch) {
        offset = (g_ppu.vram_addr * 2u) & 0xFFFF;
    } else {
        u16 w = ppu_vram_remap(static_cast<u16>(g_ppu.vram_addr - 1));
        offset = (w * 2u) & 0xFFFF;
    }
    u8 v = g_mem.vram[offset + high];
    // Only the byte chosen by w_vmain steps the address, so both halves come from one word. With
    // step 1 and no remap, setting 0x1000 makes successive word reads return 0x1000, 0x1000 again,
    // then 0x1001.
    if (g_ppu.vram_inc_on_high == high) {
        g_ppu.vram_addr = static_cast<u16>(g_ppu.vram_addr + g_ppu.vram_step);
        g_frame.vram_read_latch = 0;
    }
    return v;
}

u8 r_vmdatal(u16) { return vram_read(0); }
u8 r_vmdatah(u16) { return vram_read(1); }

u8 r_cgdata(u16) {
    u16 e = g_ppu.cgram[g_ppu.cgram_addr];
    u8 v;
    if (g_ppu.cgram_read_phase == 0) {
        v = static_cast<u8>(e);
    } else {
        v = static_cast<u8>(e >> 8);
        g_ppu.cgram_addr = static_cast<u8>(g_ppu.cgram_addr + 1);
    }
    g_ppu.cgram_read_phase ^= 1;
    return v;
}

// Gives the low byte, then the high one: 0x0123 reads as 0x23, then 0x01. r_stat78 clears both
// phases, so a reader that starts there gets the low byte first.
u8 read_counter(s16 value, u8& phase) {
    u16 u = static_cast<u16>(value);
    u8 v = phase ? static_cast<u8>(u >> 8) : static_cast<u8>(u);
    phase ^= 1;
    return v;
}

u8 r_ophct(u16) { return read_counter(g_ppu.latched_h, g_ppu.h_read_phase); }
u8 r_opvct(u16) { return read_counter(g_ppu.latched_v, g_ppu.v_read_phase); }
u8 r_stat77(u16) { return compat_options[5]; }

u8 r_stat78(u16) {
    g_ppu.h_read_phase = 0;
    g_ppu.v_read_phase = 0;
    return static_cast<u8>((image(0x213F) & 0xC0) | (g_settings.pal ? 0x10 : 0));
}

// With the sound CPU off the ports answer with values that eventually
// satisfy a game's handshake loop, and the loop's branch is broken.
u8 r_apu_port(u16 a16) {
    u32 n = a16 & 3;
    if (g_settings.sound_mode != 0) {
        if (compat_options[3] && a16 <= 0x2143 && g_cpu.line == 0) {
            u32 r = static_cast<u32>(rand());
            return static_cast<u8>((a16 & 1) ? r >> 8 : r);
        }
        return spc_output_port(n);
    }
    g_cpu.skip_next_branch = 1;
    if (kFastBuild) g_cpu.native_flags_shadow |= kNativeBranchSkip;  // back into the core's flag word
    u32 r = static_cast<u32>(rand());
    if (n >= 2) return (r & 2) ? static_cast<u8>(r >> 3) : image(a16);
    if (!(r & 2)) return image(a16);
    if (!(r & 4)) return static_cast<u8>(r >> 3);
    return n == 0 ? 0xBB : 0xAA;
}

u8 r_wmdata(u16) {
    u8 v = g_mem.work_ram[g_ppu.wram_addr & 0x1FFFF];
    g_ppu.wram_addr = (g_ppu.wram_addr + 1) & 0x1FFFF;
    return v;
}

struct ReadTable {
    PpuReadHandler h[0x91];
};

// Filling the table with r_image first leaves no null entry, so ppu_port_read can call through it
// unchecked.
constexpr ReadTable make_read_table() {
    ReadTable t{};
    for (int i = 0; i < 0x91; i++) t.h[i] = r_image;
    t.h[0x02] = r_oamaddl;
    t.h[0x03] = r_oamaddh;
    t.h[0x16] = r_vmaddl;
    t.h[0x17] = r_vmaddh;
    t.h[0x21] = r_cgadd;
    t.h[0x34] = r_mpy;
    t.h[0x35] = r_mpy;
    t.h[0x36] = r_mpy;
    t.h[0x37] = r_slhv;
    t.h[0x38] = r_oamdata;
    t.h[0x39] = r_vmdatal;
    t.h[0x3A] = r_vmdatah;
    t.h[0x3B] = r_cgdata;
    t.h[0x3C] = r_ophct;
    t.h[0x3D] = r_opvct;
    t.h[0x3E] = r_stat77;
    t.h[0x3F] = r_stat78;
    for (int i = 0x40; i <= 0x7F; i++) t.h[i] = r_apu_port;
    t.h[0x80] = r_wmdata;
    for (int i = 0x84; i <= 0x8F; i++) t.h[i] = r_zero;
    t.h[0x90] = r_one;
    return t;
}

constexpr ReadTable kPpuPortReadTable = make_read_table();

}  // namespace

u8 ppu_port_read(u16 a16) {
    if (a16 < 0x2100) return 0;
    if (a16 <= 0x2190) return kPpuPortReadTable.h[a16 - 0x2100](a16);
    // Tested before the ranges below, so with this chip they all go to sa1_register_read.
    if (!kFastBuild && g_settings.has_sa1) return sa1_register_read(a16);
    if (a16 >= 0x3000 && a16 <= 0x32FF) {
        if (!g_settings.has_superfx) return 0x30;
        u8 v = image(a16);
        if (a16 == 0x3030) {
            g_cpu.idle_loop_addr = reinterpret_cast<uintptr_t>(g_cpu.opcode_start);
            if (kFastBuild) g_cpu.native_flags_shadow |= kNativeIdleArmed;
        } else if (a16 == 0x3031) {
            io_lower_irq(IrqSuperFx);
            // v was taken before bit 7 is cleared, so this read still shows the flag and the next
            // one does not.
            image(a16) = static_cast<u8>(v & 0x7F);
        }
        return v;
    }
    if (a16 == 0x21C2) return 0x20;
    if (a16 == 0x2800) return g_settings.has_rtc ? rtc_read(0x2800) : 0;
    return 0;
}
