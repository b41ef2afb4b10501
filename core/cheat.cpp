/*
 * Keeps the list of active cheats in g_cheats, moves it to and from a file of fixed-size records,
 * and writes cheat values into emulated memory. Applying a cheat first records the byte it
 * replaces, and removing it writes that byte back, so the two depend on the saved_valid flag of
 * each entry. The three decoders turn printed codes into an address and value for the caller to
 * pass on; they do not touch the list. A separate memory search starts with cheat_search_start,
 * which takes a snapshot, then narrows the candidates with each compare call and lists the
 * survivors.
 */
#include "core/cheat.h"
#include "core/file_read.h"

#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/memory.h"
#include "core/state.h"

CheatList g_cheats;

namespace {

// Set by cheat_init from g_mem. The search reads live memory through these copies, so they must be
// taken again if the g_mem pointers change.
u8* g_search_wram;
u8* g_search_sram;
u8* g_search_image;

// Where a cheat's byte lives: a host base of the read table (ROM and RAM
// alike, so cheats can patch ROM), else null and the bus is used.
u8* host_byte(u32 address) {
    u8* base = g_mem.read[block_of(address)];
    return is_region(base) ? nullptr : base + a16_of(address);
}

// Goes through the read table, not the bus, whenever the block has a host base, because a bus
// write would not change ROM.
void put_byte(u8 value, u32 address) {
    if (u8* p = host_byte(address))
        *p = value;
    else
        bus_write_byte(value, address);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must have checked the digits: hex_digit's -1 would turn into all one bits here. Up to
// 8 digits fit.
u32 hex_value(const char* text, u32 n) {
    u32 v = 0;
    for (u32 i = 0; i < n; i++) v = v << 4 | static_cast<u32>(hex_digit(text[i]));
    return v;
}

}  // namespace

// The list is emptied before the file is opened, so a failed load leaves no cheats. Bytes already
// written to memory by the old entries are not restored here. An incomplete record at the end is
// ignored and the load still returns 1.
int cheat_file_load(const char* path) {
    g_cheats.count = 0;
    FILE* f = path ? file_open_regular(path) : nullptr;
    if (!f) return 0;
    u8 record[kCheatRecordBytes];
    while (g_cheats.count < kCheatMax && fread(record, 1, sizeof record, f) == sizeof record) {
        CheatEntry& e = g_cheats.entries[g_cheats.count++];
        // The file flag is inverted: a clear bit means enabled.
        e.enabled = (record[0] & CheatFileDisabled) ? 0 : 1;
        e.saved_valid = (record[0] & CheatFileSavedValid) ? 1 : 0;
        e.value = record[1];
        e.address = static_cast<u32>(record[2]) | static_cast<u32>(record[3]) << 8 | static_cast<u32>(record[4]) << 16;
        e.saved_byte = record[5];
        memcpy(e.name, record + 8, kCheatNameChars);
        e.name[kCheatNameChars] = 0;
    }
    fclose(f);
    return 1;
}

int cheat_file_save(const char* path) {
    if (g_cheats.count == 0) {
        // An empty list is stored as no file at all, and a file that was already absent still
        // counts as success.
        remove(path);
        return 1;
    }
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    for (u32 i = 0; i < g_cheats.count; i++) {
        const CheatEntry& e = g_cheats.entries[i];
        u8 record[kCheatRecordBytes] = {};
        record[0] = static_cast<u8>((e.enabled ? 0 : CheatFileDisabled) | (e.saved_valid ? CheatFileSavedValid : 0));
        record[1] = e.value;
        record[2] = static_cast<u8>(e.address);
        record[3] = static_cast<u8>(e.address >> 8);
        record[4] = static_cast<u8>(e.address >> 16);
        record[5] = e.saved_byte;
        // Only the first record carries these two marker bytes; cheat_file_load does not check
        // them.
        if (i == 0) {
            record[6] = 0xFE;
            record[7] = 0xFC;
        }
        // 19 characters and a zero.
        size_t n = strnlen(e.name, kCheatNameChars - 1);
        memcpy(record + 8, e.name, n);
        if (fwrite(record, 1, sizeof record, f) != sizeof record) {
            fclose(f);
            return 0;
        }
    }
    // Buffered data may reach the disk only on close, so a failure here also means the save
    // failed.
    return fclose(f) == 0 ? 1 : 0;
}

u8* cheat_init() {
    g_search_wram = g_mem.work_ram;
    g_search_image = g_mem.register_image;
    g_search_sram = g_mem.sram;
    return g_mem.register_image;
}

void cheat_apply(u32 index) {
    if (index >= g_cheats.count) return;
    CheatEntry& e = g_cheats.entries[index];
    const u32 address = e.address & 0xFFFFFF;
    // Saved on the first application only. If memory holds 05 and the cheat writes 63, a second
    // pass would otherwise save 63 and the original 05 would be lost.
    if (!e.saved_valid) e.saved_byte = bus_read_byte(address);
    put_byte(e.value, address);
    e.saved_valid = 1;
}

void cheat_remove(u32 index) {
    if (index >= g_cheats.count) return;
    const CheatEntry& e = g_cheats.entries[index];
    if (e.saved_valid) put_byte(e.saved_byte, e.address & 0xFFFFFF);
}

// The enabled flags stay set, so cheat_apply_all can put the same cheats back afterwards.
void cheat_remove_all() {
    for (u32 i = 0; i < g_cheats.count; i++)
        if (g_cheats.entries[i].enabled) cheat_remove(i);
}

void cheat_apply_all() {
    if (!g_settings.cheats_on) return;
    for (u32 i = 0; i < g_cheats.count; i++)
        if (g_cheats.entries[i].enabled) cheat_apply(i);
}

// The new entry is marked enabled, but its value is not written until it is applied. Without
// save_now, the original byte is fetched by the first cheat_apply.
int cheat_add(u32 address, u8 value, bool save_now) {
    if (g_cheats.count >= kCheatMax) return 0;
    CheatEntry& e = g_cheats.entries[g_cheats.count++];
    memset(&e, 0, sizeof e);
    e.address = address & 0xFFFFFF;
    e.value = value;
    e.enabled = 1;
    if (save_now) {
        e.saved_byte = bus_read_byte(e.address);
        e.saved_valid = 1;
    }
    return 1;
}

void cheat_enable(u32 index) {
    if (index >= g_cheats.count || g_cheats.entries[index].enabled) return;
    g_cheats.entries[index].enabled = 1;
    cheat_apply(index);
}

void cheat_disable(u32 index) {
    if (index >= g_cheats.count || !g_cheats.entries[index].enabled) return;
    cheat_remove(index);
    g_cheats.entries[index].enabled = 0;
}

void cheat_delete(u32 index) {
    if (index >= g_cheats.count) return;
    if (g_cheats.entries[index].enabled) cheat_remove(index);
    memmove(&g_cheats.entries[index], &g_cheats.entries[index + 1],
            (g_cheats.count - index - 1) * sizeof(CheatEntry));
    // One entry fewer: the others stay.
    g_cheats.count -= 1;
}

void cheat_delete_all() {
    cheat_remove_all();
    g_cheats.count = 0;
}

// The terminating zero is not a hex digit, so a text shorter than n gives 0 without reading past
// its end.
int cheat_is_hex(const char* text, u32 n) {
    for (u32 i = 0; i < n; i++)
        if (hex_digit(text[i]) < 0) return 0;
    return 1;
}

const char* cheat_decode_game_genie(const char* code, u32* address, u8* value) {
    if (strlen(code) != 9 || code[4] != '-') return "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.";
    static const char kAlphabet[] = "DF4709156BC8A23E";
    u32 number = 0;
    for (int i = 0; i < 9; i++) {
        if (i == 4) continue;
        if (hex_digit(code[i]) < 0) return "Invalid hex-character in Game Genie(tm) code";
        char upper = code[i] >= 'a' ? static_cast<char>(code[i] - 'a' + 'A') : code[i];
        // The digit's value is its position in the alphabet, so D is 0 and F is 1. The hex check
        // above guarantees that strchr finds it.
        number = number << 4 | static_cast<u32>(strchr(kAlphabet, upper) - kAlphabet);
    }
    *value = static_cast<u8>(number >> 24);
    // The device's bit order: code bits ijklqrst opabcduv wxefghmn hold the
    // address abcdefgh ijklmnop qrstuvwx.
    static const u8 kTarget[24] = {
        // code bit 23..0 -> address bit
        15, 14, 13, 12, 7, 6, 5, 4, 9, 8, 23, 22, 21, 20, 3, 2, 1, 0, 19, 18, 17, 16, 11, 10,
    };
    // For example DFFD-DDDD gives the number 01100000: the value is 01, and code bit 20 goes to
    // address bit 12, giving address 001000.
    u32 a = 0;
    for (int i = 0; i < 24; i++)
        if (number & (1u << (23 - i))) a |= 1u << kTarget[i];
    *address = a;
    return nullptr;
}

const char* cheat_decode_action_replay(const char* code, u32* address, u8* value) {
    if (strlen(code) != 8 || !cheat_is_hex(code, 8))
        return "Invalid Pro Action Replay code - should be 8 hex digits in length.";
    // Six address digits, then two value digits: 7E001205 means value 05 at 7E0012.
    u32 number = hex_value(code, 8);
    *address = number >> 8;
    *value = static_cast<u8>(number);
    return nullptr;
}

const char* cheat_decode_gold_finger(const char* code, u32* address, bool* sram, u8* count, u8 bytes[3]) {
    if (strlen(code) != 14) return "Invalid Gold Finger code should be 14 hex digits in length.";
    if (!cheat_is_hex(code, 5)) return "Invalid Gold Finger code.";
    *address = hex_value(code, 5);
    u8 n = 0;
    // Up to three bytes follow the five address digits, ending at the first pair that is not hex.
    // With A9FFXX the count is 2.
    for (u32 i = 0; i < 3 && cheat_is_hex(code + 5 + 2 * i, 2); i++) bytes[n++] = static_cast<u8>(hex_value(code + 5 + 2 * i, 2));
    if (n == 0) return "Invalid Gold Finger code.";
    *count = n;
    *sram = code[13] == '1';
    return nullptr;
}

// ---- Search ------------------------------------------------------------------

namespace {

struct SearchArea {
    const char* format;
    u32 size;
    u8* snapshot;
    u8* alive;  // one byte per address: still a candidate
};

constexpr u32 kIramOffset = 0x3000;
constexpr u32 kIramSize = 0x800;

// Allocated by the first search only: nothing in the program searches.
SearchArea g_areas[3] = {
    {"WRAM: %05x: %02x\n", 0, nullptr, nullptr},
    {"SRAM: %04x: %02x\n", 0, nullptr, nullptr},
    {"IRAM: %05x: %02x\n", 0, nullptr, nullptr},
};
const u32 kAreaRoom[3] = {kWorkRamSize, kSramSize, kIramSize};

u8* area_memory(u32 n) {
    if (n == 0) return g_search_wram;
    if (n == 1) return g_search_sram;
    return g_search_image ? g_search_image + kIramOffset : nullptr;
}

u32 read_value(const u8* p, u32 size, bool is_signed) {
    u32 v = 0;
    for (u32 i = 0; i < size; i++) v |= static_cast<u32>(p[i]) << (8 * i);
    // Extends the sign to 32 bits: a single byte FE becomes FFFFFFFE. Size 4 is excluded because
    // it needs no extension and a shift by 32 is undefined.
    if (is_signed && size < 4 && (v >> (8 * size - 1)) & 1) v |= ~0u << (8 * size);
    return v;
}

// Both sides are widened to 64 bits so one comparison serves both cases: FFFFFFFE is -2 when
// signed, but 4294967294 when unsigned.
bool compare(u8 kind, u32 a, u32 b, bool is_signed) {
    const s64 x = is_signed ? static_cast<s64>(static_cast<s32>(a)) : static_cast<s64>(a);
    const s64 y = is_signed ? static_cast<s64>(static_cast<s32>(b)) : static_cast<s64>(b);
    switch (kind) {
    case CheatLess: return x < y;
    case CheatGreater: return x > y;
    case CheatLessOrEqual: return x <= y;
    case CheatGreaterOrEqual: return x >= y;
    case CheatEqual: return x == y;
    default: return x != y;
    }
}

void filter(u8 kind, u32 size, bool is_signed, bool against_value, u32 value) {
    if (size < 1) size = 1;
    if (size > 4) size = 4;
    for (u32 n = 0; n < 3; n++) {
        SearchArea& a = g_areas[n];
        const u8* now = area_memory(n);
        for (u32 i = 0; i < a.size; i++) {
            if (!a.alive[i]) continue;
            // A value that would run past the end of the area is dropped for good. In an area of
            // 800 bytes (hex), a two-byte compare removes address 7FF, even for later one-byte
            // compares.
            if (!now || i + size > a.size) {
                a.alive[i] = 0;
                continue;
            }
            u32 current = read_value(now + i, size, is_signed);
            // The snapshot is not refreshed by filtering, so successive compares all refer to the
            // memory as it was at cheat_search_start.
            u32 other = against_value ? value : read_value(a.snapshot + i, size, is_signed);
            if (!compare(kind, current, other, is_signed)) a.alive[i] = 0;
        }
    }
}

}  // namespace

void cheat_search_start() {
    cheat_init();
    for (u32 n = 0; n < 3; n++) {
        SearchArea& a = g_areas[n];
        // The buffers are allocated at full capacity once and reused by later searches; a.size
        // sets how much of them counts this time.
        if (!a.snapshot) a.snapshot = static_cast<u8*>(calloc(kAreaRoom[n], 1));
        if (!a.alive) a.alive = static_cast<u8*>(calloc(kAreaRoom[n], 1));
        a.size = n == 1 ? (g_search_sram ? cart_sram_length() : 0) : kAreaRoom[n];
        if (a.size > kAreaRoom[n]) a.size = kAreaRoom[n];
        const u8* now = a.snapshot && a.alive ? area_memory(n) : nullptr;
        // A failed allocation turns the area off, since the loops over it then run zero times.
        if (!a.snapshot || !a.alive) a.size = 0;
        if (!a.size) continue;
        if (now) memcpy(a.snapshot, now, a.size);
        memset(a.alive, now ? 1 : 0, a.size);
    }
}

void cheat_search_compare(u8 kind, u32 size, bool is_signed) { filter(kind, size, is_signed, false, 0); }

// The value is compared as given, so a signed search for a negative number needs it already
// extended to 32 bits.
void cheat_search_compare_value(u8 kind, u32 size, bool is_signed, u32 value) {
    filter(kind, size, is_signed, true, value);
}

// Shows the current byte, not the snapshot, at an offset from the start of its area. A null out
// only counts the candidates.
u32 cheat_search_print(FILE* out) {
    u32 found = 0;
    for (u32 n = 0; n < 3; n++) {
        const SearchArea& a = g_areas[n];
        const u8* now = area_memory(n);
        if (!now) continue;
        for (u32 i = 0; i < a.size; i++)
            if (a.alive[i]) {
                if (out) fprintf(out, a.format, i, now[i]);
                found++;
            }
    }
    return found;
}
