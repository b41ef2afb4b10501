// IPS patches: ./<base>.ips applied to the image right after it is read.
#include <cstdio>
#include <cstring>

#include "core/cart_load.h"
#include "core/file_read.h"
#include "core/port.h"

namespace {

constexpr s32 kPatchLimit = 0x600000;
constexpr s32 kEofMarker = 0x454F46;

}  // namespace

int cart_ips_read_number(FILE* file, int n) {
    int value = 0;
    for (int i = 0; i < n; i++) {
        int c = fgetc(file);
        if (c == EOF) return -1;
        value = (value << 8) | c;
    }
    return value;
}

namespace {

// Says which patch was cut, at which record and why; the records before it
// stay applied.
int patch_cut(const char* name, long at, s32 offset, const char* why) {
    char text[600];
    snprintf(text, sizeof text, "IPS patch %.400s was cut\nat byte %ld (image offset 0x%06X):\n%s", name, at,
             static_cast<unsigned>(offset), why);
    port_message(3, kCartPatchCut, text);
    return 0;
}

}  // namespace

int cart_apply_ips_file(EmulatedMemory* mem, FILE* f, const char* name, bool had_header, s32* total) {
    char magic[5];
    if (fread(magic, 1, 5, f) != 5 || memcmp(magic, "PATCH", 5) != 0) return 1;
    const s32 correction = had_header ? 512 : 0;
    static u8 record[0x10000];
    for (;;) {
        const long at = ftell(f);
        s32 offset = cart_ips_read_number(f, 3);
        if (offset < 0) return 1;  // the end of the file ends the patch
        if (offset == kEofMarker) {
            s32 length = cart_ips_read_number(f, 3);
            // A truncation to nothing (or below the copier header) would leave
            // no image at all: ignored.
            if (length >= 0) {
                length -= correction;
                if (length > 0 && length < *total) *total = length;
            }
            return 1;
        }
        s32 n = cart_ips_read_number(f, 2);
        if (n < 0) return patch_cut(name, at, offset, "the file ends inside a record");
        offset -= correction;
        s32 end;
        if (n > 0) {
            end = offset + n;
            // Read whole before anything is written: a record cut short by
            // the end of the file is left out entirely.
            if (fread(record, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
                return patch_cut(name, at, offset + correction, "the file ends inside a record");
            if (end > kPatchLimit) return patch_cut(name, at, offset + correction, "a record reaches past 6 MB");
            // Bytes before the image (a record that starts in the copier
            // header) are dropped; the rest of the record applies.
            const s32 skip = offset < 0 ? -offset : 0;
            if (skip >= n) continue;
            memcpy(mem->rom + offset + skip, record + skip, static_cast<size_t>(n - skip));
        } else {
            s32 run = cart_ips_read_number(f, 2);
            s32 fill = cart_ips_read_number(f, 1);
            if (run < 0 || fill < 0) return patch_cut(name, at, offset + correction, "the file ends inside a record");
            end = offset + run;
            if (end > kPatchLimit) return patch_cut(name, at, offset + correction, "a record reaches past 6 MB");
            const s32 skip = offset < 0 ? -offset : 0;
            if (skip >= run) continue;
            memset(mem->rom + offset + skip, fill, static_cast<size_t>(run - skip));
        }
        if (*total < end) *total = end;
    }
}

void cart_apply_ips(EmulatedMemory* mem, const char*, bool had_header, s32* total) {
    const char* name = port_rom_file_name(".ips");
    FILE* f = file_open_regular(name);
    if (!f) return;
    char copy[512];
    snprintf(copy, sizeof copy, "%s", name);
    cart_apply_ips_file(mem, f, copy, had_header, total);
    fclose(f);
}
