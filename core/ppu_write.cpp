/*
 * Carries out writes to the picture-processor ports and passes on those meant for the sound CPU,
 * clock and coprocessors. ppu_port_write and ppu_b_bus_write share one handler table for 0x2100 to
 * 0x2183. Registers that affect lines already captured are queued as deferred writes, while
 * addresses, scroll offsets, VRAM and palette memory change at once. OAM writes instead make the
 * renderer catch up before they alter a sprite. The register image keeps written bytes, and
 * several handlers compare against it to drop writes that change nothing, so it has to be updated
 * after that comparison.
 */
#include <cstring>

#include "chips/rtc.h"
#include "chips/sa1.h"
#include "core/flavour.h"
#include "chips/superfx.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "render/deferred.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "sound/spc.h"

namespace {

// Bits of ignore_flags that keep a group of writes from the renderer. w_deferred leaves the image
// untouched too, whereas w_coldata still stores the byte and ppu_write_cgdata still updates cgram.
enum IgnoreBit : u32 {
    IgnoreFixedColour = 1,
    IgnoreWindows = 2,
    IgnoreColourMaths = 4,
    IgnorePalette = 8,
};

typedef void (*PpuWriteHandler)(u8 value, u16 a16);

inline u8& image(u16 a16) { return g_mem.register_image[a16 & 0x7FFF]; }
inline void store(u8 value, u16 a16) { image(a16) = value; }
inline bool unchanged(u8 value, u16 a16) { return image(a16) == value; }
inline bool ignored(u32 bit) { return (g_settings.ignore_flags & bit) != 0; }

// Lines already captured must be drawn with the old sprites before OAM moves.
inline void catch_up_renderer() {
    // The two line numbers differ while captured lines wait to be drawn; when they are equal there
    // is nothing to do.
    if (g_frame.first_undrawn_line != g_frame.capture_end) gfx_render_pending_lines();
}

void w_ignore(u8, u16) {}
void w_store(u8 value, u16 a16) { store(value, a16); }

// Brightness and forced blank are queued separately, each only if its own bits changed: going from
// 0x0F to 0x8F queues just DwForcedBlank with 1.
void w_inidisp(u8 value, u16 a16) {
    u8 old = image(a16);
    if (old == value) return;
    if ((old ^ value) & 0x0F) ppu_deferred_write(DwBrightness, value & 0x0F);
    if ((old ^ value) & 0x80) ppu_deferred_write(DwForcedBlank, value >> 7);
    store(value, a16);
}

// Registers whose change is applied by the renderer at its line, carrying
// the byte and an extra tag in bits 16 and up.
template <u8 Kind, u32 Tag, u32 IgnoreMask>
void w_deferred(u8 value, u16 a16) {
    if (IgnoreMask && ignored(IgnoreMask)) return;
    if (unchanged(value, a16)) return;
    // The tag tells registers of the same kind apart: 0x12 written to 0x2109 is queued as 0x20012.
    ppu_deferred_write(Kind, value | Tag << 16);
    store(value, a16);
}

// OAM addresses count words and a sprite has two, so address 0x24 makes sprite 18 the first in
// priority. Sprites are marked dirty only when rotation is on and the sprite differs.
void update_priority_sprite() {
    if (g_ppu.oam_priority_rotation && g_ppu.oam_priority_sprite != (g_ppu.oam_addr >> 1)) {
        g_ppu.oam_priority_sprite = static_cast<u8>((g_ppu.oam_addr & 0xFE) >> 1);
        g_frame.sprites_dirty = 1;
    }
}

void w_oamaddl(u8 value, u16 a16) {
    // Bit 8 comes from the last byte written to 0x2103, so a write to the low half alone keeps the
    // table selection.
    g_ppu.oam_addr = static_cast<u16>(value | (image(0x2103) & 1) << 8);
    g_ppu.oam_addr_saved = g_ppu.oam_addr_reload;
    g_ppu.oam_addr_reload = g_ppu.oam_addr;
    // Bit 0 is clear, so the next data byte is the first of a word.
    g_ppu.oam_phase = 2;
    update_priority_sprite();
    store(value, a16);
}

void w_oamaddh(u8 value, u16 a16) {
    g_ppu.oam_addr = static_cast<u16>((g_ppu.oam_addr & 0xFF) | (value & 1) << 8);
    u8 rotation = value >> 7;
    g_ppu.oam_priority_rotation = compat_options[10] ? rotation ^ 1 : rotation;
    update_priority_sprite();
    g_ppu.oam_addr_reload = g_ppu.oam_addr;
    g_ppu.oam_phase = 0;
    store(value, a16);
}

void w_oamdata(u8 value, u16) { ppu_oam_data_write(value); }

void w_scroll(u8 value, u16 a16) {
    // One latch serves all eight scroll ports. Writing 0x34 and then 0x01 to a port yields 0x0134;
    // a write to another port in between would replace the low byte.
    s16 offset = static_cast<s16>(value << 8 | g_ppu.scroll_latch);
    g_ppu.scroll_latch = value;
    // Ports alternate horizontal and vertical: 0x2110 gives r = 3, the vertical offset of bg[1].
    u32 r = a16 - 0x210D;
    BgRegs& bg = g_ppu.bg[r >> 1];
    if (r & 1)
        bg.v_offset = offset;
    else
        bg.h_offset = offset;
    bg.scroll_changed = 1;
    store(value, a16);
}

void w_vmain(u8 value, u16 a16) {
    static const u8 kStep[4] = {1, 32, 128, 128};
    g_ppu.vram_inc_on_high = value >> 7;
    g_ppu.vram_step = kStep[value & 3];
    u32 r = (value >> 2) & 3;
    if (r == 0) {
        // A size of 0 is what ppu_vram_remap tests to pass addresses through, so the old shift and
        // mask may stay.
        g_ppu.vram_remap_size = 0;
    } else {
        // r = 1, 2, 3 gives sizes 32, 64, 128, shifts 5, 6, 7 and masks 0xFF, 0x1FF, 0x3FF. With r
        // = 1, word 0x21 maps to (0x21 >> 5) + (1 << 3) = 9.
        g_ppu.vram_remap_size = static_cast<u16>(16u << r);
        g_ppu.vram_remap_shift = static_cast<u16>(4 + r);
        g_ppu.vram_remap_mask = static_cast<u16>(8 * g_ppu.vram_remap_size - 1);
        g_ppu.vram_step = 1;
    }
    store(value, a16);
}

void w_vmaddl(u8 value, u16 a16) {
    g_ppu.vram_addr = static_cast<u16>((g_ppu.vram_addr & 0xFF00) | value);
    // Makes the next read use the new address itself rather than the word before it.
    g_frame.vram_read_latch = 1;
    store(value, a16);
}

void w_vmaddh(u8 value, u16 a16) {
    g_ppu.vram_addr = static_cast<u16>((g_ppu.vram_addr & 0x00FF) | value << 8);
    g_frame.vram_read_latch = 1;
    store(value, a16);
}

// The remapped word address is cut to 15 bits and doubled, so 0x8001 with high = 1 reaches byte 3.
// The address steps only after the half that w_vmain selected, which lets a low and high pair fill
// one word.
void vram_data_write(u8 value, u32 high) {
    u16 a = ppu_vram_remap(g_ppu.vram_addr);
    ppu_vram_store(((a & 0x7FFFu) << 1) | high, value);
    if (g_ppu.vram_inc_on_high == high)
        g_ppu.vram_addr = static_cast<u16>(g_ppu.vram_addr + g_ppu.vram_step);
    g_frame.vram_read_latch = 1;
}

void w_vmdatal(u8 value, u16 a16) {
    vram_data_write(value, 0);
    store(value, a16);
}

void w_vmdatah(u8 value, u16 a16) {
    vram_data_write(value, 1);
    store(value, a16);
}

// Each matrix register shifts its own previous byte down.
void w_m7(u8 value, u16 a16) {
    s16& r = g_ppu.m7[a16 - 0x211B];
    // The new byte becomes the high half: 0x34 then 0x12 leaves 0x1234.
    r = static_cast<s16>(value << 8 | ((static_cast<u16>(r) >> 8) & 0xFF));
    // Only the first two registers feed the product in r_mpy.
    if (a16 <= 0x211C) g_ppu.m7_product_dirty = 1;
    store(value, a16);
}

void w_cgadd(u8 value, u16 a16) {
    g_ppu.cgram_addr = value;
    // Both phases restart, so the next palette read or write begins with the low byte.
    g_ppu.cgram_phase = 0;
    g_ppu.cgram_read_phase = 0;
    store(value, a16);
}

void w_cgdata(u8 value, u16 a16) {
    ppu_write_cgdata(value);
    store(value, a16);
}

void w_coldata(u8 value, u16 a16) {
    if (unchanged(value, a16)) return;
    if (!ignored(IgnoreFixedColour)) ppu_deferred_write(DwFixedColour, value);
    store(value, a16);
}

void w_setini(u8 value, u16 a16) {
    if (!unchanged(value, a16)) g_ppu.screen_height = (value & 4) ? 239 : 224;
    store(value, a16);
}

void w_apu_port(u8 value, u16 a16) {
    store(value, a16);
    // The four ports repeat through 0x217F: 0x2145 reaches port 1.
    spc_input_port_write(a16 & 3, value);
}

void w_wmdata(u8 value, u16 a16) {
    g_mem.work_ram[g_ppu.wram_addr & 0x1FFFF] = value;
    g_ppu.wram_addr = (g_ppu.wram_addr + 1) & 0x1FFFF;
    store(value, a16);
}

// Each port replaces its own part of the 17-bit address: 0x34, 0x12 and 0x01 written to 0x2181,
// 0x2182 and 0x2183 give 0x11234. Only bit 0 of the last byte counts.
void w_wmadd(u8 value, u16 a16) {
    u32 a = g_ppu.wram_addr;
    switch (a16) {
    case 0x2181: a = (a & 0x1FF00) | value; break;
    case 0x2182: a = (a & 0x100FF) | static_cast<u32>(value) << 8; break;
    default: a = (a & 0xFFFF) | static_cast<u32>(value & 1) << 16; break;
    }
    g_ppu.wram_addr = a & 0x1FFFF;
    store(value, a16);
}

struct WriteTable {
    PpuWriteHandler h[0x84];
};

// Entries start as w_store, so every index can be called. The table ends at 0x2183, and both
// dispatchers check that bound before indexing.
constexpr WriteTable make_write_table() {
    WriteTable t{};
    for (int i = 0; i < 0x84; i++) t.h[i] = w_store;
    t.h[0x00] = w_inidisp;
    t.h[0x01] = w_deferred<DwObjSelect, 0, 0>;
    t.h[0x02] = w_oamaddl;
    t.h[0x03] = w_oamaddh;
    t.h[0x04] = w_oamdata;
    t.h[0x05] = w_deferred<DwBgMode, 0, 0>;
    t.h[0x06] = w_deferred<DwMosaic, 0, 0>;
    t.h[0x07] = w_deferred<DwBgMapBase, 0, 0>;
    t.h[0x08] = w_deferred<DwBgMapBase, 1, 0>;
    t.h[0x09] = w_deferred<DwBgMapBase, 2, 0>;
    t.h[0x0A] = w_deferred<DwBgMapBase, 3, 0>;
    t.h[0x0B] = w_deferred<DwBgTileBase, 0, 0>;
    t.h[0x0C] = w_deferred<DwBgTileBase, 2, 0>;
    for (int i = 0x0D; i <= 0x14; i++) t.h[i] = w_scroll;
    t.h[0x15] = w_vmain;
    t.h[0x16] = w_vmaddl;
    t.h[0x17] = w_vmaddh;
    t.h[0x18] = w_vmdatal;
    t.h[0x19] = w_vmdatah;
    t.h[0x1A] = w_deferred<DwMode7Select, 0, 0>;
    for (int i = 0x1B; i <= 0x20; i++) t.h[i] = w_m7;
    t.h[0x21] = w_cgadd;
    t.h[0x22] = w_cgdata;
    t.h[0x23] = w_deferred<DwWindowEnable, 0, IgnoreWindows>;
    t.h[0x24] = w_deferred<DwWindowEnable, 2, IgnoreWindows>;
    t.h[0x25] = w_deferred<DwWindowEnable, 4, IgnoreWindows>;
    t.h[0x26] = w_deferred<DwWindow1Left, 0, IgnoreWindows>;
    t.h[0x27] = w_deferred<DwWindow1Right, 0, IgnoreWindows>;
    t.h[0x28] = w_deferred<DwWindow2Left, 0, IgnoreWindows>;
    t.h[0x29] = w_deferred<DwWindow2Right, 0, IgnoreWindows>;
    t.h[0x2A] = w_deferred<DwWindowLogicBg, 0, IgnoreWindows>;
    t.h[0x2B] = w_deferred<DwWindowLogicObj, 0, IgnoreWindows>;
    t.h[0x2C] = w_deferred<DwMainLayers, 0, 0>;
    t.h[0x2D] = w_deferred<DwSubLayers, 0, 0>;
    t.h[0x2E] = w_deferred<DwMainWindowMask, 0, 0>;
    t.h[0x2F] = w_deferred<DwSubWindowMask, 0, 0>;
    t.h[0x30] = w_deferred<DwColourWindowSelect, 0, IgnoreColourMaths>;
    t.h[0x31] = w_deferred<DwColourMathSelect, 0, IgnoreColourMaths>;
    t.h[0x32] = w_coldata;
    t.h[0x33] = w_setini;
    // Dropping these writes also protects the product bytes r_mpy keeps in the image at 0x2134 to
    // 0x2136.
    for (int i = 0x34; i <= 0x3F; i++) t.h[i] = w_ignore;
    for (int i = 0x40; i <= 0x7F; i++) t.h[i] = w_apu_port;
    t.h[0x80] = w_wmdata;
    t.h[0x81] = w_wmadd;
    t.h[0x82] = w_wmadd;
    t.h[0x83] = w_wmadd;
    return t;
}

constexpr WriteTable kPpuPortWriteTable = make_write_table();

// The chip's register space is this same part of the image, set up in cart_alloc_memory, so bytes
// are stored before the chip is started or told of a change.
void superfx_register_write(u8 value, u16 a16) {
    if (!g_settings.has_superfx) return;
    u8* img = g_mem.register_image;
    switch (a16) {
    case 0x301F:
        store(value, a16);
        img[0x3030] |= 0x20;
        fx_start_on_go();
        return;
    case 0x3030: {
        u8 old = img[0x3030];
        store(value, a16);
        // Acts only when bit 5 changes: setting it starts the chip, clearing it resets the cache,
        // and rewriting the same state does neither.
        if ((old ^ value) & 0x20) {
            if (value & 0x20)
                fx_start_on_go();
            else
                fx_reset_cache();
        }
        return;
    }
    case 0x3034:
    case 0x3036: store(value & 0x7F, a16); return;
    case 0x303B: return;
    default:
        store(value, a16);
        if (a16 >= 0x3100 && a16 <= 0x32FF) fx_cache_line_written(a16);
        return;
    }
}

}  // namespace

