// The SA-1 around its processor: register file, memory views, DMA, character
// conversion, arithmetic, bit reader, and the step the frame loops call.
#include "chips/sa1.h"

#include <cstring>
#include <initializer_list>

#include "core/cpu_ops.h"
#include "core/cpu_sched.h"

Sa1State g_sa1;
Sa1RegisterBank g_sa1_regs;

namespace {

// A register's offset in the image is its own address, so image(0x2230) is $2230. The mask keeps
// the offset inside 32 KB.
inline u8& image(u32 a) { return g_mem.register_image[a & 0x7FFF]; }
inline u8* iram() { return g_mem.register_image + 0x3000; }
inline u8* bwram() { return g_mem.sram; }

constexpr u32 kIramSize = 0x800;

// Bytes from p to the end of the emulated buffer it lies in; 0 when p is not
// inside one we know. Copies driven by game registers are clipped by it.
u32 room_after(const u8* p) {
    struct Span {
        const u8* base;
        u32 size;
    };
    const Span spans[] = {
        {g_mem.register_image, kRomBufferSize},
        {g_mem.work_ram, kWorkRamSize},
        {g_mem.sram, kSramSize},
    };
    // The addresses are compared as integers because C++ gives no defined order to pointers into
    // different buffers.
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (const Span& s : spans) {
        uintptr_t b = reinterpret_cast<uintptr_t>(s.base);
        if (s.base && at >= b && at < b + s.size) return static_cast<u32>(b + s.size - at);
    }
    return 0;
}

// BW-RAM byte at a window offset, wrapping inside the 128 KB: a bitmap window
// may start up to 254 KB in.
inline u8& window_byte(u32 offset) {
    uintptr_t start = static_cast<uintptr_t>(g_sa1.bwram_window - bwram());
    // The mask wraps correctly only because the BW-RAM size is a power of two.
    return bwram()[(start + offset) & (kSramSize - 1)];
}

// ---- Bitmap views -------------------------------------------------------------

inline u8 pixel_of(u8 byte, u32 o) {
    // The first pixel sits in the lowest bits. At depth 2 the byte 0xE4 holds the pixels 0, 1, 2,
    // 3 in that order; at depth 4 a byte holds two pixels, low nibble first.
    if (g_sa1.bitmap_depth == 2) return (byte >> ((o & 3) * 2)) & 3;
    return (byte >> ((o & 1) * 4)) & 0xF;
}

// Returns the byte with one pixel replaced, so that its neighbours survive the write. At depth 4,
// putting 5 into pixel 1 of 0x21 gives 0x51.
inline u8 pixel_into(u8 byte, u32 o, u8 value) {
    if (g_sa1.bitmap_depth == 2) {
        u32 sh = (o & 3) * 2;
        return static_cast<u8>((byte & ~(3u << sh)) | ((value & 3u) << sh));
    }
    u32 sh = (o & 1) * 4;
    return static_cast<u8>((byte & ~(0xFu << sh)) | ((value & 0xFu) << sh));
}

inline u32 pixel_byte_index(u32 o) { return g_sa1.bitmap_depth == 2 ? o >> 2 : o >> 1; }

u8 sa1_read_bitmap(u32 address) {
    // In this view each address is one pixel, not one byte. $600005 is pixel 5: at depth 4 the
    // high nibble of BW-RAM byte 2, at depth 2 bits 2 and 3 of byte 1.
    u32 o = address - 0x600000;
    return pixel_of(bwram()[pixel_byte_index(o) & 0xFFFF], o);
}

void sa1_write_bitmap(u8 value, u32 address) {
    u32 o = address - 0x600000;
    u8& b = bwram()[pixel_byte_index(o) & 0xFFFF];
    b = pixel_into(b, o, value);
}

u8 sa1_read_bitmap_window(u32 address) {
    u32 o = (address & 0xFFFF) - 0x6000;
    return pixel_of(window_byte(pixel_byte_index(o)), o);
}

void sa1_write_bitmap_window(u8 value, u32 address) {
    u32 o = (address & 0xFFFF) - 0x6000;
    u8& b = window_byte(pixel_byte_index(o));
    b = pixel_into(b, o, value);
}

// ---- Region handlers ------------------------------------------------------------

u8 sa1_read_register_area(u32 address) { return sa1_register_read(static_cast<u16>(address)); }
void sa1_write_register_area(u8 value, u32 address) { sa1_register_write(value, static_cast<u16>(address)); }
u8 sa1_read_bwram_linear(u32 address) { return bwram()[address & 0xFFFF]; }
void sa1_write_bwram_linear(u8 value, u32 address) { bwram()[address & 0xFFFF] = value; }
u8 sa1_read_bwram_window(u32 address) { return window_byte((address & 0x7FFF) - 0x6000); }
void sa1_write_bwram_window(u8 value, u32 address) { window_byte((address & 0x7FFF) - 0x6000) = value; }
u8 sa1_read_open(u32) { return 0; }
void sa1_write_ignore(u8, u32) {}

typedef u8 (*Sa1ReadHandler)(u32);
typedef void (*Sa1WriteHandler)(u8, u32);

// A region code taken from the memory map is the index into both arrays. A handler's position
// therefore has to match its code, and reads and writes have to stay in the same order.
struct Sa1RegionHandlers {
    Sa1ReadHandler read[16];
    Sa1WriteHandler write[16];
};

const Sa1RegionHandlers kSa1Regions = {
    {sa1_read_register_area, sa1_read_open, sa1_read_open, sa1_read_bwram_linear, sa1_read_open,
     sa1_read_open, sa1_read_open, sa1_read_open, sa1_read_bwram_window, sa1_read_bitmap,
     sa1_read_bitmap_window, sa1_read_bwram_linear, sa1_read_open, sa1_read_open, sa1_read_open,
     sa1_read_open},
    {sa1_write_register_area, sa1_write_ignore, sa1_write_ignore, sa1_write_bwram_linear,
     sa1_write_ignore, sa1_write_ignore, sa1_write_ignore, sa1_write_ignore, sa1_write_bwram_window,
     sa1_write_bitmap, sa1_write_bitmap_window, sa1_write_bwram_linear, sa1_write_ignore,
     sa1_write_ignore, sa1_write_ignore, sa1_write_ignore},
};

// ---- Arithmetic -----------------------------------------------------------------

inline void sa1_math_run() {
    s32 ma = g_sa1.ma;
    s32 mb = g_sa1.mb;
    // In a division the dividend is signed but the divisor is unsigned, so the same mb bits are
    // also kept in a zero-extended form.
    u32 mbu = static_cast<u16>(g_sa1.mb);
    switch (g_sa1.math_mode) {
    case 0: g_sa1.math_result = static_cast<s64>(ma * mb); break;
    case 1:
        if (mbu == 0) {
            // Dividing by zero gives quotient 0 in the low word and the dividend as the remainder
            // above it.
            g_sa1.math_result = static_cast<s64>(ma) * 0x10000;
        } else {
            s32 q = ma / static_cast<s32>(mbu);
            s32 r = ma - q * static_cast<s32>(mbu);
            // The quotient goes into the low word and the remainder into the next one: 7 / 2 gives
            // 0x00010003.
            g_sa1.math_result = static_cast<s64>((static_cast<u32>(q) & 0xFFFF) | (static_cast<u32>(r) & 0xFFFF) << 16);
        }
        break;
    default: {
        // Unsigned so that a game summing for ever wraps instead of overflowing.
        u64 sum = static_cast<u64>(g_sa1.math_result) + static_cast<u64>(static_cast<s64>(ma * mb));
        g_sa1.math_result = static_cast<s64>(sum);
        if ((sum >> 32) & 0xFFFFFF) g_sa1.math_overflow = 1;
        break;
    }
    }
}

// ---- Character conversion, type 2 ---------------------------------------------------

u8* staging() { return g_mem.rom + kSa1StagingOffset; }

// Each call files the 16 pixel bytes of $2240 to $224F in one of eight staging slots. Four slots
// make 64 bytes, one tile of 8 by 8 pixels at a byte per pixel, so every fourth call can convert a
// finished half while the next calls fill the other one.
void sa1_conversion_step() {
    u8* stage = staging();
    memcpy(stage + (g_sa1.conv_state & 7) * 16, &image(0x2240), 16);
    g_sa1.conv_state = (g_sa1.conv_state + 1) & 7;
    if ((g_sa1.conv_state & 3) != 0 || (image(0x2231) & 3) != 0) return;
    // conv_state has already moved on: 4 means slots 0 to 3 have just been filled, 0 means slots 4
    // to 7. The second tile lands 64 bytes after the first.
    u32 slot_base = g_sa1.conv_state == 4 ? 0 : 64;
    u32 dest = (image(0x2235) | image(0x2236) << 8) + (g_sa1.conv_state == 4 ? 0 : 0x40);
    // Offset of each bitplane inside the tile: planes come in pairs, and each pair alternates byte
    // by byte over 16 bytes.
    static const u8 kPlaneOffset[8] = {0, 1, 16, 17, 32, 33, 48, 49};
    u8 tile[64] = {};
    for (u32 k = 0; k < 8; k++) {
        for (u32 j = 0; j < 8; j++) {
            u8 v = stage[slot_base + 8 * k + j];
            for (u32 b = 0; b < 8; b++) {
                u8& t = tile[kPlaneOffset[b] + 2 * k];
                // Eight shifts per row leave the first pixel in bit 7. A row that starts with
                // pixel 0x81 and is otherwise 0 sets 0x80 in the bytes of planes 0 and 7, which
                // are tile[0] and tile[49] for the top row.
                t = static_cast<u8>((t << 1) | ((v >> b) & 1));
            }
        }
    }
    // The destination comes from the game: wrap inside I-RAM.
    for (u32 i = 0; i < 64; i++) iram()[(dest + i) & (kIramSize - 1)] = tile[i];
}

// Reading $230D with auto-advance re-runs the reader, whose own reads could
// land on $230D again: one level only.
u8 g_in_bit_reader;

// Puts one region code on $6000-$7FFF of banks $00-$3F and $80-$BF. The tables have one entry per
// 4 KB, indexed by bank and then by the top digit of the 16-bit address.
void map_window_codes(uintptr_t code) {
    for (u32 b = 0; b < 0x100; b++) {
        if ((b & 0x7F) >= 0x40) continue;
        for (u32 blk : {0x6u, 0x7u}) {
            u32 i = (b << 4) | blk;
            g_sa1.read_table[i] = g_sa1.write_table[i] = reinterpret_cast<u8*>(code);
        }
    }
}


// ---- The processor: the shared handlers over the SA-1's records and bus ----------

u8 g_no_skip;

// Supplies the shared instruction handlers with this processor's registers, state, bus and special
// opcodes through static members. The cost hooks are empty or zero, so the handlers charge no
// cycles here.
struct Sa1Cpu {
    static Sa1RegisterBank& regs() { return g_sa1_regs; }
    static Sa1State& flags() { return g_sa1; }
    static Sa1State& pcrec() { return g_sa1; }
    static void cycles(s32) {}
    static s32 pc_cost() { return 0; }
    static u8 read8(u32 a) { return sa1_read_byte(a); }
    // A word inside one block of plain memory is read or written through
    // one table entry; a word of the register area goes to its own routine.
    static u16 read16(u32 a) {
        const u8* entry = g_sa1.read_table[(a >> 12) & 0xFFF];
        const uintptr_t code = reinterpret_cast<uintptr_t>(entry);
        if (code >= RegionCodeLimit) {
            // A word that begins on the last byte of a 4 KB block can continue in a block mapped
            // elsewhere, so it takes the split path with a second lookup.
            if ((a & 0xFFF) != 0xFFF) return static_cast<u16>(entry[a & 0xFFFF] | entry[(a + 1) & 0xFFFF] << 8);
        } else if (code == RegionPpuIo) {
            return register_word_read(a);
        }
        return split_read16(a);
    }
    static void write8(u8 v, u32 a) { sa1_write_byte(v, a); }
    static void write16(u16 v, u32 a) {
        u8* entry = g_sa1.write_table[(a >> 12) & 0xFFF];
        const uintptr_t code = reinterpret_cast<uintptr_t>(entry);
        if (code >= RegionCodeLimit) {
            if ((a & 0xFFF) != 0xFFF) {
                entry[a & 0xFFFF] = static_cast<u8>(v);
                entry[(a + 1) & 0xFFFF] = static_cast<u8>(v >> 8);
                return;
            }
        } else if (code == RegionPpuIo) {
            register_word_write(v, a);
            return;
        }
        split_write16(v, a);
    }
    static u16 split_read16(u32 a) {
        // The low byte goes first, and the order matters where a register read has side effects.
        // The second address wraps from $FFFFFF to 0.
        u16 lo = sa1_read_byte(a);
        return static_cast<u16>(lo | sa1_read_byte((a + 1) & 0xFFFFFF) << 8);
    }
    static void split_write16(u16 v, u32 a) {
        sa1_write_byte(static_cast<u8>(v), a);
        sa1_write_byte(static_cast<u8>(v >> 8), (a + 1) & 0xFFFFFF);
    }
    static u16 register_word_read(u32 a);
    static void register_word_write(u16 v, u32 a);
    static void locate_pc(u32 a) { sa1_locate_pc(a); }
    static void select_table() { sa1_select_opcode_table(); }
    static void clear_idle() { g_sa1.idle_addr = 0; }
    static void branch_taken() { cpu_idle_loop_check(); }
    static constexpr bool kBranchSkip = false;
    static u8& skip_flag() { return g_no_skip; }
    static void after_jmp_abs() { cpu_idle_loop_check(); }
    static void after_return() { g_sa1_regs.pc = cpu_pc16<Sa1Cpu>(); }
    static void op_brk();
    static void op_cop();
    static void op_wai();
    static void op_wdm();
    static void op_stp();
};

// The arithmetic unit's operands are written and its result read a word at
// a time: both bytes of such a word act as the two byte accesses in order
// would. Other words of the register area go byte by byte.
u16 Sa1Cpu::register_word_read(u32 a) {
    // The subtraction is unsigned, so addresses below $2306 wrap to large numbers and one
    // comparison covers both ends. A word at $2309 still lies within the five result bytes; one at
    // $230A does not and is split.
    const u32 at = (a & 0xFFFF) - 0x2306;
    if (at < 4) return static_cast<u16>(static_cast<u64>(g_sa1.math_result) >> (8 * at));
    return split_read16(a);
}

void Sa1Cpu::register_word_write(u16 v, u32 a) {
    u8* const regs = g_mem.register_image;
    switch (a & 0xFFFF) {
    case 0x2251:
        g_sa1.ma = static_cast<s16>(v);
        regs[0x2251] = static_cast<u8>(v);
        regs[0x2252] = static_cast<u8>(v >> 8);
        return;
    case 0x2253:
        g_sa1.mb = static_cast<s16>(v);
        // The unit starts when mb is complete, as it does for a byte write to $2254, so ma has to
        // be written beforehand.
        sa1_math_run();
        regs[0x2253] = static_cast<u8>(v);
        regs[0x2254] = static_cast<u8>(v >> 8);
        return;
    default: split_write16(v, a); return;
    }
}

// Pushes and the jump shared by BRK, COP and the interrupt entries.
void sa1_enter_vector(u16 pushed_pc, u16 target) {
    Sa1RegisterBank& r = g_sa1_regs;
    // Emulation mode stacks no program bank, so its frame is one byte shorter.
    if (!(r.p & FlagE)) cpu_push8<Sa1Cpu>(r.pb);
    cpu_push16<Sa1Cpu>(pushed_pc);
    sa1_pack_status();
    cpu_push8<Sa1Cpu>(static_cast<u8>(r.p));
    r.p = static_cast<u16>((r.p & ~FlagD) | FlagI);
    r.pb = 0;
    // The bank register, its shifted copy and the host program pointer describe the same place and
    // have to change together.
    g_sa1.pb_base = 0;
    sa1_locate_pc(target);
}

void sa1_brk_or_cop(u32 native_vector, u32 emulation_vector) {
    cpu_pc_settle<Sa1Cpu>();
    // BRK and COP are followed by a signature byte, and the return address has to lie beyond it.
    u16 after_signature = static_cast<u16>(cpu_pc16<Sa1Cpu>() + 1);
    // The vector is read over the SA-1's own bus, unlike IRQ and NMI, whose targets come from
    // registers.
    u32 v = (g_sa1_regs.p & FlagE) ? emulation_vector : native_vector;
    sa1_enter_vector(after_signature, Sa1Cpu::read16(v));
}

void Sa1Cpu::op_brk() { sa1_brk_or_cop(0xFFE6, 0xFFFE); }
void Sa1Cpu::op_cop() { sa1_brk_or_cop(0xFFE4, 0xFFF4); }

void Sa1Cpu::op_wai() {
    cpu_pc_settle<Sa1Cpu>();
    if (g_sa1.irq_lines) return;
    g_sa1.wai = 1;
    // The program counter goes back onto the WAI opcode. sa1_run_prologue steps over it when a
    // request arrives, so the two adjustments have to stay in balance.
    cpu_pc_rewind<Sa1Cpu>(1);
    if (g_settings.idle_skip) g_sa1.executing = 0;
}

void Sa1Cpu::op_wdm() { cpu_pc_settle<Sa1Cpu>(); }

void Sa1Cpu::op_stp() {
    cpu_pc_settle<Sa1Cpu>();
    g_sa1.pending |= CpuStopped;
    // Stepping back leaves the program counter on the STP opcode itself.
    cpu_pc_rewind<Sa1Cpu>(1);
}

// The two flags ask for a 16-bit accumulator and 16-bit index registers, in that order. A set M or
// X bit means 8 bits, hence false for m1 and x1.
const OpcodeTable sa1_table_8bit = cpu_build_table<Sa1Cpu, false, false>();
const OpcodeTable sa1_table_m1x0 = cpu_build_table<Sa1Cpu, false, true>();
const OpcodeTable sa1_table_m0x0 = cpu_build_table<Sa1Cpu, true, true>();
const OpcodeTable sa1_table_m0x1 = cpu_build_table<Sa1Cpu, true, false>();

inline u16 image_word(u32 a) { return static_cast<u16>(image(a) | image(a + 1) << 8); }

}  // namespace

