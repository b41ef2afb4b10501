/*
 * Moves data between CPU memory and the B-bus registers at $21xx, either as whole transfers or as
 * a small unit on each scanline. For a whole transfer, dma_start_channels() runs the requested
 * channels in ascending order through dma_transfer(), which may swap in a decompressed or
 * converted buffer before choosing a transfer loop. For the scanline kind, hdma_start() arms the
 * channels once a frame and hdma_line() then walks their tables, returning the channels still
 * running. Both kinds share g_dma, and they can interleave: dma_transfer() processes the line
 * events that fell due during its transfer, and these may call hdma_line(). hdma_taken records
 * that, so a channel claimed by HDMA is not started afterwards by the same write.
 */
#include "core/dma.h"

#include <cstring>

#include "chips/sa1.h"
#include "core/flavour.h"
#include "chips/sdd1.h"
#include "core/bus.h"
#include "core/cpu_sched.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "sound/spc.h"

DmaChannel g_dma[8];
// Current minus entry address is the number of bytes taken from the present table entry.
// hdma_line() adds it to hdma_data_addr when a channel stops. Both mean something only while
// hdma_position_known is set.
u16 hdma_current_addr[8];
u16 hdma_entry_addr[8];
u8 hdma_position_known[8];

namespace {

// The channels HDMA set up or ran since the current $420B write began.
u8 hdma_taken;

// Bytes of one transfer unit and the B-bus register offsets it visits.
struct DmaPattern {
    u8 length;
    u8 offset[4];
};

// Indexed by mode. Mode 3 with base register $0D writes $210D, $210D, $210E, $210E. General DMA
// refuses modes 6 and 7, but HDMA uses their rows.
constexpr DmaPattern kPatterns[8] = {
    {1, {0, 0, 0, 0}}, {2, {0, 1, 0, 0}}, {2, {0, 0, 0, 0}}, {4, {0, 0, 1, 1}},
    {4, {0, 1, 2, 3}}, {2, {0, 1, 0, 0}}, {2, {0, 0, 0, 0}}, {4, {0, 0, 1, 1}},
};

inline u8& image(u32 a16) { return g_mem.register_image[a16 & 0x7FFF]; }

// The B-bus address wraps within $21xx.
inline u16 b_bus(u8 b_addr, u32 offset) {
    // The addition is cut to 8 bits, so base 0xFF with offset 1 gives $2100 and not $2200.
    return static_cast<u16>(0x2100 | ((b_addr + offset) & 0xFF));
}

// Reads a DMA source byte from host memory, resolving the 4 KB block of
// every address so a transfer never runs off the end of a region's buffer.
struct SourceReader {
    u32 bank;
    // Block numbers have 12 bits, so this start value matches none of them and the first read has
    // to look up its block.
    u32 block = 0xFFFFFFFF;
    const u8* base = nullptr;
    bool open_bus_as_rom;  // general DMA reads the ROM buffer where HDMA sees open bus