// A byte written with the value it holds leaves the decoded tiles valid.
void ppu_vram_store(u32 offset, u8 value) {
    offset &= 0xFFFF;
    u8& b = g_mem.vram[offset];
    if (b == value) return;
    b = value;
    // A tile takes 16, 32 or 64 bytes by depth, so one byte belongs to one tile in each cache:
    // offset 0x1234 clears entries 0x123, 0x91 and 0x48. The caches are checked because they are
    // null without allocated memory.
    if (g_frame.tile_state[0]) g_frame.tile_state[0][offset >> 4] = 0;
    if (g_frame.tile_state[1]) g_frame.tile_state[1][offset >> 5] = 0;
    if (g_frame.tile_state[2]) g_frame.tile_state[2][offset >> 6] = 0;
}

// Each half takes effect at once and a changed half queues the whole colour with its index: 0xFF
// then 0x7F over a zero entry queues 0x00FF, then 0x7FFF. The index moves after the high byte and
// wraps from 255 to 0.
void ppu_write_cgdata(u8 value) {
    u16& e = g_ppu.cgram[g_ppu.cgram_addr];
    if (g_ppu.cgram_phase == 0) {
        if (value != (e & 0xFF)) {
            e = static_cast<u16>((e & 0x7F00) | value);
            if (!ignored(IgnorePalette))
                ppu_deferred_palette_write(g_ppu.cgram_addr | static_cast<u32>(e) << 16);
        }
    } else {
        // Bit 15 is never stored, so it is masked before comparing; otherwise a byte with that bit
        // set would always look changed.
        if ((value & 0x7F) != (e >> 8)) {
            e = static_cast<u16>((e & 0xFF) | (value & 0x7F) << 8);
            if (!ignored(IgnorePalette))
                ppu_deferred_palette_write(g_ppu.cgram_addr | static_cast<u32>(e) << 16);
        }
        g_ppu.cgram_addr = static_cast<u8>(g_ppu.cgram_addr + 1);
    }
    g_ppu.cgram_phase ^= 1;
}