void sa1_unpack_status() { cpu_unpack_status_of<Sa1Cpu>(); }
void sa1_pack_status() { cpu_pack_status_of<Sa1Cpu>(); }
void sa1_set_nz16(u16 value) { cpu_set_nz16_of<Sa1Cpu>(value); }

void sa1_select_opcode_table() {
    // Indexed by M and X (bits 5 and 4 of P); emulation mode is all 8-bit.
    static const OpcodeTable* const kByWidths[4] = {&sa1_table_m0x0, &sa1_table_m0x1, &sa1_table_m1x0,
                                                    &sa1_table_8bit};
    static_assert(FlagM == 0x20 && FlagX == 0x10, "M and X index the table");
    u16 p = g_sa1_regs.p;
    // M becomes bit 1 of the index and X bit 0: P = 0x20 gives 2, the table for an 8-bit
    // accumulator with 16-bit indexes. This has to run again after a change of M, X or E, or
    // instructions would use the wrong widths.
    g_sa1.table = (p & FlagE) ? &sa1_table_8bit : kByWidths[(p >> 4) & 3];
}

// The SA-1 takes its interrupt targets from the vector registers $2207 and $2205, not from the
// vectors in ROM.
void sa1_enter_irq() { sa1_enter_vector(cpu_pc16<Sa1Cpu>(), image_word(0x2207)); }
void sa1_enter_nmi() { sa1_enter_vector(cpu_pc16<Sa1Cpu>(), image_word(0x2205)); }

