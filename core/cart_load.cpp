// Cartridge image loading: plain files, split sets and zip archives into the
// ROM buffer, copier headers, IPS patches, LoROM/HiROM choice, interleaved
// images and the one retry when the result contradicts its own header.
#include "core/cart_load.h"

#include <minizip/unzip.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "chips/dsp2.h"
#include "chips/sa1.h"
#include "chips/superfx.h"
#include "core/cheat.h"
#include "core/cpu_sched.h"
#include "core/file_read.h"
#include "core/memory.h"
#include "core/port.h"

namespace {

constexpr s32 kBufferFull = 0x6001FF;
constexpr size_t kPathRoom = 4096;
constexpr u32 kBlock = 0x8000;
constexpr u32 kMaxBlocks = kRomRoom / kBlock;  // 192

// Path pieces of the image being read; large enough for any accepted path.
struct PathParts {
    char drive[8];
    char dir[kPathRoom];
    char base[kPathRoom];
    char ext[kPathRoom];
    char name[3 * kPathRoom];
};
PathParts g_parts;

// The first reason the current load found to refuse the image.
char g_failure[320];

int refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The return value of 0 lets a caller pass the refusal straight on as its own result. Once a
// reason is stored, later ones are ignored until cart_load empties g_failure.
int refuse(const char* format, ...) {
    if (g_failure[0]) return 0;
    va_list args;
    va_start(args, format);
    vsnprintf(g_failure, sizeof g_failure, format, args);
    va_end(args);
    return 0;
}

void split(const char* path) {
    port_split_path(path, g_parts.drive, g_parts.dir, g_parts.base, g_parts.ext);
}

const char* rebuild() {
    return port_make_path(g_parts.name, g_parts.drive, g_parts.dir, g_parts.base, g_parts.ext);
}

// Removes a 512-byte copier header in front of one part of `count` bytes.
void strip_copier_header(EmulatedMemory* mem, u8* data, s32* count) {
    // ROM data comes in 8 KB units, so 512 bytes over such a unit show a header: 0x80200 & 0x1FFF
    // is 512. force_header removes the bytes whatever the size is, if at least 512 are there.
    bool header = ((*count & 0x1FFF) == 512 && !g_settings.force_no_header) ||
                  (g_settings.force_header && *count >= 512);
    if (!header) return;
    memmove(data, data + 512, static_cast<size_t>(*count - 512));
    mem->header_count += 1;
    *count -= 512;
}

// An image that does not fit is refused whole: cut to the room and taken for
// one with a copier header, it would load shifted and incomplete.
int refuse_too_large(const char* what) {
    char text[160];
    snprintf(text, sizeof text, "ROM image too large: not loaded.\n%s holds more than 6 MB + 512\nbytes, the largest memory map.",
             what);
    port_message(3, kCartImageTooLarge, text);
    return refuse("%s", text);
}

int read_plain_set(EmulatedMemory* mem, const char* path, s32* total) {
    const char* why = "";
    FILE* f = file_open_regular(path, &why);
    if (!f) return refuse("%s", why);
    snprintf(mem->rom_path, sizeof mem->rom_path, "%s", path);
    mem->header_count = 0;
    split(path);
    for (int part = 0;; part++) {
        u8* at = mem->rom + *total;
        size_t room = kRomRoom - static_cast<u32>(*total);
        s32 count = static_cast<s32>(fread(at, 1, room, f));
        // A part that fills the room exactly is accepted; only one more byte in the file shows
        // that it is too large.
        const bool more = static_cast<size_t>(count) == room && fgetc(f) != EOF;
        fclose(f);
        if (more) return refuse_too_large(part ? "The split set" : "The file");
        strip_copier_header(mem, at, &count);
        *total += count;
        if (!cart_next_part_name(g_parts.base, g_parts.ext)) break;
        f = file_open_regular(rebuild());
        // A missing next part is the normal end of a set, so nothing is refused.
        if (!f) break;
        // Tested after the next part has been opened: a full buffer is fine as long as nothing
        // follows.
        if (*total > kBufferFull) {
            fclose(f);
            return refuse_too_large("The split set");
        }
    }
    return 1;
}

bool ends_with(const char* s, const char* tail) {
    size_t n = strlen(s), t = strlen(tail);
    return n >= t && memcmp(s + n - t, tail, t) == 0;
}

void report_headers(const EmulatedMemory* mem) {
    const char* text = mem->header_count == 0   ? "No ROM file header found."
                       : mem->header_count == 1 ? "Found ROM file header (and ignored it)."
                                                : "Found multiple ROM file headers (and ignored them).";
    port_message(3, 1, text);
}

void clear_tail(EmulatedMemory* mem) {
    u32 from = static_cast<u32>(mem->loaded_size);
    // Clears what a larger earlier image or the rounding of loaded_size left behind, so the rest
    // of the buffer reads as 0.
    memset(mem->rom + from, 0, kRomRoom - from);
}

void fill_identity_tail(u8* table, u32 from, u32 count) {
    for (u32 i = from; i < count; i++) table[i] = static_cast<u8>(i);
}

// Step of the load that reorders an interleaved image; returns mode25.
void deinterleave(EmulatedMemory* mem, bool mode25) {
    g_cpu.deinterleave_tried = 1;
    port_message(3, 3, "ROM image is in interleaved format - converting...");
    u8 table[256];
    u32 n;
    // u counts 64 KB banks, so 2 * u is the number of 32 KB blocks. In each table, entry i names
    // the block that has to move to place i.
    u32 u = static_cast<u32>(mem->loaded_size) >> 16;
    if (mode25) {
        // This case covers 6 MB whatever the image size is. The first 64 places take blocks 0x20,
        // 0, 0x21, 1 and so on, the other 128 take 0x80, 0x40, 0x81, 0x41 and so on, which
        // together use each block from 0 to 191 once.
        n = 192;
        for (u32 j = 0; j < 32; j++) {
            table[2 * j] = static_cast<u8>(j + 0x20);
            table[2 * j + 1] = static_cast<u8>(j);
        }
        for (u32 j = 0; j < 64; j++) {
            table[64 + 2 * j] = static_cast<u8>(j + 0x80);
            table[65 + 2 * j] = static_cast<u8>(j + 0x40);
        }
        mem->lorom = 0;
        mem->hirom = 1;
    } else if (g_settings.force_interleaved_gd24) {
        n = 2 * u;
        cart_bit_swap_table(table, n);
    } else {
        // An interleaved image shows its header at the place of the other mapping, so the two
        // flags change places.
        u8 t = mem->hirom;
        mem->hirom = mem->lorom;
        mem->lorom = t;
        n = 2 * u;
        // In each bank the lower 32 KB come from the second half of the file and the upper 32 KB
        // from the first half: with u = 2 the table is 2, 0, 3, 1.
        for (u32 j = 0; j < u; j++) {
            table[2 * j] = static_cast<u8>(u + j);
            table[2 * j + 1] = static_cast<u8>(j);
        }
    }
    if (n > kMaxBlocks) n = kMaxBlocks;
    cart_permute_blocks(mem->rom, table, n);
}

void mark_unloaded(EmulatedMemory* mem) {
    mem->loaded_size = 0;
    mem->rom_path[0] = 0;
    mem->title[0] = 0;
    mem->game_code[0] = 0;
    mem->maker[0] = 0;
    mem->rom_crc32 = 0;
    // Every block becomes open bus, so no pointer into the refused image stays in the tables.
    for (u32 b = 0; b < kBlockCount; b++) {
        mem->read[b] = mem->write[b] = region_entry(RegionOpenBus);
        mem->is_ram[b] = mem->is_rom[b] = 0;
    }
}

// A game starts from power-on, not from a reset of the previous game's
// machine: the resets keep the CPU registers a real reset keeps, and the
// records of chips that only some cartridges have are reset only for them.
void clear_previous_game() {
    g_cpu.a = g_cpu.x = g_cpu.y = 0;
    memset(&g_sa1, 0, sizeof g_sa1);
    g_sa1_regs = Sa1RegisterBank{};
    memset(&g_fx, 0, sizeof g_fx);
    g_dsp1 = Dsp1State{};
    g_dsp2 = Dsp2State{};
    g_dsp_port = DspPortState{};
}

// A forced choice listed here switches off the title exceptions in load_pass. The retry sets
// force_not_interleaved, so they are off in the second pass as well.
bool any_override() {
    const CoreSettings& s = g_settings;
    return s.force_lorom || s.force_hirom || s.force_interleaved || s.force_interleaved_gd24 ||
           s.force_not_interleaved || s.force_pal || s.force_superfx || s.force_dsp1 || s.force_sa1 ||
           s.force_c4 || s.force_sdd1;
}

enum PassResult { PassFailed, PassDone, PassRetry };

// A retry reads the file again from the start, because deinterleave has already reordered the
// buffer. total counts the bytes held in mem->rom and shrinks when a header is removed.
PassResult load_pass(EmulatedMemory* mem, const char* path, bool* mode25, bool retried) {
    s32 total = 0;
    if (cart_is_zip_name(path)) {
        if (!cart_load_zip(path, &total, &mem->header_count)) return PassFailed;
        snprintf(mem->rom_path, sizeof mem->rom_path, "%s", path);
    } else if (!read_plain_set(mem, path, &total)) {
        return PassFailed;
    }
    report_headers(mem);
    // The patch comes before the scoring, so that a changed header or length is what gets judged.
    cart_apply_ips(mem, path, mem->header_count != 0, &total);

    int hi = cart_rate_hirom_header(mem, false);
    int lo = cart_rate_lorom_header(mem, false);
    // Second search for a copier header, for files whose size did not show one. Only the better of
    // the two places is scored again 512 bytes later, and the bytes are removed only if that score
    // is strictly higher.
    if (mem->header_count == 0 && !g_settings.force_no_header && total > 512) {
        bool shifted = hi > lo ? cart_rate_hirom_header(mem, true) > hi : cart_rate_lorom_header(mem, true) > lo;
        if (shifted) {
            memmove(mem->rom, mem->rom + 512, static_cast<size_t>(total - 512));
            total -= 512;
            port_message(3, 20, "Try specifying the -nhd command line option if the game doesn't work\n");
        }
    }
    if (total < 0) total = 0;
    // Rounds down to whole 8 KB units: 0x80123 becomes 0x80000, and anything shorter than one unit
    // becomes 0 and is refused below.
    mem->loaded_size = total & ~0x1FFF;
    clear_tail(mem);
    // Nothing left to run (an empty file, or a copier header alone).
    if (mem->loaded_size == 0) {
        refuse(total == 0 ? "The file is empty" : "The image is shorter than 8 KB");
        return PassFailed;
    }

    u8* rom = mem->rom;
    if (mem->loaded_size == 0x500000 && memcmp(rom + 0x40FFC0, "DAIKAIJYUMONOGATARI2", 20) == 0 &&
        memcmp(rom + 0x40FFB0, "18AE6J", 6) == 0 && memcmp(rom + 0x40FFB0, rom + 0xFFB0, 48) != 0) {
        // The last 1 MB belongs in front. The whole image moves up by 1 MB, which puts that part
        // at 0x500000, from where it is copied to 0. Source and target of the first step overlap,
        // so it needs memmove. The test above leaves an image alone if the header data at both
        // places already agrees.
        memmove(rom + 0x100000, rom, 0x500000);
        memcpy(rom, rom + 0x500000, 0x100000);
    }

    const CoreSettings& s = g_settings;
    bool interleaved = s.force_interleaved || s.force_interleaved_gd24;
    // A tie goes to LoROM, and force_lorom wins over force_hirom.
    if (s.force_lorom || (lo >= hi && !s.force_hirom)) {
        mem->hirom = 0;
        mem->lorom = 1;
        u8 m = rom[0x7FD5];
        if ((m & 0xF0) == 0x20 || (m & 0xF0) == 0x30) {
            // A low digit of 1 or 5 means a HiROM kind of map. Found in the LoROM place it
            // contradicts that place, which points to an interleaved file; the title named here is
            // exempt.
            if ((m & 0xF) == 1 && memcmp(rom + 0x7FC0, "TREASURE HUNTER G", 17) != 0) interleaved = true;
            if ((m & 0xF) == 5) {
                interleaved = true;
                *mode25 = true;
            }
        }
    } else {
        u8 m = rom[0xFFD5];
        // The reverse case: low digits 0 and 3 belong to maps with a LoROM header, so in the HiROM
        // place they point to an interleaved file.
        if (((m & 0xF0) == 0x20 || (m & 0xF0) == 0x30) && ((m & 0xF) == 0 || (m & 0xF) == 3)) interleaved = true;
        mem->lorom = 0;
        mem->hirom = 1;
    }

    if (!any_override()) {
        if (memcmp(rom + 0x7FC0, "YUYU NO QUIZ DE GO!GO!", 22) == 0 ||
            memcmp(rom + 0x7FC0, "SP MOMOTAROU DENTETSU2", 22) == 0) {
            mem->hirom = 0;
            mem->lorom = 1;
            return PassDone;
        }
        if (mem->loaded_size == 0x100000 && memcmp(rom + 0xFFC0, "WWF SUPER WRESTLEMANIA", 22) == 0) {
            // The copy above 1 MB is the source for the shuffle: odd 32 KB blocks fill the first
            // half and even ones the second, so block 1 goes to 0 and block 0 to 0x80000.
            // clear_tail then wipes the copy.
            memmove(rom + 0x100000, rom, 0x100000);
            const u8* moved = rom + 0x100000;
            for (u32 i = 0; i < 0x80000; i += 0x8000) {
                memcpy(rom + i, moved + 0x8000 + 2 * i, 0x8000);
                memcpy(rom + 0x80000 + i, moved + 2 * i, 0x8000);
            }
            mem->hirom = 0;
            mem->lorom = 1;
            clear_tail(mem);
        }
    }

    if (!interleaved || s.force_not_interleaved) return PassDone;
    deinterleave(mem, *mode25);

    int t = cart_rate_hirom_header(mem, false);
    int u = cart_rate_lorom_header(mem, false);
    // After the reordering, the scores have to favour the mapping just chosen. If they do not, the
    // next pass takes the file as it is stored, without deinterleaving. cart_load puts both
    // settings back afterwards.
    if (((mem->hirom && (u >= t || t < 0)) || (mem->lorom && (t > u || u < 0))) && !retried) {
        port_message(3, 2, "ROM lied about its type! Trying again.");
        g_settings.force_interleaved = 0;
        g_settings.force_not_interleaved = 1;
        return PassRetry;
    }
    return PassDone;
}

}  // namespace