namespace {

// One changed high-table byte: the size and X-sign bits of its four sprites.
inline void oam_store_high(u32 i, u8 value) {
    g_ppu.oam[i] = value;
    // The high table starts at byte 512, a multiple of 32, so the low five bits number its bytes.
    // Byte 0x201 covers sprites 4 to 7; value 0x0C there sets the X sign and the size bit of
    // sprite 5. With a low X byte of 0xF0 that sprite stands at -16.
    u32 k = i & 0x1F;
    for (u32 j = 0; j < 4; j++) {
        SpriteRegs& s = g_ppu.sprites[4 * k + j];
        bool x_high = (value >> (2 * j)) & 1;
        s.x = static_cast<s16>((s.x & 0xFF) | (x_high ? 0xFF00 : 0));
        s.large = static_cast<u8>(value & (2u << (2 * j)));
    }
    g_frame.sprites_dirty = 1;
}

// One changed low-table word (word address a, its two bytes).
inline void oam_store_low(u32 a, u8 low, u8 high) {
    g_ppu.oam[2 * a] = low;
    g_ppu.oam[2 * a + 1] = high;
    g_frame.sprites_dirty = 1;
    SpriteRegs& s = g_ppu.sprites[a >> 1];
    if ((a & 1) == 0) {
        // Keeps the sign half, which only the high table sets.
        s.x = static_cast<s16>((s.x & 0xFF00) | low);
        s.y = high;
    } else {
        // Bytes 0x42 and 0xB3 decode to name 0x142, vertical flip on, horizontal flip off,
        // priority 3 and palette 1.
        s.name = static_cast<u16>((high << 8 | low) & 0x1FF);
        s.v_flip = high >> 7;
        s.h_flip = (high >> 6) & 1;
        s.priority = (high >> 4) & 3;
        s.palette = (high >> 1) & 7;
    }
}

}  // namespace