namespace {
}  // namespace

// ---- Bus ------------------------------------------------------------------------------

u8 sa1_read_byte(u32 address) {
    // A table entry is either a host base pointer or a small region code. A base is indexed with
    // the full low 16 bits of the address, so whoever fills the table has to store it with the
    // block's own offset already subtracted.
    u8* entry = g_sa1.read_table[block_of(address)];
    uintptr_t code = reinterpret_cast<uintptr_t>(entry);
    if (code >= RegionCodeLimit) return entry[address & 0xFFFF];
    return kSa1Regions.read[code](address & 0xFFFFFF);
}

void sa1_write_byte(u8 value, u32 address) {
    u8* entry = g_sa1.write_table[block_of(address)];
    uintptr_t code = reinterpret_cast<uintptr_t>(entry);
    if (code >= RegionCodeLimit) {
        entry[address & 0xFFFF] = value;
        return;
    }
    kSa1Regions.write[code](value, address & 0xFFFFFF);
}

namespace {

bool inside(uintptr_t p, const u8* buffer, u32 size) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    // Subtracting after the p >= start test avoids forming start + size, which could wrap.
    return buffer && p >= start && p - start < size;
}

// The host address of `address` for the program counter, with `window` as
// the BW-RAM window's start; 0 when a view's base lies outside the
// machine's buffers (a map never built, a window never set). Host entries
// of the map are the map's own and are taken as they are.
uintptr_t pc_host(u32 address, uintptr_t window) {
    u8* entry = g_sa1.read_table[block_of(address)];
    uintptr_t code = reinterpret_cast<uintptr_t>(entry);
    uintptr_t base;
    if (code >= RegionCodeLimit) {
        return code + (address & 0xFFFF);
    } else {
        const uintptr_t image = reinterpret_cast<uintptr_t>(g_mem.register_image);
        const uintptr_t bw = reinterpret_cast<uintptr_t>(bwram());
        switch (code) {
        case RegionPpuIo: base = image - 0x2000; break;
        case RegionCpuIo: base = image - 0x4000; break;
        case RegionDsp: base = image - 0x6000; break;
        case RegionLoRomSram:
        case RegionSa1Sram: base = bw; break;
        case RegionHiRomSram: base = bw - 0x6000; break;
        case RegionBwram: base = window - 0x6000; break;
        default: base = reinterpret_cast<uintptr_t>(g_mem.work_ram); break;
        }
    }
    // The sum is made with integers because a base such as bw - 0x6000 can point before its
    // buffer. Only the final address is checked against the three buffers.
    const uintptr_t p = base + (address & 0xFFFF);
    if (inside(p, g_mem.register_image, kRomBufferSize) || inside(p, g_mem.work_ram, kWorkRamSize) ||
        inside(p, bwram(), kSramSize))
        return p;
    return 0;
}

