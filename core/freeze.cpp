// Freeze files: magic line, then named blocks; numbers inside packed blocks
// are big-endian so that a file moves between the handheld and a PC.
#include "core/freeze.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "chips/rtc.h"
#include "chips/sa1.h"
#include "core/flavour.h"
#include "chips/sdd1.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_io.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"
#include "sound/dsp.h"
#include "sound/spc.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "one-byte fields of wider values (a voice's loop flag) assume a little-endian host"
#endif

FreezeStream g_freeze_stream;

namespace {

const char kMagicName[] = "#!zarvex";
constexpr int kVersion = 1;

// ---- Staging records for blocks gathered from several places ---------------

// The picture block also carries the controller-port read positions and
// three values only freeze files hold.
struct PpuFreezeRecord {
    PpuState ppu;
    u16 spare_word;
    u8 counters_latched;
    u8 spare_byte;
    u8 port1_pos;
    u8 port2_pos;
    u8 port2b_pos;
    u8 mouse_speed[2];
};

struct SoundRegsRecord {
    u8 psw;
    u16 ya;
    u8 x;
    u8 sp;
    u16 pc;  // offset in sound RAM
};

// Values nothing but the freeze code reads or writes; a load starts them
// from 0 as a reset would.
u16 g_ppu_spare_word;
u8 g_ppu_counters_latched;
u8 g_ppu_spare_byte;

// ---- Layout tables, built at compile time ----------------------------------

template <u32 N>
struct FieldList {
    FieldDescriptor f[N]{};
    u32 n = 0;
    constexpr void add(size_t offset, size_t count, u8 kind) {
        f[n].offset = static_cast<u32>(offset);
        f[n].count = static_cast<u32>(count);
        f[n].kind = kind;
        n++;
    }
    constexpr void scalar(size_t offset, size_t bytes) { add(offset, bytes, FieldScalar); }
};

#define F_SCALAR(L, T, m) L.scalar(offsetof(T, m), sizeof(static_cast<T*>(nullptr)->m))

constexpr FieldList<12> make_cpu() {
    FieldList<12> l;
    F_SCALAR(l, MainCpuState, pending);
    F_SCALAR(l, MainCpuState, skip_next_branch);
    F_SCALAR(l, MainCpuState, nmi_raised);
    F_SCALAR(l, MainCpuState, irq_sources);
    F_SCALAR(l, MainCpuState, wai_flag);
    F_SCALAR(l, MainCpuState, event_kind);
    F_SCALAR(l, MainCpuState, cycles);
    F_SCALAR(l, MainCpuState, next_event);
    F_SCALAR(l, MainCpuState, line);
    F_SCALAR(l, MainCpuState, pc_cost);
    F_SCALAR(l, MainCpuState, pc_cost_double);
    F_SCALAR(l, MainCpuState, fast_rom_cost);
    return l;
}

constexpr FieldList<9> make_reg() {
    FieldList<9> l;
    F_SCALAR(l, MainCpuState, pb);
    F_SCALAR(l, MainCpuState, db);
    F_SCALAR(l, MainCpuState, p);
    F_SCALAR(l, MainCpuState, a);
    F_SCALAR(l, MainCpuState, d);
    F_SCALAR(l, MainCpuState, s);
    F_SCALAR(l, MainCpuState, x);
    F_SCALAR(l, MainCpuState, y);
    F_SCALAR(l, MainCpuState, pc);
    return l;
}

constexpr FieldList<1139> make_ppu() {
    FieldList<1139> l;
    typedef PpuFreezeRecord R;
    F_SCALAR(l, R, ppu.bg_mode);
    F_SCALAR(l, R, ppu.bg3_priority);
    F_SCALAR(l, R, ppu.brightness);
    F_SCALAR(l, R, ppu.vram_inc_on_high);
    F_SCALAR(l, R, ppu.vram_step);
    F_SCALAR(l, R, ppu.vram_addr);
    F_SCALAR(l, R, ppu.vram_remap_mask);
    F_SCALAR(l, R, ppu.vram_remap_size);
    F_SCALAR(l, R, ppu.vram_remap_shift);
    for (u32 b = 0; b < 4; b++) {
        const size_t base = offsetof(R, ppu.bg) + b * sizeof(BgRegs);
        l.scalar(base + offsetof(BgRegs, map_base), 2);
        l.scalar(base + offsetof(BgRegs, v_offset), 2);
        l.scalar(base + offsetof(BgRegs, h_offset), 2);
        l.scalar(base + offsetof(BgRegs, big_tiles), 1);
        l.scalar(base + offsetof(BgRegs, tile_base), 2);
        l.scalar(base + offsetof(BgRegs, map_size), 2);
    }
    F_SCALAR(l, R, ppu.cgram_phase);
    l.add(offsetof(R, ppu.cgram), 256, FieldWords);
    F_SCALAR(l, R, ppu.oam_priority_sprite);
    for (u32 s = 0; s < 128; s++) {
        const size_t base = offsetof(R, ppu.sprites) + s * sizeof(SpriteRegs);
        l.scalar(base + offsetof(SpriteRegs, x), 2);
        l.scalar(base + offsetof(SpriteRegs, y), 2);
        l.scalar(base + offsetof(SpriteRegs, name), 2);
        l.scalar(base + offsetof(SpriteRegs, v_flip), 1);
        l.scalar(base + offsetof(SpriteRegs, h_flip), 1);
        l.scalar(base + offsetof(SpriteRegs, priority), 1);
        l.scalar(base + offsetof(SpriteRegs, palette), 1);
        l.scalar(base + offsetof(SpriteRegs, large), 1);
    }
    F_SCALAR(l, R, ppu.oam_priority_rotation);
    F_SCALAR(l, R, ppu.oam_addr);
    F_SCALAR(l, R, ppu.oam_phase);
    F_SCALAR(l, R, spare_word);
    F_SCALAR(l, R, ppu.v_irq_line);
    F_SCALAR(l, R, ppu.h_irq_dot);
    F_SCALAR(l, R, ppu.latched_v);
    F_SCALAR(l, R, ppu.latched_h);
    F_SCALAR(l, R, ppu.h_read_phase);
    F_SCALAR(l, R, ppu.v_read_phase);
    F_SCALAR(l, R, counters_latched);
    for (u32 i = 0; i < 6; i++) l.scalar(offsetof(R, ppu.m7) + 2 * i, 2);
    F_SCALAR(l, R, port1_pos);
    F_SCALAR(l, R, port2_pos);
    F_SCALAR(l, R, port2b_pos);
    F_SCALAR(l, R, ppu.cgram_addr);
    for (u32 i = 0; i < 3; i++) l.scalar(offsetof(R, ppu.fixed_colour) + i, 1);
    F_SCALAR(l, R, ppu.oam_addr_reload);
    F_SCALAR(l, R, ppu.screen_height);
    F_SCALAR(l, R, ppu.wram_addr);
    F_SCALAR(l, R, ppu.forced_blank);
    F_SCALAR(l, R, ppu.obj_name_select);
    F_SCALAR(l, R, ppu.obj_size);
    F_SCALAR(l, R, ppu.obj_name_base);
    F_SCALAR(l, R, spare_byte);
    F_SCALAR(l, R, ppu.v_timer_on);
    F_SCALAR(l, R, ppu.h_timer_on);
    F_SCALAR(l, R, ppu.h_irq_cycle);
    F_SCALAR(l, R, ppu.mosaic_size);
    F_SCALAR(l, R, ppu.m7_hflip);
    F_SCALAR(l, R, ppu.m7_vflip);
    F_SCALAR(l, R, ppu.m7_screen_over);
    for (u32 i = 0; i < 4; i++) l.scalar(offsetof(R, ppu.window_pos) + i, 1);
    for (u32 k = 0; k < 6; k++) {
        l.scalar(offsetof(R, ppu.window_logic) + k, 1);
        l.scalar(offsetof(R, ppu.w1_enable) + k, 1);
        l.scalar(offsetof(R, ppu.w2_enable) + k, 1);
        l.scalar(offsetof(R, ppu.w1_outside) + k, 1);
        l.scalar(offsetof(R, ppu.w2_outside) + k, 1);
    }
    F_SCALAR(l, R, ppu.cgram_read_phase);
    F_SCALAR(l, R, ppu.m7_product_dirty);
    l.add(offsetof(R, ppu.mosaic_bg), 4, FieldBytes);
    l.add(offsetof(R, ppu.oam), 544, FieldBytes);
    F_SCALAR(l, R, ppu.m7_product_dirty);
    l.add(offsetof(R, mouse_speed), 2, FieldBytes);
    return l;
}

constexpr FieldList<120> make_dma() {
    FieldList<120> l;
    for (u32 c = 0; c < 8; c++) {
        const size_t base = c * sizeof(DmaChannel);
        l.scalar(base + offsetof(DmaChannel, reverse), 1);
        l.scalar(base + offsetof(DmaChannel, fixed), 1);
        l.scalar(base + offsetof(DmaChannel, decrement), 1);
        l.scalar(base + offsetof(DmaChannel, mode), 1);
        l.scalar(base + offsetof(DmaChannel, a_bank), 1);
        l.scalar(base + offsetof(DmaChannel, a_addr), 2);
        l.scalar(base + offsetof(DmaChannel, hdma_table_addr), 2);
        l.scalar(base + offsetof(DmaChannel, b_addr), 1);
        l.scalar(base + offsetof(DmaChannel, size), 2);
        l.scalar(base + offsetof(DmaChannel, hdma_indirect), 1);
        l.scalar(base + offsetof(DmaChannel, hdma_data_addr), 2);
        l.scalar(base + offsetof(DmaChannel, hdma_indirect_bank), 1);
        l.scalar(base + offsetof(DmaChannel, hdma_single), 1);
        l.scalar(base + offsetof(DmaChannel, hdma_lines), 1);
        l.scalar(base + offsetof(DmaChannel, hdma_first), 1);
    }
    return l;
}

constexpr FieldList<11> make_apu() {
    FieldList<11> l;
    typedef SoundCpuIoState R;
    F_SCALAR(l, R, spare_word);
    F_SCALAR(l, R, boot_rom_visible);
    F_SCALAR(l, R, spare_byte);
    F_SCALAR(l, R, keyed_voices);
    l.add(offsetof(R, output_ports), 4, FieldBytes);
    l.add(offsetof(R, dsp_registers), kSoundDspRegisterCount, FieldBytes);
    l.add(offsetof(R, high_page_store), 64, FieldBytes);
    l.add(offsetof(R, timer_ticks), 3, FieldWords);
    l.add(offsetof(R, timer_target), 3, FieldWords);
    l.add(offsetof(R, timer_enabled), 3, FieldBytes);
    l.add(offsetof(R, timer_target_set), 3, FieldBytes);
    return l;
}

constexpr FieldList<5> make_are() {
    FieldList<5> l;
    F_SCALAR(l, SoundRegsRecord, psw);
    F_SCALAR(l, SoundRegsRecord, ya);
    F_SCALAR(l, SoundRegsRecord, x);
    F_SCALAR(l, SoundRegsRecord, sp);
    F_SCALAR(l, SoundRegsRecord, pc);
    return l;
}

constexpr FieldList<236> make_sou() {
    FieldList<236> l;
    typedef SoundMixerState R;
    F_SCALAR(l, R, master_left);
    F_SCALAR(l, R, master_right);
    F_SCALAR(l, R, echo_left);
    F_SCALAR(l, R, echo_right);
    F_SCALAR(l, R, echo_voices);
    F_SCALAR(l, R, echo_feedback);
    F_SCALAR(l, R, echo_position);
    F_SCALAR(l, R, echo_length);
    F_SCALAR(l, R, echo_write);
    F_SCALAR(l, R, eon);
    F_SCALAR(l, R, pmon);
    l.add(offsetof(R, spare), 3, FieldLongs);
    for (u32 x = 0; x < 8; x++) {
        const size_t base = offsetof(R, voices) + x * sizeof(SoundVoice);
        typedef SoundVoice V;
        l.scalar(base + offsetof(V, state), 4);
        l.scalar(base + offsetof(V, noise), 4);
        l.scalar(base + offsetof(V, volume_left), 2);
        l.scalar(base + offsetof(V, volume_right), 2);
        l.scalar(base + offsetof(V, frequency), 4);
        l.scalar(base + offsetof(V, position), 4);
        l.scalar(base + offsetof(V, loop), 1);  // the flag's low byte
        l.scalar(base + offsetof(V, level), 4);
        l.scalar(base + offsetof(V, out_left), 2);
        l.scalar(base + offsetof(V, out_right), 2);
        l.scalar(base + offsetof(V, target), 2);
        l.scalar(base + offsetof(V, env_phase), 4);
        l.scalar(base + offsetof(V, env_step), 4);
        l.scalar(base + offsetof(V, direction), 4);
        l.scalar(base + offsetof(V, attack_time), 4);
        l.scalar(base + offsetof(V, decay_time), 4);
        l.scalar(base + offsetof(V, sustain_time), 4);
        l.scalar(base + offsetof(V, spare), 4);
        l.scalar(base + offsetof(V, sustain_steps), 4);
        l.scalar(base + offsetof(V, sample), 2);
        l.add(base + offsetof(V, decoded), 16, FieldWords);
        l.add(base + offsetof(V, saved_history), 2, FieldWords);
        l.scalar(base + offsetof(V, source), 2);
        l.scalar(base + offsetof(V, block_end), 1);
        l.scalar(base + offsetof(V, need_block), 1);
        l.scalar(base + offsetof(V, block_address), 4);
        l.scalar(base + offsetof(V, block_index), 4);
        l.scalar(base + offsetof(V, mode), 4);
    }
    return l;
}

constexpr FieldList<9> make_sa1() {
    FieldList<9> l;
    F_SCALAR(l, Sa1State, pending);
    F_SCALAR(l, Sa1State, reserved);
    F_SCALAR(l, Sa1State, irq_lines);
    F_SCALAR(l, Sa1State, wai);
    F_SCALAR(l, Sa1State, ma);
    F_SCALAR(l, Sa1State, mb);
    F_SCALAR(l, Sa1State, math_mode);
    F_SCALAR(l, Sa1State, math_result);
    F_SCALAR(l, Sa1State, math_overflow);
    return l;
}

constexpr FieldList<9> make_sar() {
    FieldList<9> l;
    F_SCALAR(l, Sa1RegisterBank, pb);
    F_SCALAR(l, Sa1RegisterBank, db);
    F_SCALAR(l, Sa1RegisterBank, p);
    F_SCALAR(l, Sa1RegisterBank, a);
    F_SCALAR(l, Sa1RegisterBank, d);
    F_SCALAR(l, Sa1RegisterBank, s);
    F_SCALAR(l, Sa1RegisterBank, x);
    F_SCALAR(l, Sa1RegisterBank, y);
    F_SCALAR(l, Sa1RegisterBank, pc);
    return l;
}

#undef F_SCALAR

constexpr FieldList<12> kCpuFields = make_cpu();
constexpr FieldList<9> kRegFields = make_reg();
constexpr FieldList<1139> kPpuFields = make_ppu();
constexpr FieldList<120> kDmaFields = make_dma();
constexpr FieldList<11> kApuFields = make_apu();
constexpr FieldList<5> kAreFields = make_are();
constexpr FieldList<236> kSouFields = make_sou();
constexpr FieldList<9> kSa1Fields = make_sa1();
constexpr FieldList<9> kSarFields = make_sar();

static_assert(kCpuFields.n == 12 && kRegFields.n == 9 && kPpuFields.n == 1139 && kDmaFields.n == 120 &&
                  kApuFields.n == 11 && kAreFields.n == 5 && kSouFields.n == 236 && kSa1Fields.n == 9 &&
                  kSarFields.n == 9,
              "every table filled");

// ---- Stream helpers --------------------------------------------------------

bool g_write_failed;
FreezeSection g_pending;  // a header read but not yet claimed by its block
bool g_has_pending;

bool write_bytes(const void* data, u32 length) {
    if (!length) return true;
    if (g_freeze_stream.write(data, static_cast<s32>(length)) != static_cast<s32>(length)) {
        g_write_failed = true;
        return false;
    }
    return true;
}

bool read_bytes(void* buffer, u32 length) {
    if (!length) return true;
    return g_freeze_stream.read(buffer, static_cast<s32>(length)) == static_cast<s32>(length);
}

bool skip_bytes(u32 length) {
    u8 scratch[4096];
    while (length) {
        u32 n = length < sizeof scratch ? length : static_cast<u32>(sizeof scratch);
        if (!read_bytes(scratch, n)) return false;
        length -= n;
    }
    return true;
}

// The next block's header: 3 characters, ':', six digits, ':'.
bool next_header(FreezeSection* out) {
    if (g_has_pending) {
        *out = g_pending;
        g_has_pending = false;
        return true;
    }
    char h[kFreezeHeaderBytes];
    if (!read_bytes(h, sizeof h)) return false;
    if (h[3] != ':' || h[10] != ':') return false;
    u32 length = 0;
    for (int i = 4; i < 10; i++) {
        if (h[i] < '0' || h[i] > '9') return false;
        length = length * 10 + static_cast<u32>(h[i] - '0');
    }
    memcpy(out->name, h, 3);
    out->name[3] = 0;
    out->length = length;
    return true;
}

// ---- Packing ---------------------------------------------------------------

void put_be(u8* out, u64 value, u32 bytes) {
    for (u32 i = 0; i < bytes; i++) out[i] = static_cast<u8>(value >> (8 * (bytes - 1 - i)));
}

u64 get_be(const u8* in, u32 bytes) {
    u64 v = 0;
    for (u32 i = 0; i < bytes; i++) v = v << 8 | in[i];
    return v;
}

u64 load_native(const u8* p, u32 bytes) {
    switch (bytes) {
    case 2: { u16 v; memcpy(&v, p, 2); return v; }
    case 4: { u32 v; memcpy(&v, p, 4); return v; }
    case 8: { u64 v; memcpy(&v, p, 8); return v; }
    default: return *p;
    }
}

void store_native(u8* p, u64 value, u32 bytes) {
    switch (bytes) {
    case 2: { u16 v = static_cast<u16>(value); memcpy(p, &v, 2); break; }
    case 4: { u32 v = static_cast<u32>(value); memcpy(p, &v, 4); break; }
    case 8: memcpy(p, &value, 8); break;
    default: *p = static_cast<u8>(value); break;
    }
}

// Element width and element count of a field.
void field_shape(const FieldDescriptor& d, u32* width, u32* elements) {
    switch (d.kind) {
    case FieldScalar: *width = d.count; *elements = 1; break;
    case FieldWords: *width = 2; *elements = d.count; break;
    case FieldLongs: *width = 4; *elements = d.count; break;
    default: *width = 1; *elements = d.count; break;
    }
}

// Packs into `out` (at least the packed size); returns the bytes used.
u32 pack(const void* record, const FieldDescriptor* table, u32 count, u8* out) {
    const u8* r = static_cast<const u8*>(record);
    u32 at = 0;
    for (u32 i = 0; i < count; i++) {
        u32 width, elements;
        field_shape(table[i], &width, &elements);
        for (u32 e = 0; e < elements; e++, at += width)
            put_be(out + at, load_native(r + table[i].offset + e * width, width), width);
    }
    return at;
}

// Unpacks the fields that lie wholly inside `length` payload bytes.
void unpack(void* record, const FieldDescriptor* table, u32 count, const u8* in, u32 length) {
    u8* r = static_cast<u8*>(record);
    u32 at = 0;
    for (u32 i = 0; i < count; i++) {
        u32 width, elements;
        field_shape(table[i], &width, &elements);
        if (at + width * elements > length) return;
        for (u32 e = 0; e < elements; e++, at += width)
            store_native(r + table[i].offset + e * width, get_be(in + at, width), width);
    }
}

int write_layout(const FreezeLayout& l, const void* record) {
    return freeze_write_struct(l.name, record, l.fields, l.count, l.declared_length);
}


// ---- Gathering and restoring the staged blocks -----------------------------

void gather_ppu(PpuFreezeRecord* r) {
    r->ppu = g_ppu;
    r->spare_word = g_ppu_spare_word;
    r->counters_latched = g_ppu_counters_latched;
    r->spare_byte = g_ppu_spare_byte;
    r->port1_pos = g_serial.port1_pos;
    r->port2_pos = g_serial.port2_pos;
    r->port2b_pos = g_serial.port2b_pos;
    memcpy(r->mouse_speed, g_serial.mouse_speed, 2);
}

void scatter_ppu(const PpuFreezeRecord& r) {
    g_ppu = r.ppu;
    g_ppu_spare_word = r.spare_word;
    g_ppu_counters_latched = r.counters_latched;
    g_ppu_spare_byte = r.spare_byte;
    g_serial.port1_pos = r.port1_pos;
    g_serial.port2_pos = r.port2_pos;
    g_serial.port2b_pos = r.port2b_pos;
    memcpy(g_serial.mouse_speed, r.mouse_speed, 2);
}

// A file is data from outside: every loaded value that selects a table
// entry, a buffer offset or a shift is brought into the range the register
// handlers themselves produce.
void sanitize_ppu() {
    PpuState& p = g_ppu;
    p.bg_mode &= 7;
    p.brightness &= 15;
    p.vram_inc_on_high &= 1;
    if (p.vram_step != 1 && p.vram_step != 32 && p.vram_step != 128) p.vram_step = 1;
    switch (p.vram_remap_size) {
    case 32: p.vram_remap_shift = 5; break;
    case 64: p.vram_remap_shift = 6; break;
    case 128: p.vram_remap_shift = 7; break;
    default: p.vram_remap_size = 0; p.vram_remap_shift = 0; break;
    }
    p.vram_remap_mask = p.vram_remap_size ? static_cast<u16>(8 * p.vram_remap_size - 1) : 0;
    for (BgRegs& b : p.bg) {
        b.map_base &= 0x7C00;
        b.tile_base &= 0x7000;
        b.map_size &= 3;
        b.big_tiles = b.big_tiles ? 1 : 0;
        b.scroll_changed = 1;
    }
    p.cgram_phase &= 1;
    for (u16& c : p.cgram) c &= 0x7FFF;
    p.oam_priority_sprite &= 0x7F;
    for (SpriteRegs& s : p.sprites) {
        s.x = static_cast<s16>(s.x < -256 ? -256 : s.x > 255 ? 255 : s.x);
        s.y &= 0xFF;
        s.name &= 0x1FF;
        s.v_flip = s.v_flip ? 1 : 0;
        s.h_flip = s.h_flip ? 1 : 0;
        s.priority &= 3;
        s.palette &= 7;
    }
    p.oam_addr &= 0x3FF;
    p.oam_addr_reload &= 0x1FF;
    p.oam_phase &= 1;
    p.h_read_phase &= 1;
    p.v_read_phase &= 1;
    p.cgram_read_phase &= 1;
    for (u8& c : p.fixed_colour) c &= 31;
    if (p.screen_height != 224 && p.screen_height != 239) p.screen_height = 224;
    p.wram_addr &= 0x1FFFF;
    p.forced_blank = p.forced_blank ? 1 : 0;
    p.obj_size &= 7;
    p.obj_name_base &= 0xC000;
    p.obj_name_select &= 0x6000;
    if (p.mosaic_size > 16) p.mosaic_size = 1;
    for (u8& m : p.mosaic_bg) m = m ? 1 : 0;
    p.m7_hflip &= 1;
    p.m7_vflip &= 1;
    p.m7_screen_over &= 3;
    for (int k = 0; k < 6; k++) {
        p.window_logic[k] &= 3;
        p.w1_enable[k] = p.w1_enable[k] ? 1 : 0;
        p.w2_enable[k] = p.w2_enable[k] ? 1 : 0;
        p.w1_outside[k] = p.w1_outside[k] ? 1 : 0;
        p.w2_outside[k] = p.w2_outside[k] ? 1 : 0;
    }
    p.windows_changed = 1;
    p.v_timer_on &= 1;
    p.h_timer_on &= 1;
    p.m7_product_dirty &= 1;
}

// Line and cycle positions outside a line would make the frame loop run
// for billions of cycles before its next event.
void sanitize_cpu() {
    MainCpuState& c = g_cpu;
    const s32 per_line = g_settings.cycles_per_line;
    const s32 lines = g_settings.pal ? 312 : 262;
    if (c.line < 0 || c.line >= lines) c.line = 0;
    if (c.cycles < 0 || c.cycles > 2 * per_line) c.cycles = 0;
    if (c.next_event < -1 || c.next_event > per_line) c.next_event = per_line;
    c.p &= 0x1FF;
    // States the processor cannot be in: emulation mode keeps M and X set
    // and the stack in page 1; 8-bit index registers have no high byte.
    // Both cores rely on this when they pick their handlers.
    if (c.p & 0x100) {
        c.p |= 0x30;
        c.s = static_cast<u16>(0x100 | (c.s & 0xFF));
    }
    if (c.p & 0x10) {
        c.x &= 0xFF;
        c.y &= 0xFF;
    }
    if (c.nmi_raised > 1) c.nmi_raised = 1;
    if (c.wai_flag > 1) c.wai_flag = 1;
}

void sanitize_sound() {
    SoundCpuIoState& io = g_spc_io;
    io.boot_rom_visible &= 1;
    for (int t = 0; t < 3; t++) {
        io.timer_enabled[t] &= 1;
        io.timer_target_set[t] &= 1;
    }
    SoundMixerState& m = g_sound_mixer;
    for (SoundVoice& v : m.voices) {
        if (v.state < EnvSilent || v.state > EnvExpDown) v.state = EnvSilent;
        if (v.mode < 0 || v.mode > 9) v.mode = 0;
        v.noise = v.noise ? 1 : 0;
        v.loop &= 1;
        v.position &= 0xFFFF;
        v.block_address &= 0xFFFF;
        if (v.block_index != 0xFFFFFF && (v.block_index < 0 || v.block_index > 15)) v.block_index = 0;
        if (v.sustain_steps < 0 || v.sustain_steps > 8) v.sustain_steps = 8;
        v.attack_index &= 0x0F;
        v.decay_index &= 0x07;
        v.sustain_index &= 0x1F;
    }
    if (m.echo_length < 0 || m.echo_length > kEchoRingSlots) m.echo_length = 0;
    if (m.echo_position < 0 || m.echo_position >= (m.echo_length > 0 ? m.echo_length : 1)) m.echo_position = 0;
}

// Packs the SA-1's flags into P and its PC from its host pointers.
void sa1_before_save() {
    Sa1RegisterBank& r = g_sa1_regs;
    if (!g_sa1.table) return;  // never reset: the bank holds what was loaded
    u16 p = static_cast<u16>(r.p & ~(FlagC | FlagZ | FlagV | FlagN));
    if (g_sa1.flag_c & 1) p |= FlagC;
    if (g_sa1.flag_z == 0) p |= FlagZ;
    if (g_sa1.flag_v) p |= FlagV;
    if (g_sa1.flag_n & 0x80) p |= FlagN;
    r.p = p;
    if (g_sa1.pc_ptr && g_sa1.pc_block_base) r.pc = static_cast<u16>(g_sa1.pc_ptr - g_sa1.pc_block_base);
}

// A block as the file delivered it (at most the record's size), read and
// checked before anything of the running machine is touched.
struct StagedBlock {
    bool present = false;
    std::vector<u8> data;
};

struct StagedFile {
    char name[kFreezeNameBuffer];
    StagedBlock cpu, reg, ppu, dma, vra, ram, sra, fil;
    StagedBlock apu, are, ara, sou;
    StagedBlock sa1, sar;
};

// The failure path of a load: message 13 and the stream closed; the
// running machine has not been touched.
int fail_load() {
    port_message(4, kFreezeBadFormat, "File not in Zarvex freeze format");
    g_has_pending = false;
    g_freeze_stream.close();
    return 0;
}

bool same_image(const char* name) {
    if (strcmp(name, g_mem.rom_path) == 0) return true;
    // port_base_name may hand back a pointer into its argument or its own
    // buffer: compare through a copy.
    static char first[kFreezeNameBuffer];
    snprintf(first, sizeof first, "%s", port_base_name(name));
    return strcmp(first, port_base_name(g_mem.rom_path)) == 0;
}

}  // namespace

