// Header scoring (which of the two header candidates is real, and whether a
// copier header hides in front of the image) and the cartridge
// configuration that follows a load.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "chips/superfx.h"
#include "core/cart_load.h"
#include "core/port.h"
#include "sound/spc.h"

namespace {

// cart_info_contents picks from two ranges: the first three entries by (type & 0xF) % 3 and the
// others by 3 + (type >> 4). The high nibble reaches 15, so index 18 has to exist. Type 0x34 gives
// ROM+RAM and SA-1.
const char* const kChipNames[19] = {
    "ROM", "ROM+RAM", "ROM+RAM+BAT", "DSP1", "SuperFX", "OBC1", "SA-1", "S-DD1", "S-RTC",
    "CoPro#6", "CoPro#7", "CoPro#8", "CoPro#9", "CoPro#10", "CoPro#11", "CoPro#12",
    "CoPro#13", "CoPro#14", "CoPro-Custom",
};

char g_info_line[512];

// Scores one candidate place; callers compare the results. base is the start of the 256-byte page
// that holds the header, and shifted looks 512 bytes further on, where the header lies if a copier
// header is still in front.
int rate_header(EmulatedMemory* mem, u32 base, bool shifted, bool hirom) {
    const u8* h = mem->rom + base + (shifted ? 0x200 : 0);
    int score = 0;
    // Checksum and complement add up to 0xFFFF in a consistent header. With 0x1234 and 0xEDCB the
    // low bytes give 0xFF and the high bytes 0xFF. Zero-filled data gives 0 and gains nothing.
    if ((h[0xDC] + h[0xDE]) + ((h[0xDD] + h[0xDF]) << 8) == 0xFFFF) score += 2;
    if (h[0xDA] == 0x33) score += 2;
    if ((h[0xD5] & 0xF) <= 3) score += 2;
    if (hirom) {
        if (mem->loaded_size > 0x300000) score += 4;
    } else {
        score += 2;  // every image fits the 16 MB bound
    }
    // This is the high byte of the reset vector. Below 0x80 it points outside the ROM area of bank
    // 0, so this place is unlikely to hold the real header.
    if (h[0xFD] < 0x80) score -= 4;
    if (h[0xD7] >= 13 && h[0xD7] <= 38) score -= 1;
    if (!cart_is_printable(h + 0xB0, 6)) score -= 1;
    if (!cart_is_printable(h + 0xC0, 22)) score -= 1;
    return score;
}

// Only strlen(text) bytes are compared, so this is a prefix match: any title that begins with text
// counts.
bool header_title_is(const EmulatedMemory* mem, u32 base, const char* text) {
    return memcmp(mem->rom + base + HdrTitle, text, strlen(text)) == 0;
}

void read_header(EmulatedMemory* mem, u32 base) {
    const u8* h = mem->rom + base;
    mem->sram_size_code = h[HdrSramSize];
    memcpy(mem->title, h + HdrTitle, 22);
    mem->title[22] = 0;
    mem->map_mode = h[HdrMapMode];
    mem->cart_type = h[HdrCartType];
    mem->rom_size_code = h[HdrRomSize];
    mem->header_checksum = h[HdrChecksum] | (h[HdrChecksum + 1] << 8);
    mem->header_complement = h[HdrComplement] | (h[HdrComplement + 1] << 8);
    memcpy(mem->game_code, h + HdrGameCode, 4);
    mem->game_code[4] = 0;
    memcpy(mem->maker, h + HdrMaker, 2);
    mem->maker[2] = 0;
}

void detect_dsp1(EmulatedMemory* mem) {
    // The flag is only set here, not cleared, so the start value that cart_configure takes from
    // force_dsp1 survives. A low nibble above 2 means an extra chip, and a high nibble of 0 makes
    // it a DSP, as in type 0x03.
    if (!g_settings.force_no_dsp1 && (mem->cart_type & 0xF) > 2 && (mem->cart_type & 0xF0) == 0)
        g_settings.has_dsp = 1;
}

void detect_sdd1(EmulatedMemory* mem) {
    g_settings.has_sdd1 = g_settings.force_sdd1;
    // A header that names the chip overrules force_sdd1: then force_no_sdd1 alone decides.
    if ((mem->cart_type & 0xF0) == 0x40) g_settings.has_sdd1 = !g_settings.force_no_sdd1;
}

void configure_hirom(EmulatedMemory* mem, bool mode25) {
    read_header(mem, kHiRomHeaderBase);
    detect_dsp1(mem);
    detect_sdd1(mem);
    // Bit 4 only tells the ROM speed, so 0x35 and 0x25 select the same layout.
    u8 mode = mem->map_mode & ~0x10;
    int layout = LayoutHiRom;
    if (g_settings.hirom_variant_layout)
        layout = LayoutHiRomAlt;
    else if (mode == 0x25)
        layout = mode25 ? LayoutMode25Swapped : LayoutMode25;
    else if (mode == 0x22 && !header_title_is(mem, kHiRomHeaderBase, "Super Street Fighter"))
        layout = LayoutMode22;
    cart_map_layout(mem, layout);
}

void configure_lorom(EmulatedMemory* mem, bool mode25) {
    const u32 base = kLoRomHeaderBase;
    read_header(mem, base);
    CoreSettings& s = g_settings;
    s.has_superfx = s.force_superfx;
    if ((mem->cart_type & 0xF0) == 0x10) s.has_superfx = !s.force_no_superfx;
    detect_dsp1(mem);
    detect_sdd1(mem);
    if (s.has_sdd1) port_load_sdd1_pack();
    s.has_c4 = s.force_c4;
    // High nibble 0xF stands for custom chips in general, so the title has to decide. Nine
    // characters are compared, which also lets titles with a number after the X match.
    if ((mem->cart_type & 0xF0) == 0xF0 &&
        (memcmp(mem->title, "MEGAMAN X", 9) == 0 || memcmp(mem->title, "ROCKMAN X", 9) == 0))
        s.has_c4 = !s.force_no_c4;

    u8 mode = mem->map_mode & ~0x10;
    int layout;
    // The first match wins, so the order of these tests matters. SuperFX and SA-1 bring their own
    // layouts, and the flags of the other chips are cleared with them.
    if (s.has_superfx) {
        s.has_sdd1 = s.multitap = s.has_dsp = s.has_sa1 = s.has_c4 = 0;
        layout = LayoutSuperFx;
    } else if (s.force_sa1 || (!s.force_no_sa1 && mode == 0x23 && (mem->cart_type & 0xF) > 3 &&
                               (mem->cart_type & 0xF0) == 0x30)) {
        s.has_sa1 = 1;
        s.has_sdd1 = s.multitap = s.has_dsp = s.has_c4 = 0;
        layout = LayoutSa1;
    } else if (mode == 0x25) {
        layout = mode25 ? LayoutMode25Swapped : LayoutMode25;
    } else if (header_title_is(mem, base, "SOUND NOVEL-TCOOL") || header_title_is(mem, base, "DERBY STALLION 96")) {
        s.has_dsp = 0;
        layout = LayoutLoRom24Mbit;
    } else if (header_title_is(mem, base, "THOROUGHBRED BREEDER3") || header_title_is(mem, base, "RPG-TCOOL 2")) {
        s.has_dsp = 0;
        layout = LayoutLoRomSram512k;
    } else if (header_title_is(mem, base, "DEZAEMON  ")) {
        s.has_dsp = 0;
        layout = LayoutLoRomSram1m;
    } else if (header_title_is(mem, base, "ADD-ON BASE CASSETE")) {
        s.has_dsp = s.multitap = s.mouse = s.superscope = 0;
        // Replaces the header's code: cart_configure later turns 3 into a mask of 8191, which is 8
        // KB.
        mem->sram_size_code = 3;
        layout = LayoutAddonBase;
    } else if (mode == 0x22 && !header_title_is(mem, base, "Super Street Fighter")) {
        layout = LayoutMode22;
    } else {
        layout = LayoutLoRom;
    }
    cart_map_layout(mem, layout);
}

u32 byte_sum(const u8* p, u32 n) {
    u32 sum = 0;
    for (u32 i = 0; i < n; i++) sum += p[i];
    return sum;
}

// A size that is not a power of two is summed as if its tail repeated up to the next power: for 3
// MB, p is 2 MB and r is 1 MB, so the tail counts twice, as in a 4 MB image.
u32 image_sum(EmulatedMemory* mem) {
    u32 size = mem->loaded_size > 0 ? static_cast<u32>(mem->loaded_size) : 0;
    if (size == 0) return 0;
    u32 p = 1;
    while (p * 2 <= size) p *= 2;
    u32 sum = byte_sum(mem->rom, p);
    u32 r = size - p;
    if (r > 0) {
        u32 rest = byte_sum(mem->rom + p, r);
        // One 5 MB HiROM image, known by these header bytes, counts its last 1 MB once instead of
        // four times.
        static const u8 kException[7] = {0x3A, 0xF9, 0x0D, 0x03, 0x00, 0x33, 0x00};
        if (size == 0x500000 && mem->hirom && memcmp(mem->rom + 0xFFB0, "18AZ", 4) == 0 &&
            memcmp(mem->rom + 0xFFD5, kException, 7) == 0)
            sum += rest;
        else
            sum += (p / r) * rest;
    }
    return sum;
}

// The 22 bytes copied end with the map-mode byte, which is not part of the
// title: it would make every HiROM title end in '!' and miss its fixes.
void trim_title(EmulatedMemory* mem) {
    mem->title[21] = 0;
    for (int i = static_cast<int>(strlen(mem->title)) - 1; i >= 0 && mem->title[i] == ' '; i--)
        mem->title[i] = 0;
}

void replace_printable(EmulatedMemory* mem, char* field, size_t size) {
    // The copy lives in another buffer, so writing it back into field does not overlap its source.
    // If that buffer cannot grow, the field ends up empty.
    const char* copy = cart_printable_copy(mem, field);
    snprintf(field, size, "%s", copy);
}

}  // namespace