// With bit 7 set the value counts 2 KB steps, otherwise 8 KB steps: 0x83 starts at 6144, 0x03 at
// 24576. This has to agree with sa1_map_bwram_window, since it predicts where that function will
// put the window.
uintptr_t window_start(u8 value) {
    if (!bwram()) return 0;
    return reinterpret_cast<uintptr_t>(bwram()) + ((value & 0x80) ? (value & 0x7Fu) * 2048 : (value & 7u) * 8192);
}

}  // namespace

void sa1_locate_pc(u32 address) {
    uintptr_t p = pc_host(address, reinterpret_cast<uintptr_t>(g_sa1.bwram_window));
    // Nothing of the machine's there (a window never set): run work RAM, as
    // for the other views that hold no program.
    if (!p) p = reinterpret_cast<uintptr_t>(g_mem.work_ram) + (address & 0xFFFF);
    g_sa1.pc_ptr = reinterpret_cast<u8*>(p);
    // Keeps pc_ptr - pc_block_base equal to the low 16 bits of the address, so the 16-bit program
    // counter can be recovered from the two pointers.
    g_sa1.pc_block_base = reinterpret_cast<u8*>(p - (address & 0xFFFF));
}

// Tells whether a program counter from a loaded state would point into memory, given the loaded
// $2225 value. The window blocks are judged by that value and not by g_sa1.bwram_window, which
// still describes the state before the load.
bool sa1_pc_in_memory(u32 address, u8 window) {
    const uintptr_t code = reinterpret_cast<uintptr_t>(g_sa1.read_table[block_of(address)]);
    if (code == RegionBwram || code == RegionBitmapWindow) {
        // A load maps these blocks from the loaded $2225; the bitmap view
        // runs work RAM.
        if (window & 0x80) return g_mem.work_ram != nullptr;
        const uintptr_t start = window_start(window);
        return start && inside(start + (address & 0x1FFF), bwram(), kSramSize);
    }
    // The window argument can be 0 because the blocks that depend on it were handled above.
    return pc_host(address, 0) != 0;
}