bool cart_is_zip_name(const char* name) {
    size_t n = strlen(name);
    if (n < 3) return false;
    const char* t = name + n - 3;
    return tolower(static_cast<u8>(t[0])) == 'z' && tolower(static_cast<u8>(t[1])) == 'i' &&
           tolower(static_cast<u8>(t[2])) == 'p';
}

bool cart_next_part_name(char* base, char* ext) {
    // A one-digit extension counts up to 9, which has no successor. ext is changed in place, so
    // the next call goes on from there.
    if (ext[0] >= '0' && ext[0] <= '8' && ext[1] == 0) {
        ext[0] += 1;
        return true;
    }
    size_t n = strlen(base);
    // The other scheme is sf, four digits and a letter at the end: sf1234a is followed by sf1234b.
    if ((n == 7 || n == 8) && base[0] == 's' && base[1] == 'f' && isdigit(static_cast<u8>(base[2])) &&
        isdigit(static_cast<u8>(base[3])) && isdigit(static_cast<u8>(base[4])) &&
        isdigit(static_cast<u8>(base[5])) && isalpha(static_cast<u8>(base[n - 1]))) {
        base[n - 1] += 1;
        return true;
    }
    return false;
}

void cart_bit_swap_table(u8* table, u32 count) {
    u32 whole = count & ~31u;
    for (u32 i = 0; i < whole; i++) {
        u32 v = i & ~0x1Eu;
        // Swaps bit 1 with bit 3 and bit 2 with bit 4 and keeps the others: 2 becomes 8, 8 becomes
        // 2 and 4 becomes 16. The mapping undoes itself. It is used only for full groups of 32, so
        // that no entry reaches past count.
        v |= ((i >> 1) & 1) << 3 | ((i >> 3) & 1) << 1 | ((i >> 2) & 1) << 4 | ((i >> 4) & 1) << 2;
        table[i] = static_cast<u8>(v);
    }
    fill_identity_tail(table, whole, count);
}