    u8 read(u16 a) {
        // Bank and top address digit form the block number: $7E:3456 is block 0x7E3. The base is
        // looked up again only when this number changes.
        u32 blk = (bank << 4 | a >> 12) & 0xFFF;
        if (blk != block) {
            block = blk;
            base = bus_block_base(bank << 16 | a);
            if (!base && open_bus_as_rom) base = g_mem.rom;
        }
        // The base is indexed with the whole 16-bit address, not with the offset inside the block.
        // Without a base, the high byte of the address stands in for the data.
        return base ? base[a] : static_cast<u8>(a >> 8);
    }
};

inline void vram_fast_write(u8 value, u32 high, bool remap) {
    u16 a = remap ? ppu_vram_remap(g_ppu.vram_addr) : g_ppu.vram_addr;
    // The VRAM address counts words, so it is doubled and `high` picks the byte: word 0x1000 with
    // high = 1 is byte 0x2001. The address steps only after the half chosen by vram_inc_on_high,
    // so that a low/high pair lands in one word.
    ppu_vram_store(((a & 0x7FFFu) << 1) | high, value);
    if (g_ppu.vram_inc_on_high == high)
        g_ppu.vram_addr = static_cast<u16>(g_ppu.vram_addr + g_ppu.vram_step);
}

inline void vram_dma_write(u8 value, u32 high) {
    g_frame.vram_read_latch = 1;
    vram_fast_write(value, high, g_ppu.vram_remap_size != 0);
}

// Tiles produced from an SA-1 bitmap for a DMA into VRAM.
u8* sa1_scratch() { return g_mem.rom + 0x5F0000; }

// Turns a linear bitmap into bitplane tiles in the scratch area. Bits 0-1 of $2231 give the depth
// and bits 2-4 the log2 of the tiles per row: 0x11 means 4 bits per pixel and 16 tiles, hence 32
// bytes per tile and 512 per row. Whole tiles are produced, so a size that is no multiple of the
// tile size is rounded up.
void sa1_convert_characters(const DmaChannel& c, u32 n) {
    u8 ctl = image(0x2231);
    u32 d = (ctl & 3) == 0 ? 8 : (ctl & 3) == 1 ? 4 : 2;
    u32 chars_per_row = 1u << ((ctl >> 2) & 7);
    u32 char_bytes = 8 * d;
    u32 row_bytes = char_bytes * chars_per_row;
    u32 line_bytes = d * chars_per_row;
    SourceReader src{c.a_bank, 0xFFFFFFFF, nullptr, true};
    u8* out = sa1_scratch();
    u32 o = 0;
    // A transfer may start in the middle of a tile row. With 512-byte rows and 32-byte tiles,
    // address 0x0240 gives row_start 0x200, 14 tiles remaining and column 2; later rows start at
    // column 0.
    u32 row_start = (c.a_addr / row_bytes) * row_bytes;
    u32 remaining = (row_bytes - c.a_addr % row_bytes) / char_bytes;
    u32 column = chars_per_row - remaining;
    while (o < n) {
        for (; column < chars_per_row && o < n; column++) {
            u8* tile = out + o;
            memset(tile, 0, char_bytes);
            for (u32 y = 0; y < 8; y++) {
                u32 line = row_start + y * line_bytes + column * d;
                for (u32 p = 0; p < 8; p++) {
                    u32 pixel;
                    if (d == 8)
                        pixel = src.read(static_cast<u16>(line + p));
                    else if (d == 4)
                        pixel = src.read(static_cast<u16>(line + p / 2)) >> (4 * (p & 1)) & 0xF;
                    else
                        pixel = src.read(static_cast<u16>(line + p / 4)) >> (2 * (p & 3)) & 3;
                    for (u32 k = 0; k < d; k++) {
                        // Planes are stored in pairs, 16 bytes per pair, with the two planes of a
                        // pair alternating byte by byte. Plane 3 of row 2 is at 16 + 4 + 1 = 21.
                        u32 at = (k >> 1) * 16 + 2 * y + (k & 1);
                        // Each pixel pushes the earlier ones left, so after eight pixels the
                        // leftmost is in bit 7.
                        tile[at] = static_cast<u8>(tile[at] << 1 | ((pixel >> k) & 1));
                    }
                }
            }
            o += char_bytes;
        }
        column = 0;
        row_start += row_bytes;
    }
}

// Finds the unpacked bytes for a compressed source, or returns null, in which case the transfer
// reads the mapped memory itself. Depending on the setting, the data is either decompressed now or
// looked up in a prepared pack.
const u8* sdd1_substitute(const DmaChannel& c) {
    u32 set = ((c.a_bank - 0xC0u) >> 4) & 3;
    // The low 20 address bits are combined with the register of the 1 MB bank group. Source
    // $C1:2345 with 2 in $4804 gives key 0x123452.
    u32 key = ((static_cast<u32>(c.a_bank) << 16 | c.a_addr) & 0xFFFFF) << 4 | image(0x4804 + set);
    if (g_settings.sdd1_decompress) {
        const u8* in = bus_host_pointer(static_cast<u32>(c.a_bank) << 16 | c.a_addr);
        if (!in) return nullptr;
        sdd1_unpack(sdd1_dma_buffer, in, c.size);
        return sdd1_dma_buffer;
    }
    const Sdd1PackEntry* index = g_mem.sdd1_pack_index;
    if (!index || !g_mem.sdd1_pack_data) return nullptr;
    // The binary search relies on the index being sorted by ascending key.
    s32 lo = 0, hi = g_mem.sdd1_pack_count - 1;
    while (lo <= hi) {
        s32 mid = lo + (hi - lo) / 2;
        s32 cmp = dma_compare_pack_key(key, index[mid].key);
        if (cmp == 0) return g_mem.sdd1_pack_data + index[mid].offset;
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

void write_b_bus(const DmaChannel& c, u8 value, u32 unit_offset) {
    ppu_b_bus_write(value, static_cast<u8>(c.b_addr + unit_offset));
}

// The two sources a general DMA reads: a substitute buffer, or the bus a
// 4 KB block at a time. The transfer loops are built for each, so the byte
// fetch is inlined.
struct LinearSource {
    const u8* base;
    u16 offset;
    s32 step;
    u8 next() {
        u8 v = base[offset];
        offset = static_cast<u16>(offset + step);
        return v;
    }
};

struct MappedSource {
    SourceReader reader;
    u16 offset;
    s32 step;
    u8 next() {
        u8 v = reader.read(offset);
        // Only the 16-bit offset moves. A transfer passing $FFFF continues at $0000 of the same
        // bank.
        offset = static_cast<u16>(offset + step);
        return v;
    }
};

// OAM uploads go to the port a run at a time: straight from the source
// block when the address rises through mapped memory, else through a buffer.
template <class Source>
void oam_dma_buffered(Source& src, u32 n) {
    u8 buffer[256];
    while (n) {
        u32 k = n < sizeof buffer ? n : sizeof buffer;
        for (u32 i = 0; i < k; i++) buffer[i] = src.next();
        ppu_oam_data_write_run(buffer, k);
        n -= k;
    }
}

template <class Source>
void oam_dma(Source& src, u32 n) { oam_dma_buffered(src, n); }

// Overload resolution prefers this function to the template for a mapped source, while a
// substitute buffer takes the template. Rising addresses can be handed over as whole runs; fixed
// or falling ones need the byte loop.
void oam_dma(MappedSource& src, u32 n) {
    if (src.step != 1) {
        oam_dma_buffered(src, n);
        return;
    }
    while (n) {
        // Bytes left in the 4 KB block: offset 0x1F80 leaves 0x80. The base must be looked up
        // again after that.
        u32 run = 0x1000 - (src.offset & 0xFFF);
        if (run > n) run = n;
        src.reader.read(src.offset);  // the block's base for this 4 KB run
        if (src.reader.base) {
            ppu_oam_data_write_run(src.reader.base + src.offset, run);
            src.offset = static_cast<u16>(src.offset + run);
        } else {
            // No offset update is needed here, since next() has already advanced src.offset for
            // each byte.
            oam_dma_buffered(src, run);
        }
        n -= run;
    }
}

// Modes 0 and 2: one register, with the fast paths of the busy ports.
template <class Source>
void transfer_single(DmaChannel& c, u32 n, Source& src) {
    switch (c.b_addr) {
    case 0x04:
        oam_dma(src, n);
        return;
    case 0x18:
    case 0x19: {
        u32 high = c.b_addr & 1;
        for (u32 i = 0; i < n; i++) vram_dma_write(src.next(), high);
        return;
    }
    case 0x22:
        for (u32 i = 0; i < n; i++) ppu_write_cgdata(src.next());
        return;
    case 0x80:
        for (u32 i = 0; i < n; i++) {
            u8 v = src.next();
            // The port has its own 17-bit address, which wraps at 128 KB and advances with each
            // byte, so later port accesses continue from there.
            g_mem.work_ram[g_ppu.wram_addr & 0x1FFFF] = v;
            g_ppu.wram_addr = (g_ppu.wram_addr + 1) & 0x1FFFF;
            image(0x2180) = v;
        }
        return;
    default:
        for (u32 i = 0; i < n; i++) write_b_bus(c, src.next(), 0);
        return;
    }
}

template <class Source>
void transfer_groups(DmaChannel& c, u32 mode, u32 n, Source& src) {
    const DmaPattern& p = kPatterns[mode];
    // For these two modes k is 0 or 1, which is both the register offset and the low/high
    // selector, so it can be passed on directly.
    bool vram_pairs = (mode == 1 || mode == 5) && c.b_addr == 0x18;
    for (u32 i = 0; i < n; i++) {
        // The pattern simply repeats and may stop partway: 5 bytes with a 4-byte pattern end on
        // the first register again.
        u32 k = i % p.length;
        u8 v = src.next();
        if (vram_pairs)
            vram_dma_write(v, k);
        else
            write_b_bus(c, v, p.offset[k]);
    }
}

// The usual VRAM upload: mode 1 into $2118/$2119 from rising addresses,
// without address remapping, the address stepping after the high byte.
// Bytes go straight into VRAM and a byte that changes clears its tile
// states; the result is that of the byte-by-byte path.
bool vram_words_fast(const DmaChannel& c, u32 n, s32 step, u16 start, const u8* substitute) {
    // Everything is tested before any state changes, so after a false result the caller can run
    // the general path from the start.
    if (substitute || step != 1 || c.mode != 1 || c.b_addr != 0x18 || g_ppu.vram_remap_size ||
        g_ppu.vram_inc_on_high != 1 || !g_frame.tile_state[0] || !g_frame.tile_state[1] || !g_frame.tile_state[2])
        return false;
    SourceReader src{c.a_bank, 0xFFFFFFFF, nullptr, true};
    u8* vram = g_mem.vram;
    u8* state2 = g_frame.tile_state[0];
    u8* state4 = g_frame.tile_state[1];
    u8* state8 = g_frame.tile_state[2];
    u16 a = start;
    u16 word = g_ppu.vram_addr;
    u16 vstep = g_ppu.vram_step;
    u32 i = 0;
    while (i < n) {
        src.read(a);  // the block's base for this 4 KB run
        const u8* base = src.base;
        u32 run = 0x1000 - (a & 0xFFF);
        if (run > n - i) run = n - i;
        if (vstep == 1 && base) {
            // Word steps of one: the run's bytes land at consecutive offsets.
            const u8* from = base + a;
            // The parity of i, not of the source address, tells low byte from high byte, so a run
            // that begins at an odd count still continues the right word.
            const u32 offset = ((word & 0x7FFFu) << 1) | (i & 1);
            for (u32 k = 0; k < run; k++) {
                u32 o = (offset + k) & 0xFFFF;
                // An unchanged byte leaves its tiles' cached states valid, so uploading the same
                // graphics again costs no new conversion.
                if (vram[o] == from[k]) continue;
                vram[o] = from[k];
                // The three shifts match tile sizes of 16, 32 and 64 bytes. A change at VRAM byte
                // 0x1234 clears entries 0x123, 0x91 and 0x48.
                state2[o >> 4] = 0;
                state4[o >> 5] = 0;
                state8[o >> 6] = 0;
            }
            // Counts the odd indexes in the run: from i = 3 with run = 5, these are 3, 5 and 7,
            // and 8 / 2 - 3 / 2 = 3.
            word = static_cast<u16>(word + (i + run) / 2 - i / 2);  // one step per high byte
            i += run;
            a = static_cast<u16>(a + run);
            continue;
        }
        for (u32 end = i + run; i < end; i++, a = static_cast<u16>(a + 1)) {
            u8 v = base ? base[a] : static_cast<u8>(a >> 8);
            u32 offset = ((word & 0x7FFFu) << 1) | (i & 1);
            if (i & 1) word = static_cast<u16>(word + vstep);
            if (vram[offset] == v) continue;
            vram[offset] = v;
            state2[offset >> 4] = 0;
            state4[offset >> 5] = 0;
            state8[offset >> 6] = 0;
        }
    }
    g_ppu.vram_addr = word;
    g_frame.vram_read_latch = 1;
    return true;
}

// Charges the whole cost first, 8 cycles plus 8 per byte, and moves a_addr to its final value, so
// the old address must be saved in `start`. Both happen even for a mode that moves nothing. A full
// 64 KB transfer leaves a_addr unchanged because it wraps.
void transfer_a_to_b(DmaChannel& c, u32 n, s32 step, const u8* substitute) {
    g_cpu.cycles += static_cast<s32>(8 + 8 * n);
    u16 start = c.a_addr;
    if (step > 0) c.a_addr = static_cast<u16>(c.a_addr + n);
    if (step < 0) c.a_addr = static_cast<u16>(c.a_addr - n);
    u32 mode = c.mode;
    if (mode >= 6) return;  // 6 and 7 move nothing, nor does an unset mode
    if (vram_words_fast(c, n, step, start, substitute)) return;
    if (substitute) {
        // A substitute buffer is read from its beginning, not from a_addr, since it holds only the
        // data for this transfer.
        LinearSource linear{substitute, 0, step};
        if (mode == 0 || mode == 2)
            transfer_single(c, n, linear);
        else
            transfer_groups(c, mode, n, linear);
    } else {
        MappedSource mapped{{c.a_bank, 0xFFFFFFFF, nullptr, true}, start, step};
        if (mode == 0 || mode == 2)
            transfer_single(c, n, mapped);
        else
            transfer_groups(c, mode, n, mapped);
    }
}

void transfer_b_to_a(DmaChannel& c, u32 n, s32 step) {
    u32 mode = c.mode;
    if (mode >= 6) return;
    const DmaPattern& p = kPatterns[mode];
    for (u32 i = 0; i < n; i++) {
        // The register is chosen by the byte's place in the pattern, while the memory address
        // below moves by `step` within one bank.
        u8 v = ppu_port_read(b_bus(c.b_addr, p.offset[i % p.length]));
        bus_write_byte(v, static_cast<u32>(c.a_bank) << 16 | c.a_addr);
        c.a_addr = static_cast<u16>(c.a_addr + step);
    }
}

}  // namespace

void dma_vram_write_low(u8 value) { vram_fast_write(value, 0, false); }
void dma_vram_write_low_remapped(u8 value) { vram_fast_write(value, 0, true); }
void dma_vram_write_high(u8 value) { vram_fast_write(value, 1, false); }
void dma_vram_write_high_remapped(u8 value) { vram_fast_write(value, 1, true); }

// The unsigned difference read as signed gives the order: 3 against 5 yields -2. This holds for
// keys less than 2^31 apart, and those built by sdd1_substitute() stay below 2^24.
s32 dma_compare_pack_key(u32 a, u32 b) { return static_cast<s32>(a - b); }

void dma_reset() {
    for (u32 n = 0; n < 8; n++) {
        DmaChannel& c = g_dma[n];
        memset(&c, 0, sizeof c);
        c.fixed = 1;
        // 0xFF marks a mode not yet set. It lies outside kPatterns, so each path tests the mode
        // before indexing that table.
        c.mode = 0xFF;
        c.a_bank = 0xFF;
        c.a_addr = 0xFFFF;
        c.hdma_table_addr = 0xFFFF;
        c.b_addr = 0xFF;
        c.size = 0xFFFF;
        hdma_current_addr[n] = hdma_entry_addr[n] = 0;
        hdma_position_known[n] = 0;
        // The image may not exist yet, in which case only the channel state is reset.
        if (g_mem.register_image) {
            memset(&image(0x4300 + n * 16), 0xFF, 12);
            image(0x430F + n * 16) = 0xFF;
        }
    }
}

void dma_transfer(u32 channel) {
    if (channel > 7 || g_cpu.in_dma) return;
    g_cpu.in_dma = 1;
    DmaChannel& c = g_dma[channel];
    // A size of 0 means the full 65,536 bytes.
    u32 n = c.size ? c.size : 0x10000;
    s32 step = c.fixed ? 0 : c.decrement ? -1 : 1;

    if ((c.a_bank == 0x7E || c.a_bank == 0x7F) && c.b_addr == 0x80) {
        // Work RAM cannot be copied onto itself through the port.
        c.a_addr = static_cast<u16>(c.a_addr + c.size);
    } else {
        // Captured lines not yet drawn must be rendered with the old VRAM contents before this
        // transfer overwrites them.
        if ((c.b_addr == 0x18 || c.b_addr == 0x19) && g_frame.render_frame &&
            g_frame.first_undrawn_line != g_frame.capture_end)
            gfx_render_pending_lines();
        const u8* substitute = nullptr;
        if (g_settings.has_sdd1) {
            // For a compressed source the fixed-address flag does not hold the address still: the
            // step comes from the decrement flag alone. $4801 is cleared below, so it must be
            // written again before another such transfer.
            if (c.fixed && image(0x4801)) {
                step = c.decrement ? -1 : 1;
                substitute = sdd1_substitute(c);
            }
            image(0x4801) = 0;
        }
        if (!kFastBuild && c.b_addr == 0x18 && g_sa1.conv_state && c.a_bank >= 0x40 && c.a_bank <= 0x4F) {
            sa1_convert_characters(c, n);
            substitute = sa1_scratch();
        }
        if (!c.reverse)
            transfer_a_to_b(c, n, step, substitute);
        else
            transfer_b_to_a(c, n, step);
        // The clock has already been advanced, so sound and overdue line events are brought up to
        // date here. in_dma is still set, which keeps a write made during those events from
        // starting a nested transfer.
        if (g_cpu.apu_mode == SoundPerInstruction) spc_catch_up(g_cpu.cycles);
        while (g_cpu.cycles > g_cpu.next_event) cpu_process_line_event();
    }

    // Programs can read these registers back, so the image receives the final address and a zero
    // size.
    u32 r = 0x4300 + channel * 16;
    image(r + 2) = static_cast<u8>(c.a_addr);
    image(r + 3) = static_cast<u8>(c.a_addr >> 8);
    image(r + 5) = 0;
    image(r + 6) = 0;
    c.size = 0;
    c.hdma_data_addr = 0;
    g_cpu.in_dma = 0;
}

void dma_start_channels(u8 channels) {
    if (g_cpu.in_dma) return;  // a write from inside a transfer starts nothing
    hdma_taken = 0;
    for (u32 n = 0; n < 8; n++) {
        u8 bit = static_cast<u8>(1u << n);
        // HDMA has priority over a channel it took while the earlier
        // channels of this write were moving.
        if ((channels & bit) && !(hdma_taken & bit)) dma_transfer(n);
    }
}

// A zero line count makes the first hdma_line() call read a table entry. hdma_position_known is
// cleared even for channels not in the mask, so one enabled later in the frame has its position
// rebuilt.
void hdma_start() {
    u8 mask = image(0x420C);
    hdma_taken |= mask;
    for (u32 n = 0; n < 8; n++) {
        if (mask & (1u << n)) {
            g_dma[n].hdma_lines = 0;
            g_dma[n].hdma_first = 1;
            g_dma[n].hdma_table_addr = g_dma[n].a_addr;
        }
        hdma_position_known[n] = 0;
    }
    g_frame.hdma_channels = mask;
}

// Moves at most one unit per channel for this line. A direct mode 0 table starting 02 AA writes AA
// on the first line, only counts on the second, and reads its next entry on the third. The caller
// must keep the returned mask, from which finished channels are removed.
u8 hdma_line(u8 mask) {
    hdma_taken |= mask;
    for (u32 n = 0; n < 8; n++) {
        if (!(mask & (1u << n))) continue;
        DmaChannel& c = g_dma[n];
        u32 table_bank = static_cast<u32>(c.a_bank) << 16;
        if (c.hdma_lines == 0) {
            u8 f = bus_read_byte(table_bank | c.hdma_table_addr);
            // $80 holds one write for 128 lines: the line counter steps to
            // $7F after the first line, and the repeat bit is read from it.
            c.hdma_single = (f & 0x80) && f != 0x80 ? 0 : 1;
            // The low seven bits count lines and the top bit asks for a transfer on each of them:
            // 0x83 moves three units on three lines, 0x03 moves one unit and then waits.
            c.hdma_lines = f == 0x80 ? 128 : f & 0x7F;
            // A zero count ends the table, and a channel aimed at $2118 is dropped too. The bytes
            // consumed are added to the data address, which is then stored where programs can read
            // it: entry 0x9000 and current 0x9006 add 6.
            if (c.hdma_lines == 0 || c.b_addr == 0x18) {
                if (hdma_position_known[n])
                    c.hdma_data_addr = static_cast<u16>(
                        c.hdma_data_addr + (hdma_current_addr[n] - hdma_entry_addr[n]));
                image(0x4305 + n * 16) = static_cast<u8>(c.hdma_data_addr);
                image(0x4306 + n * 16) = static_cast<u8>(c.hdma_data_addr >> 8);
                mask = static_cast<u8>(mask & ~(1u << n));
                continue;
            }
            c.hdma_table_addr = static_cast<u16>(c.hdma_table_addr + 1);
            c.hdma_first = 1;
            // In a direct table the data follows the count byte. In an indirect one a two-byte
            // pointer follows, and the bank comes from $43n7.
            if (!c.hdma_indirect) {
                c.hdma_indirect_bank = c.a_bank;
                c.hdma_data_addr = c.hdma_table_addr;
            } else {
                c.hdma_indirect_bank = image(0x4307 + n * 16);
                c.hdma_data_addr = bus_read_word(table_bank | c.hdma_table_addr);
                c.hdma_table_addr = static_cast<u16>(c.hdma_table_addr + 2);
            }
            hdma_current_addr[n] = hdma_entry_addr[n] = c.hdma_data_addr;
            // Lines remain but the position is unknown, as when a channel is enabled partway
            // through a frame. It is rebuilt from the channel's addresses, and the channel is
            // dropped if they lead to unmapped memory.
            hdma_position_known[n] = 1;
        } else if (!hdma_position_known[n]) {
            if (!c.hdma_indirect) {
                c.hdma_indirect_bank = c.a_bank;
                c.hdma_data_addr = c.hdma_table_addr;
            }
            if (!bus_block_base(static_cast<u32>(c.hdma_indirect_bank) << 16 | c.hdma_data_addr)) {
                mask = static_cast<u8>(mask & ~(1u << n));
                continue;
            }
            hdma_current_addr[n] = hdma_entry_addr[n] = c.hdma_data_addr;
            hdma_position_known[n] = 1;
        }
        if (c.hdma_single && !c.hdma_first) {
            c.hdma_lines--;
            continue;
        }
        if (c.mode < 8) {
            const DmaPattern& p = kPatterns[c.mode];
            u16 a = hdma_current_addr[n];
            // A unit inside one 4 KB block of memory is read straight from
            // it, byte by byte after each write as the general path reads.
            const u8* base = (a & 0xFFF) + p.length <= 0x1000
                                 ? bus_block_base(static_cast<u32>(c.hdma_indirect_bank) << 16 | a)
                                 : nullptr;
            if (base) {
                hdma_current_addr[n] = static_cast<u16>(a + p.length);
                for (u32 k = 0; k < p.length; k++) ppu_b_bus_write(base[a + k], static_cast<u8>(c.b_addr + p.offset[k]));
            } else {
                SourceReader src{c.hdma_indirect_bank, 0xFFFFFFFF, nullptr, false};
                for (u32 k = 0; k < p.length; k++) {
                    u8 v = src.read(hdma_current_addr[n]);
                    hdma_current_addr[n] = static_cast<u16>(hdma_current_addr[n] + 1);
                    ppu_b_bus_write(v, static_cast<u8>(c.b_addr + p.offset[k]));
                }
            }
            g_cpu.cycles += 8 * p.length;
            // Direct data lies inside the table, so the table address moves along with it and
            // points at the next count byte once the entry is used up.
            if (!c.hdma_indirect) c.hdma_table_addr = static_cast<u16>(c.hdma_table_addr + p.length);
        }
        c.hdma_lines--;
        c.hdma_first = 0;
    }
    return mask;
}