// ---- Memory map ------------------------------------------------------------------------

void sa1_map_rom_bank(u32 index, u8 value) {
    index &= 3;
    u32 chunk = (value & 7u) * 0x100000;
    // Chunks 6 and 7 would lie past the 6 MB image room: mirror them as a
    // 4 MB image does.
    if (chunk + 0x100000 > kRomRoom) chunk &= 0x3FFFFF;
    for (u32 k = 0; k < 16; k++) {
        u32 bank = 0xC0 + 16 * index + k;
        u8* base = g_mem.rom + chunk + k * 0x10000;
        for (u32 blk = 0; blk < 16; blk++) g_mem.read[(bank << 4) | blk] = g_sa1.read_table[(bank << 4) | blk] = base;
    }
    static const u32 kLoBanks[4] = {0x00, 0x20, 0x80, 0xA0};
    for (u32 k = 0; k < 32; k++) {
        u32 bank = kLoBanks[index] + k;
        // Only the upper half of these banks is mapped, and entries are indexed from address 0, so
        // 0x8000 is taken off to make $8000 reach the start of the 32 KB piece.
        u8* base = g_mem.rom + chunk + k * 0x8000 - 0x8000;
        for (u32 blk = 8; blk < 16; blk++) g_mem.read[(bank << 4) | blk] = g_sa1.read_table[(bank << 4) | blk] = base;
    }
}