void cart_permute_blocks(u8* image, u8* table, u32 count) {
    u8* temp = static_cast<u8*>(malloc(kBlock));
    if (!temp) return;
    // Works in place with one spare block. For place j it finds the entry that still needs block
    // j, swaps blocks j and table[j], and tells that entry where its block went. With 2, 0, 3, 1
    // the first round swaps blocks 0 and 2, and the table becomes 0, 2, 3, 1. By the end a full
    // permutation has turned into the identity, so the table cannot be used again.
    for (u32 j = 0; j < count; j++) {
        u32 k = 0;
        while (j + k < count && table[j + k] != j) k++;
        if (j + k == count || table[j] >= count) continue;  // not a permutation: leave it
        u32 from = table[j];
        if (from != j) {
            memcpy(temp, image + j * kBlock, kBlock);
            memcpy(image + j * kBlock, image + from * kBlock, kBlock);
            memcpy(image + from * kBlock, temp, kBlock);
        }
        table[j + k] = table[j];
        table[j] = static_cast<u8>(j);
    }
    free(temp);
}

namespace {

// The archive reader seeks back and forth in small steps (the directory at
// the end is searched for backwards, 1 KB at a time, then read field by
// field): one window of the file kept in memory serves those steps without
// a system call each. Large reads (the entries) go straight to the file.
constexpr u32 kZipWindow = 0x10000;

// pos is where the reader stands; base and fill say which bytes of the file are in data, from base
// up to base + fill. The position of file itself is not tracked, so each read from it seeks first.
struct ZipWindow {
    FILE* file;
    ZPOS64_T size, pos, base;
    u32 fill;
    int error;
    u8 data[kZipWindow];
};

voidpf ZCALLBACK zip_window_open(voidpf, const void* name, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    FILE* f = file_open_regular(static_cast<const char*>(name));
    if (!f) return nullptr;
    ZipWindow* w = static_cast<ZipWindow*>(malloc(sizeof(ZipWindow)));
    off_t end = -1;
    if (w && fseeko(f, 0, SEEK_END) == 0) end = ftello(f);
    if (!w || end < 0) {
        free(w);
        fclose(f);
        return nullptr;
    }
    w->file = f;
    w->size = static_cast<ZPOS64_T>(end);
    w->pos = w->base = 0;
    w->fill = 0;
    w->error = 0;
    return w;
}

uLong ZCALLBACK zip_window_read(voidpf, voidpf stream, void* buffer, uLong size) {
    ZipWindow* w = static_cast<ZipWindow*>(stream);
    if (w->pos >= w->size || size == 0) return 0;
    if (size > w->size - w->pos) size = static_cast<uLong>(w->size - w->pos);
    // Reads over 32 KB go past the window without changing it, so its contents stay usable
    // afterwards.
    if (size > kZipWindow / 2) {
        if (fseeko(w->file, static_cast<off_t>(w->pos), SEEK_SET) != 0) {
            w->error = 1;
            return 0;
        }
        size_t got = fread(buffer, 1, size, w->file);
        if (got < size) w->error = ferror(w->file) ? 1 : w->error;
        w->pos += got;
        return static_cast<uLong>(got);
    }
    if (w->pos < w->base || w->pos + size > w->base + w->fill) {
        // Stepping backwards fills the window so that it ends at this read.
        ZPOS64_T base = w->pos;
        // With the window further on, a read of 0x400 bytes at 0x20000 gives base 0x10400, so the
        // window ends at 0x20400 and the following backward steps find their data in it.
        if (w->pos < w->base) base = w->pos + size > kZipWindow ? w->pos + size - kZipWindow : 0;
        // Emptied first, so that a failed seek leaves no window that claims to hold data.
        w->fill = 0;
        if (fseeko(w->file, static_cast<off_t>(base), SEEK_SET) != 0) {
            w->error = 1;
            return 0;
        }
        w->base = base;
        w->fill = static_cast<u32>(fread(w->data, 1, kZipWindow, w->file));
        if (ferror(w->file)) w->error = 1;
        if (w->pos >= w->base + w->fill) return 0;
        if (w->pos + size > w->base + w->fill) size = static_cast<uLong>(w->base + w->fill - w->pos);
    }
    memcpy(buffer, w->data + (w->pos - w->base), size);
    w->pos += size;
    return size;
}

uLong ZCALLBACK zip_window_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK zip_window_tell(voidpf, voidpf stream) { return static_cast<ZipWindow*>(stream)->pos; }

long ZCALLBACK zip_window_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ZipWindow* w = static_cast<ZipWindow*>(stream);
    // As on a file: the offset is signed from the current position or the
    // end; any position from the start on is taken, past the end reads nothing.
    int64_t from;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: from = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: from = static_cast<int64_t>(w->pos); break;
        case ZLIB_FILEFUNC_SEEK_END: from = static_cast<int64_t>(w->size); break;
        default: return -1;
    }
    const int64_t step = static_cast<int64_t>(offset);
    // offset is unsigned, so a step backwards arrives as a huge number and is read as signed. The
    // comparison with INT64_MAX - from detects an overflow without causing one.
    if (origin == ZLIB_FILEFUNC_SEEK_SET ? step < 0 : (step < 0 ? from + step < 0 : step > INT64_MAX - from))
        return -1;
    w->pos = static_cast<ZPOS64_T>(from + step);
    return 0;
}

