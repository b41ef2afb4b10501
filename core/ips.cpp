// IPS patches: ./<base>.ips applied to the image right after it is read.
#include <cstring>

#include "core/cart_load.h"
#include "core/port.h"

namespace {

constexpr s32 kPatchLimit = 0x600000;
constexpr s32 kEofMarker = 0x454F46;

// Drops n bytes of record data; false when the file ends first.
bool skip_bytes(FILE* f, s32 n) {
    u8 scratch[256];
    while (n > 0) {
        size_t chunk = n > 256 ? 256 : static_cast<size_t>(n);
        if (fread(scratch, 1, chunk, f) != chunk) return false;
        n -= static_cast<s32>(chunk);
    }
    return true;
}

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

void cart_apply_ips_file(EmulatedMemory* mem, FILE* f, bool had_header, s32* total) {
    char magic[5];
    if (fread(magic, 1, 5, f) != 5 || memcmp(magic, "PATCH", 5) != 0) return;
    const s32 correction = had_header ? 512 : 0;
    for (;;) {
        s32 offset = cart_ips_read_number(f, 3);
        if (offset < 0) return;
        if (offset == kEofMarker) {
            s32 length = cart_ips_read_number(f, 3);
            // A truncation to nothing (or below the copier header) would leave
            // no image at all: ignored.
            if (length >= 0) {
                length -= correction;
                if (length > 0 && length < *total) *total = length;
            }
            return;
        }
        s32 n = cart_ips_read_number(f, 2);
        if (n < 0) return;
        offset -= correction;
        s32 end;
        if (n > 0) {
            end = offset + n;
            if (end > kPatchLimit) return;
            if (offset < 0) {
                // Made for an image with a header that this one lacks: the
                // bytes lie before the image and are dropped.
                if (!skip_bytes(f, n)) return;
                continue;
            }
            if (fread(mem->rom + offset, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return;
        } else {
            s32 run = cart_ips_read_number(f, 2);
            s32 fill = cart_ips_read_number(f, 1);
            if (run < 0 || fill < 0) return;
            end = offset + run;
            if (end > kPatchLimit) return;
            if (offset < 0) continue;
            memset(mem->rom + offset, fill, static_cast<size_t>(run));
        }
        if (*total < end) *total = end;
    }
}

void cart_apply_ips(EmulatedMemory* mem, const char*, bool had_header, s32* total) {
    FILE* f = fopen(port_rom_file_name(".ips"), "rb");
    if (!f) return;
    cart_apply_ips_file(mem, f, had_header, total);
    fclose(f);
}