// ---- Layout records --------------------------------------------------------

const FreezeLayout freeze_cpu_layout = {"CPU", kCpuFields.f, kCpuFields.n, 86};
const FreezeLayout freeze_reg_layout = {"REG", kRegFields.f, kRegFields.n, 16};
const FreezeLayout freeze_ppu_layout = {"PPU", kPpuFields.f, kPpuFields.n, 2794};
const FreezeLayout freeze_dma_layout = {"DMA", kDmaFields.f, kDmaFields.n, 190};
const FreezeLayout freeze_apu_layout = {"APU", kApuFields.f, kApuFields.n, 222};
const FreezeLayout freeze_are_layout = {"ARE", kAreFields.f, kAreFields.n, 12};
const FreezeLayout freeze_sou_layout = {"SOU", kSouFields.f, kSouFields.n, 1976};
const FreezeLayout freeze_sa1_layout = {"SA1", kSa1Fields.f, kSa1Fields.n, 81};
const FreezeLayout freeze_sar_layout = {"SAR", kSarFields.f, kSarFields.n, 16};

u32 freeze_field_bytes(u32 count, u8 kind) {
    if (kind == FieldWords) return count * 2;
    if (kind == FieldLongs) return count * 4;
    return count;
}

u32 freeze_packed_bytes(const FieldDescriptor* table, u32 count) {
    u32 total = 0;
    for (u32 i = 0; i < count; i++) total += freeze_field_bytes(table[i].count, table[i].kind);
    return total;
}