// The region code decides whether an access through the window means a byte or a pixel, and the
// pointer decides where the window begins. Both follow from $2225 and have to be set together.
void sa1_map_bwram_window(u8 value) {
    if (value & 0x80) {
        map_window_codes(RegionBitmapWindow);
        g_sa1.bwram_window = bwram() + (value & 0x7F) * 2048;
    } else {
        map_window_codes(RegionBwram);
        g_sa1.bwram_window = bwram() + (value & 7) * 8192;
    }
}

// ---- DMA ---------------------------------------------------------------------------------

void sa1_run_dma() {
    // Bits 0 and 1 of $2230 choose the source (0 for the memory map, 1 for BW-RAM, otherwise
    // I-RAM), and bit 2 chooses BW-RAM over I-RAM as the destination.
    u8 dcnt = image(0x2230);
    u32 s = image(0x2232) | image(0x2233) << 8 | image(0x2234) << 16;
    u32 d = image(0x2235) | image(0x2236) << 8 | image(0x2237) << 16;
    u32 len = image(0x2238) | image(0x2239) << 8;
    u32 mask = g_cpu.sram_mask;
    u8* src;
    switch (dcnt & 3) {
    case 0: {
        u8* entry = g_sa1.read_table[block_of(s)];
        src = (is_region(entry) ? g_mem.rom : entry) + (s & 0xFFFF);
        break;
    }
    case 1:
        src = bwram() + (s & mask);
        len &= mask;
        break;
    default:
        src = iram() + (s & 0x3FF);
        len &= 0x3FF;
        break;
    }
    u8* dst;
    if (dcnt & 4) {
        dst = bwram() + (d & mask);
        len &= mask;
    } else {
        dst = iram() + (d & 0x3FF);
        len &= 0x3FF;
    }
    // Keep the copy inside both buffers whatever the registers say.
    u32 room = room_after(src);
    if (len > room) len = room;
    room = room_after(dst);
    if (len > room) len = room;
    // Source and destination can overlap in the same RAM, which memmove allows and memcpy does
    // not.
    if (len) memmove(dst, src, len);
    // Completion is flagged even when the length was clipped to 0, so a program waiting for it
    // goes on. The interrupt itself depends on the enable bit in $220A.
    image(0x2301) |= 0x20;
    if (image(0x220A) & 0x20) {
        g_sa1.irq_lines |= 0x20;
        g_sa1.pending |= IrqPending;
    }
}

// ---- Bit reader --------------------------------------------------------------------------

void sa1_read_varlen_bits(int advance, int reload) {
    // Computes the next 16 bits of the stream and leaves them in $230C and $230D. A reload
    // consumes nothing; otherwise the low four bits of $2258 give the number of bits to skip, with
    // 0 standing for 16.
    u32 a = image(0x2259) | image(0x225A) << 8 | image(0x225B) << 16;
    u32 n = reload ? 0 : (image(0x2258) & 0x0F);
    if (!reload && n == 0) n = 16;
    u32 t = g_sa1.bit_offset + n;
    // Positions are kept as a word address plus a bit offset of 0 to 15. From offset 12, skipping
    // 7 bits gives 19, which becomes the next word and offset 3.
    if (t > 15) {
        a = (a + 2) & 0xFFFFFF;
        t &= 0x0F;
    }
    g_in_bit_reader = 1;
    u32 w = 0;
    // Up to 15 bits are shifted out below, so 16 valid bits need more than two bytes.
    for (u32 i = 0; i < 4; i++) w |= static_cast<u32>(sa1_read_byte((a + i) & 0xFFFFFF)) << (8 * i);
    g_in_bit_reader = 0;
    u32 v = w >> t;
    image(0x230C) = static_cast<u8>(v);
    image(0x230D) = static_cast<u8>(v >> 8);
    // Without advance only the visible bits change, and the stored position stays where it was.
    if (advance) {
        g_sa1.bit_offset = static_cast<u8>((g_sa1.bit_offset + n) & 0x0F);
        image(0x2259) = static_cast<u8>(a);
        image(0x225A) = static_cast<u8>(a >> 8);
        image(0x225B) = static_cast<u8>(a >> 16);
    }
}

// ---- Registers ---------------------------------------------------------------------------