int ZCALLBACK zip_window_close(voidpf, voidpf stream) {
    ZipWindow* w = static_cast<ZipWindow*>(stream);
    int r = fclose(w->file);
    free(w);
    return r;
}

int ZCALLBACK zip_window_error(voidpf, voidpf stream) { return static_cast<ZipWindow*>(stream)->error; }

}  // namespace

void* cart_zip_open(const char* path) {
    zlib_filefunc64_def io = {zip_window_open, zip_window_read, zip_window_write, zip_window_tell,
                              zip_window_seek, zip_window_close, zip_window_error, nullptr};
    return unzOpen2_64(path, &io);
}

namespace {

// The names the browser lists as images (a zip inside a zip is none).
bool is_image_entry(const char* name) {
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    const char* dot = strrchr(base, '.');
    if (!dot || dot == base) return false;
    return strcasecmp(dot + 1, "smc") == 0 || strcasecmp(dot + 1, "sfc") == 0;
}

// The archive reader refuses an archive without entries; its end record
// (the last one in the file, after at most a 64 KB comment) tells.
bool zip_is_empty(const char* path) {
    FILE* f = file_open_regular(path);
    if (!f) return false;
    static u8 tail[22 + 0xFFFF];
    long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    long from = size > static_cast<long>(sizeof tail) ? size - static_cast<long>(sizeof tail) : 0;
    size_t n = size >= 22 && fseek(f, from, SEEK_SET) == 0 ? fread(tail, 1, static_cast<size_t>(size - from), f) : 0;
    fclose(f);
    // Searches backwards for the last signature. Starting at n - 22 keeps the entry count at
    // offsets 10 and 11 inside the bytes read, and fewer than 22 bytes give no round at all.
    for (size_t i = n >= 22 ? n - 22 + 1 : 0; i-- > 0;)
        if (memcmp(tail + i, "PK\5\6", 4) == 0) return tail[i + 10] == 0 && tail[i + 11] == 0;
    return false;
}

}  // namespace