// High-table bytes are stored singly. In the low table the first byte is only latched and the word
// is written with the second, so a lone byte changes no sprite. The renderer catches up before the
// store, since pending lines must still see the old sprites.
void ppu_oam_data_write(u8 value) {
    u32 a = g_ppu.oam_addr & 0x1FF;
    if (a & 0x100) {
        u32 i = (a & 0x10F) * 2 + (g_ppu.oam_phase & 1);
        if (g_ppu.oam[i] != value) {
            catch_up_renderer();
            oam_store_high(i, value);
        }
        g_ppu.oam_phase ^= 1;
        if ((g_ppu.oam_phase & 1) == 0) g_ppu.oam_addr = static_cast<u16>((a + 1) & 0x1FF);
    } else if ((g_ppu.oam_phase & 1) == 0) {
        g_ppu.oam_latch = static_cast<u16>((g_ppu.oam_latch & 0xFF00) | value);
        g_ppu.oam_phase |= 1;
    } else {
        g_ppu.oam_latch = static_cast<u16>(value << 8 | (g_ppu.oam_latch & 0xFF));
        u8 low = static_cast<u8>(g_ppu.oam_latch);
        if (g_ppu.oam[2 * a] != low || g_ppu.oam[2 * a + 1] != value) {
            catch_up_renderer();
            oam_store_low(a, low, value);
        }
        g_ppu.oam_addr = static_cast<u16>(a + 1);
        g_ppu.oam_phase &= static_cast<u8>(~1u);
    }
    // Done here because w_oamdata does not store the byte itself and DMA calls this function
    // directly.
    g_mem.register_image[0x2104] = value;
}

