// Per-title adjustments applied after every cartridge configuration: timing,
// port devices, idle-loop skipping, Super FX slicing, map patches, a few
// guarded image patches, the SA-1 wake addresses and the option bytes.
#include <cstring>
#include <initializer_list>

#include "chips/dsp.h"
#include "chips/dsp2.h"
#include "chips/sa1.h"
#include "core/flavour.h"
#include "core/cart_load.h"
#include "sound/spc.h"

namespace {

// Lets the matchers below take just a string, so they can be handed to any_of as plain functions.
// It is null until cart_apply_title_fixes sets it, so none of them may run earlier.
const EmulatedMemory* g_m;

// Exact comparison: case, spaces and punctuation all count, so "ALIEN vs. PREDATOR" and "ALIENS
// vs. PREDATOR" are different titles here.
bool title_is(const char* t) { return strcmp(g_m->title, t) == 0; }
bool title_starts(const char* t) { return strncmp(g_m->title, t, strlen(t)) == 0; }
bool code_is(const char* c) { return strcmp(g_m->game_code, c) == 0; }
bool code_starts(const char* c) { return strncmp(g_m->game_code, c, strlen(c)) == 0; }

// Stops at the first string that f accepts; an empty list gives false. Null entries are passed on
// to f, which has to cope with them as the lambda in set_sa1_wake does.
template <typename F>
bool any_of(std::initializer_list<const char*> list, F f) {
    for (const char* s : list)
        if (f(s)) return true;
    return false;
}

bool titles(std::initializer_list<const char*> list) { return any_of(list, title_is); }

u8* const kNoAddress = nullptr;

// Points the 4 KB read blocks of one bank, from lo up to but not including hi, at the image from
// offset. The stored pointer is biased by -lo so that adding the 16-bit address lands on the right
// byte: with lo 0x5000 and offset 0x305000 the entry is rom + 0x300000, and address 0x5000 reaches
// rom + 0x305000. The write table is left alone.
void map_image_host(EmulatedMemory* m, u32 bank, u32 lo, u32 hi, u32 offset, u8 ram) {
    u8* base = m->rom + offset - lo;
    for (u32 a = lo; a < hi; a += 0x1000) {
        u32 b = (bank << 4) | (a >> 12);
        m->read[b] = base;
        m->is_ram[b] = ram;
        m->is_rom[b] = 0;
    }
}

void set_multiplier(s32 m) { g_spc.clock_multiplier = m; }

// One row covers up to two game codes sharing the same addresses; an omitted second code is null.
// For the first count entries, bwram picks save RAM or the register image as the base for the
// matching offset.
struct Sa1Wake {
    const char* codes[2];
    bool bwram[2];
    u32 offset[2];
    int count;
};

const Sa1Wake kSa1Wakes[] = {
    {{"ZBPJ"}, {false}, {0x304A}, 1},
    {{"AEVJ"}, {false}, {0x3000}, 1},
    {{"AZIJ"}, {false}, {0x3020}, 1},
    {{"ZX3J"}, {false}, {0x30C4}, 1},
    {{"AARJ"}, {true, true}, {0x0C64, 0x0C66}, 2},
    {{"A23J"}, {true, true}, {0x0C06, 0x0C08}, 2},
    {{"AIIJ"}, {true, true}, {0x1002, 0x1004}, 2},
    {{"AFJJ", "AFJE"}, {true}, {0x72A4}, 1},
    {{"AKFJ", "AKFE"}, {false, false}, {0x300A, 0x300E}, 2},
    {{"ARWJ", "ARWE"}, {false}, {0x3000}, 1},
    {{"AVRJ"}, {false}, {0x3024}, 1},
    {{"AO3J", "AONJ"}, {false}, {0x37B4}, 1},
    {{"AEPE", "A3GE"}, {false}, {0x3102}, 1},
    {{"A4RE"}, {false}, {0x3000}, 1},
    {{"ASYJ"}, {true, true}, {0x7FFE, 0x7FFC}, 2},
    {{"AHJJ"}, {true, true}, {0x0806, 0x0808}, 2},
};

// Both addresses are cleared first so that none survives from an earlier cartridge, and a row with
// count 1 leaves the second one null. For code "AARJ" the result is sram + 0x0C64 and sram +
// 0x0C66. The pointers are computed once, so both buffers must already be allocated and must not
// move afterwards.
void set_sa1_wake(EmulatedMemory* m) {
    g_sa1.wait_addr[0] = g_sa1.wait_addr[1] = kNoAddress;
    for (const Sa1Wake& w : kSa1Wakes) {
        // The null test has to come before code_is, because strcmp cannot take a null string.
        if (!any_of({w.codes[0], w.codes[1]}, [](const char* c) { return c && code_is(c); })) continue;
        for (int i = 0; i < w.count; i++)
            g_sa1.wait_addr[i] = (w.bwram[i] ? m->sram : m->register_image) + w.offset[i];
    }
}

// A single-byte change, made only where the image still holds the before value. Longer changes use
// one row per byte, each checked separately.
struct BytePatch {
    const char* title;
    u32 offset;
    u8 before, after;
};

const BytePatch kPatches[] = {
    {"LOVE QUEST", 0x1385EC, 0xD0, 0xEA},           {"LOVE QUEST", 0x1385ED, 0xB2, 0xEA},
    {"NANGOKUSYONEN PAPUWA", 0x1F0D1, 0xA0, 0x6B},  {"Tetsuwan Atom", 0xE24C5, 0x90, 0xEA},
    {"Tetsuwan Atom", 0xE24C6, 0xF3, 0xEA},         {"SFC ODA NOBUNAGA", 0x7497, 0x80, 0xEA},
    {"SFC ODA NOBUNAGA", 0x7498, 0xD5, 0xEA},       {"Super Batter Up", 0x27AE0, 0xD0, 0xEA},
    {"Super Batter Up", 0x27AE1, 0xFA, 0xEA},       {"SUPER PRO. BASE BALL2", 0x1E4, 0x50, 0xEA},
    {"SUPER PRO. BASE BALL2", 0x1E5, 0xFB, 0xEA},
};

}  // namespace