int freeze_write_block(const char* name, const void* data, u32 length) {
    char header[kFreezeHeaderBytes + 1];
    snprintf(header, sizeof header, "%.3s:%06u:", name, length % 1000000u);
    if (!write_bytes(header, kFreezeHeaderBytes)) return 0;
    return write_bytes(data, length) ? 1 : 0;
}

int freeze_write_struct(const char* name, const void* record, const FieldDescriptor* table, u32 count,
                        u32 declared_length) {
    u32 packed = freeze_packed_bytes(table, count);
    std::vector<u8> payload(packed > declared_length ? packed : declared_length, 0);
    pack(record, table, count, payload.data());
    return freeze_write_block(name, payload.data(), declared_length < packed ? packed : declared_length);
}

namespace {

// freeze_read_block, also telling how many payload bytes reached the buffer.
int read_block_taken(const char* name, void* buffer, u32 expected, u32* taken) {
    *taken = 0;
    FreezeSection h;
    if (!next_header(&h)) return -1;
    if (memcmp(h.name, name, 3) != 0) {
        g_pending = h;
        g_has_pending = true;
        return -1;
    }
    if (h.length == 0) return -1;
    u32 take = h.length < expected ? h.length : expected;
    if (!read_bytes(buffer, take)) return -1;
    if (h.length > take && !skip_bytes(h.length - take)) return -1;
    *taken = take;
    return 1;
}

bool stage(const char* name, u32 expected, StagedBlock* out) {
    out->data.assign(expected, 0);
    u32 taken;
    if (read_block_taken(name, out->data.data(), expected, &taken) != 1) {
        out->data.clear();
        return false;
    }
    out->data.resize(taken);
    out->present = true;
    return true;
}

u32 record_bytes(const FreezeLayout& l) {
    const u32 packed = freeze_packed_bytes(l.fields, l.count);
    return packed > l.declared_length ? packed : l.declared_length;
}

bool stage_layout(const FreezeLayout& l, StagedBlock* out) { return stage(l.name, record_bytes(l), out); }

// Unpacks a staged block into `record`; fields a short block does not reach
// keep their values.
void apply_layout(const FreezeLayout& l, void* record, const StagedBlock& b) {
    std::vector<u8> payload(record_bytes(l), 0);
    pack(record, l.fields, l.count, payload.data());
    memcpy(payload.data(), b.data.data(), b.data.size());
    unpack(record, l.fields, l.count, payload.data(), static_cast<u32>(payload.size()));
}

void apply_raw(u8* memory, const StagedBlock& b) { memcpy(memory, b.data.data(), b.data.size()); }

// Reads every block the file holds; false when one is missing or damaged.
// The staging record of every load: kept, with its buffers' room, from one
// load to the next (a state is about 430 KB; fresh buffers each time cost
// more than reading it), and emptied before each use.
StagedFile* staged_file() {
    static StagedFile* file = new StagedFile;
    for (StagedBlock* b : {&file->cpu, &file->reg, &file->ppu, &file->dma, &file->vra, &file->ram, &file->sra,
                           &file->fil, &file->apu, &file->are, &file->ara, &file->sou, &file->sa1, &file->sar}) {
        b->present = false;
        b->data.clear();
    }
    return file;
}

bool stage_file(StagedFile* f) {
    memset(f->name, 0, sizeof f->name);
    u32 taken;
    if (read_block_taken("NAM", f->name, sizeof f->name, &taken) != 1) return false;
    f->name[sizeof f->name - 1] = 0;
    if (!stage_layout(freeze_cpu_layout, &f->cpu) || !stage_layout(freeze_reg_layout, &f->reg) ||
        !stage_layout(freeze_ppu_layout, &f->ppu) || !stage_layout(freeze_dma_layout, &f->dma) ||
        !stage("VRA", kVramSize, &f->vra) || !stage("RAM", kWorkRamSize, &f->ram) ||
        !stage("SRA", kSramSize, &f->sra) || !stage("FIL", kRegisterImageSize, &f->fil))
        return false;
    // A file saved without sound has no APU block: the sound CPU is then
    // switched off. With one, the other three sound blocks must follow.
    if (stage_layout(freeze_apu_layout, &f->apu) &&
        (!stage_layout(freeze_are_layout, &f->are) || !stage("ARA", kSoundRamSize, &f->ara) ||
         !stage_layout(freeze_sou_layout, &f->sou)))
        return false;
    // The fast build has no SA-1: its blocks are neither read nor written.
    if (!kFastBuild && g_settings.has_sa1 && stage_layout(freeze_sa1_layout, &f->sa1) &&
        !stage_layout(freeze_sar_layout, &f->sar))
        return false;
    return true;
}

// A register image byte as the load leaves it: from the file when its FIL
// block reaches it, else `otherwise`.
u8 staged_image_byte(const StagedFile& f, u32 offset, u8 otherwise) {
    return offset < f.fil.data.size() ? f.fil.data[offset] : otherwise;
}

// Values that would make the restored machine read through a pointer
// outside its memory are refused rather than applied.
bool staged_values_usable(const StagedFile& f) {
    if (f.sa1.present) {
        Sa1RegisterBank regs = g_sa1_regs;
        apply_layout(freeze_sar_layout, &regs, f.sar);
        const u32 pc = static_cast<u32>(regs.pb) << 16 | regs.pc;
        // A reset clears the window register; a short FIL block keeps that.
        if (!sa1_pc_in_memory(pc, staged_image_byte(f, 0x2225, 0))) return false;
    }
    return true;
}

}  // namespace