void sa1_register_write(u8 value, u16 a16) {
    if (a16 < 0x2200 || a16 > 0x22FF) return;
    // Several cases act only on bits that change, so the previous value is kept. Cases whose work
    // reads the new value from the image store it themselves and return; the others reach the
    // common store at the end.
    u8 old = image(a16);
    switch (a16) {
    case 0x2200:
        g_sa1.halted = (value & 0x60) != 0;
        // Releasing the reset bit starts the processor at the address in $2203 and $2204, so these
        // have to be written before it.
        if (!(value & 0x20) && (old & 0x20)) sa1_reset_cpu();
        if (value & 0x80) {
            image(0x2301) |= 0x80;
            if (image(0x220A) & 0x80) {
                g_sa1.irq_lines |= 0x80;
                g_sa1.pending |= IrqPending;
                // The request wakes a sleeping processor, but not one that is halted or has no
                // opcode table because it was never started.
                g_sa1.executing = (!g_sa1.halted && g_sa1.table) ? 1 : 0;
            }
        }
        if (value & 0x10) image(0x2301) |= 0x10;
        break;
    case 0x2201:
        // Enabling an interrupt whose flag is already set raises it at once, so a request made
        // while it was disabled is not lost.
        for (u8 bit : {u8(0x80), u8(0x20)})
            if (((value ^ old) & bit) && (value & bit) && (image(0x2300) & bit)) cpu_raise_irq(bit);
        break;
    case 0x2202:
        if (value & 0x80) {
            image(0x2300) &= 0x7F;
            cpu_lower_irq(0x80);
        }
        if (value & 0x20) {
            image(0x2300) &= static_cast<u8>(~0x20);
            cpu_lower_irq(0x20);
        }
        break;
    case 0x2209:
        image(a16) = value;
        if (value & 0x80) {
            image(0x2300) |= 0x80;
            if (image(0x2201) & 0x80) cpu_raise_irq(0x80);
        }
        return;
    case 0x220A:
        for (u8 bit : {u8(0x80), u8(0x40), u8(0x20)}) {
            if (((value ^ old) & bit) && (value & bit) && (image(0x2301) & bit)) {
                g_sa1.irq_lines |= bit;
                g_sa1.pending |= IrqPending;
            }
        }
        break;
    case 0x220B:
        for (u8 bit : {u8(0x80), u8(0x40), u8(0x20)}) {
            if (value & bit) {
                g_sa1.irq_lines &= static_cast<u8>(~bit);
                image(0x2301) &= static_cast<u8>(~bit);
            }
        }
        if (value & 0x10) image(0x2301) &= static_cast<u8>(~0x10);
        // The pending mark is shared by all sources, so it goes only when the last line has been
        // acknowledged.
        if (!g_sa1.irq_lines) g_sa1.pending &= ~static_cast<u32>(IrqPending);
        break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223: sa1_map_rom_bank(a16 - 0x2220u, value); break;
    case 0x2224:
        // Selects the 8 KB BW-RAM page in g_mem.bwram and g_cpu.bw_ram, which have to stay equal.
        // The SA-1's own window is separate and follows $2225.
        g_mem.bwram = bwram() + (value & 7) * 8192;
        g_cpu.bw_ram = g_mem.bwram;
        break;
    case 0x2225:
        if (value != old) sa1_map_bwram_window(value);
        break;
    case 0x2231:
        if (value & 0x80) g_sa1.conv_state = 0;
        break;
    case 0x2236: {
        // Stored first because sa1_run_dma reads the destination from the image. This byte
        // completes an I-RAM address and starts such a transfer; one to BW-RAM waits for the third
        // address byte in $2237.
        image(a16) = value;
        u8 dcnt = image(0x2230);
        if ((dcnt & 0xA4) == 0x80) {
            sa1_run_dma();
        } else if ((dcnt & 0xB0) == 0xB0) {
            // This conversion mode copies nothing here: it flags the main processor and raises its
            // interrupt if $2201 allows it.
            image(0x2300) |= 0x20;
            if (image(0x2201) & 0x20) cpu_raise_irq(0x20);
            g_sa1.conv_state = 1;
        }
        return;
    }
    case 0x2237:
        image(a16) = value;
        if ((image(0x2230) & 0xA4) == 0x84) sa1_run_dma();
        return;
    case 0x223F: g_sa1.bitmap_depth = (value & 0x80) ? 2 : 4; break;
    case 0x224F:
        // This is the last of the 16 pixel registers, and the conversion step copies them all, so
        // the byte has to be in the image before the call.
        image(a16) = value;
        if ((image(0x2230) & 0xB0) == 0xA0) sa1_conversion_step();
        return;
    case 0x2250:
        // Choosing a summing mode clears the result, so each sum starts from 0.
        if (value & 2) g_sa1.math_result = 0;
        g_sa1.math_mode = value & 3u;
        break;
    case 0x2251: g_sa1.ma = static_cast<s16>((g_sa1.ma & 0xFF00) | value); break;
    case 0x2252: g_sa1.ma = static_cast<s16>((g_sa1.ma & 0x00FF) | value << 8); break;
    case 0x2253: g_sa1.mb = static_cast<s16>((g_sa1.mb & 0xFF00) | value); break;
    case 0x2254:
        g_sa1.mb = static_cast<s16>((g_sa1.mb & 0x00FF) | value << 8);
        sa1_math_run();
        break;
    case 0x2258:
        image(a16) = value;
        sa1_read_varlen_bits(1, 0);
        return;
    case 0x2259:
    case 0x225A:
    case 0x225B:
        image(a16) = value;
        // A new address starts at bit 0, and the reload shows its first 16 bits without consuming
        // any.
        g_sa1.bit_offset = 0;
        sa1_read_varlen_bits(0, 1);
        return;
    default: break;
    }
    image(a16) = value;
}