// Expects the header fields, memory map and loaded image to be in place, since it matches on the
// former and edits the latter two. The values reset at the top and the line timing are recomputed
// on each call, whereas compat_options, the sound clock multiplier and idle_skip are written only
// on a match and otherwise keep what they held on entry. Later blocks override earlier ones, so
// their order matters.
void cart_apply_title_fixes(EmulatedMemory* m) {
    g_m = m;
    CoreSettings& s = g_settings;
    g_dsp2_selected = 0;
    // Only the high four bits of the cartridge type count: 0x55 >> 4 is 5, which sets the flag.
    s.has_rtc = (m->cart_type >> 4) == 5 ? 1 : 0;
    g_cpu.nmi_delay = 4;
    s.fx_slice_exempt = s.fx_sliced = s.keep_timer_irq = 0;

    // Replaces the handler pointers themselves, so native_use_cartridge_dsp has to run after this
    // for the native core to see the change.
    if (title_starts("DUNGEON MASTER")) {
        g_dsp2_selected = 1;
        dsp_set_pointer = dsp2_write;
        dsp_get_pointer = dsp2_read;
    }
    if (title_starts("THE FLINTSTONES TTOSM")) compat_options[10] = 1;
    if (title_starts("SUPER MARIO KART") || title_starts("F-ZERO")) compat_options[11] = 1;
    if (title_is("CACOMA KNIGHT")) g_cpu.nmi_delay = 25;
    if (titles({"TETRIS&Dr.MARIO", "JIGSAW PARTY", "SUPER PICROSS", "KIRBY NO KIRA KIZZU", "BLOCK"}) ||
        title_starts("SUPER BOMBLISS") || code_is("ABOJ"))
        s.multitap = s.superscope = s.mouse = 0;
    if (titles({"EARTHWORM JIM 2", "PRIMAL RAGE", "CLAY FIGHTER", "ClayFighter 2", "WEAPONLORD"}) ||
        title_starts("MADDEN") || title_starts("NHL"))
        s.idle_skip = 0;
    if (code_is("CQ  ") || code_starts("JG") || title_is("GAIA GENSOUKI 1 JPN")) set_multiplier(13);
    // Comes after the test that sets 13, so a cartridge matching both ends up with 15.
    if (code_is("AVCJ") || any_of({"ARF", "ATV", "AQT", "E9 ", "APR", "A4B", "Y7 ", "Y9 ", "APB"}, code_starts) ||
        title_starts("ACTRAISER") || title_starts("ActRaiser") ||
        titles({"SOULBLAZER - 1 USA", "SOULBLADER - 1"}) || title_starts("SOULBLAZER 1") ||
        title_is("SLAP STICK 1 JPN") || title_starts("Parlor") || title_is("HEIWA PARLOR!MINI8") ||
        (title_starts("SANKYO Fever! \xCC\xA8\xB0\xCA\xDE\xB0!") && strcmp(m->maker, "A0") == 0) ||
        titles({"DARK KINGDOM", "ZAN3 SFC", "HIOUDEN", "\xC3\xDD\xBC\xC9\xB3\xC0", "FORTUNE QUEST",
                "FISHING TO BASSING"}) ||
        title_starts("TOKYODOME '95BATTLE 7") || title_is("OHMONO BLACKBASS"))
        set_multiplier(15);
    if (title_is("BATMAN--REVENGE JOKER")) {
        m->hirom = 0;
        m->lorom = 1;
        cart_map_layout(m, LayoutLoRom);
    }
    if (titles({"STAR FOX", "STAR WING"})) s.fx_slice_exempt = s.fx_sliced = 1;
    if (titles({"FX SKIING NINTENDO 96", "DIRT RACER", "Stunt Race FX"})) s.fx_sliced = 1;
    if (titles({"RADICAL DREAMERS", "TREASURE CONFLIX"})) {
        // Each bank shows its own 64 KB of the image: bank 0x71 starts at offset 0x210000.
        for (u32 b = 0x70; b <= 0x77; b++) map_image_host(m, b, 0, 0x10000, 0x200000 + (b - 0x70) * 0x10000, 1);
        // Block 5 of banks 0x00-0x3F and 0x80-0xBF all show the same 4 KB at image offset
        // 0x305000.
        for (u32 b = 0; b <= 0x3F; b++) {
            map_image_host(m, b, 0x5000, 0x6000, 0x305000, 1);
            map_image_host(m, b | 0x80, 0x5000, 0x6000, 0x305000, 1);
        }
        cart_protect_rom_blocks(m);
    }

    // Rebuilt from the percentage each time, so a title's override does not carry over to the next
    // cartridge. Integer division rounds down: 90 percent gives 1231.
    s.cycles_per_line = s.cycle_percent * 1368 / 100;
    if (titles({"SFX SUPERBUTOUDEN2", "ALIEN vs. PREDATOR", "STONE PROTECTORS", "SUPER BATTLETANK 2"}))
        s.cycles_per_line = 1778;
    // Overrides guarded by this yield to a percentage other than 100; the unguarded ones replace
    // the scaled value regardless.
    const bool full_speed = s.cycle_percent == 100;
    if (code_is("ASRJ") && full_speed) s.cycles_per_line = 1299;
    if (code_starts("A3R") || code_starts("AJE")) s.cycles_per_line = 1409;
    if (code_starts("A3M") && full_speed) s.cycles_per_line = 1504;
    if (title_is("\xBD\xDA\xB2\xD4\xB0\xBD\xDE") && full_speed) s.cycles_per_line = 1381;
    if (titles({"WILD TRAX", "YOSSY'S ISLAND", "YOSHI'S ISLAND"})) g_cpu.deinterleave_tried = 1;
    if (code_starts("A9D") && full_speed) s.cycles_per_line = 1504;
    if (title_is("DAFFY DUCK: MARV MISS")) s.keep_timer_irq = 1;
    // Must follow every override of cycles_per_line to keep blanking at the same fraction of the
    // line. For 1299 cycles it gives 972.
    s.hblank_start = (s.cycles_per_line * 256) / 342;

    // With kFastBuild set, the wait addresses are left untouched.
    if (!kFastBuild) set_sa1_wake(m);
    if (title_is("SFX \xC5\xB2\xC4\xB6\xDE\xDD\xC0\xDE\xD1\xD3\xC9\xB6\xDE\xC0\xD8 1")) {
        g_cart_scratch[0x0B18] = 0x4C;
        g_cart_scratch[0x0B19] = 0x4B;
        g_cart_scratch[0x0B1A] = 0xEA;
    }
    if (titles({"GOGO ACKMAN3", "HOME ALONE"})) {
        for (u32 b = 0; b <= 0x3F; b++)
            for (u32 bank : {b, b | 0x80})
                for (u32 a = 0x6000; a < 0x8000; a += 0x1000) {
                    // The bank forms the upper eight bits and the 4 KB page the lower four: bank
                    // 0x80 at 0x7000 is block 0x807.
                    u32 blk = (bank << 4) | (a >> 12);
                    m->read[blk] = m->sram;
                    m->is_ram[blk] = 1;
                    m->is_rom[blk] = 0;
                }
        cart_protect_rom_blocks(m);
    }
    if (title_starts("SWORD WORLD SFC") || title_is("SFC \xB6\xD2\xDD\xD7\xB2\xC0\xDE\xB0")) {
        set_multiplier(15);
        compat_options[0] = 1;
    }
    if (title_starts("SHIEN THE BLADE CHASE")) compat_options[4] = 1;
    if (title_is("\xBA\xDE\xBC\xDE\xD7 \xB6\xB2\xBC\xDE\xAD\xB3\xC0\xDE\xB2\xB9\xAF\xBE\xDD")) compat_options[0] = 1;
    if (title_is("ALIENS vs. PREDATOR")) compat_options[2] = 1;
    // Covers the upper half of bank 0x40. The -0x8000 bias makes address 0x8000 read the first
    // byte of the image.
    if (titles({"demon's blazon", "demon's crest", "ROCKMAN X", "MEGAMAN X"}))
        for (u32 a = 0x8000; a < 0x10000; a += 0x1000) m->read[(0x40 << 4) | (a >> 12)] = m->rom - 0x8000;
    if (titles({"\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0", "\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0 2",
                "ZENKI TENCHIMEIDOU", "GANBA LEAGUE"}))
        compat_options[3] = 1;
    if (title_is("HITOMI3")) {
        m->sram_size_code = 1;
        // Limits save RAM offsets to 2048 bytes.
        g_cpu.sram_mask = 0x7FF;
    }
    if (title_is("goemon 4")) compat_options[CompatSramFill] = 0;
    if (title_is("PACHISLO \xB9\xDD\xB7\xAD\xB3")) compat_options[5] = 1;
    if (title_is("DRAGON KNIGHT 4")) {
        // Blocks 0x700 to 0x7DF are banks 0x70 to 0x7D; the loop stops short of bank 0x7E, where
        // work RAM begins. The entries are region codes, not pointers, which is_region tells apart
        // by their small value.
        for (u32 blk = 0x700; blk < 0x7E0; blk++) {
            m->read[blk] = region_entry(RegionLoRomSram);
            m->is_ram[blk] = 1;
            m->is_rom[blk] = 0;
        }
        cart_protect_rom_blocks(m);
    }
    if (title_starts("LETs PACHINKO(")) {
        set_multiplier(15);
        // A region forced in the settings wins; otherwise the rate, frame time and pal flag change
        // together so that they agree.
        if (!s.force_ntsc && !s.force_pal) {
            m->frame_rate = 60;
            s.frame_time = s.frame_time_ntsc;
            s.pal = 0;
        }
    }
    // The size test comes before the read, so an image too short for a patch is never indexed past
    // its end. Since before and after differ in every row, running this again on a patched image
    // changes nothing.
    for (const BytePatch& p : kPatches)
        if (title_is(p.title) && p.offset < static_cast<u32>(m->loaded_size) && m->rom[p.offset] == p.before)
            m->rom[p.offset] = p.after;
}