int freeze_read_block(const char* name, void* buffer, u32 expected) {
    u32 taken;
    return read_block_taken(name, buffer, expected, &taken);
}

int freeze_read_struct(const char* name, void* record, const FieldDescriptor* table, u32 count,
                       u32 declared_length) {
    u32 packed = freeze_packed_bytes(table, count);
    u32 size = packed > declared_length ? packed : declared_length;
    std::vector<u8> payload(size, 0);
    // A short block leaves the fields it does not reach as they are.
    pack(record, table, count, payload.data());
    int result = freeze_read_block(name, payload.data(), size);
    if (result == 1) unpack(record, table, count, payload.data(), size);
    return result;
}

int freeze_save(const char* path) {
    if (!g_freeze_stream.open || !g_freeze_stream.open(path, "wb")) return 0;
    g_write_failed = false;
    SoundMixerState& mixer = g_sound_mixer;
    const u8 was_muted = mixer.mute;
    mixer.mute = 1;
    rtc_store_to_sram();
    for (SoundVoice& v : mixer.voices) {
        v.saved_history[0] = static_cast<s16>(v.history1);
        v.saved_history[1] = static_cast<s16>(v.history2);
    }

    char magic[kFreezeMagicBytes + 1];
    snprintf(magic, sizeof magic, "%s:%04d\n", kMagicName, kVersion);
    write_bytes(magic, kFreezeMagicBytes);
    // The name with its NUL (a loader reads as much as its buffer holds).
    const u32 name_length = static_cast<u32>(strnlen(g_mem.rom_path, sizeof g_mem.rom_path - 1));
    std::vector<char> name(g_mem.rom_path, g_mem.rom_path + name_length);
    name.push_back(0);
    freeze_write_block("NAM", name.data(), name_length + 1);
    write_layout(freeze_cpu_layout, &g_cpu);
    write_layout(freeze_reg_layout, &g_cpu);
    PpuFreezeRecord ppu;
    gather_ppu(&ppu);
    write_layout(freeze_ppu_layout, &ppu);
    write_layout(freeze_dma_layout, g_dma);
    freeze_write_block("VRA", g_mem.vram, kVramSize);
    freeze_write_block("RAM", g_mem.work_ram, kWorkRamSize);
    freeze_write_block("SRA", g_mem.sram, kSramSize);
    freeze_write_block("FIL", g_mem.register_image, kRegisterImageSize);

    if (g_settings.sound_mode != 0) {
        // The unused word carries how far the sound CPU ran ahead of the
        // main CPU, so that a restored machine continues in the same phase.
        g_spc_io.spare_word = static_cast<u32>(g_cpu.sound_cycles - g_cpu.cycles);
        write_layout(freeze_apu_layout, &g_spc_io);
        SoundRegsRecord regs;
        regs.psw = g_spc.psw;
        regs.ya = static_cast<u16>(g_spc.y << 8 | g_spc.a);
        regs.x = g_spc.x;
        regs.sp = g_spc.sp;
        regs.pc = static_cast<u16>(spc_pc16());
        write_layout(freeze_are_layout, &regs);
        freeze_write_block("ARA", g_spc.ram, kSoundRamSize);
        write_layout(freeze_sou_layout, &g_sound_mixer);
    }
    if (!kFastBuild && g_settings.has_sa1) {
        sa1_before_save();
        write_layout(freeze_sa1_layout, &g_sa1);
        write_layout(freeze_sar_layout, &g_sa1_regs);
    }
    mixer.mute = was_muted;
    const int closed = g_freeze_stream.close();
    return g_write_failed || !closed ? 0 : 1;
}