// The state is kept in registers over the run and whole low-table words are
// taken two bytes at a time; the renderer catches up once, before the first
// byte that changes anything.
void ppu_oam_data_write_run(const u8* data, u32 n) {
    // An empty run must leave here, as the last line reads end[-1].
    if (n == 0) return;
    u8* oam = g_ppu.oam;
    u32 addr = g_ppu.oam_addr;
    u32 phase = g_ppu.oam_phase;
    u32 latch = g_ppu.oam_latch;
    bool caught_up = false;
    const u8* p = data;
    const u8* const end = data + n;
    while (p != end) {
        u32 a = addr & 0x1FF;
        if (a & 0x100) {
            u8 v = *p++;
            u32 i = (a & 0x10F) * 2 + (phase & 1);
            if (oam[i] != v) {
                if (!caught_up) catch_up_renderer(), caught_up = true;
                oam_store_high(i, v);
            }
            phase ^= 1;
            if ((phase & 1) == 0) addr = (a + 1) & 0x1FF;
        } else if (phase & 1) {
            u8 v = *p++;
            latch = static_cast<u32>(v) << 8 | (latch & 0xFF);
            u8 low = static_cast<u8>(latch);
            if (oam[2 * a] != low || oam[2 * a + 1] != v) {
                if (!caught_up) catch_up_renderer(), caught_up = true;
                oam_store_low(a, low, v);
            }
            addr = a + 1;
            phase &= ~1u;
        } else if (end - p >= 2) {
            u32 words = static_cast<u32>(end - p) / 2;
            // Stops at the end of the low table. From word 0xFE, 20 bytes make 10 words, cut to 2;
            // the other 16 bytes then go round the loop into the high table.
            if (words > 0x100 - a) words = 0x100 - a;
            const u8* stop = p + 2 * words;
            u8* o = oam + 2 * a;
            for (; p != stop; p += 2, o += 2) {
                if (o[0] == p[0] && o[1] == p[1]) continue;
                if (!caught_up) catch_up_renderer(), caught_up = true;
                oam_store_low(static_cast<u32>(o - oam) >> 1, p[0], p[1]);
            }
            // Leaves the latch as single writes would, even when the last word was skipped as
            // unchanged.
            latch = static_cast<u32>(p[-1]) << 8 | p[-2];
            addr = a + words;
        } else {
            latch = (latch & 0xFF00) | *p++;
            phase |= 1;
        }
    }
    // The local copies go back only here; the oam_store helpers do not touch address, phase or
    // latch.
    g_ppu.oam_addr = static_cast<u16>(addr);
    g_ppu.oam_phase = static_cast<u8>(phase);
    g_ppu.oam_latch = static_cast<u16>(latch);
    g_mem.register_image[0x2104] = end[-1];
}

void ppu_b_bus_write(u8 value, u8 b) {
    u16 a16 = static_cast<u16>(0x2100 | b);
    if (b <= 0x83) kPpuPortWriteTable.h[b](value, a16);
    else store(value, a16);
}

// The order of the tests matters: with SA-1 active, everything above 0x2183 ends in that branch,
// so the clock and Super FX cases are not reached. Addresses without a handler are just stored in
// the image.
void ppu_port_write(u8 value, u16 a16) {
    if (a16 < 0x2100) {
        store(value, a16);
    } else if (a16 <= 0x2183) {
        kPpuPortWriteTable.h[a16 - 0x2100](value, a16);
    } else if (!kFastBuild && g_settings.has_sa1) {
        if (a16 >= 0x2200 && a16 <= 0x23FE)
            sa1_register_write(value, a16);
        else
            store(value, a16);
    } else if (a16 == 0x2801) {
        if (g_settings.has_rtc) rtc_write(value, a16);
        store(value, a16);
    } else if (a16 >= 0x3000 && a16 <= 0x32FF) {
        superfx_register_write(value, a16);
    } else {
        store(value, a16);
    }
}