u8 sa1_register_read(u16 a16) {
    switch (a16) {
    // Bits 7 and 5 show the interrupt sources now raised at the main processor, and the rest comes
    // from what the SA-1 last wrote to $2209.
    case 0x2300: return static_cast<u8>((image(0x2209) & 0x5F) | (g_cpu.irq_sources & 0xA0));
    case 0x2301: return static_cast<u8>((image(0x2301) & 0xF0) | (image(0x2200) & 0x0F));
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A: return static_cast<u8>(static_cast<u64>(g_sa1.math_result) >> (8 * (a16 - 0x2306)));
    case 0x230B:
    case 0x230C: return image(a16);
    case 0x230D: {
        // The caller gets the high byte from before the advance, so it matches the low byte
        // already read from $230C.
        u8 v = image(a16);
        if ((image(0x2258) & 0x80) && !g_in_bit_reader) sa1_read_varlen_bits(1, 0);
        return v;
    }
    default: return static_cast<u8>(a16);
    }
}

// ---- Life cycle --------------------------------------------------------------------------

void sa1_init() {
    g_sa1.pending = 0;
    g_sa1.executing = 0;
    g_sa1.reserved = 0;
    g_sa1.irq_lines = 0;
    g_sa1.wai = 0;
    g_sa1.halted = 0;
    if (g_mem.register_image) {
        memset(g_mem.register_image + 0x2200, 0, 0x200);
        // The register starts with its reset bit set, so the first write that clears this bit is
        // the falling edge that calls sa1_reset_cpu.
        image(0x2200) = 0x20;
        for (u32 i = 0; i < 4; i++) image(0x2220 + i) = static_cast<u8>(i);
        image(0x2228) = 0xFF;
    }
    g_sa1.math_result = 0;
    g_sa1.math_overflow = 0;
    g_sa1.math_mode = 0;
    g_sa1.ma = g_sa1.mb = 0;
}

void sa1_reset_cpu() {
    Sa1RegisterBank& r = g_sa1_regs;
    r.pb = 0;
    r.db = 0;
    // The start address comes from registers, since the SA-1 has its own reset vector there.
    r.pc = static_cast<u16>(image(0x2203) | image(0x2204) << 8);
    r.s = 0x01FF;
    r.p = 0x134;
    r.d = 0;
    // P is loaded with the X bit set, and 8-bit index registers have a zero high byte.
    r.x &= 0xFF;
    r.y &= 0xFF;
    g_sa1.pb_base = g_sa1.db_base = 0;
    g_sa1.wai = 0;
    g_sa1.pc_ptr = g_sa1.pc_block_base = nullptr;
    sa1_locate_pc(r.pc);
    // The unpacked flags and the opcode table are derived from r.p, so both follow its new value.
    sa1_unpack_status();
    sa1_select_opcode_table();
    g_sa1.bwram_window = bwram();
    image(0x2225) = 0;
    g_sa1.executing = 1;
}

// Rebuilds what a loaded state implies but does not hold in usable form: bank bases, host
// pointers, unpacked flags and the opcode table. It works from the registers and the register
// image, so those have to be restored first.
void sa1_after_load() {
    Sa1RegisterBank& r = g_sa1_regs;
    g_sa1.pb_base = static_cast<u32>(r.pb) << 16;
    g_sa1.db_base = static_cast<u32>(r.db) << 16;
    g_sa1.bitmap_depth = (image(0x223F) & 0x80) ? 2 : 4;
    g_mem.bwram = bwram() + (image(0x2224) & 7) * 8192;
    g_cpu.bw_ram = g_mem.bwram;
    // The window first: a program counter inside it is located through it.
    sa1_map_bwram_window(image(0x2225));
    sa1_locate_pc(g_sa1.pb_base + r.pc);
    sa1_unpack_status();
    sa1_select_opcode_table();
    g_sa1.halted = (image(0x2200) & 0x60) != 0;
    // A processor that was asleep in WAI is also set running. It sits on the WAI opcode, so it
    // simply executes that again and goes back to waiting.
    g_sa1.executing = g_sa1.halted ? 0 : 1;
}

void sa1_idle_hook(u8) {}

// Shared-RAM writes can wake a processor that was never reset; and an
// interrupt request is taken before the instructions.
bool sa1_run_prologue() {
    if (!g_sa1.table || !g_sa1.pc_ptr) {
        g_sa1.executing = 0;
        return false;
    }
    if (g_sa1.pending & IrqPending) {
        if (!g_sa1.irq_lines) {
            // The request was withdrawn before it could be taken, so only the stale mark is
            // removed.
            g_sa1.pending &= ~static_cast<u32>(IrqPending);
        } else {
            if (g_sa1.wai) {
                g_sa1.pc_ptr += 1;
                g_sa1.wai = 0;
                cpu_pc_settle<Sa1Cpu>();
            }
            if (!(g_sa1_regs.p & FlagI)) sa1_enter_irq();
        }
    }
    return g_sa1.executing != 0;
}