int freeze_save_file(const char* path) { return freeze_save(path); }

int freeze_load(const char* path) {
    if (!g_mem.work_ram || !g_mem.sram) return 0;  // no machine to restore into
    if (!g_freeze_stream.open || !g_freeze_stream.open(path, "rb")) return 0;
    g_has_pending = false;

    // Everything is read and checked before the running machine is touched:
    // a file that does not load leaves the game exactly as it was.
    char magic[kFreezeMagicBytes + 1] = {};
    if (!read_bytes(magic, kFreezeMagicBytes) || memcmp(magic, kMagicName, 8) != 0 || magic[8] != ':') return fail_load();
    int version = 0;
    for (int i = 9; i < 13; i++) {
        if (magic[i] < '0' || magic[i] > '9') {
            version = kVersion + 1;  // not a number: not a version we know
            break;
        }
        version = version * 10 + (magic[i] - '0');
    }
    if (version > kVersion) {
        port_message(4, kFreezeBadVersion, "Incompatable Zarvex freeze file format version");
        g_freeze_stream.close();
        return 0;
    }
    StagedFile* f = staged_file();
    const bool usable = stage_file(f) && staged_values_usable(*f);
    g_has_pending = false;
    if (!usable) return fail_load();
    g_freeze_stream.close();
    if (!same_image(f->name))
        port_message(2, kFreezeOtherImage,
                     "Current loaded ROM image doesn't match that required by freeze-game file.");

    const u32 sa1_pending = g_sa1.pending;
    const u32 cpu_pending = g_cpu.pending;
    cpu_reset_machine();
    g_ppu_spare_word = 0;
    g_ppu_counters_latched = 0;
    g_ppu_spare_byte = 0;
    SoundMixerState& mixer = g_sound_mixer;
    mixer.mute = 1;

    apply_layout(freeze_cpu_layout, &g_cpu, f->cpu);
    g_cpu.pending |= cpu_pending & 0x207;
    // A state from the compatible build may carry its stopped bit: the native
    // core serves only the interrupts (see cpu_reset).
    if (kFastBuild) g_cpu.pending &= NmiPending | IrqPending;
    apply_layout(freeze_reg_layout, &g_cpu, f->reg);
    sanitize_cpu();
    {
        PpuFreezeRecord ppu;
        gather_ppu(&ppu);
        apply_layout(freeze_ppu_layout, &ppu, f->ppu);
        scatter_ppu(ppu);
    }
    sanitize_ppu();
    g_cpu.in_dma = 0;
    g_frame.direct_colour_dirty = 1;
    g_frame.sprites_dirty = 1;
    for (u32 i = 0; i < 256; i++) {
        const u16 c = g_ppu.cgram[i];
        g_frame.colour_red[i] = c & 31;
        g_frame.colour_green[i] = (c >> 5) & 31;
        g_frame.colour_blue[i] = (c >> 10) & 31;
    }
    ppu_apply_brightness();
    apply_layout(freeze_dma_layout, g_dma, f->dma);
    apply_raw(g_mem.vram, f->vra);
    apply_raw(g_mem.work_ram, f->ram);
    apply_raw(g_mem.sram, f->sra);
    apply_raw(g_mem.register_image, f->fil);
    {
        const u8* image = g_mem.register_image;
        // The fast-ROM cost follows $420D: the CPU block's copy of it is
        // not trusted (a cost of 0 would let a loop in banks $80-$FF run
        // without ever reaching the line's end).
        g_cpu.fast_rom_cost = (image[0x420D] & 1) ? 6 : 8;
        cart_update_rom_speed(&g_mem);
        RenderTarget& r = g_render;
        r.main_layers = r.main_layers_written = image[0x212C];
        r.sub_layers = r.sub_layers_written = image[0x212D];
        r.main_window_layers_written = image[0x212E];
        r.sub_window_layers_written = image[0x212F];
        r.colour_window_select = r.colour_window_select_written = image[0x2130];
        r.colour_math_select = r.colour_math_select_written = image[0x2131];
        // The front end freezes between frames, just after the frame wrap
        // started the new frame's HDMA channels from $420C (their table
        // positions are in the DMA block): without them the first frame
        // after a load would be drawn without its HDMA effects.
        if (g_cpu.line == 0) g_frame.hdma_channels = image[0x420C];
    }

    if (!f->apu.present) {
        // A file saved without sound: the sound CPU stays off.
        g_cpu.apu_mode = SoundOff;
        g_settings.sound_mode = 0;
    } else {
        apply_layout(freeze_apu_layout, &g_spc_io, f->apu);
        SoundRegsRecord regs;
        regs.psw = g_spc.psw;
        regs.ya = static_cast<u16>(g_spc.y << 8 | g_spc.a);
        regs.x = g_spc.x;
        regs.sp = g_spc.sp;
        regs.pc = static_cast<u16>(spc_pc16());
        apply_layout(freeze_are_layout, &regs, f->are);
        spc_set_pc(regs.pc);
        g_spc.psw = regs.psw;
        g_spc.a = static_cast<u8>(regs.ya);
        g_spc.y = static_cast<u8>(regs.ya >> 8);
        g_spc.x = regs.x;
        g_spc.sp = regs.sp;
        apply_raw(g_spc.ram, f->ara);
        apply_layout(freeze_sou_layout, &g_sound_mixer, f->sou);
        sanitize_sound();
        spc_unpack_status();
        spc_update_direct_page();
        mixer.mute = 0;
        // The sound CPU's lead over the main CPU (0 in files that do not
        // carry it): within a line, or the sound CPU counts as caught up.
        s32 lead = static_cast<s32>(g_spc_io.spare_word);
        if (lead < -g_settings.cycles_per_line || lead > g_settings.cycles_per_line) lead = 0;
        g_cpu.sound_cycles = g_cpu.cycles + lead;
        g_cpu.apu_mode = SoundPerInstruction;
        g_settings.sound_mode = SoundPerInstruction;
    }

    if (f->sa1.present) {
        apply_layout(freeze_sa1_layout, &g_sa1, f->sa1);
        apply_layout(freeze_sar_layout, &g_sa1_regs, f->sar);
        sa1_after_load();
        g_sa1.pending |= sa1_pending & 0x2;
    }

    sdsp_after_load();
    g_interp.pb_base = static_cast<u32>(g_cpu.pb) << 16;
    g_interp.db_base = static_cast<u32>(g_cpu.db) << 16;
    bus_locate_pc(static_cast<u32>(g_cpu.pb) << 16 | g_cpu.pc);
    if (!kFastBuild) {  // the native core unpacks P itself at entry
        cpu_unpack_status();
        cpu_select_opcode_table();
    }
    // The pending line event is restored as saved; only a kind no line
    // event has is replaced by the next fixed point of the line.
    if (g_cpu.event_kind > HIrqLate) {
        g_cpu.event_kind = BlankBegins;
        g_cpu.next_event = g_settings.hblank_start;
    }

    rtc_load_from_sram();
    if (g_settings.has_sdd1)
        for (u32 i = 0; i < 4; i++) sdd1_map_bank_set(i, g_mem.register_image[0x4804 + i] & 7);
    return 1;
}