int cart_load_zip(const char* path, s32* total_out, s32* header_count_out) {
    *total_out = 0;
    *header_count_out = 0;
    const char* why = "";
    if (FILE* f = file_open_regular(path, &why)) fclose(f);
    else return refuse("%s", why);
    unzFile z = cart_zip_open(path);
    if (!z) {
        return refuse(zip_is_empty(path) ? "The zip archive is empty"
                                         : "The zip archive is damaged or no zip archive");
    }
    static char name[kPathRoom], best[kPathRoom];
    unz_file_info info;
    uLong best_size = 0;
    bool found = false, any = false;
    unz_global_info global;
    if (unzGetGlobalInfo(z, &global) == UNZ_OK && global.number_entry == 0) {
        unzClose(z);
        return refuse("The zip archive is empty");
    }
    int r = unzGoToFirstFile(z);
    while (r == UNZ_OK) {
        r = unzGetCurrentFileInfo(z, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
        if (r != UNZ_OK) break;
        name[sizeof name - 1] = 0;
        any = true;
        // A name ending in .1 starts a split set and wins at once, even over larger images.
        // Otherwise the largest .smc or .sfc entry is taken, the first one if sizes are equal.
        if (ends_with(name, ".1")) {
            snprintf(best, sizeof best, "%s", name);
            best_size = info.uncompressed_size;
            found = true;
            break;
        }
        if (is_image_entry(name) && (!found || info.uncompressed_size > best_size)) {
            snprintf(best, sizeof best, "%s", name);
            best_size = info.uncompressed_size;
            found = true;
        }
        r = unzGoToNextFile(z);
    }
    if (r != UNZ_OK && r != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(z);
        return refuse("The zip archive is damaged or no zip archive");
    }
    if (!found || unzLocateFile(z, best, 1) != UNZ_OK) {
        unzClose(z);
        if (!any) return refuse("The zip archive is empty");
        return refuse(found ? "The zip archive is damaged or no zip archive"
                            : "The zip archive holds no .smc or .sfc image");
    }
    if (best_size > kRomRoom) {
        unzClose(z);
        return refuse_too_large("The zip entry");
    }
    // Further parts are named after the chosen entry, not after the archive, so g_parts takes the
    // entry's name.
    split(best);
    u8* rom = g_mem.rom;
    bool first = true;
    for (;;) {
        if (unzGetCurrentFileInfo(z, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        name[sizeof name - 1] = 0;
        // An entry is read whole or not at all: larger than the room left
        // is refused.
        u32 room = kRomRoom - static_cast<u32>(*total_out);
        if (info.uncompressed_size > room) {
            unzClose(z);
            return refuse_too_large(first ? "The zip entry" : "The split set");
        }
        if (unzOpenCurrentFile(z) != UNZ_OK) {
            if (first) {
                unzClose(z);
                return refuse("The zip entry %.200s cannot be unpacked (damaged archive)", name);
            }
            break;
        }
        u32 size = static_cast<u32>(info.uncompressed_size);
        int got = size ? unzReadCurrentFile(z, rom + *total_out, size) : 0;
        int closed = unzCloseCurrentFile(z);
        // The CRC result arrives only when the entry is closed, so the close comes before the
        // checks. A later part that fails here refuses the whole load.
        if (closed == UNZ_CRCERROR || got < 0 || static_cast<u32>(got) != size || size == 0) {
            unzClose(z);
            if (size == 0) return refuse("The zip entry %.200s is empty", name);
            if (closed == UNZ_CRCERROR) return refuse("The zip entry %.200s is damaged (bad CRC)", name);
            return refuse("The zip entry %.200s cannot be unpacked (damaged archive)", name);
        }
        s32 count = static_cast<s32>(size);
        strip_copier_header(&g_mem, rom + *total_out, &count);
        *header_count_out = g_mem.header_count;
        *total_out += count;
        first = false;
        if (!cart_next_part_name(g_parts.base, g_parts.ext)) break;
        if (unzLocateFile(z, rebuild(), 1) != UNZ_OK) break;
        if (*total_out > kBufferFull) {
            unzClose(z);
            return refuse_too_large("The split set");
        }
    }
    unzClose(z);
    return 1;
}

int cart_load(EmulatedMemory* mem, const char* path) {
    clear_previous_game();
    memset(compat_options, 0, sizeof compat_options);
    compat_options[CompatSramFill] = 0x60;
    memset(g_cart_scratch, 0, kScratchSize);
    g_cpu.deinterleave_tried = 0;
    mem->loaded_size = 0;
    mem->header_count = 0;
    g_failure[0] = 0;
    // The retry below changes these for this image only.
    const u8 saved_interleaved = g_settings.force_interleaved;
    const u8 saved_not_interleaved = g_settings.force_not_interleaved;

    bool mode25 = false;
    bool retried = false;
    PassResult result = PassFailed;
    if (!path || strlen(path) >= kPathRoom - 16) {
        refuse("The file's path is too long");
    } else {
        for (;;) {
            // At most two passes run, since load_pass returns PassRetry only while retried is
            // false. mode25 keeps its value between them.
            result = load_pass(mem, path, &mode25, retried);
            if (result != PassRetry) break;
            retried = true;
        }
    }
    if (result == PassDone) {
        cart_free_pack_buffers(mem);
        // The configuration sets up the memory map first, then the cheats go in, and the reset
        // comes last so that the machine starts on the finished state.
        cart_configure(mem, mode25);
        cheat_file_load(port_rom_file_name(".cht"));
        cheat_init();
        cheat_apply_all();
        cpu_reset_machine();
    }
    // Put back on failure too; otherwise a retry would change how the next image is read.
    g_settings.force_interleaved = saved_interleaved;
    g_settings.force_not_interleaved = saved_not_interleaved;
    if (result != PassDone) {
        mark_unloaded(mem);
        return 0;
    }
    return 1;
}

void cart_retry_deinterleave() {
    port_message(3, 3, "ROM image is in interleaved format - converting...");
    u32 blocks = static_cast<u32>(g_mem.loaded_size) >> 15;
    u32 b = 0;
    // Finds the largest power of two below the block count, starting at 64, and n is twice that.
    // 64 blocks give b = 32 and n = 64; 96 blocks give b = 64, and n is cut from 128 to 96.
    for (u32 c = 64; c >= 1; c >>= 1)
        if (c < blocks) {
            b = c;
            break;
        }
    u32 n = 2 * b;
    if (n > blocks) n = blocks;  // never past the image
    u8 table[256];
    cart_bit_swap_table(table, n);
    cart_permute_blocks(g_mem.rom, table, n);
    // The header can move with the blocks, so the cartridge is configured anew before the machine
    // restarts.
    cart_configure(&g_mem, false);
    cpu_reset_machine();
}

const char* cart_load_failure() { return g_failure; }

bool cart_image_loaded() { return g_mem.loaded_size > 0 && g_mem.rom_path[0] != 0; }
