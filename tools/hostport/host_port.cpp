/*
 * Connects the core's platform callbacks to one global record, so a frame can be driven and
 * inspected without a display. A frame begins by pointing the renderer at the in-memory page; when
 * it ends, the finished picture is copied out of that page into a tightly packed buffer, which the
 * hash and the PNG writer then read. Freeze data goes through a separate set of stream callbacks
 * with their own file-level state. The reset must run before the first freeze, unless the stream
 * is installed directly.
 */
#include "host_port.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <lodepng.h>

#include "core/file_read.h"
#include "core/file_write.h"
#include "core/freeze.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"

HostPort g_host;

// The quiet flag and the page contents survive a reset. The hook is cleared too, so a caller sets
// its hook after this call.
void host_port_reset() {
    g_host.pad = 0;
    g_host.messages.clear();
    g_host.frames_presented = 0;
    g_host.last_width = g_host.last_height = 0;
    g_host.refuse_pages = false;
    g_host.frame.clear();
    g_host.frame_hook = nullptr;
    host_port_attach_render();
    host_freeze_install();
}

// Pages are 320 pixels wide, so the offset is column 32 plus an optional 8 rows. Height 224 is
// below 232 and gives 32 + 2560 = 2592; height 239 starts at 32, since 8 + 239 rows would overrun
// the 240-row page.
u16* host_picture(u32 height) { return g_host.page + 32 + (height < 240 - 8 ? 8 * 320 : 0); }

void host_port_attach_render() {
    g_render.main_screen = host_picture(g_ppu.screen_height);
    g_render.sub_screen = g_host.sub_page;
    g_render.main_screen_depth = g_host.main_depth;
    g_render.sub_screen_depth = g_host.sub_depth;
}

void port_message(int, int, const char* text) {
    g_host.messages.push_back(text ? text : "");
    if (!g_host.quiet) printf("%s\n", text ? text : "");
}

// The present bit is set even with no button held, so controller 1 reads as connected and idle;
// every other index reads 0.
u32 port_read_pad(int index) { return index == 0 ? (g_host.pad | PadPresent) : 0; }

int port_begin_frame() {
    if (g_host.refuse_pages) return 0;
    // Attached again each frame because the start of the picture depends on the current screen
    // height.
    host_port_attach_render();
    return 1;
}

namespace {

// One line of the picture into the frame record. The copy is most of what
// the driver adds to a frame: on the handheld build whole lines go eight
// registers a load and a store.
void copy_line(u16* to, const u16* from, int width) {
#if defined(__arm__)
    // The block copy moves exactly 512 bytes, so it fits only a full 256-pixel line (8 blocks of
    // 64 bytes). ldm and stm need word-aligned addresses, hence the test of both pointers; other
    // lines take the memcpy below.
    if (width == 256 && !((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from)) & 3)) {
        u32 blocks = 8;  // of 64 bytes
        asm volatile(
            "1:\n\t"
            "ldmia %[s]!, {r3-r10}\n\t"
            "stmia %[d]!, {r3-r10}\n\t"
            "ldmia %[s]!, {r3-r10}\n\t"
            "stmia %[d]!, {r3-r10}\n\t"
            "subs %[n], %[n], #1\n\t"
            "bne 1b"
            : [d] "+r"(to), [s] "+r"(from), [n] "+r"(blocks)
            :
            : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
        return;
    }
#endif
    memcpy(to, from, static_cast<size_t>(width) * sizeof(u16));
}

}  // namespace

void port_end_frame(int width, int height) {
    g_host.frames_presented++;
    // Out-of-range sizes, negative ones included, become the maximum, which keeps the row copies
    // inside the page.
    if (width < 0 || width > 256) width = 256;
    if (height < 0 || height > 239) height = 239;
    g_host.last_width = width;
    g_host.last_height = height;
    g_host.frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Source rows are 320 pixels apart while stored rows are width apart, so the record holds no
    // padding. Without a main screen the copy is skipped, but the hook still runs.
    if (g_render.main_screen)
        for (int y = 0; y < height; y++)
            copy_line(&g_host.frame[static_cast<size_t>(y) * width], g_render.main_screen + y * 320, width);
    // Called last, so the hook sees the new size, count and pixels together.
    if (g_host.frame_hook) g_host.frame_hook();
}