bool cart_is_printable(const u8* p, int n) {
    for (int i = 0; i < n; i++)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

int cart_rate_hirom_header(EmulatedMemory* mem, bool shifted) {
    return rate_header(mem, 0xFF00, shifted, true);
}

int cart_rate_lorom_header(EmulatedMemory* mem, bool shifted) {
    return rate_header(mem, 0x7F00, shifted, false);
}

// zlib's word-at-a-time CRC: the whole image is summed on every load.
u32 cart_crc32(EmulatedMemory*, const u8* data, u32 length, u32 init) {
    // init is the raw start value, while zlib expects a finished CRC and inverts it itself.
    // 0xFFFFFFFF therefore becomes 0, zlib's own start value.
    return static_cast<u32>(crc32(~init & 0xFFFFFFFFu, data, length));
}

const char* cart_printable_copy(EmulatedMemory*, const char* text) {
    // The buffer is shared by all calls and only grows: a returned pointer keeps its text until
    // the next call. If realloc fails, the old buffer stays in place and the caller gets an empty
    // string.
    static char* buffer = nullptr;
    static size_t capacity = 0;
    size_t n = strlen(text);
    if (n + 1 > capacity) {
        char* grown = static_cast<char*>(realloc(buffer, n + 1));
        if (!grown) return "";
        buffer = grown;
        capacity = n + 1;
    }
    for (size_t i = 0; i < n; i++) {
        u8 c = static_cast<u8>(text[i]);
        buffer[i] = (c < 0x20 || c > 0x7E) ? '?' : static_cast<char>(c);
    }
    buffer[n] = 0;
    return buffer;
}

u32 cart_sram_mask_for(u8 size_code) {
    if (size_code == 0) return 0;
    // Codes past 128 KB would reach beyond the save RAM.
    if (size_code >= 7) return kSramSize - 1;
    // Code 5 gives (128 << 8) - 1 = 0x7FFF, a 32 KB mask. The bus code ANDs addresses with it, so
    // it must stay a power of two minus one.
    return (128u << (size_code + 3)) - 1;
}

const char* cart_info_map_mode() {
    static char text[8];
    snprintf(text, sizeof text, "%02x", g_mem.map_mode & 0xEF);
    return text;
}

const char* cart_info_contents() {
    static char text[64];
    u8 type = g_mem.cart_type;
    if (type == 0) return "ROM only";
    const char* base = kChipNames[(type & 0xF) % 3];
    if ((type & 0xF) > 2)
        snprintf(text, sizeof text, "%s+%s", base, kChipNames[3 + (type >> 4)]);
    else
        snprintf(text, sizeof text, "%s", base);
    return text;
}

const char* cart_info_rom_size() {
    static char text[32];
    u8 code = g_mem.rom_size_code;
    if (code < 7 || code > 30) return "Corrupt";
    snprintf(text, sizeof text, "%dMbits", 1 << (code - 7));
    return text;
}

const char* cart_info_sram_size() {
    static char text[32];
    if (g_mem.sram_size_code > 16) return "Corrupt";
    snprintf(text, sizeof text, "%dKb", static_cast<int>((g_cpu.sram_mask + 1) >> 10));
    return text;
}

const char* cart_tv_standard_name() { return g_settings.pal ? "PAL" : "NTSC"; }
const char* cart_rom_speed_name() { return (g_mem.map_mode & 0x10) ? "120ns" : "200ns"; }
const char* cart_mapping_name() { return g_mem.hirom ? "HiROM" : "LoROM"; }
const char* cart_game_code() { return g_mem.game_code; }
const char* cart_info_line() { return g_info_line; }

void cart_configure(EmulatedMemory* mem, bool mode25) {
    CoreSettings& s = g_settings;
    g_superfx_config.rom_banks = static_cast<u32>(mem->loaded_size > 0 ? mem->loaded_size : 0) >> 15;
    // Flags left by the previous cartridge go back to the user's options before the header is
    // read; configure_hirom and configure_lorom change them from there.
    s.mouse = s.mouse_option;
    s.superscope = s.superscope_option;
    s.multitap = s.multitap_option;
    s.has_dsp = s.force_dsp1;
    s.has_superfx = s.has_sa1 = s.has_c4 = s.has_sdd1 = s.has_rtc = 0;
    memset(mem->is_ram, 0, sizeof mem->is_ram);
    memset(mem->is_rom, 0, sizeof mem->is_rom);
    g_sram_ptr = mem->sram;
    memset(mem->game_code, 0, sizeof mem->game_code);
    memset(mem->maker, 0, sizeof mem->maker);

    if (mem->hirom)
        configure_hirom(mem, mode25);
    else
        configure_lorom(mem, mode25);

    u32 sum = image_sum(mem);
    mem->rom_crc32 = cart_crc32(mem, mem->rom, static_cast<u32>(mem->loaded_size > 0 ? mem->loaded_size : 0),
                                0xFFFFFFFFu);

    u8 country = mem->rom[(mem->hirom ? kHiRomHeaderBase : kLoRomHeaderBase) + HdrCountry];
    // force_ntsc wins over force_pal, and both win over the header, where country codes 0 and 1
    // count as NTSC.
    if (s.force_ntsc)
        s.pal = 0;
    else
        s.pal = (s.force_pal || country > 1) ? 1 : 0;
    mem->frame_rate = s.pal ? 50 : 60;
    s.frame_time = s.pal ? s.frame_time_pal : s.frame_time_ntsc;

    trim_title(mem);

    if (s.has_superfx) {
        // A SuperFX cartridge gets a fixed 64 KB mask whatever the header says; 16 is the largest
        // code that cart_info_sram_size accepts.
        g_cpu.sram_mask = 0xFFFF;
        mem->sram_size_code = 16;
    } else {
        g_cpu.sram_mask = cart_sram_mask_for(mem->sram_size_code);
    }

    g_spc.clock_multiplier = 21;
    dsp_set_pointer = dsp1_write;
    dsp_get_pointer = dsp1_read;
    s.idle_skip = s.idle_skip_default;

    cart_apply_title_fixes(mem);

    // Unprintable bytes are replaced only after the title fixes have run, because a '?' would
    // change the title they work from.
    replace_printable(mem, mem->title, sizeof mem->title);
    replace_printable(mem, mem->game_code, sizeof mem->game_code);
    replace_printable(mem, mem->maker, sizeof mem->maker);

    // Both tests only choose the text shown below; a bad checksum does not stop the load.
    bool ok = mem->header_checksum + mem->header_complement == 0xFFFF &&
              (sum & 0xFFFF) == static_cast<u32>(mem->header_checksum);
    snprintf(g_info_line, sizeof g_info_line,
             "\"%s\" [%s] %s, %s, Type: %s, Mode: %s, TV: %s, S-RAM: %s, ROMId: %s Company: %2.2s",
             mem->title, ok ? "checksum ok" : "bad checksum", mem->hirom ? "HiROM" : "LoROM",
             cart_info_rom_size(), cart_info_contents(), cart_info_map_mode(), s.pal ? "PAL" : "NTSC",
             cart_info_sram_size(), mem->game_code, mem->maker);
    port_message(3, 0, g_info_line);
}
