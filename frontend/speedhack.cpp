/*
 * Finds the running game's line in snesadvance.dat by its CRC and writes that line's patches into
 * the loaded image. The whole file is read into memory and walked line by line, with the text
 * before the first bar taken as a hexadecimal key. The first matching line ends the search. Its
 * comma-separated patches are parsed one by one, and those that are malformed or out of range are
 * skipped.
 */
#include "frontend/speedhack.h"
#include "core/file_read.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "core/state.h"
#include "frontend/options.h"

// In milliseconds; 0 skips the pause.
u32 speedhack_pause_ms = 2000;

namespace {

// The file is small text; anything larger is not ours.
constexpr long kSpeedHackFileMax = 16l << 20;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "address=value" in hexadecimal; 0 when the token does not parse.
int parse_patch(const char* token, unsigned long* address, unsigned long* value) {
    char* end = nullptr;
    *address = strtoul(token, &end, 16);
    // The address needs at least one digit and must be followed directly by '='. "1A2B=42" gives
    // 0x1A2B and 0x42, and text after the value's digits is ignored.
    if (end == token || *end != '=') return 0;
    const char* v = end + 1;
    *value = strtoul(v, &end, 16);
    return end != v;
}

// Two forms are accepted: 42 writes one byte, and 42xx writes 0x42 and then xx, so 42DB puts 0x42
// and 0xDB at address and address + 1. Other values change nothing.
void apply_patch(unsigned long address, unsigned long value) {
    u8* rom = g_mem.rom;
    unsigned long size = g_mem.loaded_size > 0 ? static_cast<unsigned long>(g_mem.loaded_size) : 0;
    if (!rom) return;
    if (value == 0x42) {
        if (address < size) rom[address] = 0x42;
    } else if ((value & ~0xFFul) == 0x4200) {
        // Both tests are needed: for the largest address, address + 1 wraps to 0 and would pass on
        // its own.
        if (address < size && address + 1 < size) {
            rom[address] = 0x42;
            rom[address + 1] = static_cast<u8>(value);
        }
    }
}

char* read_whole_file(const char* path, long* size) {
    FILE* f = file_open_regular(path);
    if (!f) return nullptr;
    char* data = nullptr;
    long n = -1;
    if (fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (n >= 0 && n <= kSpeedHackFileMax && fseek(f, 0, SEEK_SET) == 0) {
        // The extra byte holds the terminating zero set below.
        data = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
        if (data && fread(data, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            free(data);
            data = nullptr;
        }
        if (data) data[n] = 0;
    }
    fclose(f);
    *size = n;
    return data;
}

// Applies the patches after the key's '|'; 1 at the carriage return, 0 at
// the end of the file.
int apply_line(const char* p, const char* end) {
    for (;;) {
        const char* start = p;
        while (p < end && *p != ',' && *p != '\r') {
            // A further bar restarts the token, so in "name|1A2B=42" only the part after the bar
            // is parsed.
            if (*p == '|') start = p + 1;
            p++;
        }
        // A token that runs into the end of the file is dropped, not applied; patches before it on
        // the line stay in place.
        if (p >= end) return 0;
        char token[256];
        size_t n = static_cast<size_t>(p - start);
        if (n > 255) n = 255;
        memcpy(token, start, n);
        token[n] = 0;
        unsigned long address, value;
        if (parse_patch(token, &address, &value)) apply_patch(address, value);
        // Only '\r' ends the list, so the file needs lines ending in "\r\n".
        if (*p == '\r') return 1;
        p++;  // past the ','
    }
}

}  // namespace

int port_load_speed_hacks(u32 crc) {
    char path[1024];
    int len = snprintf(path, sizeof path, "%s/snesadvance.dat", start_dir);
    if (len < 0 || static_cast<size_t>(len) >= sizeof path) return 0;
    long size = 0;
    char* data = read_whole_file(path, &size);
    if (!data) return 0;
    const char* end = data + size;
    const char* line = data;
    int result = 0;
    for (;;) {
        const char* bar = static_cast<const char*>(memchr(line, '|', static_cast<size_t>(end - line)));
        if (!bar) break;
        u32 key = 0;
        for (const char* c = line; c < bar; c++) {
            int d = hex_digit(*c);
            // Characters that are not hex digits are skipped, so "1A-2B" reads as 0x1A2B. Of more
            // than eight digits, the last eight remain.
            if (d >= 0) key = key << 4 | static_cast<u32>(d);
        }
        if (key == crc) {
            port_loading_line("Loading speed hacks...");
            if (speedhack_pause_ms) {
                // Splits the milliseconds: 1500 becomes 1 second and 500000000 nanoseconds.
                timespec pause = {static_cast<time_t>(speedhack_pause_ms / 1000),
                                  static_cast<long>(speedhack_pause_ms % 1000) * 1000000l};
                nanosleep(&pause, nullptr);
            }
            result = apply_line(bar + 1, end);
            break;
        }
        const char* nl = static_cast<const char*>(memchr(bar, '\n', static_cast<size_t>(end - bar)));
        if (!nl) break;
        line = nl + 1;
    }
    free(data);
    return result;
}