u64 host_frame_hash() {
    u64 h = 0xCBF29CE484222325ull;
    // Low byte first by arithmetic, so the result does not depend on the host's byte order. The
    // dimensions are not mixed in.
    for (u16 p : g_host.frame) {
        h = (h ^ (p & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (p >> 8)) * 0x100000001B3ull;
    }
    return h;
}

bool host_write_png(const char* path) {
    unsigned w = static_cast<unsigned>(g_host.last_width), h = static_cast<unsigned>(g_host.last_height);
    // Before any frame has ended the size is 0 and nothing is written.
    if (!w || !h || g_host.frame.size() != static_cast<size_t>(w) * h) return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < g_host.frame.size(); i++) {
        u16 p = g_host.frame[i];
        u32 r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // The top bits are repeated in the low ones so full intensity reaches 255: red 31 gives
        // 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        rgb[3 * i] = static_cast<unsigned char>(r << 3 | r >> 2);
        rgb[3 * i + 1] = static_cast<unsigned char>(g << 2 | g >> 4);
        rgb[3 * i + 2] = static_cast<unsigned char>(b << 3 | b >> 2);
    }
    // Encoded in memory, then put in place whole: a failed write keeps the
    // old file.
    std::vector<unsigned char> png;
    if (lodepng::encode(png, rgb, w, h, LCT_RGB, 8) != 0) return false;
    return file_write_replace(path, png.data(), png.size()) == 1;
}

// A backslash separates only when the path has no '/'. The dot is sought after the separator, so
// "a.d/game" has no extension, while "roms/a.b.sfc" splits into "roms", "a.b" and "sfc". The drive
// stays empty.
void port_split_path(const char* path, char* drive, char* dir, char* base, char* ext) {
    drive[0] = dir[0] = base[0] = ext[0] = 0;
    const char* slash = strrchr(path, '/');
    if (!slash) slash = strrchr(path, '\\');
    const char* name = path;
    if (slash) {
        size_t n = static_cast<size_t>(slash - path);
        memcpy(dir, path, n);
        dir[n] = 0;
        name = slash + 1;
    }
    const char* dot = strrchr(name, '.');
    size_t n = dot ? static_cast<size_t>(dot - name) : strlen(name);
    memcpy(base, name, n);
    base[n] = 0;
    if (dot) strcpy(ext, dot + 1);
}

char* port_make_path(char* out, const char*, const char* dir, const char* base, const char* ext) {
    out[0] = 0;
    if (dir && *dir) {
        strcat(out, dir);
        strcat(out, "/");
    }
    strcat(out, base);
    if (ext && *ext) {
        strcat(out, ".");
        strcat(out, ext);
    }
    return out;
}

const char* port_base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Drops the ROM's directory and appends ext as given, so the caller supplies the dot. The result
// is a static buffer that the next call overwrites.
const char* port_rom_file_name(const char* ext) {
    static char out[4096 + 16];
    static char drive[2], dir[4096], base[4096], e[4096];
    port_split_path(g_mem.rom_path, drive, dir, base, e);
    snprintf(out, sizeof out, "./%s%s", base, ext);
    return out;
}

int port_load_sdd1_pack() { return 0; }

int port_read_mouse(int, int*, int*, u32*) { return 0; }

void port_sound_cpu_fault_hook(int) {}

namespace {

FILE* g_freeze_file;
// A file being written is gathered here and replaces the old one only when
// complete: a full disk never costs the previous file.
bool g_freeze_writing;
std::string g_freeze_path;
std::vector<unsigned char> g_freeze_out;

// Opening for writing touches no file and returns 1; a path that cannot be written shows up at
// close. Data gathered but not yet closed is discarded here.
int host_freeze_open(const char* path, const char* mode) {
    if (g_freeze_file) fclose(g_freeze_file);
    g_freeze_file = nullptr;
    g_freeze_out.clear();
    g_freeze_writing = mode[0] != 'r';
    if (g_freeze_writing) {
        g_freeze_path = path;
        return 1;
    }
    g_freeze_file = file_open_regular(path);
    return g_freeze_file != nullptr;
}

s32 host_freeze_read(void* buffer, s32 length) {
    if (!g_freeze_file || length < 0) return 0;
    return static_cast<s32>(fread(buffer, 1, static_cast<size_t>(length), g_freeze_file));
}

s32 host_freeze_write(const void* data, s32 length) {
    if (!g_freeze_writing || length < 0) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    g_freeze_out.insert(g_freeze_out.end(), p, p + length);
    return length;
}

int host_freeze_close() {
    int ok = 1;
    if (g_freeze_file) fclose(g_freeze_file);
    g_freeze_file = nullptr;
    // The write result becomes the return value; closing after a read returns 1. Clearing the flag
    // next keeps a second close from writing again.
    if (g_freeze_writing) ok = file_write_replace(g_freeze_path.c_str(), g_freeze_out.data(), g_freeze_out.size());
    g_freeze_writing = false;
    g_freeze_out.clear();
    return ok;
}

}  // namespace

void host_freeze_install() {
    g_freeze_stream.open = host_freeze_open;
    g_freeze_stream.read = host_freeze_read;
    g_freeze_stream.write = host_freeze_write;
    g_freeze_stream.close = host_freeze_close;
}
